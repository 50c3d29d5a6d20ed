// A second, deliberately plain reading of the move rules, kept apart from the
// library: its own board, generators, check test, legality and move play. It
// is slow (every legality test works on a copy) and meant only for comparing
// against the library in tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rules/play.h"

namespace quatrane::rules::audit {

struct RSquare {
  int file = 0;  // 0 = A .. 3 = D
  int rank = 1;
  char board = 'W';
  bool operator==(const RSquare&) const = default;
};

struct RPiece {
  char type = 'p';  // p n b r q k
  char color = 'W';
  RSquare at;
  char home = 'W';
  bool moved = false;
  bool ep = false;
};

struct RState {
  std::vector<RPiece> pieces;  // list order as in the game
  int turn = 0;                // index into W, R, B, G
  // Piece index + 1 per square (0 = empty), board by W, R, B, G place; kept
  // by reindex() after every change of the list.
  int grid[4][4][8] = {};
};

void reindex(RState& s);

struct RMove {
  int piece = 0;  // index into pieces
  RSquare to;
};

RState from_library(const PlayState& state);

std::string text(const RSquare& s);

// Candidate targets of the piece at index i, each once.
std::vector<RSquare> targets(const RState& s, int i, bool castling);

// Colours of the other team's pieces attacking colour's king, in list order.
std::string checks(const RState& s, char color);

bool move_leaves_king_attacked(const RState& s, int i, const RSquare& to);

std::vector<RMove> legal_moves(const RState& s);

// "FROM TO" for every legal move of the colour to move, sorted.
std::vector<std::string> legal_move_texts(const RState& s);

// What one move did, for counting which rules a test run reached.
struct RPlayed {
  bool capture = false;
  bool king_taken = false;
  bool partner_taken = false;
  bool castle = false;
  bool en_passant = false;
  bool promotion = false;
  bool crossing = false;
  bool ep_flag_set = false;
};

// Plays a legal move as a game does: capture, en passant, castling rook, a
// pawn reaching file A of a foreign board becomes a queen, the en passant
// flag, the turn passes and the flags of the colour now to move expire.
RPlayed play(RState& s, const RMove& m);

std::uint64_t perft(const RState& s, int depth);

// Order-free text of the whole position: pieces with their flags, and the turn.
std::string fingerprint(const RState& s);

}  // namespace quatrane::rules::audit
