// Where things sit on the fixed 1000 x 1000 canvas: the four board slots, the
// view rotation, square placement and the board hit test. No SDL in here, so
// the tables can be checked without a window.
#pragma once

#include <array>
#include <optional>

#include "rules/types.h"

namespace quatrane::game {

inline constexpr int WIDTH = 1000;
inline constexpr int HEIGHT = 1000;
inline constexpr int TILE_SIZE = 60;

struct Rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;

  constexpr int right() const { return x + w; }
  constexpr int bottom() const { return y + h; }
  constexpr bool contains(int px, int py) const {
    return px >= x && px < x + w && py >= y && py < y + h;
  }
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

struct Point {
  int x = 0;
  int y = 0;
  friend constexpr bool operator==(const Point&, const Point&) = default;
};

constexpr Point centre(const Rect& r) {
  return {r.x + r.w / 2, r.y + r.h / 2};
}

// The slot rectangles by slot letter, kept in the order W, B, R, G (the order
// the hit test walks them).
struct SlotRects {
  struct Entry {
    char slot;
    Rect rect;
  };
  std::array<Entry, 4> entries;

  const Rect* find(char slot) const;
};

// The fixed slots; draw_all_boards hands out this table every frame.
SlotRects board_slot_rects();

// Place of a letter in the slot order W, G, B, R (bottom, right, top, left;
// counter-clockwise on screen); 0 for an unknown letter.
int slot_index(char letter);

// The board shown in a slot for the given rotation.
char get_drawn_board(char slot, int view_rotation);

// Board position -> the same square with its board letter replaced by the slot
// that shows the board.
rules::Position rotate_position(const rules::Position& pos, int view_rotation);
// Slot position -> the board position shown there.
rules::Position unrotate_position(const rules::Position& pos, int view_rotation);

// Top-left canvas pixel of a square whose board letter names a slot; nullopt
// when that slot is not among rects.
std::optional<Point> get_screen_coords(const rules::Position& slot_pos, const SlotRects& rects);

// Top-left pixel of a board position in the current view.
std::optional<Point> square_corner(const rules::Position& pos, int view_rotation,
                                   const SlotRects& rects);

// The board square under a canvas point, or nullopt off the boards.
std::optional<rules::Position> get_position_from_mouse(Point point, const SlotRects& rects,
                                                       int view_rotation);

}  // namespace quatrane::game
