/*
 * Decides which candidate moves are legal by playing each one on the live game, asking who attacks
 * the mover's king, and taking it back. get_checks answers the attack question, would_be_in_check
 * wraps it in the trial move, and the move queries filter the output of get_piece_moves through
 * that. The game is therefore changed during a query and restored before it returns, so two
 * threads must not query the same game at once. Diagnostic text is built only while a sink is
 * installed.
 */
#include "rules/legality.h"

#include <algorithm>
#include <string>

#include "rules/diagnostics.h"
#include "rules/generate.h"
#include "rules/movegen.h"

namespace quatrane::rules {

namespace {

// Two attackers W and B give "[W, B]"; none gives "[]".
std::string attackers_text(const std::vector<Color>& attackers) {
  std::string text = "[";
  for (std::size_t i = 0; i < attackers.size(); ++i) {
    if (i > 0) text += ", ";
    text += attackers[i];
  }
  text += "]";
  return text;
}

std::string piece_text(const Piece& piece) {
  std::string text(1, piece.color);
  text += ' ';
  text += piece_type_name(piece.type);
  return text;
}

}  // namespace

// The result has one entry per attacking piece, not per colour, so two white attackers give W
// twice. A colour without a king gets an empty list, which callers read as not in check.
std::vector<Color> get_checks(Color color, const GameState& game) {
  std::vector<Color> attackers;
  const Piece* king = nullptr;
  for (const auto& piece : game.pieces) {
    if (piece->type == PieceType::King && piece->color == color) {
      king = piece.get();
      break;
    }
  }
  if (king == nullptr) return attackers;
  const int king_square = detail::square_index(king->position);
  if (king_square < 0) return attackers;  // off the boards: nothing can reach it

  // The table holds the position as it is now, including a trial move in progress, so it is built
  // afresh on each call.
  const detail::Occupancy occ(game);
  for (const auto& piece : game.pieces) {
    if (same_team(piece->color, color)) continue;
    // The finder stops generation once the king's square is reached. A pawn's forward step cannot
    // count as an attack, since it needs an empty square and the king's is occupied.
    detail::Finder finder{king_square};
    detail::plain_targets(*piece, occ, finder);
    if (finder.found) attackers.push_back(piece->color);
  }
  return attackers;
}

// The caller sees the piece and the list unchanged afterwards, but both differ while get_checks
// runs.
bool would_be_in_check(Piece& piece, const Position& target, GameState& game) {
  const Position from = piece.position;
  auto& pieces = game.pieces;

  // Take out whatever stands on the target, remembering its place.
  std::size_t removed_at = pieces.size();
  // Holding the pointer keeps the captured piece alive while it is out of the list. Left in, it
  // could still give check or hide the mover, as the first piece listed on a square wins.
  PiecePtr removed;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i]->position == target) {
      removed_at = i;
      removed = std::move(pieces[i]);
      pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }

  piece.position = target;
  const std::vector<Color> attackers = get_checks(piece.color, game);
  piece.position = from;
  // Reinserting at the old index keeps the list order: a piece taken from index 5 of 20 leaves 19,
  // then returns to index 5. The loops that walk by index rely on this.
  if (removed)
    pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(removed_at), std::move(removed));

  if (piece.type == PieceType::King && diagnostics_enabled()) {
    emit_diagnostic("KING TEST: " + std::string(1, piece.color) + " " + square_text(target) +
                    " attackers = " + attackers_text(attackers));
  }
  return !attackers.empty();
}

// Membership is tested first, so the trial move is played only for targets the piece can reach.
bool is_legal_target(Piece& piece, const Position& target, GameState& game) {
  const auto targets = get_piece_moves(piece, game, true);
  return std::find(targets.begin(), targets.end(), target) != targets.end() &&
         !would_be_in_check(piece, target, game);
}

// Stops at the first legal move. False does not tell checkmate from stalemate; get_checks supplies
// that difference.
bool player_has_legal_moves(Color color, GameState& game) {
  if (diagnostics_enabled()) {
    emit_diagnostic("");
    emit_diagnostic("PLAYER LEGAL MOVE CHECK: " + std::string(1, color));
  }
  // Walk by index: every test below puts the list back as it found it.
  for (std::size_t i = 0; i < game.pieces.size(); ++i) {
    Piece& piece = *game.pieces[i];
    if (piece.color != color) continue;
    for (const Position& target : get_piece_moves(piece, game, true)) {
      if (!would_be_in_check(piece, target, game)) {
        if (diagnostics_enabled()) {
          emit_diagnostic("LEGAL MOVE FOUND: " + piece_text(piece) + " " +
                          square_text(piece.position) + " -> " + square_text(target));
        }
        return true;
      }
    }
  }
  if (diagnostics_enabled()) {
    emit_diagnostic("NO LEGAL MOVES FOUND FOR " + std::string(1, color));
    for (const auto& piece : game.pieces) {
      if (piece->color != color) continue;
      emit_diagnostic(std::string(piece_type_name(piece->type)) + " " +
                      square_text(piece->position));
    }
  }
  return false;
}

std::vector<Move> get_all_legal_moves(Color color, GameState& game) {
  std::vector<Move> moves;
  moves.reserve(64);
  for (std::size_t i = 0; i < game.pieces.size(); ++i) {
    // This copies the pointer instead of referring to the slot, because a trial capture shifts the
    // slots while it runs.
    const PiecePtr piece = game.pieces[i];
    if (piece->color != color) continue;
    for (const Position& target : get_piece_moves(*piece, game, true)) {
      if (would_be_in_check(*piece, target, game)) continue;
      if (!is_valid_position(target)) {
        if (diagnostics_enabled()) {
          emit_diagnostic("INVALID MOVE GENERATED: " + piece_text(*piece) + " " +
                          square_text(piece->position) + " -> " + square_text(target));
        }
        continue;
      }
      Move move;
      move.piece = piece;
      move.from_pos = piece->position;
      move.to_pos = target;
      // Looked up after the trial has been undone, so a piece standing on the target is back in
      // the list.
      move.captured_piece = game.piece_ptr_at(target);
      moves.push_back(std::move(move));
    }
  }
  return moves;
}

// Each candidate lands in exactly one list, in its original order. Only the king's safety is
// tested here; that the piece can reach the squares is taken from the caller.
SplitMoves split_legal_moves(Piece& piece, const std::vector<Position>& candidates,
                             GameState& game) {
  SplitMoves split;
  for (const Position& target : candidates) {
    (would_be_in_check(piece, target, game) ? split.illegal : split.legal).push_back(target);
  }
  return split;
}

bool same_pos(const Position& a, const Position& b) {
  return a.file == b.file && a.rank == b.rank && a.board == b.board;
}

bool move_in_list(const Position& pos, const std::vector<Position>& list) {
  for (const Position& p : list) {
    if (same_pos(pos, p)) return true;
  }
  return false;
}

}  // namespace quatrane::rules
