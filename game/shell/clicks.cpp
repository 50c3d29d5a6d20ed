// What a click on the board, the promotion window or a side button does.
#include <algorithm>

#include "game/shell/move_records.h"
#include "game/shell/turns.h"
#include "rules/legality.h"
#include "rules/movegen.h"

namespace quatrane::shell {

using rules::Color;
using rules::Position;

namespace {

void clear_selection(TurnState& t) {
  t.selected_piece = nullptr;
  t.legal_moves.clear();
  t.illegal_moves.clear();
}

// clear_selection leaves the message and its timer alone, so the notice outlasts the selection it
// refers to.
void reject_target(GameShell& shell) {
  auto& t = shell.turn;
  t.illegal_move_message = std::string(ILLEGAL_MOVE_TEXT);
  shell.events->play_sound(Sound::Illegal);
  t.illegal_move_timer = ILLEGAL_MOVE_FRAMES;
  clear_selection(t);
}

// Whether a player at this screen may move the colour now to move.
bool local_player_may_move(const GameShell& shell, Color color) {
  return color == shell.current_turn() && is_human_player(shell.player_control, color) &&
         !shell.network.paused;
}

}  // namespace

// Takes two clicks per move: the first stores the piece and its target lists, the second plays,
// refuses or deselects. A square in neither list only drops the selection, so picking another
// piece then needs one more click.
void handle_board_click(GameShell& shell, const Position& square) {
  auto& t = shell.turn;
  // The frame loop never gets here then; other callers (tool, tests) might.
  if (t.game_over || t.promotion_pending) return;

  if (!t.selected_piece) {
    rules::PiecePtr piece = t.game.piece_ptr_at(square);
    if (!piece || !local_player_may_move(shell, piece->color)) return;
    t.selected_piece = piece;
    shell.events->play_sound(Sound::Select);
    const auto candidates = rules::get_piece_moves(*piece, t.game, true);
    // The illegal targets are kept as well, so that the second click can tell a refused move, with
    // sound and message, from a plain deselection.
    auto split = rules::split_legal_moves(*piece, candidates, t.game);
    t.legal_moves = std::move(split.legal);
    t.illegal_moves = std::move(split.illegal);
    return;
  }

  rules::PiecePtr piece = t.selected_piece;
  // A selection made before the control or the pause changed no longer
  // entitles this screen to move the piece.
  const bool still_ours =
      local_player_may_move(shell, piece->color) &&
      std::find(t.game.pieces.begin(), t.game.pieces.end(), piece) != t.game.pieces.end();
  // The list is searched for this very piece, so a captured one does not count even if a similar
  // piece now stands on its square.
  if (!still_ours) {
    clear_selection(t);
    return;
  }

  if (rules::move_in_list(square, t.illegal_moves)) {
    reject_target(shell);
    return;
  }
  if (!rules::move_in_list(square, t.legal_moves)) {
    clear_selection(t);
    return;
  }
  // The position may have changed since the selection.
  if (!rules::is_legal_target(*piece, square, t.game)) {
    reject_target(shell);
    return;
  }

  play_local_move(shell, build_move(shell, *piece, square));
  // Must follow play_local_move, since the piece needs its new square. Once set, further board
  // clicks are ignored until choose_promotion clears it.
  if (pawn_reached_promotion(*piece)) t.promotion_pending = piece;
  clear_selection(t);
}

// A type outside PROMOTION_CHOICES answers false and leaves the choice open.
bool choose_promotion(GameShell& shell, rules::PieceType type) {
  auto& t = shell.turn;
  if (!t.promotion_pending) return false;
  if (std::find(PROMOTION_CHOICES.begin(), PROMOTION_CHOICES.end(), type) ==
      PROMOTION_CHOICES.end()) {
    return false;
  }
  promote_pawn(shell, t.promotion_pending, type, PromotionBy::Choice);
  t.promotion_pending = nullptr;
  return true;
}

// The colour's index in SLOT_ORDER serves as its view rotation; a colour not listed there gives 0.
int rotation_for(Color color) {
  for (int i = 0; i < 4; ++i) {
    if (SLOT_ORDER[i] == color) return i;
  }
  return 0;
}

void handle_rotate_click(GameShell& shell) {
  shell.events->play_sound(Sound::Select);
  auto& t = shell.turn;
  // Adding 3 modulo 4 steps back by one without going negative: 0 becomes 3, and 3 becomes 2.
  if (!t.auto_rotate) t.view_rotation = (t.view_rotation + 3) % 4;
}

void handle_auto_rotate_click(GameShell& shell) {
  shell.events->play_sound(Sound::Select);
  auto& t = shell.turn;
  t.auto_rotate = !t.auto_rotate;
  // Switching on turns the view at once to the colour to move; switching off keeps the current
  // view.
  if (t.auto_rotate) t.view_rotation = rotation_for(t.current_turn());
}

void handle_player_toggle_click(GameShell& shell, Color color) {
  auto& control = shell.player_control;
  if (shell.network.network_game()) {
    // Closing the menu also leaves choose_player_device without a colour to change.
    control.player_menu_open.reset();
    shell.console("PLAYER CONTROL IGNORED: network game");
    return;
  }
  if (control.player_menu_open == color) {
    control.player_menu_open.reset();
    return;
  }
  control.player_menu_open = color;
  shell.events->play_sound(Sound::Select);
}

void choose_player_device(GameShell& shell, Device device) {
  auto& control = shell.player_control;
  if (!control.player_menu_open) return;
  // The open menu says which colour is meant, so it is closed only after the device is set.
  set_input_device(control, *control.player_menu_open, device);
  shell.events->play_sound(Sound::Select);
  control.player_menu_open.reset();
}

}  // namespace quatrane::shell
