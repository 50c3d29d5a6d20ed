/*
 * Works out where a piece can go before legality is judged, except that castling squares are fully
 * tested here. get_piece_moves picks a generator by piece type, and each generator goes through
 * collect, which reads the occupancy of the current position and lets the detail functions fill
 * one list. King moves then add castling squares, a test that calls back into legality.h. A list
 * describes the position at the time of the call, so it must be built again after a move.
 */
#include "rules/movegen.h"

#include "rules/generate.h"
#include "rules/legality.h"

namespace quatrane::rules {

namespace {

template <class Generate>
std::vector<Position> collect(const Piece& piece, const GameState& game, Generate generate) {
  const detail::Occupancy occ(game);
  detail::Collector collector;
  generate(piece, occ, collector);
  // A member of a local object is not moved implicitly on return; without std::move the whole
  // vector would be copied.
  return std::move(collector.targets);
}

}  // namespace

std::vector<Position> rook_moves(const Piece& piece, const GameState& game) {
  return collect(piece, game, [](const Piece& p, const detail::Occupancy& o, detail::Collector& c) {
    detail::rook_targets(p, o, c);
  });
}

std::vector<Position> knight_moves(const Piece& piece, const GameState& game) {
  return collect(piece, game, [](const Piece& p, const detail::Occupancy& o, detail::Collector& c) {
    detail::knight_targets(p, o, c);
  });
}

std::vector<Position> bishop_moves(const Piece& piece, const GameState& game) {
  return collect(piece, game, [](const Piece& p, const detail::Occupancy& o, detail::Collector& c) {
    detail::bishop_targets(p, o, c);
  });
}

std::vector<Position> queen_moves(const Piece& piece, const GameState& game) {
  return collect(piece, game, [](const Piece& p, const detail::Occupancy& o, detail::Collector& c) {
    detail::rook_targets(p, o, c);
    detail::bishop_targets(p, o, c);
  });
}

std::vector<Position> pawn_moves(const Piece& piece, const GameState& game) {
  return collect(piece, game, [](const Piece& p, const detail::Occupancy& o, detail::Collector& c) {
    detail::pawn_targets(p, o, c);
  });
}

std::vector<Position> king_moves(const Piece& piece, GameState& game, bool include_castling) {
  std::vector<Position> targets =
      collect(piece, game, [](const Piece& p, const detail::Occupancy& o, detail::Collector& c) {
        detail::king_step_targets(p, o, c);
      });
  if (include_castling) {
    // A king on A5W is offered A7W and A3W. From rank 7 the upward square would be rank 9, which
    // is dropped before the castling test.
    for (int dr : {2, -2}) {
      const Position target{piece.position.file, piece.position.rank + dr, piece.position.board};
      if (!is_valid_position(target)) continue;
      // A plain step never reaches two ranks away on the same board, so no duplicate.
      if (can_castle_move(piece, target, game)) targets.push_back(target);
    }
  }
  return targets;
}

std::vector<Position> get_piece_moves(const Piece& piece, GameState& game, bool include_castling) {
  switch (piece.type) {
    case PieceType::Rook:
      return rook_moves(piece, game);
    case PieceType::Knight:
      return knight_moves(piece, game);
    case PieceType::Bishop:
      return bishop_moves(piece, game);
    case PieceType::Queen:
      return queen_moves(piece, game);
    case PieceType::Pawn:
      return pawn_moves(piece, game);
    case PieceType::King:
      return king_moves(piece, game, include_castling);
  }
  return {};
}

// Reads only on which side of the king the target lies, so the caller must pass a square two ranks
// away on the same file and board, as king_moves does.
bool can_castle_move(const Piece& king, const Position& target, GameState& game) {
  // An unmoved king.
  if (king.type != PieceType::King || king.has_moved) return false;
  // An unmoved rook of its colour at the end of its file, on the target's side.
  const bool up = target.rank > king.position.rank;
  // From A5W to A7W, dir is 1 and the rook must stand on A8W; to A3W, dir is -1 and the rook must
  // stand on A1W.
  const int dir = up ? 1 : -1;
  const Position rook_square{king.position.file, up ? RANK_MAX : RANK_MIN, king.position.board};
  const Piece* rook = game.get_piece_at(rook_square);
  if (rook == nullptr || rook->type != PieceType::Rook || rook->color != king.color ||
      rook->has_moved) {
    return false;
  }
  // Nothing between them.
  for (int r = king.position.rank + dir; up ? r < rook_square.rank : r > rook_square.rank;
       r += dir) {
    if (game.is_occupied(Position{king.position.file, r, king.position.board})) return false;
  }
  // Not in check now.
  if (!get_checks(king.color, game).empty()) return false;
  // Not in check on either square it passes onto. The king object lives in
  // the piece list (not const there); the test moves it and puts it back.
  Piece& moving = const_cast<Piece&>(king);
  // For A5W to A3W this tests A4W and A3W. A2W had to be empty for the rook, but it may be
  // attacked.
  for (int step = 1; step <= 2; ++step) {
    const Position square{king.position.file, king.position.rank + dir * step, king.position.board};
    if (would_be_in_check(moving, square, game)) return false;
  }
  return true;
}

}  // namespace quatrane::rules
