/*
 * Counts the leaves of the move tree by playing each legal move on one state and taking it back,
 * so no position is copied. For each move, record must run before play_move, while the list and
 * flags are still the old ones, and take_back must follow once the recursion has returned. The
 * same piece objects go back to their old places, so the moves already gathered at higher levels
 * stay usable.
 */
#include "rules/perft.h"

#include <algorithm>

#include "rules/legality.h"

namespace quatrane::rules {

namespace {

// What a perft move changes, so that it can be taken back without copying the
// whole state.
struct Undo {
  PlayState* state = nullptr;
  // Its shared pointers keep a captured piece alive after it leaves the list, so take_back can
  // insert the same object.
  Move move;
  Piece piece_before;
  Piece rook_before;
  std::size_t captured_at = 0;
  bool captured_removed = false;
  std::size_t en_passant_at = 0;
  bool en_passant_removed = false;
  std::vector<Piece*> flagged;
  int turn_index = 0;
  std::optional<Color> en_passant_owner;
};

std::optional<std::size_t> index_of(const GameState& game, const PiecePtr& piece) {
  if (!piece) return std::nullopt;
  auto it = std::find(game.pieces.begin(), game.pieces.end(), piece);
  if (it == game.pieces.end()) return std::nullopt;
  return static_cast<std::size_t>(it - game.pieces.begin());
}

void record(Undo& undo, PlayState& state, const Move& move) {
  undo.state = &state;
  undo.move = move;
  undo.piece_before = *move.piece;
  if (move.is_castle && move.rook) undo.rook_before = *move.rook;
  if (auto i = index_of(state.game, move.captured_piece)) {
    undo.captured_at = *i;
    undo.captured_removed = true;
  }
  // build_move puts the same pawn in both fields for en passant; it is then recorded once, above,
  // and not inserted twice.
  if (move.is_en_passant && move.en_passant_capture &&
      move.en_passant_capture != move.captured_piece) {
    if (auto i = index_of(state.game, move.en_passant_capture)) {
      // apply_move takes the captured piece out first.
      undo.en_passant_at = (undo.captured_removed && undo.captured_at < *i) ? *i - 1 : *i;
      undo.en_passant_removed = true;
    }
  }
  for (const auto& p : state.game.pieces) {
    if (p->en_passant_vulnerable) undo.flagged.push_back(p.get());
  }
  undo.turn_index = state.turn_index;
  undo.en_passant_owner = state.en_passant_owner;
}

void take_back(Undo& undo) {
  PlayState& state = *undo.state;
  auto& pieces = state.game.pieces;
  *undo.move.piece = undo.piece_before;
  if (undo.move.is_castle && undo.move.rook) *undo.move.rook = undo.rook_before;
  // Insertions run in the reverse order of the removals. Old places 3 and 7 are stored as 3 and 6;
  // inserting at 6, then at 3, moves the later piece back to 7.
  if (undo.en_passant_removed) {
    pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(undo.en_passant_at),
                  undo.move.en_passant_capture);
  }
  if (undo.captured_removed) {
    pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(undo.captured_at),
                  undo.move.captured_piece);
  }
  // Runs after the insertions, so a flag set by the move is cleared on every piece and a captured
  // pawn gets its own back.
  for (const auto& p : pieces) p->en_passant_vulnerable = false;
  for (Piece* p : undo.flagged) p->en_passant_vulnerable = true;
  state.turn_index = undo.turn_index;
  state.en_passant_owner = undo.en_passant_owner;
}

}  // namespace

Move play_perft_move(PlayState& state, Piece& piece, const Position& target) {
  Move move = build_move(piece, target, state.game);
  play_move(state, move);
  if (pawn_reached_promotion(piece)) piece.type = PieceType::Queen;
  return move;
}

std::uint64_t perft(PlayState& state, int depth) {
  if (depth <= 0) return 1;
  const std::vector<Move> moves = get_all_legal_moves(state.current_turn(), state.game);
  if (depth == 1) return moves.size();
  std::uint64_t leaves = 0;
  for (const Move& legal : moves) {
    Undo undo;
    Move move = build_move(*legal.piece, legal.to_pos, state.game);
    record(undo, state, move);
    play_move(state, move);
    if (pawn_reached_promotion(*move.piece)) move.piece->type = PieceType::Queen;
    leaves += perft(state, depth - 1);
    take_back(undo);
  }
  return leaves;
}

}  // namespace quatrane::rules
