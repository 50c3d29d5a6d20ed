/*
 * Forwards each replay step to the shell's own functions on the one GameShell it refers to.
 */
#include "game/shell/shell_replay_host.h"

#include "game/shell/turns.h"

namespace quatrane::shell {

void ShellReplayHost::reset_game() {
  reset_game_position(shell_.turn);
}

void ShellReplayHost::perform_replayed(const rules::Move& move) {
  perform_move(shell_, move, /*replay=*/true);
}

void ShellReplayHost::after_promotion() {
  shell::after_promotion(shell_);
}

void ShellReplayHost::set_turn_index(int turn_index) {
  // Any other index is ignored and the turn stays.
  if (turn_index >= 0 && turn_index < 4) shell_.turn.turn_index = turn_index;
}

}  // namespace quatrane::shell
