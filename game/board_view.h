// The four quarter-boards in their slots and their coordinate labels. Squares
// carry no piece, so which board sits in a slot does not change this drawing.
#pragma once

#include "game/draw_context.h"
#include "game/layout.h"

namespace quatrane::game {

inline constexpr int COORDINATE_FONT = 14;

// A square is light when file index + rank is even (A1 dark, D1 light).
Rgb square_color(int file_index, int rank);

// Draws the slots W, B, R, G (with labels when asked) and answers the slot
// rectangles for this frame.
SlotRects draw_all_boards(DrawContext& ctx, bool show_coordinates);

// A horizontal slot (W, B) and a vertical one (R, G), by the slot letter.
void draw_board(DrawContext& ctx, char slot, const SlotRects& rects);
void draw_board_rotated(DrawContext& ctx, char slot, const SlotRects& rects);

void draw_white_coordinates(DrawContext& ctx, int left, int top);
void draw_black_coordinates(DrawContext& ctx, int left, int top);
void draw_red_coordinates(DrawContext& ctx, int left, int top);
void draw_green_coordinates(DrawContext& ctx, int left, int top);

}  // namespace quatrane::game
