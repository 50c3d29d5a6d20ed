/*
 * Converts between board squares and screen pixels for four boards arranged around the centre. A
 * slot is a fixed place on the screen, and the view rotation decides which board is drawn in it.
 * Drawing goes from position to slot to pixel through square_corner; a mouse point goes the
 * opposite way through get_position_from_mouse. Both directions must stay exact inverses, or
 * clicks would hit other squares than the ones shown.
 */
#include "game/layout.h"

namespace quatrane::game {

const Rect* SlotRects::find(char slot) const {
  for (const auto& e : entries) {
    if (e.slot == slot) return &e.rect;
  }
  return nullptr;
}

SlotRects board_slot_rects() {
  constexpr int cx = WIDTH / 2;
  constexpr int cy = HEIGHT / 2;
  return SlotRects{{{
      {'W', {cx - 240, cy + 240, 480, 240}},
      {'B', {cx - 240, cy - 480, 480, 240}},
      {'R', {cx - 480, cy - 240, 240, 480}},
      {'G', {cx + 240, cy - 240, 240, 480}},
  }}};
}

namespace {
// Order around the screen: bottom, right, top, left. One rotation step moves one place along this
// list, so changing the order changes the rotation.
constexpr std::array<char, 4> SLOTS{'W', 'G', 'B', 'R'};
int mod4(int v) {
  // The remainder of a negative number can be negative in C++; -1 becomes 3 here.
  return ((v % 4) + 4) % 4;
}
}  // namespace

int slot_index(char letter) {
  for (int i = 0; i < 4; ++i) {
    if (SLOTS[i] == letter) return i;
  }
  // An unknown letter is treated like 'W'.
  return 0;
}

char get_drawn_board(char slot, int view_rotation) {
  // Adds the rotation where rotate_position subtracts it. With rotation 1, slot 'W' shows board
  // 'G', and a position on 'G' rotates to slot 'W'.
  return SLOTS[mod4(slot_index(slot) + view_rotation)];
}

rules::Position rotate_position(const rules::Position& pos, int view_rotation) {
  return {pos.file, pos.rank, SLOTS[mod4(slot_index(pos.board) - view_rotation)]};
}

rules::Position unrotate_position(const rules::Position& pos, int view_rotation) {
  return {pos.file, pos.rank, get_drawn_board(pos.board, view_rotation)};
}

// The board letter here already means a slot, so callers rotate first. The result is the tile's
// top-left corner.
std::optional<Point> get_screen_coords(const rules::Position& p, const SlotRects& rects) {
  const Rect* r = rects.find(p.board);
  if (r == nullptr) return std::nullopt;
  const int f = p.file_index();
  const int k = p.rank;
  switch (p.board) {
    case 'W':
      // In this slot ranks run to the right and files upwards: file index 2, rank 3 lies 2 tiles
      // right and 1 down.
      return Point{r->x + TILE_SIZE * (k - 1), r->y + TILE_SIZE * (3 - f)};
    case 'B':
      return Point{r->x + TILE_SIZE * (8 - k), r->y + TILE_SIZE * f};
    case 'R':
      return Point{r->x + TILE_SIZE * f, r->y + TILE_SIZE * (k - 1)};
    case 'G':
      return Point{r->x + TILE_SIZE * (3 - f), r->y + TILE_SIZE * (8 - k)};
    default:
      return std::nullopt;
  }
}

std::optional<Point> square_corner(const rules::Position& pos, int view_rotation,
                                   const SlotRects& rects) {
  return get_screen_coords(rotate_position(pos, view_rotation), rects);
}

std::optional<rules::Position> get_position_from_mouse(Point pt, const SlotRects& rects,
                                                       int view_rotation) {
  for (const auto& [slot, r] : rects.entries) {
    if (!r.contains(pt.x, pt.y)) continue;
    // Both offsets are non-negative inside the rectangle, so division floors.
    const int c = (pt.x - r.x) / TILE_SIZE;
    const int row = (pt.y - r.y) / TILE_SIZE;
    int file = 0;
    int rank = 0;
    switch (slot) {
      // Undoes the matching case of get_screen_coords, with a rank from 0: column 2, row 1 give
      // rank 2 and file 2, returned as rank 3.
      case 'W':
        rank = c;
        file = 3 - row;
        break;
      case 'B':
        rank = 7 - c;
        file = row;
        break;
      case 'R':
        file = c;
        rank = row;
        break;
      case 'G':
        file = 3 - c;
        rank = 7 - row;
        break;
      default:
        return std::nullopt;
    }
    // Guards the FILES lookup in case a rectangle is larger than 4 by 8 tiles.
    if (file < 0 || file > 3 || rank < 0 || rank > 7) return std::nullopt;
    return rules::Position{rules::FILES[file], rank + 1, get_drawn_board(slot, view_rotation)};
  }
  return std::nullopt;
}

}  // namespace quatrane::game
