// The search board must generate exactly the game's legal moves: leaf counts
// against the rules' own perft on positions that exercise every rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "bots/position_text.h"
#include "bots/search_board.h"
#include "bots/search_perft.h"
#include "rules/legality.h"
#include "rules/perft.h"

namespace quatrane::bots {
namespace {

struct Case {
  const char* name;
  const char* position;  // empty: the start position
  int depth;
};

rules::PlayState play_state(const PositionSetup& setup) {
  rules::PlayState state;
  state.game = setup.game.deep_copy();
  state.turn_index = rules::board_index(setup.turn);
  // The search board takes the owner from the last flagged pawn.
  for (const auto& p : state.game.pieces)
    if (p->en_passant_vulnerable) state.en_passant_owner = p->color;
  return state;
}

class PerftAgreement : public ::testing::TestWithParam<Case> {};

TEST_P(PerftAgreement, SearchBoardMatchesRules) {
  const Case& c = GetParam();
  PositionSetup setup;
  if (*c.position) {
    auto parsed = parse_position_text(c.position);
    ASSERT_TRUE(parsed);
    setup = std::move(*parsed);
  } else {
    rules::setup_all_pieces(setup.game);
  }
  rules::PlayState state = play_state(setup);
  SearchBoard board(setup.game, setup.turn);
  for (int d = 1; d <= c.depth; ++d) {
    const auto expected = rules::perft(state, d);
    EXPECT_EQ(search_perft(board, d), expected) << c.name << " depth " << d;
  }
  EXPECT_EQ(board.undo_depth, 0);
}

const Case CASES[] = {
    {"start", "", 3},
    // Rooks, bishops and queens on file D and next to it cross into three boards.
    {"crossings", "W WKA5W WQD4W WRC2W WBC3W WND1W RKA4R RRD6R RBC5R BKA5B BPD3B GKA4G GQD5G GNC6G",
     3},
    // Kings with unmoved rooks, one side with a crossing rook covering a castling square.
    {"castling", "W WKA5W WRA1W WRA8W RKA4R RRA1R RRA8R RRD6G BKA5B BRA1B BRA8B BPB6B GKA4G GRA8G",
     3},
    // A flagged Red pawn beside a White pawn on D, and a Black pawn beside it too.
    {"en passant", "B WKA5W WPD5R* RKA4R RPD4R*+ RPB2R BKA5B BPD3R* GKA4G GPB7G", 3},
    // Pawns one step from file A of a foreign board, with captures onto it.
    {"promotions", "W WKA5W WPB4R* WPB2G* WPD4W* RKA4R RNA3R RPB5W* BKA5B BPB6R* GKA4G GPB3B*", 3},
    // Two colours without kings: they are never in check and keep their turns.
    {"captured kings", "R WKA5W WQD4W WRB3W RQC4R RNB6R BPB2B* GKA4G GRD1G", 3},
    // Pieces deep in foreign boards, a side in check, many captures.
    {"middle game",
     "G WKA5W WQC3R WNB5G WPC4W* WPD6W* RKB4R RQC6W RBD2W RPC2R* BKA6B BRC7B BNC3G "
     "BPD1B* GKA4G GQD7B GRC1G GPC5G* GPB8G",
     3},
};

INSTANTIATE_TEST_SUITE_P(Positions, PerftAgreement, ::testing::ValuesIn(CASES),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (ch == ' ') ch = '_';
                           return n;
                         });

int index_of(const rules::Position& p) {
  return square(p.file_index(), p.rank, rules::board_index(p.board));
}

// Both boards play the same random games side by side (the search board by
// make, the game by its own move rules); after every move both must offer the
// same moves. Captures and pawn moves are preferred so the games reach
// crossings, en passant, promotions and captured kings.
TEST(PerftAgreementGames, BothBoardsOfferTheSameMovesThroughWholeGames) {
  std::mt19937 rng(2026);
  int plies = 0;
  for (int g = 0; g < 12; ++g) {
    rules::PlayState state;
    rules::setup_all_pieces(state.game);
    SearchBoard board(state.game, 'W');
    for (int ply = 0; ply < 150; ++ply, ++plies) {
      const char turn = state.current_turn();
      ASSERT_EQ(board.turn, rules::board_index(turn));
      auto game_moves = rules::get_all_legal_moves(turn, state.game);
      std::vector<std::pair<int, int>> expected, got;
      for (const auto& m : game_moves)
        expected.push_back({index_of(m.from_pos), index_of(m.to_pos)});
      const auto search_moves = board.legal_moves(board.turn);
      for (const auto& m : search_moves) got.push_back({m.from, m.to});
      std::sort(expected.begin(), expected.end());
      std::sort(got.begin(), got.end());
      ASSERT_EQ(got, expected) << "game " << g << " ply " << ply << "\n"
                               << position_text(state.game, turn);
      if (game_moves.empty()) break;
      std::vector<const rules::Move*> pick;
      for (const auto& m : game_moves)
        if (m.captured_piece || m.piece->type == rules::PieceType::Pawn) pick.push_back(&m);
      if (pick.empty() || rng() % 3 == 0) {
        pick.clear();
        for (const auto& m : game_moves) pick.push_back(&m);
      }
      const rules::Move& chosen = *pick[rng() % pick.size()];
      const auto it =
          std::find_if(search_moves.begin(), search_moves.end(), [&](const SearchMove& m) {
            return m.from == index_of(chosen.from_pos) && m.to == index_of(chosen.to_pos);
          });
      ASSERT_NE(it, search_moves.end());
      board.make(*it);
      rules::play_perft_move(state, *chosen.piece, chosen.to_pos);
    }
  }
  EXPECT_GT(plies, 1000);
}

}  // namespace
}  // namespace quatrane::bots
