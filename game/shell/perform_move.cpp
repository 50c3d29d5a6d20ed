// perform_move and the notices that follow every move.
#include <algorithm>
#include <string>

#include "game/shell/move_records.h"
#include "game/shell/turns.h"
#include "rules/legality.h"

namespace quatrane::shell {

using rules::Color;
using rules::Move;
using rules::PieceType;

std::string piece_display_name(Color color, PieceType type) {
  std::string type_name(rules::piece_type_name(type));
  // The shift works on lower-case ASCII only: 'p' - 'a' + 'A' gives 'P'.
  if (!type_name.empty()) type_name[0] = static_cast<char>(type_name[0] - 'a' + 'A');
  return std::string(rules::color_name(color)) + " " + type_name;
}

rules::Move build_move(GameShell& shell, rules::Piece& piece, const rules::Position& target) {
  return rules::build_move(piece, target, shell.turn.game);
}

// Makes one entry per pair of checked and checking colour, so a colour checked by two others gets
// two entries and, with sound on, two sounds.
void rebuild_check_notifications(GameShell& shell, bool with_sound) {
  auto& t = shell.turn;
  t.check_notifications.clear();
  for (Color color : rules::TURN_ORDER) {
    for (Color attacker : rules::get_checks(color, t.game)) {
      t.check_notifications.push_back({color, attacker});
      if (with_sound) shell.events->play_sound(Sound::Check);
    }
  }
}

// A promotion can give or lift check without a turn passing, so the notices and end conditions are
// worked out again, silently.
void after_promotion(GameShell& shell) {
  rebuild_check_notifications(shell, false);
  check_endgame_conditions(shell);
}

void finish_frame(TurnState& t, std::int64_t now_ms) {
  const auto& a = t.active_animation;
  // An animation started at 1000 with duration 200 is dropped from 1200 on; one without a positive
  // duration goes at the first call.
  if (a && (a->duration <= 0 || now_ms - a->start_time >= a->duration)) {
    t.active_animation.reset();
  }
  // Counts calls, not milliseconds, so its real length depends on the frame rate.
  if (t.illegal_move_timer > 0) --t.illegal_move_timer;
}

// For moves made on this side. A move that arrived from the network belongs in perform_move;
// played through here it would be sent out again.
void play_local_move(GameShell& shell, const rules::Move& move) {
  perform_move(shell, move);
  if (shell.network.network_game() && shell.hooks.send_move) shell.hooks.send_move(move);
}

void promote_pawn(GameShell& shell, const rules::PiecePtr& pawn, rules::PieceType type,
                  PromotionBy by) {
  if (by == PromotionBy::Bot) {
    append_promotion_only_record(shell, pawn->color);
  } else if (shell.recording_enabled) {
    set_last_record_promotion(shell, type);
  }
  if (shell.network.network_game() && shell.hooks.send_promote) {
    shell.hooks.send_promote(pawn->position, type);
  }
  rules::Move promotion;
  promotion.piece = pawn;
  promotion.from_pos = pawn->position;
  // The promotion is a move onto the pawn's own square, handed straight to the rules. Because it
  // bypasses perform_move, it adds no history entry and passes no turn.
  promotion.to_pos = pawn->position;
  promotion.promotion = type;
  rules::apply_move(shell.turn.game, promotion);
  after_promotion(shell);
}

namespace {

// Compares pointers, so it asks for this very piece, not one that looks alike; null is not in the
// list.
bool in_list(const rules::GameState& game, const rules::PiecePtr& piece) {
  return piece && std::find(game.pieces.begin(), game.pieces.end(), piece) != game.pieces.end();
}

}  // namespace

// Plays one move in a fixed order: what describes the old position is saved first, then the rules
// apply the move, the turn passes, and mate and checks are judged for the new position. A replay
// takes the same path through the rules but makes no sounds, move record, animation or recording
// save.
void perform_move(GameShell& shell, const Move& move, bool replay) {
  auto& t = shell.turn;
  if (!move.piece) return;
  rules::Piece& piece = *move.piece;

  // The selection and its targets belong to the position before this move.
  t.selected_piece = nullptr;
  t.legal_moves.clear();
  t.illegal_moves.clear();

  rules::PiecePtr captured = move.captured_piece;
  // The en passant victim is used only when the move names no ordinary captured piece.
  if (!captured && move.is_en_passant) captured = move.en_passant_capture;

  if (!replay) {
    if (captured && captured->color != piece.color) {
      shell.events->play_sound(Sound::Capture);
    } else {
      shell.events->play_sound(move_sound(piece.type));
    }
  }

  HistoryEntry entry;
  entry.from = move.from_pos;
  entry.to = move.to_pos;
  entry.piece = move.piece;
  // Only a piece that really leaves the list may come back on undo; anything
  // else would be put back twice.
  entry.captured = in_list(t.game, captured) ? captured : nullptr;
  // Taken before apply_move, which may promote the piece. The recent-moves text uses it too, so a
  // promoting pawn is still listed as a pawn.
  entry.type_before = piece.type;
  entry.moved_before = piece.has_moved;
  if (move.rook) {
    entry.rook = move.rook;
    entry.rook_from = move.rook_from;
    entry.rook_to = move.rook_to;
    entry.rook_moved_before = move.rook->has_moved;
  }
  t.move_history.push_back(entry);

  if (!replay) {
    auto& moves = t.game_metadata.moves;
    moves.push_back(make_move_record(move, static_cast<int>(moves.size()) + 1));
  }

  rules::apply_move(t.game, move);
  rules::open_en_passant_window(move, t);

  t.last_move = LastMove{move.from_pos, move.to_pos};
  t.recent_moves.push_back(
      {piece_display_name(piece.color, entry.type_before),
       rules::square_text(move.from_pos) + " - " + rules::square_text(move.to_pos)});

  if (!replay) {
    // The position already holds the result; this only describes the way there until finish_frame
    // drops it.
    t.active_animation = MoveAnimation{move.piece, move.from_pos, move.to_pos,
                                       shell.clock->now_ms(), MOVE_ANIMATION_MS};
  }

  rules::pass_turn(t);

  const Color now_to_move = t.current_turn();
  // A pending mate is judged when the turn reaches that colour, since moves played in between may
  // have lifted the check or opened an escape. It needs both a check and no legal move, and is
  // cleared whatever the outcome.
  if (t.pending_checkmate && *t.pending_checkmate == now_to_move) {
    if (!rules::get_checks(now_to_move, t.game).empty() &&
        !rules::player_has_legal_moves(now_to_move, t.game)) {
      declare_checkmate(shell, now_to_move, !replay);
    }
    t.pending_checkmate.reset();
  }

  rules::expire_en_passant(t);
  rebuild_check_notifications(shell, !replay);
  check_endgame_conditions(shell);

  // Runs after the move record is appended and the end conditions are checked.
  if (!replay && shell.hooks.save_recording) shell.hooks.save_recording();

  // Read after the turn has passed, so the view follows the colour about to move.
  if (t.auto_rotate) t.view_rotation = rotation_for(t.current_turn());

  // Sent last, once turn, notices and rotation are settled, and for replayed moves too; the flag
  // lets listeners tell them apart.
  shell.events->move_performed(move, replay);
}

}  // namespace quatrane::shell
