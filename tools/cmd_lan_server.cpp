// Placeholder until the server command lands.
#include <cstdio>

#include "tools/commands.h"

namespace quatrane::tool {

int cmd_lan_server(const Args&) {
  std::fputs("quatrane-tool: 'lan_server' is not available in this build\n", stderr);
  return 2;
}

}  // namespace quatrane::tool
