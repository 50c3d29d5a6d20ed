/*
 * Tests the fallback move chooser on small positions written as text. Moves come from the rules'
 * own legal move generator and are picked out by their from and to squares, then scored singly or
 * left to the chooser. The choosing tests use fixed seeds, so each run draws the same moves.
 */
#include "bots/random_move.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "bots/position_text.h"
#include "bots/tests/fixtures.h"
#include "rules/legality.h"

namespace quatrane::bots {
namespace {

// Keeps only the game; the side to move in the text is dropped, so callers name the colour
// themselves. The text must parse.
rules::GameState game_of(const char* text) {
  return parse_position_text(text)->game;
}

// The result refers into the caller's vector, which must outlive it.
const rules::Move& find_move(const std::vector<rules::Move>& moves, std::string_view from,
                             std::string_view to) {
  auto it = std::find_if(moves.begin(), moves.end(), [&](const rules::Move& m) {
    return rules::square_text(m.from_pos) == from && rules::square_text(m.to_pos) == to;
  });
  EXPECT_NE(it, moves.end()) << from << " " << to;
  return *it;
}

TEST(FallbackChooser, ScoresOfSingleMoves) {
  struct Case {
    const char* name;
    const char* position;
    char color;
    const char* from;
    const char* to;
    // Seen from the mover's side: the knight on C1W can be taken by the Red pawn on D2W, hence -3.
    int score;
  } cases[] = {
      {"promotion square", "W WKA5W WPB4R* RKA1G", 'W', "B4R", "A4R", 40},
      {"foreign board, file C", "W WKA5W WPD4W* RKA1G", 'W', "D4W", "D5R", 0},
      {"partner's pawn", "W WQC3W BPD4W RKA4R", 'W', "C3W", "D4W", -100},
      {"enemy king", "W WRD4W RKD5R BKA5B", 'W', "D4W", "D5R", 100},
      {"hanging knight", "W WKA5W WNA2W RPD2W* RKA4R", 'W', "A2W", "C1W", -3},
      // From C2W the rook crosses into rank 7 of every other board.
      {"check", "W WKA5W WRC3W RKA7R", 'W', "C3W", "C2W", 3},
      {"en passant takes no value", "B WKA5W WPD5R* RKA4R RPD4R*+ BKA5B BPD3R* GKA4G", 'B', "D3R",
       "C4R", 2},
  };
  for (const auto& c : cases) {
    rules::GameState game = game_of(c.position);
    const auto moves = rules::get_all_legal_moves(c.color, game);
    EXPECT_EQ(score_random_move(find_move(moves, c.from, c.to), game), c.score) << c.name;
  }
}

TEST(FallbackChooser, PicksAmongTheBestAndPutsEverythingBack) {
  // The queen can take the Red knight (+3) or the partner's pawn (-100).
  rules::GameState game = game_of("W WQC3W BPD4W RND3W RKA4R GPB6G");
  // Keyed by address, so the very same piece objects must come back, not equal copies.
  std::map<const rules::Piece*, rules::Position> where;
  for (const auto& p : game.pieces) where[p.get()] = p->position;
  std::mt19937_64 rng(1);
  const auto choice = choose_random_move('W', game, &rng);
  ASSERT_TRUE(choice);
  EXPECT_EQ(rules::square_text(choice->to_pos), "D3W");
  // Needed before the loop, which visits only the pieces present and would not notice a lost one.
  ASSERT_EQ(game.pieces.size(), where.size());
  for (const auto& p : game.pieces) EXPECT_EQ(p->position, where[p.get()]);
  // Pieces taken out for a trial come back at the end; the others keep order.
  EXPECT_EQ(game.pieces[0]->type, rules::PieceType::Queen);

  // White has no pieces here, so there is nothing to choose.
  rules::GameState no_moves = game_of("W RKA4R");
  EXPECT_FALSE(choose_random_move('W', no_moves, &rng));
}

TEST(FallbackChooser, TiesArePickedUniformly) {
  // A lone rook: every move scores 0.
  rules::GameState game = game_of("W WRA1W");
  const auto all = rules::get_all_legal_moves('W', game);
  std::map<std::string, int> seen;
  std::mt19937_64 rng(9);
  for (int i = 0; i < 400; ++i)
    seen[rules::square_text(choose_random_move('W', game, &rng)->to_pos)]++;
  // The rook has 22 moves: 7 along file A, 3 across to D1W and 4 on each of three other boards.
  // Each must turn up at least once in 400 draws.
  EXPECT_EQ(seen.size(), all.size());
}

}  // namespace
}  // namespace quatrane::bots
