// Placeholder until the rules command lands.
#include <cstdio>

#include "tools/commands.h"

namespace quatrane::tool {

int cmd_moves(const Args&) {
  std::fputs("quatrane-tool: 'moves' is not available in this build\n", stderr);
  return 2;
}

}  // namespace quatrane::tool
