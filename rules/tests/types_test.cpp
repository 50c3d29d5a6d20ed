/*
 * Tests for the rules types: the start position, square text, geometry helpers, move sorting,
 * apply_move and deep_copy. Each test builds its own GameState or input list, so none depends on
 * another having run. The ApplyMove test is the exception inside itself: its steps share one game,
 * and each starts from the squares and piece list the step before it left behind.
 */
#include "rules/types.h"

#include <gtest/gtest.h>

#include "rules/tests/fixture.h"

namespace quatrane::rules {
namespace {

using testing::place;
using testing::sq;

// Fills only the fields an ordinary move or capture needs. The castling, en passant and promotion
// fields keep their defaults, and a test sets them on the returned Move when it wants them.
Move plain_move(PiecePtr piece, const char* from, const char* to, PiecePtr captured = nullptr) {
  Move move;
  move.piece = std::move(piece);
  move.from_pos = sq(from);
  move.to_pos = sq(to);
  move.captured_piece = std::move(captured);
  return move;
}

// Pins the exact list order, not just which piece stands where, so reordering the push_back calls
// in setup_all_pieces fails here.
TEST(StartPosition, SixtyFourPiecesInSetUpOrder) {
  GameState game;
  setup_all_pieces(game);
  // ASSERT rather than EXPECT: the loop below indexes up to 63, so a short list has to stop the
  // test first.
  ASSERT_EQ(game.pieces.size(), 64u);

  // Colour by colour W, B, R, G; within a colour the back pieces in set-up
  // order, then the pawns B1..B8.
  const char* back_wb[] = {"rook A1", "knight A2", "bishop A3", "queen A4",
                           "rook A8", "knight A7", "bishop A6", "king A5"};
  // Red and Green have queen and king swapped against White and Black: queen on A5, king on A4.
  const char* back_rg[] = {"rook A1", "knight A2", "bishop A3", "queen A5",
                           "rook A8", "knight A7", "bishop A6", "king A4"};
  const char colours[] = {'W', 'B', 'R', 'G'};
  for (int c = 0; c < 4; ++c) {
    for (int i = 0; i < 16; ++i) {
      // Sixteen pieces per colour, so c = 2 and i = 3 reads index 35, Red's queen on A5.
      const Piece& p = *game.pieces[c * 16 + i];
      SCOPED_TRACE(std::string(1, colours[c]) + " #" + std::to_string(i));
      EXPECT_EQ(p.color, colours[c]);
      EXPECT_EQ(p.home_board, colours[c]);
      EXPECT_EQ(p.position.board, colours[c]);
      EXPECT_FALSE(p.has_moved);
      EXPECT_FALSE(p.en_passant_vulnerable);
      std::string got = std::string(piece_type_name(p.type)) + " " + p.position.file +
                        std::to_string(p.position.rank);
      if (i < 8) {
        EXPECT_EQ(got, (c < 2 ? back_wb : back_rg)[i]);
      } else {
        // Pawns follow the eight back pieces: i = 8 gives B1 and i = 15 gives B8.
        EXPECT_EQ(got, "pawn B" + std::to_string(i - 7));
      }
    }
  }
  // The same file and rank on two boards hold different pieces, which shows that lookup compares
  // the board letter too.
  EXPECT_EQ(game.get_piece_at(sq("A5W"))->type, PieceType::King);
  EXPECT_EQ(game.get_piece_at(sq("A5R"))->type, PieceType::Queen);
  // Squares off the boards simply hold nothing.
  EXPECT_EQ(game.get_piece_at(Position{'A', 0, 'W'}), nullptr);
  EXPECT_EQ(game.get_piece_at(Position{'A', 9, 'W'}), nullptr);
  EXPECT_EQ(game.get_piece_at(Position{'E', 1, 'W'}), nullptr);
  EXPECT_FALSE(game.is_occupied(sq("C1W")));
}

// Reading is looser than writing: lower case and outer blanks are accepted, but a blank inside
// counts as a character, so "D 5W" has four and fails.
TEST(SquareText, WritesAndReads) {
  EXPECT_EQ(square_text(Position{'D', 5, 'W'}), "D5W");
  struct Case {
    const char* text;
    std::optional<Position> expected;
  };
  const Case cases[] = {
      {"D5W", Position{'D', 5, 'W'}},
      {"d5w", Position{'D', 5, 'W'}},
      {"  d5w \t", Position{'D', 5, 'W'}},
      {"A1g", Position{'A', 1, 'G'}},
      // Letters and digit are not range-checked; such a square holds nothing.
      {"Z9Q", Position{'Z', 9, 'Q'}},
      {"E0W", Position{'E', 0, 'W'}},
      {"DXW", std::nullopt},
      {"D5", std::nullopt},
      {"D55W", std::nullopt},
      {"", std::nullopt},
      {"D 5W", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_square(c.text), c.expected);
  }
}

TEST(Geometry, TeamsBoundsAndValidity) {
  EXPECT_TRUE(same_team('W', 'B'));
  EXPECT_TRUE(same_team('B', 'W'));
  EXPECT_TRUE(same_team('R', 'G'));
  EXPECT_TRUE(same_team('W', 'W'));
  EXPECT_FALSE(same_team('W', 'R'));
  EXPECT_FALSE(same_team('B', 'G'));
  // An unknown letter belongs to no team, so it is not even its own teammate.
  EXPECT_FALSE(same_team('X', 'X'));

  EXPECT_TRUE(in_bounds(0, 1));
  EXPECT_TRUE(in_bounds(3, 8));
  // File indexes run from 0 to 3, so 4 is the first one past 'D'.
  EXPECT_FALSE(in_bounds(4, 1));
  EXPECT_FALSE(in_bounds(-1, 1));
  EXPECT_FALSE(in_bounds(0, 0));
  EXPECT_FALSE(in_bounds(0, 9));

  EXPECT_TRUE(is_valid_position(sq("D8G")));
  EXPECT_FALSE(is_valid_position(Position{'D', 9, 'W'}));
  EXPECT_FALSE(is_valid_position(Position{'E', 1, 'W'}));
  EXPECT_FALSE(is_valid_position(Position{'A', 1, 'X'}));

  EXPECT_EQ(parse_piece_type("knight"), PieceType::Knight);
  // Piece names match case-sensitively, unlike square letters.
  EXPECT_EQ(parse_piece_type("Knight"), std::nullopt);
  EXPECT_EQ(piece_type_name(PieceType::Queen), "queen");
  EXPECT_EQ(color_name('G'), "Green");
}

TEST(SortMoves, BoardThenFileThenRank) {
  const std::vector<Position> in = {sq("A1W"), sq("B1B"), sq("A2B"),
                                    sq("D8R"), sq("A1G"), sq("A1B")};
  // A2B before B1B shows that file outranks rank, and D8R before A1W shows that board outranks
  // both.
  const std::vector<Position> expected = {sq("A1B"), sq("A2B"), sq("B1B"),
                                          sq("A1G"), sq("D8R"), sq("A1W")};
  EXPECT_EQ(sort_moves(in), expected);
}

// One game is carried through castling, a capture, a repeated capture and a promotion, so the
// order of the steps matters.
TEST(ApplyMove, CapturesMovesCastlesAndPromotes) {
  GameState game;
  auto king = place(game, PieceType::King, 'W', "A5W", false);
  auto rook = place(game, PieceType::Rook, 'W', "A8W", false);
  auto pawn = place(game, PieceType::Pawn, 'W', "B1R");
  auto victim = place(game, PieceType::Knight, 'R', "A2R");

  Move castle = plain_move(king, "A5W", "A7W");
  castle.is_castle = true;
  castle.rook = rook;
  castle.rook_from = sq("A8W");
  castle.rook_to = sq("A6W");
  apply_move(game, castle);
  EXPECT_EQ(king->position, sq("A7W"));
  EXPECT_EQ(rook->position, sq("A6W"));
  EXPECT_TRUE(king->has_moved);
  EXPECT_TRUE(rook->has_moved);

  // A capture takes the piece out of the list; the moving piece is the same object.
  Move capture = plain_move(pawn, "B1R", "A2R", victim);
  apply_move(game, capture);
  // Four pieces were placed and one was taken.
  EXPECT_EQ(game.pieces.size(), 3u);
  EXPECT_EQ(game.get_piece_at(sq("A2R")), pawn.get());

  // A captured piece that is no longer in the list changes nothing but the mover.
  const auto before = game.pieces;
  Move again = plain_move(pawn, "A2R", "A3R", victim);
  apply_move(game, again);
  // Compares the shared pointers, so it proves the same objects in the same order; the pawn's new
  // square does not show up in it.
  EXPECT_EQ(game.pieces, before);
  EXPECT_EQ(pawn->position, sq("A3R"));

  // A promotion on its own leaves the pawn on its square.
  pawn->has_moved = false;
  Move promote = plain_move(pawn, "A3R", "A3R");
  promote.promotion = PieceType::Queen;
  apply_move(game, promote);
  EXPECT_EQ(pawn->type, PieceType::Queen);
  EXPECT_EQ(pawn->position, sq("A3R"));
  // The flag was cleared just above, so it can only be true again because the promotion move set
  // it.
  EXPECT_TRUE(pawn->has_moved);
}

TEST(DeepCopy, SharesNothing) {
  GameState game;
  setup_all_pieces(game);
  GameState copy = game.deep_copy();
  ASSERT_EQ(copy.pieces.size(), game.pieces.size());
  for (std::size_t i = 0; i < game.pieces.size(); ++i) {
    // Different addresses with equal contents: the pieces were copied, not shared.
    EXPECT_NE(copy.pieces[i].get(), game.pieces[i].get());
    EXPECT_EQ(copy.pieces[i]->position, game.pieces[i]->position);
    EXPECT_EQ(copy.pieces[i]->type, game.pieces[i]->type);
  }
  // Moving the copy's first piece, White's rook, must leave the original on A1W.
  copy.pieces[0]->position = sq("C4W");
  EXPECT_EQ(game.pieces[0]->position, sq("A1W"));
}

}  // namespace
}  // namespace quatrane::rules
