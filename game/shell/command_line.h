// The game program's command line: none for a local game, or "--network"
// followed by player name, board assignments (JSON), server address, role and
// session id.
#pragma once

#include <string>
#include <vector>

#include "game/shell/network_state.h"

namespace quatrane::shell {

struct CommandLineResult {
  NetworkSettings network;  // defaults (a local game) unless "--network" was read
  // Console lines to print, in order: the five start lines of a network game,
  // or "ERROR reading network startup data: {reason}".
  std::vector<std::string> log_lines;
  bool error = false;  // bad network arguments; network holds the defaults
};

// args are the arguments after the program's name. Nothing here connects:
// every error is found before a connection could be tried.
CommandLineResult parse_command_line(const std::vector<std::string>& args);

class GameShell;

// Start-up: the settings read (or the defaults after an error) become the
// shell's, and the lines go to the shell's console, in order.
void apply_command_line(GameShell& shell, const CommandLineResult& result);

}  // namespace quatrane::shell
