// Whole stretches of play through mouse clicks on a real App: the pictures
// from assets/, a capture across the centre with its slide, undo, castling,
// and a checkmate that shows in the threat matrix and ends board clicks.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/panels.h"
#include "game/popup_layer.h"
#include "game/tests/app_fixture.h"
#include "game/threat_matrix.h"
#include "rules/legality.h"

namespace quatrane::game::testing {
namespace {

using rules::PieceType;
using ScriptTest = AppTest;

TEST_F(ScriptTest, OpeningWithACaptureAcrossTheCentreAndItsUndo) {
  start();
  ASSERT_EQ(app->images().size(), 24u);
  frame();
  play("B5W", "D5W");
  play("B5R", "D5R");
  play("B4B", "D4B");
  play("B4G", "D4G");
  ASSERT_EQ(turn().move_history.size(), 4u);
  EXPECT_EQ(shell().current_turn(), 'W');

  // White's pawn on D5W takes Red's pawn on D5R, across the centre (its
  // capture squares there are D3 and D5 of the other boards).
  rules::Piece* red_pawn = piece_at("D5R");
  ASSERT_TRUE(red_pawn);
  click_square("D5W");
  EXPECT_TRUE(rules::move_in_list(*rules::parse_square("D5R"), turn().legal_moves));
  app->sounds().clear_played();
  click_square("D5R");
  EXPECT_EQ(app->sounds().played().front(), Sound::Capture);
  EXPECT_EQ(piece_at("D5R")->color, 'W');
  EXPECT_EQ(turn().game.pieces.size(), 63u);
  ASSERT_TRUE(turn().active_animation);

  // Half way (75 ms) the pawn is over the empty centre: corners (500, 740)
  // and (200, 500) meet at (350, 620).
  const std::int64_t start_time = turn().active_animation->start_time;
  clock.advance(start_time + 75 - clock.now_ms());
  app->run_frame();
  save_png("slide_half_way");
  const Rect mid{350 + 10, 620 + 10, 40, 40};
  EXPECT_GT(non_background(mid), 200);
  EXPECT_FALSE(rect_has(Rect{500, 740, 60, 60}, WHITE));  // not drawn on its old square
  clock.advance(80);
  app->run_frame();
  EXPECT_FALSE(turn().active_animation);
  EXPECT_EQ(non_background(mid), 0);

  frame();
  EXPECT_EQ(turn().recent_moves.back().piece_name, "White Pawn");
  EXPECT_EQ(turn().recent_moves.back().move_text, "D5W - D5R");
  EXPECT_TRUE(rect_has(Rect{140, 145, 90, 20}, Rgb{230, 230, 230}));

  // Undo puts the Red pawn back, last in the list, and White moves again.
  click(centre(UNDO_BUTTON));
  EXPECT_EQ(turn().game.pieces.size(), 64u);
  EXPECT_EQ(turn().game.pieces.back().get(), red_pawn);
  EXPECT_EQ(piece_at("D5R"), red_pawn);
  EXPECT_EQ(piece_at("D5W")->color, 'W');
  EXPECT_EQ(shell().current_turn(), 'W');
  EXPECT_EQ(turn().recent_moves.size(), 4u);
}

TEST_F(ScriptTest, CastlingBothWaysAndUndoPutsTheRookBack) {
  start();
  set_position({{PieceType::Rook, 'W', "A1W"},
                {PieceType::King, 'W', "A5W"},
                {PieceType::Rook, 'W', "A8W"},
                // Keeps the castled rook on A6W from reaching A3R over the centre.
                {PieceType::Pawn, 'W', "C6W"},
                {PieceType::King, 'R', "A4R"},
                {PieceType::Rook, 'R', "A1R"},
                {PieceType::King, 'B', "A5B"},
                {PieceType::King, 'G', "A4G"}});
  frame();
  play("A5W", "A7W");  // up, with the rook from A8W to A6W
  EXPECT_EQ(type_at("A7W"), PieceType::King);
  EXPECT_EQ(type_at("A6W"), PieceType::Rook);
  play("A4R", "A2R");  // down, with the rook from A1R to A3R
  EXPECT_EQ(type_at("A2R"), PieceType::King);
  EXPECT_EQ(type_at("A3R"), PieceType::Rook);

  click(centre(UNDO_BUTTON));
  EXPECT_EQ(type_at("A4R"), PieceType::King);
  ASSERT_TRUE(piece_at("A1R"));
  EXPECT_FALSE(piece_at("A1R")->has_moved);
  click(centre(UNDO_BUTTON));
  EXPECT_EQ(type_at("A5W"), PieceType::King);
  EXPECT_FALSE(piece_at("A8W")->has_moved);
  EXPECT_FALSE(piece_at("A6W"));
}

TEST_F(ScriptTest, CheckmateShowsInTheMatrixAndEndsBoardClicks) {
  start();
  // Red's king in its corner; White's rook on B7R guards the B file.
  set_position({{PieceType::King, 'W', "A5W"},
                {PieceType::Rook, 'W', "B7R"},
                {PieceType::Rook, 'W', "C8R"},
                {PieceType::King, 'R', "A1R"},
                {PieceType::King, 'B', "A5B"},
                {PieceType::King, 'G', "A4G"}});
  app->popups().popups.options.animations_enabled = false;  // the board, not the effect
  frame();
  app->sounds().clear_played();
  play("C8R", "A8R");
  EXPECT_TRUE(turn().game_over);
  EXPECT_EQ(turn().game_over_title, "CHECKMATE");
  EXPECT_EQ(turn().game_over_message, "White & Black Win!\nRed & Green Lose");
  const auto& played = app->sounds().played();
  EXPECT_NE(std::find(played.begin(), played.end(), Sound::Check), played.end());
  EXPECT_NE(std::find(played.begin(), played.end(), Sound::Mate), played.end());

  frame();
  save_png("checkmate");
  // Red sits on the left of the badge: a white triangle, a pulsing red border.
  const Rect left = MATRIX_SQUARES[3];
  EXPECT_EQ(pixel(left.x + 10, left.y + 10), WHITE);
  EXPECT_EQ(pixel(left.right() - 11, left.bottom() - 11), BOARD_BROWN);
  EXPECT_EQ(pixel(left.x + 1, left.y + 24), RED);

  click_square("A1R");
  EXPECT_FALSE(turn().selected_piece);
}

}  // namespace
}  // namespace quatrane::game::testing
