// Internal to the rules: the piece movement rules written once, over a
// square table built from the piece list, and fed to a sink. Collecting
// targets and testing for an attack on one square share this code, so the
// check test can never disagree with the candidate targets.
#pragma once

#include <array>
#include <bitset>
#include <vector>

#include "rules/types.h"

namespace quatrane::rules::detail {

// 0..127 for a square on the boards, -1 otherwise.
constexpr int square_index(int board, int file_index, int rank) {
  return board * 32 + file_index * 8 + (rank - 1);
}
inline int square_index(const Position& pos) {
  const int b = board_index(pos.board);
  if (b < 0 || !in_bounds(pos.file_index(), pos.rank)) return -1;
  return square_index(b, pos.file_index(), pos.rank);
}

// What stands on each square: the first piece in list order, as
// GameState::get_piece_at answers.
struct Occupancy {
  std::array<const Piece*, 128> cells{};

  explicit Occupancy(const GameState& game) {
    for (const auto& piece : game.pieces) {
      const int i = square_index(piece->position);
      if (i >= 0 && cells[i] == nullptr) cells[i] = piece.get();
    }
  }
  const Piece* at(int board, int file_index, int rank) const {
    return cells[square_index(board, file_index, rank)];
  }
};

inline Position make_position(int board, int file_index, int rank) {
  return Position{FILES[file_index], rank, BOARDS[board]};
}

// Sinks take a target and answer true to stop the generation early.
struct Collector {
  std::vector<Position> targets;
  std::bitset<128> seen;

  Collector() { targets.reserve(32); }
  bool operator()(int board, int file_index, int rank) {
    const int i = square_index(board, file_index, rank);
    if (!seen[i]) {
      seen[i] = true;
      targets.push_back(make_position(board, file_index, rank));
    }
    return false;
  }
};

struct Finder {
  int wanted;
  bool found = false;
  bool operator()(int board, int file_index, int rank) {
    found = square_index(board, file_index, rank) == wanted;
    return found;
  }
};

// Slides from (file_index, rank) on board by (df, dr), adding empty squares and
// the first square holding another colour. Answers whether the slide ran off
// the board unblocked (true) and sets stop when the sink asked to stop.
template <class Sink>
bool slide(const Occupancy& occ, Color color, int board, int file_index, int rank, int df, int dr,
           Sink& sink, bool& stop, int& exit_file, int& exit_rank) {
  int f = file_index;
  int r = rank;
  while (in_bounds(f, r)) {
    const Piece* other = occ.at(board, f, r);
    if (other != nullptr) {
      if (other->color != color && sink(board, f, r)) stop = true;
      return false;
    }
    if (sink(board, f, r)) {
      stop = true;
      return false;
    }
    f += df;
    r += dr;
  }
  exit_file = f;
  exit_rank = r;
  return true;
}

template <class Sink>
bool rook_targets(const Piece& piece, const Occupancy& occ, Sink& sink) {
  const int board = board_index(piece.position.board);
  if (board < 0) return false;
  const int f0 = piece.position.file_index();
  const int r0 = piece.position.rank;
  constexpr int DIRS[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  bool stop = false;
  for (const auto& d : DIRS) {
    int ef = 0;
    int er = 0;
    const bool clear =
        slide(occ, piece.color, board, f0 + d[0], r0 + d[1], d[0], d[1], sink, stop, ef, er);
    if (stop) return true;
    if (!clear || d[0] != 1) continue;
    // Past file D: on rank 9 - r of every other board, away from the centre.
    for (int other = 0; other < 4; ++other) {
      if (other == board) continue;
      slide(occ, piece.color, other, 3, 9 - r0, -1, 0, sink, stop, ef, er);
      if (stop) return true;
    }
  }
  return false;
}

template <class Sink>
bool bishop_targets(const Piece& piece, const Occupancy& occ, Sink& sink) {
  const int board = board_index(piece.position.board);
  if (board < 0) return false;
  const int f0 = piece.position.file_index();
  const int r0 = piece.position.rank;
  constexpr int DIRS[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  bool stop = false;
  for (const auto& d : DIRS) {
    int ef = 0;
    int er = 0;
    const bool clear =
        slide(occ, piece.color, board, f0 + d[0], r0 + d[1], d[0], d[1], sink, stop, ef, er);
    if (stop) return true;
    if (!clear || ef != 4) continue;
    const int entry_rank = 9 - er;
    if (entry_rank < RANK_MIN || entry_rank > RANK_MAX) continue;  // out through a corner
    int xf = 0;
    int xr = 0;
    for (int other = 0; other < 4; ++other) {
      if (other == board) continue;
      slide(occ, piece.color, other, 3, entry_rank, -d[0], -d[1], sink, stop, xf, xr);
      if (stop) return true;
    }
  }
  return false;
}

// A square is open to a jumping or stepping piece unless its own colour holds it.
template <class Sink>
bool step_to(const Occupancy& occ, Color color, int board, int f, int r, Sink& sink) {
  const Piece* other = occ.at(board, f, r);
  if (other != nullptr && other->color == color) return false;
  return sink(board, f, r);
}

// Knight jumps and king steps: each offset lands on the piece's board, or
// beyond file D on file D (one beyond) or C (two beyond) of every other board
// at the mirrored rank. Beyond A, rank 1 or rank 8 there is nothing.
template <class Sink>
bool offset_targets(const Piece& piece, const Occupancy& occ, Sink& sink,
                    const int (&offsets)[8][2]) {
  const int board = board_index(piece.position.board);
  if (board < 0) return false;
  const int f0 = piece.position.file_index();
  const int r0 = piece.position.rank;
  for (const auto& o : offsets) {
    const int f = f0 + o[0];
    const int r = r0 + o[1];
    if (in_bounds(f, r)) {
      if (step_to(occ, piece.color, board, f, r, sink)) return true;
    } else if ((f == 4 || f == 5) && r >= RANK_MIN && r <= RANK_MAX) {
      for (int other = 0; other < 4; ++other) {
        if (other == board) continue;
        if (step_to(occ, piece.color, other, 3 - (f - 4), 9 - r, sink)) return true;
      }
    }
  }
  return false;
}

template <class Sink>
bool knight_targets(const Piece& piece, const Occupancy& occ, Sink& sink) {
  static constexpr int OFFSETS[8][2] = {{2, 1}, {2, -1}, {-2, 1}, {-2, -1},
                                        {1, 2}, {1, -2}, {-1, 2}, {-1, -2}};
  return offset_targets(piece, occ, sink, OFFSETS);
}

// The king's plain steps; castling is added by king_moves on top.
template <class Sink>
bool king_step_targets(const Piece& piece, const Occupancy& occ, Sink& sink) {
  static constexpr int STEPS[8][2] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                      {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  return offset_targets(piece, occ, sink, STEPS);
}

template <class Sink>
bool pawn_targets(const Piece& piece, const Occupancy& occ, Sink& sink) {
  const int board = board_index(piece.position.board);
  if (board < 0) return false;
  const int f0 = piece.position.file_index();
  const int r0 = piece.position.rank;
  if (!in_bounds(f0, r0)) return false;
  const bool home = piece.position.board == piece.home_board;
  const int next = f0 + (home ? 1 : -1);
  auto is_enemy = [&](const Piece* p) { return p != nullptr && p->color != piece.color; };

  // Forward step, double step, or the crossing of a home pawn on file D.
  if (in_bounds(next, r0)) {
    if (occ.at(board, next, r0) == nullptr) {
      if (sink(board, next, r0)) return true;
      if (home && f0 == 1 && occ.at(board, 3, r0) == nullptr && sink(board, 3, r0)) return true;
    }
  } else if (next == 4) {
    for (int other = 0; other < 4; ++other) {
      if (other == board) continue;
      if (occ.at(other, 3, 9 - r0) == nullptr && sink(other, 3, 9 - r0)) return true;
    }
  }

  // Captures; only a home pawn's captures cross the centre.
  for (int dr : {1, -1}) {
    const int r = r0 + dr;
    if (in_bounds(next, r)) {
      if (is_enemy(occ.at(board, next, r)) && sink(board, next, r)) return true;
    } else if (next == 4) {
      const int mirrored = 9 - r;
      if (mirrored < RANK_MIN || mirrored > RANK_MAX) continue;
      for (int other = 0; other < 4; ++other) {
        if (other == board) continue;
        if (is_enemy(occ.at(other, 3, mirrored)) && sink(other, 3, mirrored)) return true;
      }
    }
  }

  // En passant from file D to file C, past a flagged pawn of another colour.
  if (f0 == 3) {
    for (int dr : {1, -1}) {
      const int r = r0 + dr;
      if (r < RANK_MIN || r > RANK_MAX) continue;
      const Piece* beside = occ.at(board, 3, r);
      if (occ.at(board, 2, r) == nullptr && beside != nullptr && beside->type == PieceType::Pawn &&
          beside->color != piece.color && beside->en_passant_vulnerable && sink(board, 2, r)) {
        return true;
      }
    }
  }
  return false;
}

// Every candidate target but castling.
template <class Sink>
bool plain_targets(const Piece& piece, const Occupancy& occ, Sink& sink) {
  switch (piece.type) {
    case PieceType::Rook:
      return rook_targets(piece, occ, sink);
    case PieceType::Knight:
      return knight_targets(piece, occ, sink);
    case PieceType::Bishop:
      return bishop_targets(piece, occ, sink);
    case PieceType::Queen:
      return rook_targets(piece, occ, sink) || bishop_targets(piece, occ, sink);
    case PieceType::Pawn:
      return pawn_targets(piece, occ, sink);
    case PieceType::King:
      return king_step_targets(piece, occ, sink);
  }
  return false;
}

}  // namespace quatrane::rules::detail
