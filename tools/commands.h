// The sub-commands of quatrane-tool. Each takes the arguments after its own
// name and returns the process exit status (0 ok, 2 bad input).
#pragma once

#include <string>
#include <vector>

namespace quatrane::tool {

using Args = std::vector<std::string>;

int cmd_perft(const Args& args);
int cmd_moves(const Args& args);
int cmd_bench(const Args& args);
int cmd_bestmove(const Args& args);
int cmd_match(const Args& args);
int cmd_lan_server(const Args& args);
int cmd_export(const Args& args);

}  // namespace quatrane::tool
