// A fresh game, and the reset that loading a game starts with.
#include "game/shell/move_records.h"
#include "game/shell/turns.h"

namespace quatrane::shell {

// Clears what belongs to one game but leaves view_rotation and game_metadata to the caller.
void reset_game_position(TurnState& t) {
  t.game = rules::GameState{};
  rules::setup_all_pieces(t.game);
  // Counts up instead of restarting, so a holder of an older value can tell that the game was
  // replaced.
  ++t.game_generation;
  t.turn_index = 0;
  t.en_passant_owner.reset();

  t.move_history.clear();
  t.recent_moves.clear();
  t.last_move.reset();
  t.selected_piece = nullptr;
  t.legal_moves.clear();
  t.illegal_moves.clear();
  t.check_notifications.clear();
  t.pending_checkmate.reset();
  t.promotion_pending = nullptr;
  t.active_animation.reset();
  t.game_over = false;
  t.game_over_title = "CHECKMATE";
  t.game_over_message.clear();
  t.game_over_mated.reset();
}

void start_new_game(GameShell& shell) {
  // Runs first, while the shell still holds the old game's position and move list.
  if (shell.hooks.close_recording) shell.hooks.close_recording();
  auto& t = shell.turn;
  reset_game_position(t);
  t.view_rotation = 0;
  t.game_metadata = initialize_game_metadata();
  // Sent last, so listeners find the new game complete.
  shell.events->new_game_started();
}

}  // namespace quatrane::shell
