// Taking back the last move.
#include "game/shell/move_records.h"
#include "game/shell/turns.h"

namespace quatrane::shell {

bool handle_undo_click(GameShell& shell) {
  if (any_non_human_players(shell.player_control)) return false;
  undo_last_move(shell);
  return true;
}

void undo_last_move(GameShell& shell) {
  shell.events->play_sound(Sound::Select);
  auto& t = shell.turn;
  if (t.move_history.empty()) return;

  const HistoryEntry entry = t.move_history.back();
  t.move_history.pop_back();

  auto& moves = t.game_metadata.moves;
  if (!moves.empty()) {
    const bool promotion_only = moves.back().promotion_only;
    moves.pop_back();
    if (promotion_only && !moves.empty()) moves.pop_back();
  }

  entry.piece->position = entry.from;
  entry.piece->type = entry.type_before;
  entry.piece->has_moved = entry.moved_before;
  if (entry.rook && entry.rook_from) {
    entry.rook->position = *entry.rook_from;
    entry.rook->has_moved = entry.rook_moved_before.value_or(false);
  }
  // Back at the end of the list, still on the square where it was taken.
  if (entry.captured) t.game.pieces.push_back(entry.captured);

  if (!t.recent_moves.empty()) t.recent_moves.pop_back();
  t.turn_index = (t.turn_index + 3) % 4;

  // The selection, its targets and a running slide all describe the position
  // that has just been taken back.
  t.selected_piece = nullptr;
  t.legal_moves.clear();
  t.illegal_moves.clear();
  t.active_animation.reset();

  rebuild_check_notifications(shell, false);
  if (t.auto_rotate) t.view_rotation = rotation_for(t.current_turn());

  // Taking back the move that ended the game reopens it: the position before
  // that move was still in play. The end conditions are looked at afresh, so
  // a checkmate that was waiting for its colour's turn waits again.
  if (t.game_over) {
    t.game_over = false;
    t.game_over_title = "CHECKMATE";
    t.game_over_message.clear();
    t.game_over_mated.reset();
    t.pending_checkmate.reset();
    check_endgame_conditions(shell);
  }

  if (t.move_history.empty()) {
    t.last_move.reset();
  } else {
    t.last_move = LastMove{t.move_history.back().from, t.move_history.back().to};
  }
}

}  // namespace quatrane::shell
