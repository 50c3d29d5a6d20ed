/*
 * Checks how build_move sorts a move into castling, en passant or ordinary, and what apply_move
 * and play_move then do to the pieces and the turn. build_move reads the position as it stands
 * before the move, so it has to be called before the move is applied. The BuildMove tests hand it
 * a piece and a target directly, without asking whether the generators would offer that target.
 * The EnPassantWindow tests keep one PlayState over several moves, because a pawn's flag must last
 * until its own colour is to move again.
 */
#include "rules/play.h"

#include <gtest/gtest.h>

#include "rules/legality.h"
#include "rules/movegen.h"
#include "rules/tests/fixture.h"

namespace quatrane::rules {
namespace {

using testing::place;
using testing::sq;

// The king moves two ranks and the rook lands on the square it passed over: A5W to A7W brings the
// rook from A8W to A6W, A5W to A3W brings it from A1W to A4W. Kings of R and G start on rank 4, so
// their squares shift by one.
TEST(BuildMove, CastlingBothWaysMovesTheRookOverTheKingsPath) {
  struct Case {
    Color color;
    const char* king;
    const char* target;
    const char* rook_from;
    const char* rook_to;
  };
  const Case cases[] = {
      {'W', "A5W", "A7W", "A8W", "A6W"},
      {'W', "A5W", "A3W", "A1W", "A4W"},
      {'R', "A4R", "A6R", "A8R", "A5R"},
      {'G', "A4G", "A2G", "A1G", "A3G"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    GameState game;
    auto king = place(game, PieceType::King, c.color, c.king, false);
    auto rook = place(game, PieceType::Rook, c.color, c.rook_from, false);
    const Move move = build_move(*king, sq(c.target), game);
    // These are pointer comparisons: the move must refer to the pieces in the game, not to copies
    // of them.
    EXPECT_EQ(move.piece, king);
    EXPECT_TRUE(move.is_castle);
    EXPECT_EQ(move.rook, rook);
    EXPECT_EQ(move.rook_from, sq(c.rook_from));
    EXPECT_EQ(move.rook_to, sq(c.rook_to));
    EXPECT_EQ(move.captured_piece, nullptr);
    // Applying the move must shift the rook along with the king, through the same object that was
    // placed.
    apply_move(game, move);
    EXPECT_EQ(rook->position, sq(c.rook_to));
  }
}

// A king move is a castling only on its own board, two ranks along its file,
// with a rook of its own colour at the end of the file.
TEST(BuildMove, OnlyARealCastlingDragsARook) {
  // Crossing turns rank r into 9 - r, so a king on D3W stepping diagonally can land on D5R: same
  // file, two ranks apart, yet on another board. A test of file and rank alone would take that for
  // castling, with the unmoved rook on D8W ready to be dragged along.
  struct Case {
    const char* name;
    const char* king;
    const char* target;
    Color rook_color;
    const char* rook;
  };
  const Case cases[] = {
      // D3W steps over the centre to D5 of the other boards: two ranks apart.
      {"crossing king step", "D3W", "D5R", 'W', "D8W"},
      {"crossing king step down", "D6W", "D4B", 'W', "D1W"},
      {"rook of another colour", "A5W", "A7W", 'R', "A8W"},
      {"partner's rook", "A5W", "A3W", 'B', "A1W"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameState game;
    auto king = place(game, PieceType::King, 'W', c.king, false);
    auto rook = place(game, PieceType::Rook, c.rook_color, c.rook, false);
    const Move move = build_move(*king, sq(c.target), game);
    EXPECT_FALSE(move.is_castle);
    EXPECT_EQ(move.rook, nullptr);
    apply_move(game, move);
    EXPECT_EQ(rook->position, sq(c.rook));
    // The rook was placed as unmoved, so this shows that applying the king's move left it
    // untouched.
    EXPECT_FALSE(rook->has_moved);
    EXPECT_EQ(king->position, sq(c.target));
  }
}

// The mover leaves file D for file C and changes rank, while its victim stands on file D on the
// target's rank: D5R to C4R takes the pawn on D4R. Colour decides and not team, so a partner's
// flagged pawn can be taken too.
TEST(BuildMove, EnPassantTakesOnlyAFlaggedPawnOfAnotherColour) {
  struct Case {
    const char* name;
    const char* mover;
    const char* target;
    Color beside_color;
    const char* beside;
    bool flagged;
    bool expect_en_passant;
  };
  const Case cases[] = {
      {"flagged Red pawn beside the target", "D5R", "C4R", 'R', "D4R", true, true},
      {"not flagged", "D5R", "C4R", 'R', "D4R", false, false},
      {"flagged pawn of the mover's colour", "D5R", "C4R", 'W', "D4R", true, false},
      {"partner's flagged pawn is another colour", "D5B", "C4B", 'B', "D4B", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameState game;
    auto pawn = place(game, PieceType::Pawn, 'W', c.mover);
    auto beside = place(game, PieceType::Pawn, c.beside_color, c.beside);
    // Set by hand, as no double step is played here.
    beside->en_passant_vulnerable = c.flagged;
    const Move move = build_move(*pawn, sq(c.target), game);
    EXPECT_EQ(move.is_en_passant, c.expect_en_passant);
    // The target square is empty, yet captured_piece must also name the pawn, so that both fields
    // agree on what is taken.
    EXPECT_EQ(move.en_passant_capture, c.expect_en_passant ? beside : nullptr);
    EXPECT_EQ(move.captured_piece, c.expect_en_passant ? beside : nullptr);
  }
}

TEST(BuildMove, AFlaggedPawnNeverTakesItself) {
  // A pawn still carrying its own flag, away from home on file D, steps
  // forward to file C on the same rank: the square "beside the target" is its own.
  GameState game;
  auto pawn = place(game, PieceType::Pawn, 'W', "D5R");
  pawn->en_passant_vulnerable = true;
  const Move move = build_move(*pawn, sq("C5R"), game);
  EXPECT_FALSE(move.is_en_passant);
  EXPECT_EQ(move.captured_piece, nullptr);
  apply_move(game, move);
  // Had the pawn captured itself, the list would be empty; the ASSERT also guards the access to
  // the first piece below.
  ASSERT_EQ(game.pieces.size(), 1u);
  EXPECT_EQ(game.pieces[0]->position, sq("C5R"));
}

// The flagged pawn on D4R would allow en passant if C4R were empty. With a knight there the move
// takes the knight alone.
TEST(BuildMove, DiagonalCaptureOntoAPieceIsOrdinary) {
  GameState game;
  auto pawn = place(game, PieceType::Pawn, 'W', "D5R");
  auto flagged = place(game, PieceType::Pawn, 'R', "D4R");
  flagged->en_passant_vulnerable = true;
  auto knight = place(game, PieceType::Knight, 'G', "C4R");
  const Move move = build_move(*pawn, sq("C4R"), game);
  EXPECT_FALSE(move.is_en_passant);
  EXPECT_EQ(move.captured_piece, knight);
}

// File A is the far end for a pawn on another colour's board. On its own board, on an earlier
// file, or for another piece type the answer is no.
TEST(Promotion, PawnOnFileAOfAForeignBoard) {
  struct Case {
    PieceType type;
    const char* square;
    bool expected;
  };
  const Case cases[] = {
      {PieceType::Pawn, "A3R", true},   {PieceType::Pawn, "A3B", true},
      {PieceType::Pawn, "A3W", false},  {PieceType::Pawn, "B3R", false},
      {PieceType::Queen, "A3R", false},
  };
  for (const auto& c : cases) {
    GameState game;
    auto piece = place(game, c.type, 'W', c.square);
    EXPECT_EQ(pawn_reached_promotion(*piece), c.expected) << c.square;
  }
}

// Each test starts with a fresh, empty state; turn_index counts W, R, B, G from 0.
class EnPassantWindow : public ::testing::Test {
 protected:
  PlayState state;

  PiecePtr put(PieceType type, Color color, const char* square) {
    return place(state.game, type, color, square, false);
  }
  // Plays one move after checking that the generator offers it. Whose turn it is goes unchecked,
  // so tests set turn_index themselves. A failed check returns from this helper without moving,
  // and the calling test carries on.
  void play(const PiecePtr& piece, const char* target) {
    ASSERT_TRUE(move_in_list(sq(target), get_piece_moves(*piece, state.game)))
        << square_text(piece->position) << " -> " << target;
    play_move(state, build_move(*piece, sq(target), state.game));
  }
};

// Black's double step from B3B ends on D3B beside the White pawn on D4B, which may then capture by
// moving to C3B. The flag has to outlast the moves of Green, White and Red.
TEST_F(EnPassantWindow, OpenForThreeColoursThenClosed) {
  put(PieceType::King, 'W', "A5W");
  put(PieceType::King, 'R', "A4R");
  put(PieceType::King, 'B', "A5B");
  put(PieceType::King, 'G', "A4G");
  auto white = put(PieceType::Pawn, 'W', "D4B");
  auto black = put(PieceType::Pawn, 'B', "B3B");
  auto green_knight = put(PieceType::Knight, 'G', "A2G");
  auto red_knight = put(PieceType::Knight, 'R', "A2R");
  auto white_knight = put(PieceType::Knight, 'W', "A2W");
  state.turn_index = 2;  // Black

  play(black, "D3B");
  EXPECT_TRUE(black->en_passant_vulnerable);
  EXPECT_EQ(state.en_passant_owner, 'B');
  EXPECT_EQ(state.current_turn(), 'G');

  play(green_knight, "C1G");  // Green
  EXPECT_TRUE(black->en_passant_vulnerable);
  // White may take it en passant now...
  EXPECT_TRUE(move_in_list(sq("C3B"), get_piece_moves(*white, state.game)));
  play(white_knight, "C1W");  // White does something else
  EXPECT_TRUE(black->en_passant_vulnerable);
  play(red_knight, "C1R");  // Red
  // ... until Black is to move again.
  EXPECT_EQ(state.current_turn(), 'B');
  // The flag goes as part of Red's move, before Black has played anything.
  EXPECT_FALSE(black->en_passant_vulnerable);
  EXPECT_EQ(state.en_passant_owner, std::nullopt);
  EXPECT_FALSE(move_in_list(sq("C3B"), get_piece_moves(*white, state.game)));
}

TEST_F(EnPassantWindow, TakenDuringTheWindow) {
  put(PieceType::King, 'W', "A5W");
  put(PieceType::King, 'B', "A5B");
  auto white = put(PieceType::Pawn, 'W', "D4B");
  auto black = put(PieceType::Pawn, 'B', "B3B");
  state.turn_index = 2;
  play(black, "D3B");
  // Skips Green. The flag stays, since it expires when the turn comes round to Black.
  state.turn_index = 0;  // straight to White
  const Move move = build_move(*white, sq("C3B"), state.game);
  EXPECT_TRUE(move.is_en_passant);
  play_move(state, move);
  // The captured pawn stood on D3B, not on the target C3B, so removing whatever is on the target
  // would miss it.
  EXPECT_EQ(state.game.get_piece_at(sq("D3B")), nullptr);
  EXPECT_EQ(state.game.pieces.size(), 3u);
  EXPECT_EQ(white->position, sq("C3B"));
}

// A double step sets the flag if a pawn of another colour stands next to it on file D. Here the
// neighbours are a pawn of its own colour and a White knight.
TEST_F(EnPassantWindow, OnlyNextToAPawnOfAnotherColour) {
  auto black = put(PieceType::Pawn, 'B', "B3B");
  put(PieceType::Pawn, 'B', "D4B");
  auto black2 = put(PieceType::Pawn, 'B', "B6B");
  put(PieceType::Knight, 'W', "D7B");
  state.turn_index = 2;
  play(black, "D3B");
  EXPECT_FALSE(black->en_passant_vulnerable);
  // The first move passed the turn on, so it is handed back to Black.
  state.turn_index = 2;
  play(black2, "D6B");  // beside a knight, not a pawn
  EXPECT_FALSE(black2->en_passant_vulnerable);
  EXPECT_EQ(state.en_passant_owner, std::nullopt);
}

// Two windows open one after the other: the first colour's flag still goes
// when that colour comes to move, though the second window is the newest.
TEST_F(EnPassantWindow, EachColoursFlagsExpireOnItsOwnTurn) {
  // Red's pawn will land on D4R beside a White pawn, Black's on D3B beside a Green one, so both
  // get flagged.
  auto red = put(PieceType::Pawn, 'R', "B4R");
  put(PieceType::Pawn, 'W', "D5R");
  auto black = put(PieceType::Pawn, 'B', "B3B");
  put(PieceType::Pawn, 'G', "D4B");
  auto white_knight = put(PieceType::Knight, 'W', "A2W");
  auto green_knight = put(PieceType::Knight, 'G', "A2G");
  state.turn_index = 1;  // Red
  play(red, "D4R");
  EXPECT_TRUE(red->en_passant_vulnerable);
  play(black, "D3B");
  EXPECT_TRUE(black->en_passant_vulnerable);
  // The owner holds one colour and Black's window has replaced Red's, so clearing flags by the
  // owner alone would leave Red's pawn flagged.
  EXPECT_EQ(state.en_passant_owner, 'B');
  play(green_knight, "C1G");
  play(white_knight, "C1W");
  // Red to move: its flag goes, Black's stays (owner stays Black).
  EXPECT_EQ(state.current_turn(), 'R');
  EXPECT_FALSE(red->en_passant_vulnerable);
  EXPECT_TRUE(black->en_passant_vulnerable);
  EXPECT_EQ(state.en_passant_owner, 'B');
}

TEST(PlayMove, PassesTheTurnRoundTheTable) {
  PlayState state;
  setup_all_pieces(state.game);
  // The fifth entry is the wrap back to White after four moves.
  const char order[] = {'W', 'R', 'B', 'G', 'W'};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(state.current_turn(), order[i]);
    auto moves = get_all_legal_moves(state.current_turn(), state.game);
    // Also makes sure that there is a first move to play.
    ASSERT_EQ(moves.size(), 20u);
    play_move(state, build_move(*moves[0].piece, moves[0].to_pos, state.game));
  }
  EXPECT_EQ(state.current_turn(), order[4]);
}

}  // namespace
}  // namespace quatrane::rules
