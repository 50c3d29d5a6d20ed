// The search board's leaf counts against the game's rules along seeded random
// games steered into en passant windows, castling and promotions, and on
// small positions where the en passant expiry alone decides the count.
#include "bots/perft_sweep.h"

#include <gtest/gtest.h>

#include "bots/position_text.h"
#include "bots/search_board.h"
#include "bots/search_perft.h"
#include "rules/perft.h"

namespace quatrane::bots {
namespace {

TEST(PerftSweep, BothBoardsAgreeAlongSteeredGames) {
  rules::PlayState start;
  rules::setup_all_pieces(start.game);
  SweepOptions options;
  options.first_seed = 1;
  options.playouts = 10;
  options.depth = 3;
  options.max_plies = 70;
  const SweepReport report = sweep_perft(start, options);
  for (const auto& m : report.mismatches) ADD_FAILURE() << describe(m);
  // The games must have reached what they are steered towards (the figures
  // are fixed by the seeds; these floors leave room for rule changes).
  const SweepReach& r = report.reach;
  EXPECT_GE(r.two_windows, 5);
  EXPECT_GE(r.en_passant, 5);
  EXPECT_GE(r.castling, 5);
  EXPECT_GE(r.promotion, 3);
}

struct FixedCase {
  const char* name;
  const char* position;
  std::uint64_t leaves;  // perft 3
};

// No kings, so that each colour has only the moves that matter. In both
// cases White's pawn on D3W and Black's on D2B carry the flag; Green, White
// and Red move. When White comes to move its flag goes, so Red's pawn on D4W
// may not take it en passant; Black's flag lasts until Black moves, so Red's
// pawn on D1B may take that one. Red's moves: C4W, C1B and C2B en passant.
const FixedCase FIXED_CASES[] = {
    {"white's flag goes although black opened the later window",
     "G WPD3W*+ WPC7W* BPD2B*+ BPD6R* BPD6B* BPD6G* RPD4W* RPD1B* GPC2G*", 3},
    // The same pieces with Black's pawn first in the list: the flag of the
    // colour not yet to move must stay whatever the list order.
    {"black's flag stays although white's pawn is listed last",
     "G BPD2B*+ BPD6R* BPD6B* BPD6G* WPD3W*+ WPC7W* RPD4W* RPD1B* GPC2G*", 3},
};

TEST(PerftSweep, FixedPositionsWithTwoFlaggedColours) {
  for (const auto& c : FIXED_CASES) {
    SCOPED_TRACE(c.name);
    std::string error;
    auto setup = parse_position_text(c.position, &error);
    ASSERT_TRUE(setup) << error;
    rules::PlayState state;
    state.game = std::move(setup->game);
    state.turn_index = rules::board_index(setup->turn);
    SearchBoard board(state.game, setup->turn);
    EXPECT_EQ(rules::perft(state, 3), c.leaves);
    EXPECT_EQ(search_perft(board, 3), c.leaves);
    if (auto m = compare_perft(state, 3)) ADD_FAILURE() << describe(*m);
  }
}

}  // namespace
}  // namespace quatrane::bots
