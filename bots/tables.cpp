/*
 * Fills the one Tables object at start-up from the board geometry. The boards meet at file D, and
 * a step past it continues on the three other boards turned by half a turn: file f becomes 7 - f
 * and rank r becomes 9 - r. build_tables derives a square's masks from its jump, ray and pawn
 * lists, so the lists must come first. Static initialisers in other files may run earlier and must
 * not read TABLES.
 */
#include "bots/tables.h"

#include <algorithm>
#include <memory>
#include <random>
#include <utility>

namespace quatrane::bots {

namespace {

constexpr int KNIGHT_OFFSETS[8][2] = {{2, 1}, {2, -1}, {-2, 1}, {-2, -1},
                                      {1, 2}, {1, -2}, {-1, 2}, {-1, -2}};
constexpr int KING_OFFSETS[8][2] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                    {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

template <int N>
void add_unique(SquareList<N>& list, int s) {
  for (int t : list)
    if (t == s) return;
  list.push(s);
}

// Jump targets (knight, king): off-board steps past file D land on the other
// boards at the mirrored file and rank.
template <int N>
SquareList<N> jumps(int s, const int (&offsets)[8][2]) {
  const int f = sq_f(s), r = sq_r(s), b = sq_b(s);
  SquareList<N> out;
  for (const auto& o : offsets) {
    const int nf = f + o[0], nr = r + o[1];
    if (on_board(nf, nr)) {
      add_unique(out, square(nf, nr, b));
    } else if (nf > 3 && nr >= 1 && nr <= 8) {
      // A knight on D4 of board 0 stepping (2, 1) reaches file 5, rank 5, which becomes C4 on the
      // others: squares 51, 83 and 115. With 4 targets at home and 4 * 3 abroad it fills all 16
      // slots, and push checks no bounds.
      const int tf = 3 - (nf - 4), tr = 9 - nr;
      if (!on_board(tf, tr)) continue;
      for (int ob = 0; ob < 4; ++ob)
        if (ob != b) add_unique(out, square(tf, tr, ob));
    }
  }
  // Ascending order (insertion sort: at most 16 entries).
  for (int i = 1; i < out.n; ++i)
    for (int j = i; j > 0 && out.sq[j - 1] > out.sq[j]; --j) std::swap(out.sq[j - 1], out.sq[j]);
  return out;
}

Ray rook_ray(int s, int df, int dr) {
  const int f = sq_f(s), r = sq_r(s), b = sq_b(s);
  Ray ray;
  int nf = f + df, nr = r + dr;
  while (on_board(nf, nr)) {
    ray.own.push(square(nf, nr, b));
    nf += df;
    nr += dr;
  }
  // Only a ray towards file D goes on to other boards. A rook on B3 covers C3 and D3, then D6, C6,
  // B6 and A6 on each of them.
  if (df == 1) {
    for (int ob = 0; ob < 4; ++ob) {
      if (ob == b) continue;
      auto& br = ray.branch[ray.branch_count++];
      for (int tf = 3; tf >= 0; --tf) br.push(square(tf, 9 - r, ob));
    }
  }
  return ray;
}

Ray bishop_ray(int s, int df, int dr) {
  const int f = sq_f(s), r = sq_r(s), b = sq_b(s);
  Ray ray;
  int nf = f + df, nr = r + dr;
  while (on_board(nf, nr)) {
    ray.own.push(square(nf, nr, b));
    nf += df;
    nr += dr;
  }
  // nf and nr hold the first step off the board. From C4 going (1, 1) that is file 4, rank 6, so
  // each branch runs D3, C2, B1. From D8 the mirrored rank is 0, which leaves three empty
  // branches.
  if (nf > 3) {
    for (int ob = 0; ob < 4; ++ob) {
      if (ob == b) continue;
      auto& br = ray.branch[ray.branch_count++];
      int tf = 3 - (nf - 4), tr = 9 - nr;
      while (on_board(tf, tr)) {
        br.push(square(tf, tr, ob));
        tf -= df;
        tr -= dr;
      }
    }
  }
  return ray;
}

// Works backwards from the target: a pawn at home heads for file D and hits s from file f - 1,
// while one abroad heads for file A and hits it from f + 1.
void build_pawn_attackers(Tables& t, int s) {
  const int f = sq_f(s), r = sq_r(s), b = sq_b(s);
  auto& out = t.pawn_attackers[s];
  for (int step : {1, -1}) {
    const int ar = r + step;
    if (ar < 1 || ar > 8) continue;
    if (f >= 1) out.a[out.n++] = {std::uint8_t(square(f - 1, ar, b)), true, std::uint8_t(b)};
    if (f <= 2) out.a[out.n++] = {std::uint8_t(square(f + 1, ar, b)), false, std::uint8_t(b)};
  }
  if (f == 3) {
    // A home pawn on file D at rank p captures across to rank 8 - p or 10 - p; solved for p this
    // gives the same pair, so D4 is hit from D4 and D6 of the other boards.
    for (int p : {8 - r, 10 - r}) {
      if (p < 1 || p > 8) continue;
      for (int ob = 0; ob < 4; ++ob)
        if (ob != b) out.a[out.n++] = {std::uint8_t(square(3, p, ob)), true, std::uint8_t(ob)};
    }
  }
}

std::unique_ptr<Tables> build_tables() {
  auto t = std::make_unique<Tables>();
  for (int s = 0; s < 128; ++s) {
    t->knight[s] = jumps<16>(s, KNIGHT_OFFSETS);
    t->king[s] = jumps<16>(s, KING_OFFSETS);
    t->rook[s][0] = rook_ray(s, 1, 0);
    t->rook[s][1] = rook_ray(s, -1, 0);
    t->rook[s][2] = rook_ray(s, 0, 1);
    t->rook[s][3] = rook_ray(s, 0, -1);
    t->bishop[s][0] = bishop_ray(s, 1, 1);
    t->bishop[s][1] = bishop_ray(s, 1, -1);
    t->bishop[s][2] = bishop_ray(s, -1, 1);
    t->bishop[s][3] = bishop_ray(s, -1, -1);
    build_pawn_attackers(*t, s);
    for (int x : t->knight[s]) t->knight_mask[s].set(x);
    for (int x : t->king[s]) t->king_mask[s].set(x);
    const auto& pa = t->pawn_attackers[s];
    for (int i = 0; i < pa.n; ++i)
      (pa.a[i].needs_home ? t->pawn_home_mask[s] : t->pawn_abroad_mask[s]).set(pa.a[i].sq);
    for (int r = 0; r < 4; ++r) {
      // Blockers are ignored: a mask tells where a slider could stand, not that the way is free.
      auto fill = [](const Ray& ray, SquareSet& mask, SquareSet& all) {
        for (int x : ray.own) mask.set(x);
        for (int b = 0; b < ray.branch_count; ++b)
          for (int x : ray.branch[b]) mask.set(x);
        all.w[0] |= mask.w[0];
        all.w[1] |= mask.w[1];
      };
      fill(t->rook[s][r], t->rook_ray_mask[s][r], t->rook_mask[s]);
      fill(t->bishop[s][r], t->bishop_ray_mask[s][r], t->bishop_mask[s]);
    }
  }
  for (int key = 0; key < 128; ++key) {
    const int type = key & 7, color = (key >> 3) & 3, home = (key >> 5) & 3;
    for (int s = 0; s < 128; ++s) {
      if (type < PAWN || type > KING) {
        t->mg[key][s] = t->eg[key][s] = 0;
        continue;
      }
      const int sign = TEAM_SIGN[color];
      // A queen of colour 1 on rank 4 gets -(900 + 6) = -906, so plain sums of entries favour team
      // 0 when positive.
      t->mg[key][s] = sign * (PIECE_VALUE[type] + pst_mg(type, home, s));
      t->eg[key][s] = sign * (PIECE_VALUE[type] + pst_eg(type, home, s));
    }
  }
  // Keys in a fixed order from a fixed seed, so every run hashes alike.
  std::mt19937_64 rng(20261011);
  // Another loop order or an extra draw would change the keys that follow.
  for (int type = PAWN; type <= KING; ++type)
    for (int color = 0; color < 4; ++color)
      for (int home = 0; home < 4; ++home)
        for (int s = 0; s < 128; ++s) t->zobrist[make_piece(type, color, home)][s] = rng();
  for (auto& k : t->turn_keys) k = rng();
  return t;
}

constexpr int KNIGHT_FILE[4] = {-15, 0, 8, 10};
constexpr int BISHOP_FILE[4] = {-5, 0, 5, 5};

int pawn_progress(int home, int s) {
  const int f = sq_f(s);
  // Home files B to D give 0 to 2, then D back to A abroad gives 3 to 6. The clamp lifts the -1 of
  // home file A to 0, a valid index.
  const int progress = sq_b(s) == home ? f - 1 : 3 + (3 - f);
  return std::clamp(progress, 0, 6);
}

}  // namespace

int pst_mg(int type, int home, int s) {
  const int f = sq_f(s), r = sq_r(s);
  const int c = RANK_CENTER[r - 1];
  switch (type) {
    case PAWN:
      return PAWN_MG[pawn_progress(home, s)];
    case KNIGHT:
      return 2 * c + KNIGHT_FILE[f];
    case BISHOP:
      return c + BISHOP_FILE[f];
    case QUEEN:
      return c;
    case KING:
      // A king abroad scores below even its worst home squares, which give -75 + 0 on file D.
      return sq_b(s) == home ? KING_FILE_MG[f] + KING_RANK_MG[r - 1] : -90;
    default:
      return 0;
  }
}

int pst_eg(int type, int home, int s) {
  const int f = sq_f(s), r = sq_r(s);
  const int c = RANK_CENTER[r - 1];
  switch (type) {
    case PAWN:
      return PAWN_EG[pawn_progress(home, s)];
    case KING:
      // Home no longer counts: C4 gives 5 + 18 = 23 on any board, A1 gives -20.
      return KING_FILE_EG[f] + 3 * c;
    default:
      return pst_mg(type, home, s);
  }
}

// Heap-allocated once (the tables are a few hundred kilobytes) and kept for
// the life of the process.
const Tables& TABLES = *build_tables().release();

}  // namespace quatrane::bots
