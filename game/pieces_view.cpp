/*
 * Draws the board's pieces and the frames around squares, turning board positions into screen
 * corners through square_corner and the current view rotation. A position that gets no corner is
 * skipped without a message. A piece that is being animated is left out by draw_pieces and painted
 * between its two squares by draw_move_animation, so both must run in a frame for it to show.
 * Pictures are placed by their centre, which lets the image size differ from the tile size.
 */
#include "game/pieces_view.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "game/draw.h"

namespace quatrane::game {

namespace {

void draw_picture(DrawContext& ctx, SDL_Texture* tex, int cx, int cy, double angle) {
  SDL_Rect dst{cx - PIECE_IMAGE_SIZE / 2, cy - PIECE_IMAGE_SIZE / 2, PIECE_IMAGE_SIZE,
               PIECE_IMAGE_SIZE};
  if (angle == 0.0) {
    SDL_RenderCopy(ctx.renderer, tex, nullptr, &dst);
  } else {
    // SDL turns clockwise for positive angles about the rectangle's centre.
    SDL_RenderCopyEx(ctx.renderer, tex, nullptr, &dst, angle, nullptr, SDL_FLIP_NONE);
  }
}

void frame_square(DrawContext& ctx, const rules::Position& pos, int view_rotation,
                  const SlotRects& rects, int width, Rgb color) {
  // The board is looked up after rotation, because the slot rectangles are searched by where a
  // board appears in the view. square_corner then gets the unrotated position together with the
  // rotation.
  if (rects.find(rotate_position(pos, view_rotation).board) == nullptr) return;
  auto corner = square_corner(pos, view_rotation, rects);
  if (!corner) return;
  outline_rect(ctx.renderer, Rect{corner->x, corner->y, TILE_SIZE, TILE_SIZE}, width, color);
}

}  // namespace

// The sine is mapped from -1..1 to 0..1, then to 2..8 and rounded down. At 0 ms the pulse is 0.5,
// so the width is floor(2 + 3) = 5; a full cycle takes about 1885 ms (2 pi times 300).
int selection_glow_width(std::int64_t now_ms) {
  const double pulse = (std::sin(static_cast<double>(now_ms) / 300.0) + 1.0) / 2.0;
  return static_cast<int>(std::floor(2.0 + 6.0 * pulse));
}

void draw_pieces(DrawContext& ctx, const TurnState& turn, const SlotRects& rects,
                 const FallenKing& fallen) {
  const rules::Piece* animated =
      turn.active_animation ? turn.active_animation->piece.get() : nullptr;
  for (const auto& piece : turn.game.pieces) {
    // Compared by address, so just this one object is held back, not others of the same type and
    // colour.
    if (piece.get() == animated) continue;
    auto corner = square_corner(piece->position, turn.view_rotation, rects);
    if (!corner) continue;
    const int x = corner->x;
    const int y = corner->y;
    // Drawn before the picture, so the piece lies over the glow where they overlap.
    if (piece == turn.selected_piece) {
      outline_rect(ctx.renderer, Rect{x - 2, y - 2, 64, 64}, selection_glow_width(ctx.now_ms),
                   SELECT_GLOW);
    }
    if (SDL_Texture* tex = ctx.images.find(piece->type, piece->color)) {
      const double angle =
          (turn.game_over && fallen.piece == piece.get()) ? fallen.angle_degrees : 0.0;
      draw_picture(ctx, tex, x + TILE_SIZE / 2, y + TILE_SIZE / 2, angle);
    } else {
      // Knight and king share the letter "K".
      const std::string letter(
          1, static_cast<char>(std::toupper(rules::piece_type_name(piece->type)[0])));
      ctx.text.draw_at(letter, FALLBACK_LETTER_FONT, color_of(piece->color), x + 15, y + 10);
    }
  }
}

Point animation_corner(Point start, Point end, double progress) {
  return Point{static_cast<int>(start.x + (end.x - start.x) * progress),
               static_cast<int>(start.y + (end.y - start.y) * progress)};
}

void draw_move_animation(DrawContext& ctx, const TurnState& turn, const SlotRects& rects) {
  if (!turn.active_animation) return;
  const MoveAnimation& a = *turn.active_animation;
  const double elapsed = static_cast<double>(ctx.now_ms - a.start_time);
  // A zero or negative duration counts as finished, which also avoids dividing by zero. With start
  // 1000, duration 150 and clock 1075, progress is 0.5; the clamp holds the piece on an end square
  // outside that span.
  const double progress =
      a.duration <= 0 ? 1.0 : std::clamp(elapsed / static_cast<double>(a.duration), 0.0, 1.0);
  auto s = square_corner(a.start, turn.view_rotation, rects);
  auto e = square_corner(a.end, turn.view_rotation, rects);
  if (s && e && a.piece) {
    const Point p = animation_corner(*s, *e, progress);
    if (SDL_Texture* tex = ctx.images.find(a.piece->type, a.piece->color)) {
      draw_picture(ctx, tex, p.x + TILE_SIZE / 2, p.y + TILE_SIZE / 2, 0.0);
    }
  }
}

void draw_highlights(DrawContext& ctx, const std::vector<rules::Position>& legal,
                     const std::vector<rules::Position>& illegal, int view_rotation,
                     const SlotRects& rects) {
  for (const auto& p : legal) frame_square(ctx, p, view_rotation, rects, 3, LEGAL_FRAME);
  // Drawn second at the same width, so a square in both lists ends up with the illegal colour.
  for (const auto& p : illegal) frame_square(ctx, p, view_rotation, rects, 3, ILLEGAL_FRAME);
}

void draw_last_move(DrawContext& ctx, const std::optional<LastMove>& last, int view_rotation,
                    const SlotRects& rects) {
  if (!last) return;
  frame_square(ctx, last->from, view_rotation, rects, 4, LAST_FROM_FRAME);
  frame_square(ctx, last->to, view_rotation, rects, 4, LAST_TO_FRAME);
}

}  // namespace quatrane::game
