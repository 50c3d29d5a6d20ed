/*
 * Compares the move generators with target lists worked out for small positions. A test fills a
 * GameState through place, asks a generator for the targets of one piece, and compares them as a
 * set of square names, so the order of the list does not matter. A set would also hide a target
 * listed twice, which is why has_duplicates looks at the raw list first. One test plays up to
 * forty plies from the start position to look for repeats in busier positions. The castling tests
 * ask both can_castle_move and king_moves and require the same answer.
 */
#include "rules/movegen.h"

#include <gtest/gtest.h>

#include "rules/legality.h"
#include "rules/perft.h"
#include "rules/tests/fixture.h"

namespace quatrane::rules {
namespace {

using testing::expand;
using testing::place;
using testing::sq;
using testing::texts;

// One piece of a set-up. The square reads file, rank, board: C2W is file C, rank 2 on board W.
struct Placed {
  PieceType type;
  Color color;
  const char* square;
  // Applied to the other pieces of a TargetCase; WorkedExamples does not read it for the mover.
  bool flagged = false;
  char home = 0;
};

// A star in expected is relative to the mover's board: with a mover on W, D4* stands for D4R, D4B
// and D4G.
struct TargetCase {
  const char* name;
  Placed mover;
  std::vector<Placed> others;
  std::vector<std::string> expected;  // "D4*" = D4 on the three other boards
};

// Each piece type's moves across the centre, as worked through by hand.
const std::vector<TargetCase> TARGET_CASES = {
    {"rook crosses onto the mirrored rank and stops per board",
     {PieceType::Rook, 'W', "C2W"},
     {{PieceType::Pawn, 'R', "B7R"},
      {PieceType::Bishop, 'W', "D7B"},
      {PieceType::Pawn, 'B', "D7G"}},
     {"D2W", "B2W", "A2W", "C1W", "C3W", "C4W", "C5W", "C6W", "C7W", "C8W", "D7R", "C7R", "B7R",
      "D7G"}},
    {"rook on D1 enters at D8",
     {PieceType::Rook, 'W', "D1W"},
     {{PieceType::Pawn, 'W', "D2W"}, {PieceType::Pawn, 'W', "C1W"}},
     {"D8*", "C8*", "B8*", "A8*"}},
    {"rook never crosses sideways",
     {PieceType::Rook, 'W', "D8W"},
     {{PieceType::Pawn, 'W', "D7W"}, {PieceType::Pawn, 'W', "C8W"}},
     {"D1*", "C1*", "B1*", "A1*"}},
    {"rook away from home crosses back to its own board",
     {PieceType::Rook, 'W', "C3R"},
     {{PieceType::Pawn, 'R', "C2R"}, {PieceType::Pawn, 'R', "C4R"}, {PieceType::Pawn, 'R', "B3R"}},
     {"C2R", "C4R", "B3R", "D3R", "D6W", "C6W", "B6W", "A6W", "D6B", "C6B", "B6B", "A6B", "D6G",
      "C6G", "B6G", "A6G"}},
    {"bishop crosses with the rank step reversed",
     {PieceType::Bishop, 'W', "C3W"},
     {},
     {"D4W", "D4*", "C3*", "B2*", "A1*", "D2W", "D8*", "B4W", "A5W", "B2W", "A1W"}},
    {"bishop leaving through the corner gives nothing",
     {PieceType::Bishop, 'W', "D8W"},
     {},
     {"D2*", "C3*", "B4*", "A5*", "C7W", "B6W", "A5W"}},
    {"knight on D3 jumps to four squares of each other board",
     {PieceType::Knight, 'W', "D3W"},
     {},
     {"B4W", "B2W", "C5W", "C1W", "C5*", "C7*", "D4*", "D8*"}},
    {"knight on C7",
     {PieceType::Knight, 'W', "C7W"},
     {},
     {"A8W", "A6W", "D5W", "B5W", "D1*", "D3*"}},
    {"knight on D1",
     {PieceType::Knight, 'W', "D1W"},
     {{PieceType::Pawn, 'W', "C7R"}},
     {"B2W", "C3W", "C7B", "C7G", "D6*"}},
    {"king on D5 steps onto three squares of each other board",
     {PieceType::King, 'W', "D5W"},
     {},
     {"C4W", "C5W", "C6W", "D4W", "D6W", "D5*", "D4*", "D3*"}},
    {"king on D8",
     {PieceType::King, 'W', "D8W"},
     {{PieceType::Pawn, 'B', "D2B"}},
     {"C8W", "C7W", "D7W", "D1*", "D2*"}},
    {"home pawn single and double step, captures",
     {PieceType::Pawn, 'W', "B4W"},
     {{PieceType::Knight, 'R', "C3W"}, {PieceType::Knight, 'W', "C5W"}},
     {"C4W", "D4W", "C3W"}},
    {"home pawn on D crosses and captures across",
     {PieceType::Pawn, 'W', "D4W"},
     {{PieceType::Rook, 'R', "D4R"},
      {PieceType::Rook, 'B', "D6B"},
      {PieceType::Rook, 'W', "D6G"},
      {PieceType::Rook, 'G', "D5G"}},
     {"D5R", "D5B", "D4R", "D6B"}},
    {"away pawn moves away from the centre, en passant past a flagged pawn",
     {PieceType::Pawn, 'W', "D5R"},
     {{PieceType::Pawn, 'R', "D4R", true}, {PieceType::Bishop, 'G', "C6R"}},
     {"C5R", "C6R", "C4R"}},
    {"no en passant past an unflagged pawn or one of the own colour",
     {PieceType::Pawn, 'W', "D5R"},
     {{PieceType::Pawn, 'R', "D4R"}, {PieceType::Pawn, 'W', "D6R", true}},
     {"C5R"}},
    {"away pawn on file A has nothing",
     {PieceType::Pawn, 'W', "A3R"},
     {{PieceType::Pawn, 'R', "B2R"}},
     {}},
    {"home pawn on C1 has only its capture on D2",
     {PieceType::Pawn, 'W', "C1W"},
     {{PieceType::Pawn, 'R', "D2W"}, {PieceType::Pawn, 'R', "D1W"}},
     {"D2W"}},
    {"a piece on C blocks both steps",
     {PieceType::Pawn, 'W', "B2W"},
     {{PieceType::Pawn, 'R', "C2W"}},
     {}},
    {"a piece on D blocks only the double step",
     {PieceType::Pawn, 'W', "B2W"},
     {{PieceType::Pawn, 'R', "D2W"}},
     {"C2W"}},
    {"partner's pieces and king are capture targets",
     {PieceType::Knight, 'W', "A2W"},
     {{PieceType::King, 'B', "C1W"}, {PieceType::Pawn, 'B', "C3W"}, {PieceType::Pawn, 'W', "B4W"}},
     {"C1W", "C3W"}},
};

// A straight line over file D comes in on rank 9 - r of the other boards. The rook on C2W passes
// D2W and enters on rank 7: on R it runs D7, C7 and captures on B7, on B its own bishop on D7
// stops it at once, and on G it captures on D7 and stops.
TEST(PieceMoves, WorkedExamples) {
  for (const auto& c : TARGET_CASES) {
    SCOPED_TRACE(c.name);
    GameState game;
    // Pieces are placed as already moved, so no king row can gain a castling square.
    auto mover = place(game, c.mover.type, c.mover.color, c.mover.square, true, c.mover.home);
    for (const auto& o : c.others) {
      // The flag has to be set before the targets are generated, since en passant depends on it.
      place(game, o.type, o.color, o.square, true, o.home)->en_passant_vulnerable = o.flagged;
    }
    const auto targets = get_piece_moves(*mover, game);
    EXPECT_FALSE(testing::has_duplicates(targets));
    EXPECT_EQ(texts(targets), expand(c.expected, mover->position.board));
  }
}

// From C3W the straight line enters the other boards on D6, so on R it ends with the capture on
// B6R. The diagonal through D4W enters on D4 and the one through D2W on D8.
TEST(PieceMoves, QueenIsUnionOfRookAndBishop) {
  GameState game;
  auto queen = place(game, PieceType::Queen, 'W', "C3W");
  place(game, PieceType::Pawn, 'R', "B6R");
  place(game, PieceType::Pawn, 'G', "D6W");
  place(game, PieceType::Pawn, 'W', "C1B");
  // Both generators are handed the queen itself, so they must work from its square and colour and
  // not insist on its type.
  auto both = texts(rook_moves(*queen, game));
  for (const auto& s : texts(bishop_moves(*queen, game))) both.insert(s);
  const auto q = queen_moves(*queen, game);
  // Catches a square that the straight and the diagonal half would both list.
  EXPECT_FALSE(testing::has_duplicates(q));
  EXPECT_EQ(texts(q), both);
}

TEST(PieceMoves, StartPositionOnlyKnightsAndPawnsMove) {
  GameState game;
  setup_all_pieces(game);
  for (const auto& p : game.pieces) {
    const auto targets = get_piece_moves(*p, game);
    const bool mobile = p->type == PieceType::Knight || p->type == PieceType::Pawn;
    // A pawn on file B can step to C or D, and a knight has two free squares; the other pieces are
    // shut in behind their own side.
    EXPECT_EQ(targets.size(), mobile ? 2u : 0u) << square_text(p->position);
  }
  // The knight's third square on the board, B4W, is held by its own pawn.
  EXPECT_EQ(texts(get_piece_moves(*game.get_piece_at(sq("A2W")), game)),
            (std::set<std::string>{"C1W", "C3W"}));
}

// No generator lists a target twice, in positions with crossings, captures
// across the centre and pieces on every board.
TEST(PieceMoves, TargetsAreUniqueInPlayedPositions) {
  PlayState state;
  setup_all_pieces(state.game);
  // A few plies of the first legal move of each colour, again and again.
  for (int ply = 0; ply < 40; ++ply) {
    // Pieces of all colours are checked, not just those of the side to move.
    for (const auto& p : state.game.pieces) {
      ASSERT_FALSE(testing::has_duplicates(get_piece_moves(*p, state.game)))
          << square_text(p->position) << " ply " << ply;
    }
    auto moves = get_all_legal_moves(state.current_turn(), state.game);
    // An empty list has to end the loop here, as the modulo below would divide by zero.
    if (moves.empty()) break;
    // The index depends on the ply alone, so each run plays the same game. With 20 moves, ply 3
    // takes index 21 % 20 = 1.
    const Move& pick = moves[(ply * 7) % moves.size()];
    play_perft_move(state, *pick.piece, pick.to_pos);
  }
}

// The defaults describe a castling that is allowed; a row changes what should forbid it and sets
// expected to match.
struct CastleCase {
  const char* name;
  std::vector<Placed> extra;
  bool king_moved = false;
  bool rook_moved = false;
  Color rook_color = 'W';
  bool expected = true;
};

// The king goes from A5W over A6W to A7W, with the rook on A8W. Attacks on any of the three
// squares forbid it, but those of the partner do not count. The Red rook on C3R attacks from afar:
// it passes D3R, enters W on rank 9 - 3 = 6 and reaches A6W.
TEST(Castling, ConditionsUpTheRanks) {
  const std::vector<CastleCase> cases = {
      {"all clear", {}},
      {"king has moved", {}, true, false, 'W', false},
      {"rook has moved", {}, false, true, 'W', false},
      {"rook of another colour", {}, false, false, 'B', false},
      {"a piece between", {{PieceType::Knight, 'W', "A7W"}}, false, false, 'W', false},
      {"an enemy between", {{PieceType::Knight, 'R', "A6W"}}, false, false, 'W', false},
      {"in check now", {{PieceType::Rook, 'R', "D5W"}}, false, false, 'W', false},
      {"passing square attacked", {{PieceType::Rook, 'R', "D6W"}}, false, false, 'W', false},
      {"landing square attacked", {{PieceType::Rook, 'G', "D7W"}}, false, false, 'W', false},
      {"attacked by the partner only", {{PieceType::Rook, 'B', "D6W"}}, false, false, 'W', true},
      {"attacked from another board", {{PieceType::Rook, 'R', "C3R"}}, false, false, 'W', false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameState game;
    auto king = place(game, PieceType::King, 'W', "A5W", c.king_moved);
    place(game, PieceType::Rook, c.rook_color, "A8W", c.rook_moved);
    for (const auto& o : c.extra) place(game, o.type, o.color, o.square);
    // This copies the pointers, so the later comparison notices a piece added, dropped or
    // reordered, but not a changed field. The king's square is therefore checked on its own.
    const auto before = game.pieces;
    EXPECT_EQ(can_castle_move(*king, sq("A7W"), game), c.expected);
    // The generator must offer the square exactly when the predicate allows it.
    EXPECT_EQ(testing::texts(king_moves(*king, game)).count("A7W"), c.expected ? 1u : 0u);
    EXPECT_EQ(game.pieces, before);
    EXPECT_EQ(king->position, sq("A5W"));
  }
}

TEST(Castling, BothWaysForBothSetUps) {
  GameState game;
  setup_all_pieces(game);
  // Clear everything between kings and rooks on the W and R boards.
  std::erase_if(game.pieces, [](const PiecePtr& p) {
    // The test looks at the file and not the board, so file A is cleared on all four boards. The
    // pawns on file B stay and keep the kings from stepping there.
    return p->position.file == 'A' && p->type != PieceType::King && p->type != PieceType::Rook;
  });
  Piece& white_king = *game.get_piece_at(sq("A5W"));
  Piece& red_king = *game.get_piece_at(sq("A4R"));
  // A4W and A6W are plain steps, A7W and A3W the castlings towards A8W and A1W.
  EXPECT_EQ(texts(king_moves(white_king, game)),
            (std::set<std::string>{"A4W", "A6W", "A7W", "A3W"}));
  // The Red king starts on A4R, so its castling squares are A6R and A2R.
  EXPECT_EQ(texts(king_moves(red_king, game)), (std::set<std::string>{"A3R", "A5R", "A6R", "A2R"}));
  // Without castling the extra squares are gone.
  EXPECT_EQ(texts(king_moves(white_king, game, false)), (std::set<std::string>{"A4W", "A6W"}));
}

}  // namespace
}  // namespace quatrane::rules
