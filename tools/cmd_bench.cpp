// Placeholder until the bots command lands.
#include <cstdio>

#include "tools/commands.h"

namespace quatrane::tool {

int cmd_bench(const Args&) {
  std::fputs("quatrane-tool: 'bench' is not available in this build\n", stderr);
  return 2;
}

}  // namespace quatrane::tool
