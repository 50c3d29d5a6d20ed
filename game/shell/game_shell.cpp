/*
 * Builds a shell that is ready to play and gives its console lines one way out: the hook when it
 * is set, otherwise standard output.
 */
#include "game/shell/game_shell.h"

#include <cstdio>

#include "game/shell/move_records.h"
#include "game/shell/turns.h"

namespace quatrane::shell {

GameShell::GameShell(ShellEvents& shell_events, const Clock& shell_clock)
    : events(&shell_events), clock(&shell_clock) {
  reset_game_position(turn);
  // Set separately because reset_game_position leaves the metadata alone.
  turn.game_metadata = initialize_game_metadata();
}

void GameShell::console(std::string_view line) const {
  if (hooks.console_line) {
    hooks.console_line(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

}  // namespace quatrane::shell
