// Canvas geometry without a window: square placement and hit testing in every
// view rotation, window sizing and pointer mapping, label fitting, statistics.
#include "game/layout.h"

#include <gtest/gtest.h>

#include <string>

#include "game/frame_stats.h"
#include "game/panels.h"
#include "game/threat_matrix.h"
#include "game/window.h"

namespace quatrane::game {
namespace {

using rules::Position;

// Compares plain geometry and statistics functions with numbers worked out by hand. The layout
// tests start from board_slot_rects() and pass its rectangles on to square_corner() and
// get_position_from_mouse(), which are checked against fixed tables and then against each other as
// inverses. No state is shared between tests, so they can run in any order. sq() dereferences the
// parse result unchecked, so its text must name a real square.
Position sq(const char* text) {
  return *rules::parse_square(text);
}

// The slots surround a centre running from 260 to 740 on both axes. Each is 480 by 240, eight
// cells of 60 by four, so the outer edges fall at 20 and 980.
TEST(Layout, SlotsFollowFromTheCentre) {
  const SlotRects r = board_slot_rects();
  EXPECT_EQ(r.entries[0].slot, 'W');
  EXPECT_EQ(r.entries[1].slot, 'B');
  EXPECT_EQ(r.entries[2].slot, 'R');
  EXPECT_EQ(r.entries[3].slot, 'G');
  EXPECT_EQ(*r.find('W'), (Rect{260, 740, 480, 240}));
  EXPECT_EQ(*r.find('B'), (Rect{260, 20, 480, 240}));
  EXPECT_EQ(*r.find('R'), (Rect{20, 260, 240, 480}));
  EXPECT_EQ(*r.find('G'), (Rect{740, 260, 240, 480}));
}

TEST(Layout, DrawnBoardPerSlotAndRotation) {
  // bottom, right, top, left for rotations 0 to 3.
  const char* table[4] = {"WGBR", "GBRW", "BRWG", "RWGB"};
  // The first argument names a slot by the board that sits there unrotated, and the result is the
  // board drawn in it. Each turn shifts the string one place left, so at rotation 1 slot W shows
  // G.
  for (int rot = 0; rot < 4; ++rot) {
    EXPECT_EQ(get_drawn_board('W', rot), table[rot][0]) << rot;
    EXPECT_EQ(get_drawn_board('G', rot), table[rot][1]) << rot;
    EXPECT_EQ(get_drawn_board('B', rot), table[rot][2]) << rot;
    EXPECT_EQ(get_drawn_board('R', rot), table[rot][3]) << rot;
  }
}

struct Placement {
  const char* square;
  int rotation;
  Point corner;
};

TEST(Layout, SquarePlacementTable) {
  // Corners are the top left pixels of cells. D5B unrotated sits at x = 260 + (8 - 5) * 60 = 440,
  // because the top board counts ranks from the right. After two turns it takes the bottom slot,
  // where ranks count from the left: x = 260 + 4 * 60 = 500.
  const Placement cases[] = {
      {"A1W", 0, {260, 920}}, {"D1W", 0, {260, 740}}, {"A8W", 0, {680, 920}},
      {"D5B", 0, {440, 200}}, {"A8B", 0, {260, 20}},  {"C7R", 0, {140, 620}},
      {"A1R", 0, {20, 260}},  {"B2G", 0, {860, 620}}, {"A1G", 0, {920, 680}},
      {"A1G", 1, {260, 920}}, {"A1B", 2, {260, 920}}, {"A1R", 3, {260, 920}},
      {"D8W", 3, {740, 260}}, {"A1W", 1, {20, 260}},  {"A1W", 2, {680, 20}},
      {"A1W", 3, {920, 680}}, {"D5B", 2, {500, 740}},
  };
  const SlotRects rects = board_slot_rects();
  for (const auto& c : cases) {
    const auto corner = square_corner(sq(c.square), c.rotation, rects);
    ASSERT_TRUE(corner) << c.square;
    EXPECT_EQ(*corner, c.corner) << c.square << " rotation " << c.rotation;
  }
}

// Every square of every board lands on its own 60 x 60 cell, and the hit test
// at any point of that cell gives the square back, in all four rotations.
TEST(Layout, HitTestInvertsPlacementEverywhere) {
  const SlotRects rects = board_slot_rects();
  for (int rot = 0; rot < 4; ++rot) {
    for (char board : rules::BOARDS) {
      for (int f = 0; f < 4; ++f) {
        for (int k = 1; k <= 8; ++k) {
          const Position p{rules::FILES[f], k, board};
          // Checked apart from the pixels, so a broken rotation pair shows up here even if
          // placement and hit test happen to agree.
          EXPECT_EQ(unrotate_position(rotate_position(p, rot), rot), p);
          const auto c = square_corner(p, rot, rects);
          ASSERT_TRUE(c);
          // The four extreme pixels and the middle of the cell; an offset of 60 would already
          // belong to the neighbour.
          for (Point off :
               {Point{0, 0}, Point{59, 0}, Point{0, 59}, Point{59, 59}, Point{30, 30}}) {
            const auto hit = get_position_from_mouse({c->x + off.x, c->y + off.y}, rects, rot);
            ASSERT_TRUE(hit);
            EXPECT_EQ(*hit, p) << rules::square_text(p) << " rot " << rot;
          }
        }
      }
    }
  }
}

TEST(Layout, HitTestEdgesAndGaps) {
  const SlotRects rects = board_slot_rects();
  struct Case {
    Point p;
    int rot;
    const char* expect;  // nullptr: no square
  };
  // Right and bottom edges are exclusive: x = 739 still hits A8W, while 740 hits nothing. The
  // centre, the outer margin and negative points give no square either.
  const Case cases[] = {
      {{300, 950}, 0, "A1W"},   {{300, 950}, 1, "A1G"},   {{739, 979}, 0, "A8W"},
      {{740, 979}, 0, nullptr}, {{500, 500}, 0, nullptr}, {{979, 739}, 0, "A1G"},
      {{979, 739}, 2, "A1R"},   {{259, 740}, 0, nullptr}, {{260, 980}, 0, nullptr},
      {{10, 500}, 0, nullptr},  {{-1, -1}, 0, nullptr},   {{260, 19}, 0, nullptr},
  };
  for (const auto& c : cases) {
    const auto hit = get_position_from_mouse(c.p, rects, c.rot);
    if (c.expect == nullptr) {
      EXPECT_FALSE(hit) << c.p.x << "," << c.p.y;
    } else {
      ASSERT_TRUE(hit) << c.p.x << "," << c.p.y;
      EXPECT_EQ(rules::square_text(*hit), c.expect);
    }
  }
}

TEST(Layout, OppositeDFilesFaceEachOther) {
  const SlotRects rects = board_slot_rects();
  for (int r = 1; r <= 8; ++r) {
    // Facing ranks add up to 9 because the two boards count in opposite directions. D3W and D6B,
    // for example, both have x = 380.
    const auto bottom = square_corner({'D', r, 'W'}, 0, rects);
    const auto top = square_corner({'D', 9 - r, 'B'}, 0, rects);
    EXPECT_EQ(bottom->x, top->x);
    const auto left = square_corner({'D', r, 'R'}, 0, rects);
    const auto right = square_corner({'D', 9 - r, 'G'}, 0, rects);
    EXPECT_EQ(left->y, right->y);
  }
}

TEST(Window, PlacementFitsTheWorkArea) {
  struct Case {
    WorkArea work;
    double scale;
    WindowPlacement expect;
  };
  // The side is 1000 times the scale, limited to the work height less 55 and never below 300. For
  // 1920x1040 that gives 985, x = 935 / 2 = 467 and y = 45 + 10 / 2 = 50. In the 320x240 case the
  // leftover height is negative, so nothing is added to the 45.
  const Case cases[] = {
      {{0, 0, 1920, 1200}, 1.0, {1000, 460, 45 + 77}},
      {{0, 0, 1920, 1040}, 1.0, {985, 467, 45 + 5}},
      {{0, 0, 3840, 2160}, 1.5, {1500, 1170, 67 + 296}},
      {{100, 50, 1024, 768}, 1.0, {713, 100 + 155, 50 + 45 + 5}},
      {{0, 0, 320, 240}, 1.0, {300, 10, 45}},
  };
  for (const auto& c : cases) {
    const auto p = compute_window_placement(c.work, c.scale);
    EXPECT_EQ(p.side, c.expect.side) << c.work.width << "x" << c.work.height;
    EXPECT_EQ(p.x, c.expect.x) << c.work.width << "x" << c.work.height;
    EXPECT_EQ(p.y, c.expect.y) << c.work.width << "x" << c.work.height;
  }
  EXPECT_EQ(display_line({0, 0, 1920, 1200}, 1.0, 1000),
            "DISPLAY: work area 1920x1200, scale 1.00, window 1000x1000");
}

TEST(Window, GameAreaPointerAndResize) {
  // The picture is the largest centred square, leaving 100 pixels above and below. Pointers scale
  // by 1000 / 600, so (300, 400) becomes (500, 500).
  const GameArea a = get_game_area(600, 800);
  EXPECT_EQ(a.x, 0);
  EXPECT_EQ(a.y, 100);
  EXPECT_EQ(a.side, 600);
  EXPECT_EQ(get_canvas_mouse_pos({300, 400}, a), (Point{500, 500}));
  // Less than one canvas pixel above the picture truncates onto row 0.
  EXPECT_EQ(get_canvas_mouse_pos({0, 100}, a), (Point{0, 0}));
  // One window pixel above the picture is -1.67 canvas pixels, cut towards zero to -1, which still
  // lies off the canvas.
  EXPECT_EQ(get_canvas_mouse_pos({0, 99}, a).y, -1);
  EXPECT_EQ(get_canvas_mouse_pos({599, 699}, a), (Point{998, 998}));
  EXPECT_EQ(resize_side(800, 600), 600);
  EXPECT_EQ(resize_side(200, 250), 300);
  EXPECT_EQ(resize_side(1000, 1000), 1000);
}

TEST(Panels, LabelsAreCutToFit) {
  // Ten pixels a character.
  const auto measure = [](std::string_view t) { return static_cast<int>(t.size()) * 10; };
  EXPECT_EQ(fit_label("Easy Bot", 130, measure), "Easy Bot");
  // The dots count towards the width: ten letters and three dots fill exactly 130.
  EXPECT_EQ(fit_label("Bartholomew Smith", 130, measure), "Bartholome...");
  // Never fewer than three characters before the dots.
  EXPECT_EQ(fit_label("Bartholomew", 20, measure), "Bar...");
  EXPECT_EQ(player_menu_rect('W'), (Rect{228, 716, 130, 122}));
  // The whole pill (x 75 to 224) is the button.
  EXPECT_EQ(player_toggle_at({130, 810}), 'W');
  EXPECT_EQ(player_toggle_at({75, 820}), 'W');
  EXPECT_EQ(player_toggle_at({74, 820}), 0);
  EXPECT_EQ(player_toggle_at({224, 942}), 'G');
  EXPECT_EQ(player_toggle_at({225, 942}), 0);
  EXPECT_EQ(player_toggle_at({100, 838}), 0);  // between two pills
}

TEST(ThreatMatrix, LayoutFollowsTheView) {
  const char* table[4] = {"BGWR", "RBGW", "WRBG", "GWRB"};  // top, right, bottom, left
  for (int rot = 0; rot < 4; ++rot) {
    const auto l = matrix_layout(rot);
    EXPECT_EQ(std::string(l.begin(), l.end()), table[rot]) << rot;
  }
  // Threats are grouped by the first colour of each pair, in input order, and repeated pairs are
  // kept.
  const auto t = build_threats({{'W', 'R'}, {'G', 'W'}, {'W', 'R'}, {'W', 'G'}});
  EXPECT_EQ(t.at('W'), (std::vector<char>{'R', 'R', 'G'}));
  EXPECT_EQ(t.at('G'), (std::vector<char>{'W'}));
  EXPECT_EQ(matrix_border_width(false, 12345), 4);
  // Steps of 37 ms sample the pulsing border at many points, not just at round times.
  for (int t_ms = 0; t_ms < 2000; t_ms += 37) {
    const int w = matrix_border_width(true, t_ms);
    EXPECT_GE(w, 4);
    EXPECT_LE(w, 8);
  }
}

TEST(FrameStats, MedianAndP99) {
  std::vector<double> t;
  for (int i = 1; i <= 600; ++i) t.push_back(i);
  const auto s = summarize_frames(t);
  // With 600 values the median is the mean of the 300th and 301st, and p99 is the 594th in sorted
  // order.
  EXPECT_DOUBLE_EQ(s.median_ms, 300.5);
  EXPECT_DOUBLE_EQ(s.p99_ms, 594.0);
  FrameStats off(false);
  FrameStats on(true);
  std::optional<std::string> line;
  for (int i = 0; i < 600; ++i) {
    EXPECT_FALSE(off.add(1.0));
    // The single 9 ms frame sorts last, beyond the 594th value, so it raises the maximum but not
    // p99. Only the 600th call may return a line, and the first ten frames count as sliding.
    line = on.add(i == 599 ? 9.0 : 2.0, 0.5, i < 10);
    if (i < 599) {
      EXPECT_FALSE(line);
    }
  }
  ASSERT_TRUE(line);
  EXPECT_EQ(
      *line,
      "FRAME STATS: 600 frames, median 2.00 ms, p99 2.00 ms, max 9.00 ms (present median 0.50 ms)"
      "; while a move slides: 10 frames, median 2.00 ms, p99 2.00 ms");
}

}  // namespace
}  // namespace quatrane::game
