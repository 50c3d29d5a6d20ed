/*
 * Paints the empty squares of the quarter-boards and the rank and file labels along their edges.
 * draw_all_boards builds one set of slot rectangles, hands it to the square loop and returns it,
 * so the caller can work with the geometry that was drawn. The label functions get a slot's
 * top-left corner and carry their own reading direction, which has to agree with where
 * get_screen_coords puts the squares.
 */
#include "game/board_view.h"

#include <string>

#include "game/draw.h"

namespace quatrane::game {

namespace {

// One loop serves horizontal and vertical slots, because get_screen_coords alone decides where a
// square lands; a square it gives no corner for is skipped.
void draw_squares(DrawContext& ctx, char slot, const SlotRects& rects) {
  for (int f = 0; f < 4; ++f) {
    for (int k = 1; k <= 8; ++k) {
      auto corner = get_screen_coords(rules::Position{rules::FILES[f], k, slot}, rects);
      if (!corner) continue;
      fill_rect(ctx.renderer, Rect{corner->x, corner->y, TILE_SIZE, TILE_SIZE}, square_color(f, k));
    }
  }
}

// Holds for 0 to 9 only; the labels pass 1 to 8.
std::string digit(int v) {
  return std::string(1, static_cast<char>('0' + v));
}
std::string letter(int f) {
  return std::string(1, rules::FILES[f]);
}

int centre(int start, int index) {
  return start + TILE_SIZE * index + TILE_SIZE / 2;
}

}  // namespace

Rgb square_color(int file_index, int rank) {
  return (file_index + rank) % 2 == 0 ? BOARD_LIGHT : BOARD_BROWN;
}

void draw_board(DrawContext& ctx, char slot, const SlotRects& rects) {
  draw_squares(ctx, slot, rects);
}

void draw_board_rotated(DrawContext& ctx, char slot, const SlotRects& rects) {
  draw_squares(ctx, slot, rects);
}

// Ranks rise from left to right below the slot, files from bottom to top: i = 0 puts letter(3) in
// the top row. The 248 is fixed, so it does not follow a change of TILE_SIZE as centre does.
void draw_white_coordinates(DrawContext& ctx, int left, int top) {
  for (int i = 0; i < 8; ++i) {
    ctx.text.draw_centered(digit(i + 1), COORDINATE_FONT, PANEL_TAN, centre(left, i), top + 248);
  }
  for (int i = 0; i < 4; ++i) {
    ctx.text.draw_centered(letter(3 - i), COORDINATE_FONT, PANEL_TAN, left - 12, centre(top, i));
  }
}

// White's layout turned by half a circle.
void draw_black_coordinates(DrawContext& ctx, int left, int top) {
  for (int i = 0; i < 8; ++i) {
    ctx.text.draw_centered(digit(8 - i), COORDINATE_FONT, PANEL_TAN, centre(left, i), top - 8);
  }
  for (int i = 0; i < 4; ++i) {
    ctx.text.draw_centered(letter(i), COORDINATE_FONT, PANEL_TAN, left + 490, centre(top, i));
  }
}

// White's layout turned a quarter clockwise, so ranks run down the left side.
void draw_red_coordinates(DrawContext& ctx, int left, int top) {
  for (int i = 0; i < 8; ++i) {
    ctx.text.draw_centered(digit(i + 1), COORDINATE_FONT, PANEL_TAN, left - 10, centre(top, i));
  }
  for (int i = 0; i < 4; ++i) {
    ctx.text.draw_centered(letter(i), COORDINATE_FONT, PANEL_TAN, centre(left, i), top - 8);
  }
}

// Red's layout turned by half a circle.
void draw_green_coordinates(DrawContext& ctx, int left, int top) {
  for (int i = 0; i < 8; ++i) {
    ctx.text.draw_centered(digit(8 - i), COORDINATE_FONT, PANEL_TAN, left + 250, centre(top, i));
  }
  for (int i = 0; i < 4; ++i) {
    ctx.text.draw_centered(letter(3 - i), COORDINATE_FONT, PANEL_TAN, centre(left, i), top + 490);
  }
}

SlotRects draw_all_boards(DrawContext& ctx, bool show_coordinates) {
  const SlotRects rects = board_slot_rects();
  for (const auto& [slot, r] : rects.entries) {
    if (slot == 'W' || slot == 'B') {
      draw_board(ctx, slot, rects);
    } else {
      draw_board_rotated(ctx, slot, rects);
    }
    if (!show_coordinates) continue;
    switch (slot) {
      case 'W':
        draw_white_coordinates(ctx, r.x, r.y);
        break;
      case 'B':
        draw_black_coordinates(ctx, r.x, r.y);
        break;
      case 'R':
        draw_red_coordinates(ctx, r.x, r.y);
        break;
      case 'G':
        draw_green_coordinates(ctx, r.x, r.y);
        break;
      default:
        break;
    }
  }
  return rects;
}

}  // namespace quatrane::game
