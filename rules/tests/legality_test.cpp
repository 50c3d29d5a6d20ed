#include "rules/legality.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/diagnostics.h"
#include "rules/movegen.h"
#include "rules/tests/fixture.h"

namespace quatrane::rules {
namespace {

using testing::place;
using testing::sq;
using testing::texts;

TEST(Checks, AttackersInListOrderFromEveryOpponentPiece) {
  GameState game;
  place(game, PieceType::King, 'W', "A5W");
  place(game, PieceType::Rook, 'R', "D5W");    // along rank 5
  place(game, PieceType::Knight, 'R', "C6W");  // (-2, -1)
  EXPECT_EQ(get_checks('W', game), (std::vector<Color>{'R', 'R'}));

  // A Green bishop on D8G leaves over file D at rank 7, enters D2 of the
  // other boards and runs C3W, B4W, A5W.
  auto bishop = place(game, PieceType::Bishop, 'G', "D8G");
  EXPECT_EQ(get_checks('W', game), (std::vector<Color>{'R', 'R', 'G'}));
  std::rotate(game.pieces.rbegin(), game.pieces.rbegin() + 1, game.pieces.rend());
  EXPECT_EQ(get_checks('W', game), (std::vector<Color>{'G', 'R', 'R'}));

  // Blocked on board W only: the crossing no longer reaches the king.
  place(game, PieceType::Pawn, 'W', "B4W");
  EXPECT_EQ(get_checks('W', game), (std::vector<Color>{'R', 'R'}));
  (void)bishop;
}

TEST(Checks, PartnerNeverAttacksAndNoKingMeansNoCheck) {
  GameState game;
  place(game, PieceType::King, 'W', "A5W");
  place(game, PieceType::Rook, 'B', "D5W");
  place(game, PieceType::Queen, 'B', "A8W");
  EXPECT_TRUE(get_checks('W', game).empty());

  // Black without a king: never in check, every candidate is legal.
  place(game, PieceType::Rook, 'R', "A1B");
  auto black_rook = game.pieces[1];
  EXPECT_TRUE(get_checks('B', game).empty());
  const auto candidates = get_piece_moves(*black_rook, game);
  EXPECT_TRUE(split_legal_moves(*black_rook, candidates, game).illegal.empty());
  EXPECT_TRUE(player_has_legal_moves('B', game));
}

TEST(Legality, TakingTheOnlyCheckerIsLegal) {
  GameState game;
  place(game, PieceType::King, 'W', "A5W");
  auto knight = place(game, PieceType::Knight, 'W', "C7W");
  place(game, PieceType::Rook, 'R', "A8W");  // checks down the file
  ASSERT_EQ(get_checks('W', game).size(), 1u);
  const auto split = split_legal_moves(*knight, get_piece_moves(*knight, game), game);
  // Taking the rook and blocking on A6W are legal; everything else leaves the check.
  EXPECT_EQ(texts(split.legal), (std::set<std::string>{"A8W", "A6W"}));
  EXPECT_EQ(texts(split.illegal),
            (std::set<std::string>{"D5W", "B5W", "D1R", "D3R", "D1B", "D3B", "D1G", "D3G"}));
  EXPECT_EQ(game.pieces.size(), 3u);
}

TEST(Legality, IsLegalTargetAgreesWithTheSplitOfEveryPiece) {
  GameState game;
  place(game, PieceType::King, 'W', "A5W");
  auto knight = place(game, PieceType::Knight, 'W', "C7W");
  place(game, PieceType::Rook, 'R', "A8W");
  auto red_king = place(game, PieceType::King, 'R', "A1R", /*has_moved=*/false);
  place(game, PieceType::Rook, 'R', "A8R", /*has_moved=*/false);
  struct Case {
    PiecePtr piece;
    const char* target;
    bool legal;
  } cases[] = {
      {knight, "A8W", true},    // takes the checker
      {knight, "A6W", true},    // blocks
      {knight, "B5W", false},   // a knight move that leaves the check
      {knight, "C6W", false},   // no knight move at all
      {red_king, "A3R", true},  // castling along file A
      {red_king, "B1R", true}, {red_king, "A4R", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_legal_target(*c.piece, sq(c.target), game), c.legal) << c.target;
  }
  // The same verdict as the split of every candidate.
  for (const PiecePtr& piece : {knight, red_king}) {
    const auto split = split_legal_moves(*piece, get_piece_moves(*piece, game), game);
    for (const auto& p : split.legal) EXPECT_TRUE(is_legal_target(*piece, p, game));
    for (const auto& p : split.illegal) EXPECT_FALSE(is_legal_target(*piece, p, game));
  }
  EXPECT_EQ(game.pieces.size(), 5u);
}

TEST(Legality, TestLeavesThePieceListIdentical) {
  GameState game;
  setup_all_pieces(game);
  auto attacker = place(game, PieceType::Queen, 'R', "C4W");
  const std::vector<PiecePtr> before = game.pieces;
  std::vector<Piece> fields;
  for (const auto& p : before) fields.push_back(*p);

  // Onto an occupied square (the captured pawn goes back to its old place)
  // and onto an empty one, while walking the list by index.
  for (std::size_t i = 0; i < game.pieces.size(); ++i) {
    Piece& piece = *game.pieces[i];
    for (const Position& t : get_piece_moves(piece, game)) would_be_in_check(piece, t, game);
    would_be_in_check(piece, attacker->position, game);
  }
  ASSERT_EQ(game.pieces, before);
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(before[i]->position, fields[i].position);
    EXPECT_EQ(before[i]->type, fields[i].type);
  }
}

TEST(Legality, EnPassantJudgedWithTheTakenPawnStillStanding) {
  GameState game;
  auto king = place(game, PieceType::King, 'W', "D2R");
  auto pawn = place(game, PieceType::Pawn, 'W', "D5R");
  place(game, PieceType::Pawn, 'R', "D4R")->en_passant_vulnerable = true;
  place(game, PieceType::Rook, 'R', "D7R");
  // After the capture the rook would see the king, but the test keeps the
  // Red pawn on D4R, so the capture counts as legal; the forward step is too.
  const auto split = split_legal_moves(*pawn, get_piece_moves(*pawn, game), game);
  EXPECT_EQ(texts(split.legal), (std::set<std::string>{"C4R", "C5R"}));
  EXPECT_TRUE(split.illegal.empty());
  EXPECT_EQ(king->position, sq("D2R"));
}

TEST(Legality, AllLegalMovesListsEachCrossingTarget) {
  GameState game;
  place(game, PieceType::King, 'W', "A1W");
  auto pawn = place(game, PieceType::Pawn, 'W', "D4W");
  place(game, PieceType::Knight, 'R', "D6B");  // capturable across the centre
  std::vector<std::string> pawn_moves;
  for (const Move& m : get_all_legal_moves('W', game)) {
    EXPECT_EQ(m.from_pos, m.piece->position);
    EXPECT_FALSE(m.is_castle);
    if (m.piece != pawn) continue;
    pawn_moves.push_back(square_text(m.to_pos));
    EXPECT_EQ(m.captured_piece.get(), game.get_piece_at(m.to_pos));
  }
  std::sort(pawn_moves.begin(), pawn_moves.end());
  EXPECT_EQ(pawn_moves, (std::vector<std::string>{"D5B", "D5G", "D5R", "D6B"}));
}

TEST(Legality, CheckmatedAndPiecelessColoursHaveNoLegalMove) {
  GameState game;
  place(game, PieceType::King, 'W', "A5W");
  place(game, PieceType::Rook, 'R', "A1W");  // checks up the file
  place(game, PieceType::Rook, 'G', "B8W");  // covers file B
  EXPECT_EQ(get_checks('W', game), (std::vector<Color>{'R'}));
  EXPECT_FALSE(player_has_legal_moves('W', game));
  EXPECT_TRUE(get_all_legal_moves('W', game).empty());
  // Black has no pieces at all.
  EXPECT_FALSE(player_has_legal_moves('B', game));
  // Green's partner piece does not matter to Red: Red has a legal move.
  EXPECT_TRUE(player_has_legal_moves('R', game));
}

TEST(Legality, SamePosAndMoveInList) {
  const std::vector<Position> list = {sq("A1W"), sq("D5R")};
  EXPECT_TRUE(move_in_list(sq("D5R"), list));
  EXPECT_FALSE(move_in_list(sq("D5B"), list));
  EXPECT_TRUE(same_pos(sq("C3G"), Position{'C', 3, 'G'}));
  EXPECT_FALSE(same_pos(sq("C3G"), sq("C4G")));
}

TEST(Diagnostics, LinesOnlyWithASink) {
  GameState game;
  place(game, PieceType::King, 'W', "A5W");
  place(game, PieceType::Rook, 'R', "D5W");
  Piece& king = *game.pieces[0];

  std::vector<std::string> lines;
  set_diagnostic_sink([&](std::string_view line) { lines.emplace_back(line); });
  EXPECT_TRUE(diagnostics_enabled());
  would_be_in_check(king, sq("A4W"), game);
  would_be_in_check(king, sq("B5W"), game);
  player_has_legal_moves('W', game);
  set_diagnostic_sink(nullptr);
  EXPECT_FALSE(diagnostics_enabled());
  const std::size_t seen = lines.size();
  player_has_legal_moves('W', game);
  EXPECT_EQ(lines.size(), seen);

  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "KING TEST: W A4W attackers = []");
  EXPECT_EQ(lines[1], "KING TEST: W B5W attackers = [R]");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "PLAYER LEGAL MOVE CHECK: W");
  EXPECT_EQ(lines.back().rfind("LEGAL MOVE FOUND: W king A5W -> ", 0), 0u) << lines.back();
}

}  // namespace
}  // namespace quatrane::rules
