// Pixel probes on frames drawn by a real App under the dummy video driver.
#include <gtest/gtest.h>

#include "game/board_view.h"
#include "game/panels.h"
#include "game/shell/turns.h"
#include "game/state_marks.h"
#include "game/tests/app_fixture.h"
#include "game/threat_matrix.h"

namespace quatrane::game::testing {
namespace {

using rules::PieceType;
using RenderTest = AppTest;

TEST_F(RenderTest, SquaresSitWhereTheLayoutSays) {
  start();
  frame();
  save_png("start_position");
  // A1W covers (260, 920) to (319, 979) and is dark; D1W is light.
  EXPECT_EQ(pixel(260, 920), BOARD_BROWN);
  EXPECT_EQ(pixel(319, 979), BOARD_BROWN);
  EXPECT_EQ(pixel(260, 740), BOARD_LIGHT);
  // A1 is dark on every board and in every rotation.
  for (int rot = 0; rot < 4; ++rot) {
    turn().view_rotation = rot;
    frame();
    for (char board : rules::BOARDS) {
      const auto c = square_corner({'A', 1, board}, rot, app->ui().rects);
      EXPECT_EQ(pixel(c->x, c->y), BOARD_BROWN) << board << " rot " << rot;
      const auto d = square_corner({'D', 1, board}, rot, app->ui().rects);
      EXPECT_EQ(pixel(d->x + 59, d->y + 59), BOARD_LIGHT) << board << " rot " << rot;
    }
  }
  // The centre stays empty.
  EXPECT_EQ(non_background(Rect{262, 262, 476, 476}), 0);
}

TEST_F(RenderTest, SelectionTargetsAndLastMoveFrames) {
  start();
  frame();
  click_square("B2W");
  save_png("selected_pawn");
  // The pawn's two targets framed green: C2W at (320, 800), D2W at (320, 740).
  EXPECT_EQ(pixel(320, 800), LEGAL_FRAME);
  EXPECT_EQ(pixel(322, 802), LEGAL_FRAME);
  EXPECT_EQ(pixel(320 + 30, 740 + 59), LEGAL_FRAME);
  EXPECT_EQ(pixel(323, 803), BOARD_LIGHT);  // the frame is 3 wide
  // The glow starts 2 pixels outside the square.
  EXPECT_EQ(pixel(318, 858), SELECT_GLOW);
  EXPECT_EQ(pixel(317, 857), BOARD_BROWN);  // C1W

  click_square("D2W");
  frames(12);  // past the 150 ms slide
  save_png("after_first_move");
  EXPECT_EQ(pixel(320, 860), LAST_FROM_FRAME);  // B2W
  EXPECT_EQ(pixel(323, 863), LAST_FROM_FRAME);
  EXPECT_EQ(pixel(320, 740), LAST_TO_FRAME);  // D2W
  EXPECT_EQ(pixel(324, 744), BOARD_BROWN);
  EXPECT_FALSE(rect_has(Rect{260, 740, 480, 240}, LEGAL_FRAME));
}

TEST_F(RenderTest, IllegalTargetsAreRedAndRefusedWithAMessage) {
  start();
  // White's knight on A6W shields its king on A5W from the Red rook on A8W:
  // every knight move is illegal.
  set_position({{PieceType::King, 'W', "A5W"},
                {PieceType::Knight, 'W', "A6W"},
                {PieceType::Rook, 'R', "A8W"},
                {PieceType::King, 'R', "A4R"},
                {PieceType::King, 'B', "A5B"},
                {PieceType::King, 'G', "A4G"}});
  frame();
  click_square("A6W");
  ASSERT_FALSE(turn().illegal_moves.empty());
  EXPECT_TRUE(turn().legal_moves.empty());
  const auto target = square_corner(turn().illegal_moves.front(), 0, app->ui().rects);
  EXPECT_EQ(pixel(target->x + 1, target->y + 1), ILLEGAL_FRAME);

  app->sounds().clear_played();
  click_square(rules::square_text(turn().illegal_moves.front()));
  save_png("cant_go_there");
  EXPECT_EQ(app->sounds().played(), std::vector<Sound>{Sound::Illegal});
  EXPECT_FALSE(turn().selected_piece);
  EXPECT_TRUE(rect_has(Rect{300, 440, 400, 120}, Rgb{255, 80, 80}));
  EXPECT_EQ(pixel(500, 430), CANVAS_BACKGROUND);  // the box hugs the text
  // Shown for 120 drawn frames in all (the click frame was the first), even paused.
  press_key(SDLK_SPACE);  // paused from the next frame on
  frames(119);
  EXPECT_TRUE(rect_has(Rect{300, 440, 400, 120}, Rgb{255, 80, 80}));
  frame();
  EXPECT_FALSE(rect_has(Rect{300, 440, 400, 120}, Rgb{255, 80, 80}));
  EXPECT_EQ(piece_at("A6W")->type, PieceType::Knight);
}

TEST_F(RenderTest, ThreatMatrixTriangles) {
  start();
  const Rect bottom = MATRIX_SQUARES[2];  // White's side at rotation 0
  const Point upper_left{bottom.x + 10, bottom.y + 10};
  const Point lower_right{bottom.right() - 11, bottom.bottom() - 11};
  frame();
  EXPECT_EQ(pixel(upper_left.x, upper_left.y), BOARD_BROWN);
  EXPECT_EQ(pixel(bottom.x + 1, bottom.y + 24), WHITE);  // border of width 4
  EXPECT_EQ(pixel(bottom.x + 5, bottom.y + 24), BOARD_BROWN);

  turn().check_notifications = {{'W', 'R'}};
  frame();
  EXPECT_EQ(pixel(upper_left.x, upper_left.y), RED);
  EXPECT_EQ(pixel(lower_right.x, lower_right.y), BOARD_BROWN);

  turn().check_notifications = {{'W', 'R'}, {'W', 'G'}, {'B', 'G'}};
  frame();
  save_png("threat_matrix");
  EXPECT_EQ(pixel(upper_left.x, upper_left.y), RED);
  EXPECT_EQ(pixel(lower_right.x, lower_right.y), GREEN);
  const Rect top = MATRIX_SQUARES[0];  // Black's side
  EXPECT_EQ(pixel(top.x + 10, top.y + 10), GREEN);

  // After a quarter turn (rotation 3) White's square is on the right.
  turn().view_rotation = 3;
  frame();
  const Rect right = MATRIX_SQUARES[1];
  EXPECT_EQ(pixel(right.x + 10, right.y + 10), RED);
  EXPECT_EQ(pixel(upper_left.x, upper_left.y), BOARD_BROWN);  // now Red's, not attacked
}

TEST_F(RenderTest, CoordinatesSwitchOffAndNothingElseChanges) {
  start();
  frame();
  const Rect labels_below{260, 982, 480, 14};
  const Rect labels_left_of_red{0, 262, 18, 476};
  EXPECT_GT(non_background(labels_below), 0);
  EXPECT_GT(non_background(labels_left_of_red), 0);
  app->ui().show_coordinates = false;
  frame();
  EXPECT_EQ(non_background(labels_below), 0);
  EXPECT_EQ(non_background(labels_left_of_red), 0);
  EXPECT_EQ(pixel(260, 920), BOARD_BROWN);
}

TEST_F(RenderTest, PanelsShowTurnRecentMovesAndDisabledUndo) {
  start();
  frame();
  EXPECT_TRUE(rect_has(Rect{65, 47, 120, 30}, WHITE));  // "WHITE"
  play("B2W", "D2W");
  frame();
  EXPECT_TRUE(rect_has(Rect{65, 47, 120, 30}, RED));                  // "RED"
  EXPECT_TRUE(rect_has(Rect{25, 145, 110, 20}, Rgb{240, 240, 240}));  // "White Pawn"
  EXPECT_EQ(pixel(790, 829), BUTTON_COLOR);
  set_input_device(shell().player_control, 'G', DEVICE_NETWORK);
  frame();
  EXPECT_EQ(pixel(790, 829), BUTTON_DISABLED);
  // Green's pill turns green for a device other than a human.
  EXPECT_EQ(pixel(85, 929), (Rgb{55, 120, 55}));
  EXPECT_EQ(pixel(85, 824), (Rgb{55, 80, 140}));
}

// The cached layers must give the picture of drawing everything each frame,
// also after what the caches depend on has changed. (Text edges blended on a
// layer may differ by a rounding step or two.)
TEST_F(RenderTest, CachedLayersDrawTheSamePicture) {
  start();
  std::vector<std::uint32_t> cached;
  std::vector<std::uint32_t> direct;
  auto compare_both_ways = [&]() -> std::string {
    app->set_use_layers(true);
    app->run_frame();
    app->video().read_canvas(cached);
    app->set_use_layers(false);
    app->run_frame();
    app->video().read_canvas(direct);
    app->set_use_layers(true);
    for (std::size_t i = 0; i < cached.size(); ++i) {
      for (int shift : {0, 8, 16}) {
        const int a = static_cast<int>((cached[i] >> shift) & 0xFF);
        const int b = static_cast<int>((direct[i] >> shift) & 0xFF);
        if (std::abs(a - b) > 3) {
          return std::to_string(i % WIDTH) + "," + std::to_string(i / WIDTH);
        }
      }
    }
    return "";
  };
  EXPECT_EQ(compare_both_ways(), "");

  // One change at a time, so each must reach the cache on its own.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"move",
       [&] {
         play("B2W", "D2W");
         frames(12);
       }},
      {"device", [&] { set_input_device(shell().player_control, 'B', DEVICE_AI_EASY); }},
      {"auto rotate",
       [&] {
         click({870, 899});
       }},
      {"labels off", [&] { app->ui().show_coordinates = false; }},
      {"check",
       [&] {
         turn().check_notifications = {{'G', 'W'}};
       }},
      {"labels on", [&] { app->ui().show_coordinates = true; }},
  };
  for (const auto& [name, change] : changes) {
    change();
    EXPECT_EQ(compare_both_ways(), "") << name;
  }
  save_png("cached_layers_after_changes");
}

}  // namespace
}  // namespace quatrane::game::testing

namespace quatrane::game::testing {
namespace {

// The king in check sits on a red ring, whichever way the view is turned;
// a king not in check has none.
TEST_F(RenderTest, TheKingInCheckIsMarkedInEveryRotation) {
  start();
  set_position({{PieceType::King, 'W', "A5W"},
                {PieceType::Rook, 'R', "A1W"},
                {PieceType::King, 'R', "A4R"},
                {PieceType::King, 'B', "A5B"},
                {PieceType::King, 'G', "A4G"}});
  rebuild_check_notifications(shell(), false);
  ASSERT_EQ(turn().check_notifications.size(), 1u);
  for (int rot = 0; rot < 4; ++rot) {
    SCOPED_TRACE(rot);
    turn().view_rotation = rot;
    frame();
    const auto king = square_corner(*rules::parse_square("A5W"), rot, app->ui().rects);
    ASSERT_TRUE(king);
    // The ring passes through the square's corners, clear of the picture.
    EXPECT_TRUE(rect_has(Rect{king->x + 6, king->y + 6, 8, 8}, CHECK_RING));
    EXPECT_TRUE(rect_has(Rect{king->x + 46, king->y + 46, 8, 8}, CHECK_RING));
    const auto other = square_corner(*rules::parse_square("A5B"), rot, app->ui().rects);
    EXPECT_FALSE(rect_has(Rect{other->x, other->y, TILE_SIZE, TILE_SIZE}, CHECK_RING));
    if (rot == 1) save_png("check_marker");
  }
  turn().check_notifications.clear();
  frame();
  EXPECT_FALSE(rect_has(Rect{0, 0, WIDTH, HEIGHT}, CHECK_RING));
}

TEST_F(RenderTest, SpaceShowsPausedWhileTheBotsAreHeld) {
  start();
  frame();
  const Rect box = paused_label_box(app->text());
  EXPECT_FALSE(rect_has(box, PAUSED_BORDER));
  press_key(SDLK_SPACE);
  frame();
  ASSERT_TRUE(app->simulation_paused());
  save_png("paused");
  EXPECT_TRUE(rect_has(Rect{box.x, box.y, box.w, 3}, PAUSED_BORDER));
  EXPECT_TRUE(rect_has(Rect{box.x + 12, box.y + 5, box.w - 24, box.h - 10}, WHITE));
  // Inside the empty centre, clear of the boards.
  EXPECT_GE(box.x, 262);
  EXPECT_LE(box.right(), 738);
  press_key(SDLK_SPACE);
  frame();
  EXPECT_FALSE(rect_has(box, PAUSED_BORDER));
}

// Black's letter in the players panel and its frame in the check matrix
// carry a light outline on the dark wood, drawn the same from the cache.
TEST_F(RenderTest, BlackReadsOnTheDarkPanels) {
  start();
  for (bool cached : {true, false}) {
    SCOPED_TRACE(cached);
    app->set_use_layers(cached);
    frame();
    EXPECT_TRUE(rect_has(Rect{36, 883, 28, 36}, BLACK_OUTLINE));
    EXPECT_TRUE(rect_has(Rect{36, 883, 28, 36}, color_of('B')));   // the colour itself stays
    EXPECT_FALSE(rect_has(Rect{36, 813, 28, 36}, BLACK_OUTLINE));  // White's letter has none
    // Black is the top square of the matrix in the first view.
    EXPECT_TRUE(rect_has(Rect{850, 43, 40, 3}, BLACK_OUTLINE));
    EXPECT_FALSE(rect_has(Rect{850, 163, 40, 3}, BLACK_OUTLINE));
  }
}

}  // namespace
}  // namespace quatrane::game::testing
