#include "bots/searcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "bots/ai_engine.h"
#include "bots/tests/fixtures.h"

namespace quatrane::bots {
namespace {

using test::board_from;
using test::sq;

SearchMove mv(std::string_view from, std::string_view to) {
  return {std::uint8_t(sq(from)), std::uint8_t(sq(to))};
}

// White to move: C5R-A5R mates Red (rook B8R covers file B); no other move does.
constexpr const char* MATE_IN_ONE = "W WKA5W WRB8R WRC5R RKA1R BKA5B GKA4G";

TEST(Searcher, MateForTheNextPlayerIsFoundAtDepthTwoAndEndsTheIterations) {
  SearchBoard b = board_from(MATE_IN_ONE);
  Searcher s(b, std::nullopt);
  auto root = b.legal_moves(0);
  auto [best, report] = s.think(root);
  EXPECT_EQ(best, mv("C5R", "A5R"));
  ASSERT_EQ(report.size(), 2u);
  EXPECT_LT(report[0].score, MATE - 1000);  // quiescence does not see mate
  EXPECT_EQ(report[1].score, MATE - 1);
  EXPECT_EQ(s.completed_depth, 2);
  EXPECT_EQ(b.undo_depth, 0);
}

TEST(Searcher, NoLegalMoveScoresMateWhenInCheckElseDraw) {
  // Red to move, checkmated on A1R.
  SearchBoard mated = board_from("R WKA5W WRB8R WRA5R RKA1R BKA5B GKA4G");
  Searcher s1(mated);
  EXPECT_EQ(s1.negamax(1, -INF, INF, 3), -MATE + 3);
  // Not in check, but every king move is covered: stalemate scores 0.
  SearchBoard stale = board_from("R WKA5W WRB8R WRC2R RKA1R BKA5B GKA4G");
  ASSERT_FALSE(stale.in_check(1));
  Searcher s2(stale);
  EXPECT_EQ(s2.negamax(2, -INF, INF, 3), 0);
}

TEST(Searcher, OneLegalMoveIsReturnedWithoutSearch) {
  rules::GameState game = parse_position_text("W WPB1W RPD1W RKA4R")->game;
  AiStats stats;
  AiRng rng(1);
  auto got = choose_ai_move('W', game, "hard", std::nullopt, &rng, &stats);
  ASSERT_TRUE(got);
  EXPECT_EQ(test::pos_text(got->first), "B1W");
  EXPECT_EQ(test::pos_text(got->second), "C1W");
  EXPECT_EQ(stats.depth, 0);
  EXPECT_EQ(stats.nodes, 0);
  ASSERT_TRUE(stats.report);
  EXPECT_TRUE(stats.report->empty());
  EXPECT_TRUE(stats.seconds);
}

TEST(Searcher, NoLegalMoveGivesNothing) {
  rules::GameState game = parse_position_text("W RKA4R")->game;
  AiStats stats;
  EXPECT_FALSE(choose_ai_move('W', game, "hard", 0.1, nullptr, &stats));
  EXPECT_FALSE(stats.depth);
}

constexpr const char* QUEEN_MELEE =
    "W WKA5W WQB2W WQC3W WQB6W WQC6W RKA4R RQB3R RQC4R RQB7R RQD2R BKA5B BQC5B GKA4G GQC2G";

// A search without any time limit ends at its first clock check once its stop
// flag is set (as when a newer bot job replaces it), and gives the board back.
TEST(Searcher, StopFlagEndsASearchWithoutALimit) {
  SearchBoard b = board_from(QUEEN_MELEE);
  const auto root = b.legal_moves(0);
  ASSERT_GT(root.size(), 1u);
  const std::uint64_t key = b.hash;
  std::atomic<bool> stop{true};
  Searcher searcher(b, std::nullopt, HARD_MAX_DEPTH);
  searcher.stop = &stop;
  searcher.nodes = 255;  // the very first node checks
  auto [best, report] = searcher.think(root);
  EXPECT_EQ(best, root.front());
  EXPECT_TRUE(report.empty());
  EXPECT_EQ(searcher.nodes, 256);
  EXPECT_EQ(b.hash, key);

  // Through the engine's entry point: a hard decision with no time limit
  // answers a legal root move at once.
  rules::GameState game;
  rules::setup_all_pieces(game);
  AiLimits limits;
  limits.no_time_limit = true;
  limits.stop = &stop;
  AiRng rng(7);
  AiStats stats;
  const auto answer = choose_ai_move('W', game, "hard", std::nullopt, &rng, &stats, limits);
  ASSERT_TRUE(answer);
  EXPECT_LT(*stats.nodes, 1000);
}

TEST(Searcher, TimeoutInsideDepthOneReturnsTheFirstRootMove) {
  SearchBoard b = board_from(QUEEN_MELEE);
  auto root = b.legal_moves(0);
  ASSERT_GT(root.size(), 1u);
  std::reverse(root.begin(), root.end());
  // think reads the clock once at the start; every later read is past the deadline.
  double now = 0.0;
  auto clocked = [&] {
    const double t = now;
    now = 5.0;
    return t;
  };
  Searcher timed(b, 1.0, HARD_MAX_DEPTH, 6, clocked);
  // The clock is read every 256 nodes: the very first node reads it.
  timed.nodes = 255;
  auto [best, report] = timed.think(root);
  EXPECT_EQ(best, root.front());
  EXPECT_TRUE(report.empty());
  EXPECT_EQ(timed.completed_depth, 0);
  EXPECT_FALSE(timed.partial_best);
  EXPECT_EQ(timed.nodes, 256);

  // With room for a few root moves, the best of those finished is played.
  SearchBoard b2 = board_from(QUEEN_MELEE);
  now = 0.0;
  Searcher partial(b2, 1.0, HARD_MAX_DEPTH, 6, clocked);
  partial.nodes = 200;
  auto [best2, report2] = partial.think(root);
  EXPECT_TRUE(report2.empty());
  ASSERT_TRUE(partial.partial_best);
  EXPECT_EQ(best2, *partial.partial_best);
  EXPECT_EQ(b.undo_depth, 0);
}

TEST(Searcher, TableAnswersARepeatedPositionAtNoGreaterDepth) {
  SearchBoard b(test::start_game(), 'W');
  Searcher s(b);
  const int first = s.negamax(2, -INF, INF, 0);
  const long long after_first = s.nodes;
  EXPECT_EQ(s.negamax(2, -INF, INF, 0), first);
  EXPECT_EQ(s.nodes, after_first + 1);  // one tick, then the table's answer
  EXPECT_EQ(s.negamax(1, -INF, INF, 0), first);
  EXPECT_EQ(s.nodes, after_first + 2);
  // A deeper request searches again.
  s.negamax(3, -INF, INF, 0);
  EXPECT_GT(s.nodes, after_first + 3);
}

TEST(Searcher, CheckExtensionStopsAtTwiceTheMaximumDepth) {
  // Red to move and in check from the rook on A5R, with king moves available.
  SearchBoard b = board_from("R WKA5W WRA5R RKA1R RPB8R BKA5B GKA4G");
  ASSERT_TRUE(b.in_check(1));
  auto nodes_at = [&](int ply) {
    SearchBoard copy = b;
    Searcher s(copy);
    s.negamax(1, -INF, INF, ply);
    return s.nodes;
  };
  EXPECT_GT(nodes_at(2 * HARD_MAX_DEPTH - 1), nodes_at(2 * HARD_MAX_DEPTH));
  EXPECT_EQ(nodes_at(2 * HARD_MAX_DEPTH), nodes_at(2 * HARD_MAX_DEPTH + 5));
}

TEST(Searcher, OrderKeysAndPartnerCapturesInQuiescence) {
  // White queen can take a Black (partner) pawn or a Red knight.
  SearchBoard b = board_from("W WQC3W BPD4W RND3W WPB2R RKA4R");
  Searcher s(b);
  s.killers[0][0] = mv("C3W", "C2W");
  s.killers[0][1] = mv("C3W", "C1W");
  s.history[sq("C3W") * 128 + sq("B3W")] = 42;
  const SearchMove table = mv("C3W", "B4W");
  struct Case {
    SearchMove move;
    long long key;
  } cases[] = {
      {table, 10'000'000},
      {mv("C3W", "D4W"), -1'000'000},
      {mv("C3W", "D3W"), 1'000'000 + 3000 - 90},
      {mv("B2R", "A2R"), 900'000},
      {mv("C3W", "C2W"), 800'000},
      {mv("C3W", "C1W"), 700'000},
      {mv("C3W", "B3W"), 42},
      {mv("C3W", "A1W"), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(s._order_key(c.move, table, 0), c.key);

  // Quiescence: the partner's pawn is the only capture, so nothing is tried.
  SearchBoard only_partner = board_from("W WQC3W BPD4W RKA4R");
  Searcher q(only_partner);
  q.qsearch(-INF, INF, 0, 0);
  EXPECT_EQ(q.nodes, 1);
}

TEST(Searcher, ChooseAiMoveFillsStatsPerLevel) {
  rules::GameState game = test::start_game();
  AiRng rng(3);
  AiStats hard;
  AiLimits limits;
  limits.max_depth = 2;
  limits.no_time_limit = true;
  ASSERT_TRUE(choose_ai_move('W', game, "hard", std::nullopt, &rng, &hard, limits));
  EXPECT_EQ(hard.depth, 2);
  EXPECT_GT(*hard.nodes, 0);
  EXPECT_EQ(hard.report->size(), 2u);
  EXPECT_TRUE(hard.seconds);
  AiStats easy;
  ASSERT_TRUE(choose_ai_move('W', game, "easy", std::nullopt, &rng, &easy));
  EXPECT_FALSE(easy.depth);
  EXPECT_FALSE(easy.nodes);
  EXPECT_FALSE(easy.report);
  EXPECT_TRUE(easy.seconds);
}

TEST(Searcher, SameSeedSameDecision) {
  rules::GameState game = test::start_game();
  AiLimits limits;
  limits.max_depth = 3;
  limits.no_time_limit = true;
  AiRng a(11), b(11);
  AiStats sa, sb;
  EXPECT_EQ(choose_ai_move('W', game, "hard", std::nullopt, &a, &sa, limits),
            choose_ai_move('W', game, "hard", std::nullopt, &b, &sb, limits));
  EXPECT_EQ(sa.nodes, sb.nodes);
}

TEST(EasyBot, MarginTable) {
  struct Case {
    double r;
    int best;
    int margin;
  } cases[] = {{0.0, 0, 250},      {0.0599, 10, 250},    {0.06, 0, 80},
               {0.2499, -50, 80},  {0.25, 0, 20},        {0.999, 0, 20},
               {0.0, MATE - 1, 0}, {0.5, MATE - 999, 0}, {0.5, MATE - 1000, 20}};
  for (const auto& c : cases) EXPECT_EQ(easy_margin(c.r, c.best), c.margin) << c.r << " " << c.best;
}

TEST(EasyBot, PlaysTheMateWhateverTheDrawAndTheOnlyMove) {
  for (std::uint64_t seed = 0; seed < 20; ++seed) {
    SearchBoard b = board_from(MATE_IN_ONE);
    auto root = b.legal_moves(0);
    AiRng rng(seed);
    shuffle_moves(root, rng);
    EXPECT_EQ(choose_easy(b, root, rng), mv("C5R", "A5R")) << seed;
    EXPECT_EQ(b.undo_depth, 0);
  }
  SearchBoard one = board_from("W WPB1W RPD1W RKA4R");
  auto root = one.legal_moves(0);
  ASSERT_EQ(root.size(), 1u);
  AiRng rng(5);
  EXPECT_EQ(choose_easy(one, root, rng), root[0]);
}

// With a seeded generator the margin of each decision is known in advance
// (the first draw after the shuffle); the chosen move must lie within it,
// and over many seeds the wide margins let weaker moves through.
TEST(EasyBot, ChosenMoveLiesWithinTheDrawnMargin) {
  // White can take a rook, a knight or a pawn, or play quietly.
  const char* position = "W WKA5W WQC3W WNB1W RRD3W RNB4W RPC4W RKA4R BKA5B GKA4G";
  SearchBoard ref = board_from(position);
  const auto root = ref.legal_moves(0);
  std::map<std::pair<int, int>, int> score;
  Searcher scorer(ref, std::nullopt, HARD_MAX_DEPTH, 2);
  int best = -INF;
  for (const auto& m : root) {
    ref.make(m);
    const int v = -scorer.negamax(1, -INF, INF, 1);
    ref.unmake();
    score[{m.from, m.to}] = v;
    best = std::max(best, v);
  }
  std::map<int, int> margins_seen;
  int below_best = 0;
  for (std::uint64_t seed = 0; seed < 300; ++seed) {
    SearchBoard b = board_from(position);
    auto moves = b.legal_moves(0);
    AiRng rng(seed);
    shuffle_moves(moves, rng);
    AiRng peek = rng;
    const int margin = easy_margin(uniform01(peek), best);
    margins_seen[margin]++;
    const SearchMove chosen = choose_easy(b, moves, rng);
    const int v = score[{chosen.from, chosen.to}];
    EXPECT_GE(v, best - margin) << "seed " << seed;
    below_best += v < best;
  }
  EXPECT_EQ(margins_seen.size(), 3u);
  EXPECT_GT(margins_seen[20], margins_seen[80]);
  EXPECT_GT(margins_seen[80], margins_seen[250]);
  EXPECT_GT(below_best, 0);
}

TEST(EasyBot, EqualScoresMakeEveryMoveACandidate) {
  // A lone rook (no placement term) and a Red side without moves: every
  // root move scores 0.
  SearchBoard b = board_from("W WRA1W");
  auto root = b.legal_moves(0);
  std::map<int, int> seen;
  for (std::uint64_t seed = 0; seed < 400; ++seed) {
    AiRng rng(seed);
    seen[choose_easy(b, root, rng).to]++;
  }
  EXPECT_EQ(seen.size(), root.size());
}

}  // namespace
}  // namespace quatrane::bots
