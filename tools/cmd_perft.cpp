// Placeholder until the rules command lands.
#include <cstdio>

#include "tools/commands.h"

namespace quatrane::tool {

int cmd_perft(const Args&) {
  std::fputs("quatrane-tool: 'perft' is not available in this build\n", stderr);
  return 2;
}

}  // namespace quatrane::tool
