#include "bots/search_board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bots/tests/fixtures.h"

namespace quatrane::bots {
namespace {

using test::board_from;
using test::sq;
using test::start_game;

std::set<int> on_boards(std::string_view fr, std::string_view boards) {
  std::set<int> out;
  for (char b : boards) out.insert(sq(std::string(fr) + b));
  return out;
}

std::set<int> squares(std::initializer_list<std::string_view> names) {
  std::set<int> out;
  for (auto n : names) out.insert(sq(n));
  return out;
}

template <int N>
std::set<int> as_set(const SquareList<N>& list) {
  return {list.begin(), list.end()};
}

TEST(SearchTables, SquareNumberingIsInverse) {
  EXPECT_EQ(square(0, 1, 0), 0);
  EXPECT_EQ(square(3, 8, 3), 127);
  EXPECT_EQ(sq("A1R"), 32);
  EXPECT_EQ(sq("D5B"), 92);
  for (int s = 0; s < 128; ++s) EXPECT_EQ(square(sq_f(s), sq_r(s), sq_b(s)), s);
}

TEST(SearchTables, JumpTablesMatchTheExamples) {
  std::set<int> d4w = squares({"B3W", "B5W", "C2W", "C6W"});
  for (auto fr : {"C4", "C6", "D3", "D7"}) d4w.merge(on_boards(fr, "RBG"));
  EXPECT_EQ(as_set(TABLES.knight[sq("D4W")]), d4w);
  EXPECT_EQ(TABLES.knight[sq("D4W")].n, 16);

  EXPECT_EQ(as_set(TABLES.knight[sq("A1W")]), squares({"B3W", "C2W"}));

  std::set<int> d1w = squares({"B2W", "C3W"});
  for (auto fr : {"C7", "D6"}) d1w.merge(on_boards(fr, "RBG"));
  EXPECT_EQ(as_set(TABLES.knight[sq("D1W")]), d1w);

  std::set<int> king = squares({"C4W", "C5W", "C6W", "D4W", "D6W"});
  for (auto fr : {"D3", "D4", "D5"}) king.merge(on_boards(fr, "RBG"));
  EXPECT_EQ(as_set(TABLES.king[sq("D5W")]), king);
  std::set<int> corner = squares({"C7W", "C8W", "D7W"});
  for (auto fr : {"D1", "D2"}) corner.merge(on_boards(fr, "RBG"));
  EXPECT_EQ(as_set(TABLES.king[sq("D8W")]), corner);

  for (int s = 0; s < 128; ++s) {
    const auto& k = TABLES.knight[s];
    EXPECT_TRUE(std::is_sorted(k.begin(), k.end()));
    EXPECT_TRUE(std::adjacent_find(k.begin(), k.end()) == k.end());
    // Symmetry is what lets attacked() look outward from the target square.
    for (int t : k) EXPECT_TRUE(as_set(TABLES.knight[t]).count(s)) << s << " " << t;
    for (int t : TABLES.king[s]) EXPECT_TRUE(as_set(TABLES.king[t]).count(s)) << s << " " << t;
  }
}

std::vector<int> run(const SquareList<7>& l) {
  return {l.begin(), l.end()};
}
std::vector<int> run(const SquareList<4>& l) {
  return {l.begin(), l.end()};
}
std::vector<int> names(std::initializer_list<std::string_view> n) {
  std::vector<int> out;
  for (auto x : n) out.push_back(sq(x));
  return out;
}

TEST(SearchTables, RaysMatchTheExamples) {
  const Ray& centre = TABLES.rook[sq("B3W")][0];
  EXPECT_EQ(run(centre.own), names({"C3W", "D3W"}));
  ASSERT_EQ(centre.branch_count, 3);
  EXPECT_EQ(run(centre.branch[0]), names({"D6R", "C6R", "B6R", "A6R"}));
  EXPECT_EQ(run(centre.branch[2]), names({"D6G", "C6G", "B6G", "A6G"}));
  for (int i = 1; i < 4; ++i) EXPECT_EQ(TABLES.rook[sq("B3W")][i].branch_count, 0);

  // Within the rook's rays (and within the bishop's) no square repeats: only
  // a queen can reach a square twice.
  for (int s = 0; s < 128; ++s) {
    for (const auto* rays : {&TABLES.rook[s], &TABLES.bishop[s]}) {
      std::multiset<int> all;
      for (const Ray& ray : *rays) {
        all.insert(ray.own.begin(), ray.own.end());
        for (int i = 0; i < ray.branch_count; ++i)
          all.insert(ray.branch[i].begin(), ray.branch[i].end());
      }
      EXPECT_EQ(std::set<int>(all.begin(), all.end()).size(), all.size()) << s;
    }
  }

  // The move list's capacity rests on this bound.
  int widest = 0;
  for (int s = 0; s < 128; ++s) {
    int n = 0;
    for (int r = 0; r < 4; ++r)
      for (const Ray* ray : {&TABLES.rook[s][r], &TABLES.bishop[s][r]}) {
        n += ray->own.n;
        for (int i = 0; i < ray->branch_count; ++i) n += ray->branch[i].n;
      }
    widest = std::max(widest, n);
  }
  EXPECT_LE(16 * widest + 2, MAX_MOVES);

  const Ray& d1 = TABLES.rook[sq("D1W")][0];
  EXPECT_EQ(d1.own.n, 0);
  EXPECT_EQ(run(d1.branch[1]), names({"D8B", "C8B", "B8B", "A8B"}));

  const Ray& up = TABLES.bishop[sq("C3W")][0];
  EXPECT_EQ(run(up.own), names({"D4W"}));
  ASSERT_EQ(up.branch_count, 3);
  EXPECT_EQ(run(up.branch[0]), names({"D4R", "C3R", "B2R", "A1R"}));
  const Ray& down = TABLES.bishop[sq("C3W")][1];
  EXPECT_EQ(run(down.own), names({"D2W"}));
  EXPECT_EQ(run(down.branch[2]), names({"D8G"}));
  // Leaving through the corner gives empty branches.
  const Ray& corner = TABLES.bishop[sq("D8W")][0];
  EXPECT_EQ(corner.own.n, 0);
  for (int i = 0; i < corner.branch_count; ++i) EXPECT_EQ(corner.branch[i].n, 0);
}

TEST(SearchTables, PawnAttackersOfD4R) {
  std::set<std::tuple<int, bool, int>> got;
  const auto& pa = TABLES.pawn_attackers[sq("D4R")];
  for (int i = 0; i < pa.n; ++i) got.insert({pa.a[i].sq, pa.a[i].needs_home, pa.a[i].board});
  std::set<std::tuple<int, bool, int>> want = {{sq("C5R"), true, 1}, {sq("C3R"), true, 1}};
  for (int b : {0, 2, 3}) {
    want.insert({square(3, 4, b), true, b});
    want.insert({square(3, 6, b), true, b});
  }
  EXPECT_EQ(got, want);
}

TEST(SearchTables, ScoreTablesMatchTheExamples) {
  const int W = 0, R = 1;
  struct Case {
    int type, color, home;
    const char* square;
    int mg, eg;
  } cases[] = {
      {PAWN, W, W, "D5W", 114, 128},     {PAWN, W, W, "C4R", 135, 170},
      {PAWN, W, W, "B4R", 155, 210},     {PAWN, R, R, "C4W", -135, -170},
      {KING, W, W, "A5W", 20000, 19998}, {KING, W, W, "D5W", 19925, 20018},
      {KING, W, W, "A5R", 19910, 19998},
  };
  for (const auto& c : cases) {
    const int key = make_piece(c.type, c.color, c.home);
    EXPECT_EQ(TABLES.mg[key][sq(c.square)], c.mg) << c.square;
    EXPECT_EQ(TABLES.eg[key][sq(c.square)], c.eg) << c.square;
  }
}

TEST(SearchTables, ZobristKeysAreFixedAndDistinct) {
  std::set<std::uint64_t> keys;
  for (int t = PAWN; t <= KING; ++t)
    for (int c = 0; c < 4; ++c)
      for (int h = 0; h < 4; ++h)
        for (int s = 0; s < 128; ++s) keys.insert(TABLES.zobrist[make_piece(t, c, h)][s]);
  for (auto k : TABLES.turn_keys) keys.insert(k);
  EXPECT_EQ(keys.size(), 6u * 16 * 128 + 4);
  // The first draw of the fixed seed.
  EXPECT_EQ(TABLES.zobrist[make_piece(PAWN, 0, 0)][0], std::mt19937_64(20261011)());
}

TEST(SearchBoardEval, StartPositionIsZeroAndFloorsNegativeSums) {
  SearchBoard start(start_game(), 'W');
  EXPECT_EQ(start.phase, PHASE_MAX);
  EXPECT_EQ(start.mg, 0);
  EXPECT_EQ(start.eg, 0);
  EXPECT_EQ(start.evaluate(), 0);
  EXPECT_EQ(start.pieces[0].count(), 16);
  EXPECT_EQ(start.king_sq[0], sq("A5W"));
  EXPECT_EQ(start.king_sq[1], sq("A4R"));

  // Kings only: phase 0, so the end-game sum alone counts. Red king on D4R:
  // -(20000 + 0 + 3*6); White king on A1W: 20000 - 20 + 0. Sum -38.
  SearchBoard kings = board_from("W WKA1W RKD4R");
  EXPECT_EQ(kings.evaluate(), -38);
  // Knight B1W (300 / 300) and Red king at home on C1R (-19955 / -20005):
  // phase 1, (-19655 * 1 - 19705 * 47) / 48 = -19703.96, rounded down.
  SearchBoard odd = board_from("W WNB1W RKC1R");
  EXPECT_EQ(odd.evaluate(), -19704);
}

TEST(SearchBoardEval, ShelterCountsPawnsBeforeAHomeKing) {
  // Both kings on file A of their own boards; White has three pawns on B4-B6,
  // Red one on B3R beside its king on A4R.
  SearchBoard b = board_from("W WKA5W WPB4W WPB5W WPB6W WQA1W RKA4R RQA1R WPB1W RPB1R RPB2R RPB3R");
  SearchBoard no_shelter =
      board_from("W WKA5W WPB1W WPB2W WPB3W WQA1W RKA4R RQA1R WPB4W RPB1R RPB2R RPB3R");
  // The same material in both; only the pawns' places differ, and a White pawn
  // on B is worth the same on any rank.
  EXPECT_EQ(b.mg, no_shelter.mg + 0);
  // Shelter +36 - 12 against +12 - 12, scaled by phase 8 of 48.
  ASSERT_EQ(b.phase, 8);
  EXPECT_EQ(b.evaluate() - no_shelter.evaluate(), 24 * 8 / 48);
}

// Everything make must give back on unmake.
struct Snapshot {
  std::vector<SearchPiece> bd;
  std::vector<SquareSet> pieces;
  std::vector<int> king_sq;
  std::vector<SearchBoard::TeamSets> team_sets;
  SquareSet ep_sqs;
  int ep_owner, mg, eg, phase, turn;
  std::uint64_t hash;
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

Snapshot snap(const SearchBoard& b) {
  return {{b.bd, b.bd + 128},
          {b.pieces, b.pieces + 4},
          {b.king_sq, b.king_sq + 4},
          {b.team_sets, b.team_sets + 2},
          b.ep_sqs,
          b.ep_owner,
          b.mg,
          b.eg,
          b.phase,
          b.turn,
          b.hash};
}

// hash, scores, phase and the colour sets recomputed from bd alone.
void expect_incremental_state_matches(const SearchBoard& b) {
  std::uint64_t hash = TABLES.turn_keys[b.turn];
  int mg = 0, eg = 0, phase = 0;
  SquareSet sets[4];
  SearchBoard::TeamSets teams[2];
  for (int s = 0; s < 128; ++s) {
    if (!b.bd[s]) continue;
    auto* role = teams[piece_team(b.bd[s])].role;
    using B = SearchBoard;
    switch (piece_type(b.bd[s])) {
      case PAWN:
        role[sq_b(s) == piece_home(b.bd[s]) ? B::PAWNS_HOME : B::PAWNS_ABROAD].set(s);
        break;
      case KNIGHT:
        role[B::KNIGHTS].set(s);
        break;
      case BISHOP:
        role[B::DIAGONAL].set(s);
        break;
      case ROOK:
        role[B::STRAIGHT].set(s);
        break;
      case QUEEN:
        role[B::STRAIGHT].set(s), role[B::DIAGONAL].set(s);
        break;
      case KING:
        role[B::KINGS].set(s);
        break;
    }
    const int k = piece_key(b.bd[s]);
    hash ^= TABLES.zobrist[k][s];
    mg += TABLES.mg[k][s];
    eg += TABLES.eg[k][s];
    phase += PHASE_WEIGHT[piece_type(b.bd[s])];
    sets[piece_color(b.bd[s])].set(s);
    EXPECT_EQ(piece_ep(b.bd[s]), b.ep_sqs.test(s)) << s;
  }
  EXPECT_EQ(hash, b.hash);
  EXPECT_EQ(mg, b.mg);
  EXPECT_EQ(eg, b.eg);
  EXPECT_EQ(phase, b.phase);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(sets[c], b.pieces[c]);
  for (int t = 0; t < 2; ++t) EXPECT_TRUE(teams[t] == b.team_sets[t]) << "team " << t;
}

TEST(SearchBoardMake, MakeUnmakeRestoresEveryFieldOverRandomGames) {
  std::mt19937 rng(7);
  int moves_checked = 0, ep_seen = 0, castles_seen = 0, promotions_seen = 0;
  for (int game = 0; game < 40; ++game) {
    SearchBoard b(start_game(), 'W');
    int made = 0;
    for (int ply = 0; ply < 160; ++ply) {
      const auto moves = b.legal_moves(b.turn);
      if (moves.empty()) break;
      // Every move of this position: make, check, unmake, compare.
      const Snapshot before = snap(b);
      for (const auto& mv : moves) {
        const bool promotes = piece_type(b.bd[mv.from]) == PAWN && sq_f(mv.to) == 0 &&
                              sq_b(mv.to) != piece_home(b.bd[mv.from]);
        b.make(mv);
        expect_incremental_state_matches(b);
        if (promotes) {
          EXPECT_EQ(piece_type(b.bd[mv.to]), QUEEN);
          ++promotions_seen;
        }
        b.unmake();
        ASSERT_EQ(snap(b), before) << "game " << game << " ply " << ply;
        ++moves_checked;
        ep_seen += mv.kind == MOVE_EN_PASSANT;
        castles_seen += mv.kind == MOVE_CASTLE;
      }
      // Prefer captures and pawn pushes so the games reach crossings,
      // promotions and captured kings.
      std::vector<SearchMove> pick;
      for (const auto& mv : moves)
        if (b.bd[mv.to] || piece_type(b.bd[mv.from]) == PAWN || mv.kind) pick.push_back(mv);
      if (pick.empty() || rng() % 4 == 0) pick = moves;
      b.make(pick[rng() % pick.size()]);
      ++made;
    }
    EXPECT_EQ(b.undo_depth, made);
    while (b.undo_depth > 0) b.unmake();
    EXPECT_EQ(snap(b), snap(SearchBoard(start_game(), 'W')));
  }
  EXPECT_GT(moves_checked, 100000);
  EXPECT_GT(ep_seen + castles_seen, 0);
  EXPECT_GT(promotions_seen, 0);
}

TEST(SearchBoardMake, EnPassantFlagNextToPartnerPawnLastsUntilOwnerMoves) {
  // White double-steps B3W-D3W beside a Black pawn on D4W.
  SearchBoard b = board_from("W WKA5W WPB3W BPD4W* RKA4R BKA5B GKA4G");
  b.make({std::uint8_t(sq("B3W")), std::uint8_t(sq("D3W"))});
  EXPECT_TRUE(piece_ep(b.bd[sq("D3W")]));
  EXPECT_TRUE(b.ep_sqs.test(sq("D3W")));
  EXPECT_EQ(b.ep_owner, 0);
  // Red's turn: the Black pawn may not move for Red, but Black can take it
  // after Red moves; the flag holds through Red, Black and Green.
  b.make({std::uint8_t(sq("A4R")), std::uint8_t(sq("A3R"))});
  auto black = b.pseudo_moves(2);
  SearchMove ep{std::uint8_t(sq("D4W")), std::uint8_t(sq("C3W")), MOVE_EN_PASSANT,
                std::uint8_t(sq("D3W"))};
  EXPECT_NE(std::find(black.begin(), black.end(), ep), black.end());
  b.make({std::uint8_t(sq("A5B")), std::uint8_t(sq("A6B"))});
  EXPECT_TRUE(piece_ep(b.bd[sq("D3W")]));
  b.make({std::uint8_t(sq("A4G")), std::uint8_t(sq("A3G"))});
  // White to move again: the flag is gone.
  EXPECT_FALSE(piece_ep(b.bd[sq("D3W")]));
  EXPECT_TRUE(b.ep_sqs.empty());
  EXPECT_EQ(b.ep_owner, NO_COLOR);
  for (int i = 0; i < 3; ++i) b.unmake();
  EXPECT_TRUE(piece_ep(b.bd[sq("D3W")]));

  // Taking en passant removes the victim; unmake puts it back flagged.
  b.make({std::uint8_t(sq("A4R")), std::uint8_t(sq("A3R"))});
  b.make(ep);
  EXPECT_EQ(b.bd[sq("D3W")], EMPTY);
  EXPECT_EQ(piece_type(b.bd[sq("C3W")]), PAWN);
  b.unmake();
  EXPECT_TRUE(piece_ep(b.bd[sq("D3W")]));
}

TEST(SearchBoardMake, EachColoursFlagsExpireWhenThatColourIsToMove) {
  // White opens a window beside Red's pawn on D4W; after Red's move Black
  // opens one beside Green's pawn on D6B, so Black owns the latest window.
  SearchBoard b = board_from("W WKA5W WPB3W RPD4W* RKA4R BKA5B BPB5B GPD6B* GKA4G");
  const char* plies[] = {"B3W D3W", "A4R A3R", "B5B D5B", "A4G A3G", "A5W A6W", "A3R A2R"};
  std::vector<Snapshot> before;
  std::vector<std::pair<bool, bool>> flags;  // D3W, D5B after each ply
  for (std::string_view ply : plies) {
    before.push_back(snap(b));
    b.make({std::uint8_t(sq(ply.substr(0, 3))), std::uint8_t(sq(ply.substr(4, 3)))});
    expect_incremental_state_matches(b);
    flags.push_back({piece_ep(b.bd[sq("D3W")]), piece_ep(b.bd[sq("D5B")])});
  }
  // White's flag goes when White is to move, although Black's window is the
  // later one; Black's lasts until Black is to move.
  const std::vector<std::pair<bool, bool>> expected = {
      {true, false}, {true, false}, {true, true}, {false, true}, {false, true}, {false, false}};
  EXPECT_EQ(flags, expected);
  EXPECT_TRUE(b.ep_sqs.empty());
  EXPECT_EQ(b.ep_owner, NO_COLOR);
  for (int i = int(before.size()) - 1; i >= 0; --i) {
    b.unmake();
    EXPECT_EQ(snap(b), before[i]) << "after taking back ply " << i;
  }
}

TEST(SearchBoardMake, KingCaptureClearsKingSquareAndUnmakeRestoresIt) {
  SearchBoard b = board_from("W WKA5W WRD4W RKA4R GKD5G BKA5B");
  ASSERT_EQ(b.king_sq[3], sq("D5G"));
  EXPECT_TRUE(b.in_check(3));
  b.make({std::uint8_t(sq("D4W")), std::uint8_t(sq("D5G"))});
  EXPECT_EQ(b.king_sq[3], NO_SQUARE);
  EXPECT_FALSE(b.in_check(3));
  b.unmake();
  EXPECT_EQ(b.king_sq[3], sq("D5G"));
}

TEST(SearchBoardMoves, RookCrossingsAndBlocking) {
  // Rook on B3W: blocked on its own board by a piece on D3W, no crossing.
  SearchBoard blocked = board_from("W WRB3W RPD3W");
  for (const auto& mv : blocked.pseudo_moves(0)) EXPECT_EQ(sq_b(mv.to), 0);
  // Open: crosses at rank 6; a piece on D6R stops only board R's branch.
  SearchBoard open = board_from("W WRB3W RPD6R");
  std::set<int> targets;
  for (const auto& mv : open.pseudo_moves(0)) targets.insert(mv.to);
  EXPECT_TRUE(targets.count(sq("D6R")));
  EXPECT_FALSE(targets.count(sq("C6R")));
  EXPECT_TRUE(targets.count(sq("A6B")));
  EXPECT_TRUE(targets.count(sq("A6G")));
  // Captures-only mode lists only the capture.
  auto caps = open.pseudo_moves(0, true);
  ASSERT_EQ(caps.size(), 1u);
  EXPECT_EQ(caps[0].to, sq("D6R"));
}

TEST(SearchBoardMoves, QueenListsEachTargetOnceAndPartnerIsCapturable) {
  SearchBoard b = board_from("W WQC3W BPD4W RKA1R");
  auto moves = b.pseudo_moves(0);
  std::set<int> targets;
  for (const auto& mv : moves) EXPECT_TRUE(targets.insert(mv.to).second) << int(mv.to);
  EXPECT_TRUE(targets.count(sq("D4W")));   // partner's pawn
  EXPECT_FALSE(targets.count(sq("D4R")));  // behind it
}

TEST(SearchBoardMoves, PawnMovesAndPromotionPush) {
  // Home pawn on D4W: crossing steps D5 on each board and captures D4/D6.
  SearchBoard b = board_from("W WPD4W RPD6R GPD4G");
  std::set<int> t;
  for (const auto& mv : b.pseudo_moves(0)) t.insert(mv.to);
  EXPECT_EQ(t, squares({"D5R", "D5B", "D5G", "D6R", "D4G"}));
  // Abroad on B: the promotion push is listed in captures-only mode.
  SearchBoard promo = board_from("W WPB4R");
  auto caps = promo.pseudo_moves(0, true);
  ASSERT_EQ(caps.size(), 1u);
  EXPECT_EQ(caps[0].to, sq("A4R"));
  promo.make(caps[0]);
  EXPECT_EQ(piece_type(promo.bd[sq("A4R")]), QUEEN);
  promo.unmake();
  EXPECT_EQ(piece_type(promo.bd[sq("B4R")]), PAWN);
}

TEST(SearchBoardMoves, CastlingNeedsAClearPathAndNoCheck) {
  SearchBoard b = board_from("W WKA5W WRA8W WRA1W RKA4R");
  int castles = 0;
  for (const auto& mv : b.legal_moves(0)) {
    if (mv.kind != MOVE_CASTLE) continue;
    ++castles;
    if (mv.to == sq("A7W")) {
      EXPECT_EQ(mv.x1, sq("A8W"));
      EXPECT_EQ(mv.x2, sq("A6W"));
    } else {
      EXPECT_EQ(mv.to, sq("A3W"));
      EXPECT_EQ(mv.x1, sq("A1W"));
      EXPECT_EQ(mv.x2, sq("A4W"));
    }
  }
  EXPECT_EQ(castles, 2);
  // A Red rook on D6R crosses into rank 3 of board W and covers A3W, the
  // target of castling down.
  SearchBoard crossed = board_from("W WKA5W WRA8W WRA1W RKA4R RRD6R");
  int left = 0;
  for (const auto& mv : crossed.legal_moves(0)) left += mv.kind == MOVE_CASTLE;
  EXPECT_EQ(left, 1);
  SearchBoard moved = board_from("W WKA5W WRA8W* WRA1W RKA4R BPA2W");
  for (const auto& mv : moved.legal_moves(0)) EXPECT_NE(mv.kind, MOVE_CASTLE);
}

}  // namespace
}  // namespace quatrane::bots
