#include "rules/perft.h"

#include <gtest/gtest.h>

#include "rules/legality.h"
#include "rules/tests/fixture.h"

namespace quatrane::rules {
namespace {

using testing::place;

PlayState start() {
  PlayState state;
  setup_all_pieces(state.game);
  return state;
}

PlayState copy_of(const PlayState& state) {
  PlayState copy;
  copy.game = state.game.deep_copy();
  copy.turn_index = state.turn_index;
  copy.en_passant_owner = state.en_passant_owner;
  return copy;
}

// The obvious perft: every child on a fresh copy.
std::uint64_t perft_by_copy(const PlayState& state, int depth) {
  if (depth == 0) return 1;
  PlayState probe = copy_of(state);
  const auto moves = get_all_legal_moves(probe.current_turn(), probe.game);
  std::uint64_t leaves = 0;
  for (std::size_t i = 0; i < moves.size(); ++i) {
    PlayState child = copy_of(state);
    const std::size_t at = static_cast<std::size_t>(
        std::find(probe.game.pieces.begin(), probe.game.pieces.end(), moves[i].piece) -
        probe.game.pieces.begin());
    play_perft_move(child, *child.game.pieces[at], moves[i].to_pos);
    leaves += perft_by_copy(child, depth - 1);
  }
  return leaves;
}

// Until each colour's first move can reach another board, the four boards
// play independently: 20 moves each.
TEST(Perft, StartPosition) {
  PlayState state = start();
  EXPECT_EQ(perft(state, 0), 1u);
  EXPECT_EQ(perft(state, 1), 20u);
  EXPECT_EQ(perft(state, 2), 400u);
  EXPECT_EQ(perft(state, 3), 8000u);
}

TEST(Perft, HandCountedPositions) {
  struct Case {
    const char* name;
    int turn_index;
    std::vector<std::tuple<PieceType, Color, const char*, bool>> pieces;  // moved flag
    int depth;
    std::uint64_t expected;
  };
  const std::vector<Case> cases = {
      {"lone kings in corners",
       0,
       {{PieceType::King, 'W', "A1W", true},
        {PieceType::King, 'R', "A1R", true},
        {PieceType::King, 'B', "A1B", true},
        {PieceType::King, 'G', "A1G", true}},
       2,
       9},
      // King 3 + crossing pawn 3 (D5 of R, B, G).
      {"home pawn crossing",
       0,
       {{PieceType::King, 'W', "A1W", true}, {PieceType::Pawn, 'W', "D4W", true}},
       1,
       6},
      // King A4W A6W B4W B5W B6W + castling A7W; rook A7W A6W B8W C8W D8W and
      // D1..A1 of three boards.
      {"castling counted",
       0,
       {{PieceType::King, 'W', "A5W", false},
        {PieceType::Rook, 'W', "A8W", false},
        {PieceType::King, 'R', "A8R", true},
        {PieceType::King, 'B', "A8B", true},
        {PieceType::King, 'G', "A8G", true}},
       1,
       23},
      // White: 3 king moves + pawn B3R -> A3R, which becomes a queen and
      // checks the Red king up file A: Red answers 3 times after each king
      // move, twice after the promotion.
      {"promotion to queen",
       0,
       {{PieceType::King, 'W', "A1W", true},
        {PieceType::Pawn, 'W', "B3R", true},
        {PieceType::King, 'R', "A8R", true}},
       2,
       11},
      // Red: pawn C4R, D4R (next to the Black pawn: flagged), king 3. Black
      // answers: after C4R pawn C5R, takes C4R + king 3; after D4R C5R, en
      // passant C4R + king 3; after each king move C5R + king 3.
      {"en passant counted",
       1,
       {{PieceType::Pawn, 'R', "B4R", false},
        {PieceType::Pawn, 'B', "D5R", true},
        {PieceType::King, 'R', "A1R", true},
        {PieceType::King, 'B', "A8B", true}},
       2,
       22},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlayState state;
    state.turn_index = c.turn_index;
    for (const auto& [type, color, square, moved] : c.pieces) {
      place(state.game, type, color, square, moved);
    }
    EXPECT_EQ(perft(state, c.depth), c.expected);
    EXPECT_EQ(perft_by_copy(state, c.depth), c.expected);
    // One ply deeper, so every kind of move is also taken back.
    EXPECT_EQ(perft(state, c.depth + 1), perft_by_copy(state, c.depth + 1));
  }
}

// A middle game with crossings and captures: taking moves back must give the
// same counts as playing every child on a copy, and leave the state as it was.
TEST(Perft, TakeBackMatchesCopiesAndRestoresTheState) {
  PlayState state = start();
  for (int ply = 0; ply < 36; ++ply) {
    auto moves = get_all_legal_moves(state.current_turn(), state.game);
    ASSERT_FALSE(moves.empty());
    // Prefer captures and crossings so the position gets busy.
    const Move* pick = &moves[(ply * 13) % moves.size()];
    for (const Move& m : moves) {
      if (m.captured_piece || m.to_pos.board != m.from_pos.board) {
        pick = &m;
        if ((ply % 3) == 0) break;
      }
    }
    play_perft_move(state, *pick->piece, pick->to_pos);
  }
  const std::vector<PiecePtr> pieces = state.game.pieces;
  std::vector<Piece> fields;
  for (const auto& p : pieces) fields.push_back(*p);
  const int turn = state.turn_index;

  EXPECT_EQ(perft(state, 3), perft_by_copy(state, 3));

  ASSERT_EQ(state.game.pieces, pieces);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_EQ(pieces[i]->position, fields[i].position);
    EXPECT_EQ(pieces[i]->type, fields[i].type);
    EXPECT_EQ(pieces[i]->has_moved, fields[i].has_moved);
    EXPECT_EQ(pieces[i]->en_passant_vulnerable, fields[i].en_passant_vulnerable);
  }
  EXPECT_EQ(state.turn_index, turn);
}

}  // namespace
}  // namespace quatrane::rules
