// The reference generator on the rules' own worked examples, so that its
// agreement with the library means both follow the rules, not a shared slip.
#include "rules/tests/audit_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "rules/tests/fixture.h"

namespace quatrane::rules {
namespace {

using testing::expand;
using testing::place;

// build is a plain function pointer, so the lambdas in the table can't capture anything.
struct Example {
  const char* name;
  void (*build)(GameState&);
  const char* square;                 // the piece whose targets are checked
  std::vector<std::string> expected;  // "D4*" = D4 on each other board
};

// Returns candidate targets, not yet tested for the mover's own king. The set hides order and
// repeats, and an empty one means either no targets or no piece on the square.
std::set<std::string> reference_targets(GameState& g, const char* square) {
  PlayState s;
  s.game = g.deep_copy();
  auto ref = audit::from_library(s);
  for (int i = 0; i < int(ref.pieces.size()); ++i) {
    if (audit::text(ref.pieces[i].at) == square) {
      std::set<std::string> out;
      // The turn plays no part in targets(), so pieces of any colour can be asked without setting
      // it. Castling is on for the sake of the king examples.
      for (const auto& t : audit::targets(ref, i, true)) out.insert(audit::text(t));
      return out;
    }
  }
  return {};
}

const Example EXAMPLES[] = {
    {"bishop C3W crosses at both D squares",
     [](GameState& g) { place(g, PieceType::Bishop, 'W', "C3W"); },
     "C3W",
     {"D4W", "D2W", "B4W", "A5W", "B2W", "A1W", "D4*", "C3*", "B2*", "A1*", "D8*"}},
    {"bishop D8W leaves through the corner",
     [](GameState& g) { place(g, PieceType::Bishop, 'W', "D8W"); },
     "D8W",
     {"C7W", "B6W", "A5W", "D2*", "C3*", "B4*", "A5*"}},
    {"knight D3W",
     [](GameState& g) { place(g, PieceType::Knight, 'W', "D3W"); },
     "D3W",
     {"B4W", "B2W", "C5W", "C1W", "C5*", "C7*", "D4*", "D8*"}},
    {"knight C7W",
     [](GameState& g) { place(g, PieceType::Knight, 'W', "C7W"); },
     "C7W",
     {"A8W", "A6W", "D5W", "B5W", "D1*", "D3*"}},
    {"knight D1W",
     [](GameState& g) { place(g, PieceType::Knight, 'W', "D1W"); },
     "D1W",
     {"B2W", "C3W", "C7*", "D6*"}},
    {"king D5W",
     [](GameState& g) { place(g, PieceType::King, 'W', "D5W"); },
     "D5W",
     {"C4W", "C5W", "C6W", "D4W", "D6W", "D5*", "D4*", "D3*"}},
    {"king D8W",
     [](GameState& g) { place(g, PieceType::King, 'W', "D8W"); },
     "D8W",
     {"C8W", "C7W", "D7W", "D2*", "D1*"}},
    {"rook C2W with blockers on the other boards",
     [](GameState& g) {
       // The rook passes D2W and enters the other boards at rank 9 - 2 = 7. On R it runs to the
       // pawn on B7R and takes it, on B its own bishop stops it at once, and on G it takes the
       // partner's pawn on D7G.
       place(g, PieceType::Rook, 'W', "C2W");
       place(g, PieceType::Pawn, 'R', "B7R");
       place(g, PieceType::Bishop, 'W', "D7B");
       place(g, PieceType::Pawn, 'B', "D7G");
     },
     "C2W",
     {"D2W", "B2W", "A2W", "C1W", "C3W", "C4W", "C5W", "C6W", "C7W", "C8W", "D7R", "C7R", "B7R",
      "D7G"}},
    {"rook C3R crosses into its home board",
     [](GameState& g) { place(g, PieceType::Rook, 'W', "C3R"); },
     "C3R",
     {"D3R", "B3R", "A3R", "C1R", "C2R", "C4R", "C5R", "C6R", "C7R", "C8R", "D6W",
      "C6W", "B6W", "A6W", "D6B", "C6B", "B6B", "A6B", "D6G", "C6G", "B6G", "A6G"}},
    {"home pawn D4W crosses and captures across",
     [](GameState& g) {
       // The captures across lie on ranks 4 and 6. The Red and Black knights can be taken, the
       // partner's included, but the White one on D6B can't.
       place(g, PieceType::Pawn, 'W', "D4W");
       place(g, PieceType::Knight, 'R', "D4R");
       place(g, PieceType::Knight, 'B', "D6G");
       place(g, PieceType::Knight, 'W', "D6B");
     },
     "D4W",
     {"D5*", "D4R", "D6G"}},
    {"home pawn C1W has one capture square",
     [](GameState& g) {
       // The other capture square would be on rank 0, so only D2W is left.
       place(g, PieceType::Pawn, 'W', "C1W");
       place(g, PieceType::Pawn, 'R', "D2W");
     },
     "C1W",
     {"D1W", "D2W"}},
    {"pawn B4W double step blocked on C",
     [](GameState& g) {
       // The pawn on C4W has another colour but stands straight ahead, where a pawn can't capture.
       // D4W is not tried once C4W is taken.
       place(g, PieceType::Pawn, 'W', "B4W", false);
       place(g, PieceType::Pawn, 'G', "C4W");
     },
     "B4W",
     {}},
    {"pawn D5R away from home with en passant",
     [](GameState& g) {
       // The home board is given as W, so on board R this pawn walks towards A.
       place(g, PieceType::Pawn, 'W', "D5R", true, 'W');
       place(g, PieceType::Pawn, 'R', "D4R")->en_passant_vulnerable = true;
     },
     "D5R",
     {"C5R", "C4R"}},
    {"castling both ways from the start squares",
     [](GameState& g) {
       // The false arguments matter: place() marks pieces as moved by default, and castle_ok()
       // refuses a moved king or rook.
       place(g, PieceType::King, 'R', "A4R", false);
       place(g, PieceType::Rook, 'R', "A1R", false);
       place(g, PieceType::Rook, 'R', "A8R", false);
     },
     "A4R",
     {"A3R", "A5R", "B3R", "B4R", "B5R", "A6R", "A2R"}},
    {"castling refused through a square attacked across the centre",
     [](GameState& g) {
       place(g, PieceType::King, 'W', "A5W", false);
       place(g, PieceType::Rook, 'W', "A1W", false);
       place(g, PieceType::Rook, 'W', "A8W", false);
       // Only the castling step to A3W is lost. A4W is not attacked, and A7W on the other side
       // stays open.
       place(g, PieceType::Rook, 'G', "D6G");  // D3W, C3W, B3W, A3W
     },
     "A5W",
     {"A4W", "A6W", "B4W", "B5W", "B6W", "A7W"}},
};

TEST(AuditReference, WorkedExamples) {
  for (const auto& e : EXAMPLES) {
    GameState g;
    e.build(g);
    // The third character of the square is its board letter, which expand() leaves out when it
    // spreads a starred entry over the boards.
    std::set<std::string> want = expand(e.expected, e.square[2]);
    EXPECT_EQ(reference_targets(g, e.square), want) << e.name;
  }
}

}  // namespace
}  // namespace quatrane::rules

namespace quatrane::rules {
namespace {

// The pawn taken en passant stays on its square while legality is judged, so
// here it still shields the king on D2B from the rook on D7B.
TEST(AuditReference, EnPassantJudgedWithTheTakenPawnStanding) {
  // The move looked for is White's, so this relies on a new PlayState having turn_index 0.
  PlayState s;
  place(s.game, PieceType::King, 'W', "D2B");
  place(s.game, PieceType::Pawn, 'W', "D4B", true, 'W');
  // The flag is set by hand because no double step is played here; without it C3B would not be a
  // target.
  place(s.game, PieceType::Pawn, 'B', "D3B")->en_passant_vulnerable = true;
  // With D4B vacated the rook runs D6B, D5B, D4B and stops on D3B, one square short of the king.
  place(s.game, PieceType::Rook, 'R', "D7B");
  auto moves = audit::legal_move_texts(audit::from_library(s));
  EXPECT_NE(std::find(moves.begin(), moves.end(), "D4B C3B"), moves.end());
}

}  // namespace
}  // namespace quatrane::rules
