// Square numbering, piece codes and the move tables of the search board,
// computed once when the program starts and read-only afterwards.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace quatrane::bots {

inline constexpr char SEARCH_FILES[] = "ABCD";
inline constexpr char SEARCH_BOARDS[] = "WRBG";
inline constexpr char TURN_ORDER[] = "WRBG";
inline constexpr char TYPE_CHARS[] = ".PNBRQK";  // indexed by piece type code

// Colour index (rules::board_index): W 0, R 1, B 2, G 3. The team is the low
// bit (W, B 0; R, G 1).
inline constexpr int team_of(int color) {
  return color & 1;
}
inline constexpr int TEAM_SIGN[4] = {1, -1, 1, -1};

// Piece type codes (0 is an empty square).
enum : std::uint8_t { EMPTY = 0, PAWN = 1, KNIGHT = 2, BISHOP = 3, ROOK = 4, QUEEN = 5, KING = 6 };

inline constexpr int PIECE_VALUE[7] = {0, 100, 300, 320, 480, 900, 20000};
inline constexpr int PHASE_WEIGHT[7] = {0, 0, 1, 1, 2, 4, 0};
inline constexpr int PHASE_MAX = 48;

inline constexpr int RANK_CENTER[8] = {0, 2, 4, 6, 6, 4, 2, 0};
inline constexpr int PAWN_MG[7] = {0, 6, 14, 22, 35, 55, 70};
inline constexpr int PAWN_EG[7] = {0, 12, 28, 45, 70, 110, 140};
inline constexpr int KING_FILE_MG[4] = {0, -30, -55, -75};
inline constexpr int KING_FILE_EG[4] = {-20, 0, 5, 0};
inline constexpr int KING_RANK_MG[8] = {10, 20, 10, 0, 0, 10, 20, 10};

// Square index: board * 32 + file * 8 + (rank - 1). A1W = 0, D8G = 127.
inline constexpr int square(int f, int r, int b) {
  return b * 32 + f * 8 + (r - 1);
}
inline constexpr int sq_f(int s) {
  return (s >> 3) & 3;
}
inline constexpr int sq_r(int s) {
  return (s & 7) + 1;
}
inline constexpr int sq_b(int s) {
  return s >> 5;
}
inline constexpr bool on_board(int f, int r) {
  return f >= 0 && f <= 3 && r >= 1 && r <= 8;
}

// A search piece packed in 16 bits: type (bits 0-2), colour (3-4), home board
// (5-6), moved (7), en passant (8). The low seven bits are the table key.
using SearchPiece = std::uint16_t;
inline constexpr SearchPiece MOVED_BIT = 1 << 7;
inline constexpr SearchPiece EP_BIT = 1 << 8;
inline constexpr SearchPiece make_piece(int type, int color, int home, bool moved = false,
                                        bool ep = false) {
  return SearchPiece(type | (color << 3) | (home << 5) | (moved ? MOVED_BIT : 0) |
                     (ep ? EP_BIT : 0));
}
inline constexpr int piece_type(SearchPiece p) {
  return p & 7;
}
inline constexpr int piece_color(SearchPiece p) {
  return (p >> 3) & 3;
}
inline constexpr int piece_team(SearchPiece p) {
  return (p >> 3) & 1;
}
inline constexpr int piece_home(SearchPiece p) {
  return (p >> 5) & 3;
}
inline constexpr bool piece_moved(SearchPiece p) {
  return (p & MOVED_BIT) != 0;
}
inline constexpr bool piece_ep(SearchPiece p) {
  return (p & EP_BIT) != 0;
}
inline constexpr int piece_key(SearchPiece p) {
  return p & 0x7F;
}

// A set of square indices, iterated in ascending order.
struct SquareSet {
  std::uint64_t w[2] = {0, 0};

  void set(int s) { w[s >> 6] |= std::uint64_t(1) << (s & 63); }
  void clear(int s) { w[s >> 6] &= ~(std::uint64_t(1) << (s & 63)); }
  bool test(int s) const { return (w[s >> 6] >> (s & 63)) & 1; }
  bool empty() const { return (w[0] | w[1]) == 0; }
  bool intersects(const SquareSet& o) const { return ((w[0] & o.w[0]) | (w[1] & o.w[1])) != 0; }
  int count() const { return std::popcount(w[0]) + std::popcount(w[1]); }
  void remove(const SquareSet& o) {
    w[0] &= ~o.w[0];
    w[1] &= ~o.w[1];
  }
  friend SquareSet operator&(const SquareSet& a, const SquareSet& b) {
    return {{a.w[0] & b.w[0], a.w[1] & b.w[1]}};
  }
  template <typename F>
  void for_each(F&& f) const {
    for (int i = 0; i < 2; ++i)
      for (std::uint64_t bits = w[i]; bits; bits &= bits - 1) f(i * 64 + std::countr_zero(bits));
  }
  friend bool operator==(const SquareSet&, const SquareSet&) = default;
};

// A list of squares; the counts fit the largest case of each table.
template <int N>
struct SquareList {
  std::uint8_t n = 0;
  std::uint8_t sq[N] = {};
  void push(int s) { sq[n++] = std::uint8_t(s); }
  const std::uint8_t* begin() const { return sq; }
  const std::uint8_t* end() const { return sq + n; }
};

// A ray: the squares on the piece's own board (nearest first), then for the
// rays that leave over file D one branch per other board.
struct Ray {
  SquareList<7> own;
  std::uint8_t branch_count = 0;
  SquareList<4> branch[3];
};

struct PawnAttacker {
  std::uint8_t sq;
  bool needs_home;
  std::uint8_t board;
};

struct Tables {
  SquareList<16> knight[128];
  SquareList<16> king[128];
  Ray rook[128][4];
  Ray bishop[128][4];
  struct {
    std::uint8_t n = 0;
    PawnAttacker a[10];
  } pawn_attackers[128];
  // Score tables by piece key, already signed by team: value plus placement.
  std::int32_t mg[128][128];
  std::int32_t eg[128][128];
  std::uint64_t zobrist[128][128];
  std::uint64_t turn_keys[4];
  // The same squares as sets: a knight, king or pawn attacks s exactly when
  // it stands in the mask of s (pawns split by whether they are at home).
  SquareSet knight_mask[128], king_mask[128], pawn_home_mask[128], pawn_abroad_mask[128];
  SquareSet rook_ray_mask[128][4], bishop_ray_mask[128][4];
  SquareSet rook_mask[128], bishop_mask[128];
};

// Built before main runs and never changed afterwards.
extern const Tables& TABLES;

// Placement bonus of a piece type with home board h on square s.
int pst_mg(int type, int home, int s);
int pst_eg(int type, int home, int s);

}  // namespace quatrane::bots
