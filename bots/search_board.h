// The bot's own board: 128 numbered squares, moves from precomputed tables,
// make/unmake with an undo stack, and an incremental hash and score.
#pragma once

#include <cstdint>
#include <vector>

#include "bots/tables.h"
#include "rules/types.h"

namespace quatrane::bots {

enum : std::uint8_t { MOVE_PLAIN = 0, MOVE_EN_PASSANT = 1, MOVE_CASTLE = 2 };

// from, to, kind and extra: the en passant victim's square (x1) or the
// castling rook's from and to squares (x1, x2). Unused extras are 0.
struct SearchMove {
  std::uint8_t from = 0;
  std::uint8_t to = 0;
  std::uint8_t kind = MOVE_PLAIN;
  std::uint8_t x1 = 0;
  std::uint8_t x2 = 0;

  // A real move never stays on its square, so the default value means "none".
  bool is_none() const { return from == to; }
  friend bool operator==(const SearchMove&, const SearchMove&) = default;
};

// Room for every move of one side: a colour never has more than 16 pieces,
// and no piece reaches more than 49 squares (a queen beside the centre), so
// even sixteen queens fit, with two castlings.
inline constexpr int MAX_MOVES = 16 * 49 + 2;

struct MoveList {
  int n = 0;
  SearchMove m[MAX_MOVES];
  void push(const SearchMove& mv) { m[n++] = mv; }
  const SearchMove* begin() const { return m; }
  const SearchMove* end() const { return m + n; }
};

inline constexpr int NO_SQUARE = -1;
inline constexpr int NO_COLOR = -1;

class SearchBoard {
 public:
  struct Change {
    std::uint8_t sq;
    SearchPiece prev;
  };
  // A move notes at most five squares: from, to, the en passant victim or
  // the castling rook's two squares, and the flag of a double step.
  static constexpr int MAX_CHANGES = 5;
  struct Undo {
    std::int8_t turn;
    std::int8_t ep_owner;
    std::int8_t king_sq[4];
    SquareSet ep_sqs;
    // Flags that expired when the turn passed; only the flag bit changed.
    SquareSet expired;
    std::uint64_t hash;
    std::int32_t mg, eg, phase;
    std::uint8_t n;
    Change changes[MAX_CHANGES];
  };

  SearchBoard();  // empty boards, White to move
  SearchBoard(const rules::GameState& game, char color);

  // Puts a piece (or EMPTY) on s, keeping hash, scores, phase and the colour
  // sets in step; returns what stood there.
  SearchPiece _put(int s, SearchPiece piece);

  bool attacked(int s, int team) const;
  bool in_check(int color) const;
  // The game's own test: only the moving piece moves, nothing is taken
  // en passant and no castling rook moves.
  bool would_be_in_check(int from, int to, int color);

  // Not const: the castling test moves the king on bd for a moment.
  void pseudo_moves(int color, MoveList& out, bool captures_only = false);
  std::vector<SearchMove> pseudo_moves(int color, bool captures_only = false);
  std::vector<SearchMove> legal_moves(int color);

  void make(const SearchMove& mv);
  void unmake();

  int evaluate() const;

  SearchPiece bd[128] = {};
  SquareSet pieces[4];
  int king_sq[4] = {NO_SQUARE, NO_SQUARE, NO_SQUARE, NO_SQUARE};
  // Squares whose piece carries the en passant flag. A colour's flags expire
  // when that colour is next to move.
  SquareSet ep_sqs;
  // The colour that opened the latest en passant window, until it is next to
  // move (as the game keeps it); expiry does not depend on it.
  int ep_owner = NO_COLOR;
  std::uint64_t hash = 0;
  int mg = 0, eg = 0, phase = 0;
  // Where each team's attackers stand, by how they attack: attacked() tests
  // jumps and pawns with one mask and walks only rays that hold a slider.
  enum Role {
    KNIGHTS,
    KINGS,
    STRAIGHT /* rooks, queens */,
    DIAGONAL /* bishops, queens */,
    PAWNS_HOME,
    PAWNS_ABROAD,
    ROLE_COUNT
  };
  struct TeamSets {
    SquareSet role[ROLE_COUNT];
    friend bool operator==(const TeamSets&, const TeamSets&) = default;
  };
  TeamSets team_sets[2];
  // Records [0, undo_depth) are live; the vector only grows, so a make never
  // allocates once the search has reached its deepest ply.
  std::vector<Undo> undo_stack;
  int undo_depth = 0;
  int turn = 0;

 private:
  void pawn_moves(int s, SearchPiece p, bool captures_only, MoveList& out) const;
  void castle_moves(int s, SearchPiece king, MoveList& out);
  // Only a queen can reach a square twice (once along each kind of ray), so
  // only queens keep the set of listed targets.
  template <bool QUEEN_LISTED>
  void slide(int s, SearchPiece p, const Ray (&rays)[4], bool captures_only, SquareSet& listed,
             MoveList& out) const;
  // Writes bd and the colour sets only; hash and scores are restored whole.
  void restore(int s, SearchPiece piece);
  // Adds the piece to its team's attack sets, or takes it out again (a
  // toggle: every add is matched by one removal).
  void mark(int s, SearchPiece piece) {
    static constexpr std::uint8_t ROLES[8] = {
        0,          0, 1 << KNIGHTS, 1 << DIAGONAL, 1 << STRAIGHT, 1 << STRAIGHT | 1 << DIAGONAL,
        1 << KINGS, 0};
    const int type = piece_type(piece);
    unsigned roles = type == PAWN
                         ? (sq_b(s) == piece_home(piece) ? 1u << PAWNS_HOME : 1u << PAWNS_ABROAD)
                         : ROLES[type];
    SquareSet* sets = team_sets[piece_team(piece)].role;
    const std::uint64_t bit = std::uint64_t(1) << (s & 63);
    for (; roles; roles &= roles - 1) sets[std::countr_zero(roles)].w[s >> 6] ^= bit;
  }
};

}  // namespace quatrane::bots
