// Rebuilding the shell's game from a move list: the replay of saved games,
// recordings and synchronised states carried out by the shell's own pipeline.
#pragma once

#include "game/shell/game_shell.h"
#include "game/shell/replay.h"

namespace quatrane::shell {

class ShellReplayHost final : public ReplayHost {
 public:
  explicit ShellReplayHost(GameShell& shell) : shell_(shell) {}

  rules::GameState& game() override { return shell_.turn.game; }
  // reset_game_position: the game metadata and the view stay.
  void reset_game() override;
  // perform_move in replay mode.
  void perform_replayed(const rules::Move& move) override;
  void after_promotion() override;
  void set_turn_index(int turn_index) override;

 private:
  GameShell& shell_;
};

}  // namespace quatrane::shell
