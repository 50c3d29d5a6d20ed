/*
 * Draws plain and rounded shapes directly on the renderer. Square-cornered rectangles use SDL's
 * own fills; curves, triangles and thick lines go to SDL2_gfx. Its corner coordinates are
 * inclusive, hence the minus one on right() and bottom(). draw_panel combines the other helpers.
 */
#include "game/draw.h"

#include <SDL2_gfxPrimitives.h>

#include <algorithm>

namespace quatrane::game {

namespace {
// SDL2_gfx takes 16-bit coordinates, so values must lie within -32768 to 32767.
Sint16 s16(int v) {
  return static_cast<Sint16>(v);
}
}  // namespace

void fill_rect(SDL_Renderer* r, const Rect& rect, Rgb c) {
  if (rect.w <= 0 || rect.h <= 0) return;
  // Blend mode and colour are renderer state left over from earlier calls, so they are set anew
  // before filling.
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(r, c.r, c.g, c.b, 255);
  SDL_Rect sr{rect.x, rect.y, rect.w, rect.h};
  SDL_RenderFillRect(r, &sr);
}

void outline_rect(SDL_Renderer* r, const Rect& rect, int width, Rgb c) {
  // The plus one keeps a one-pixel side drawable: 1 / 2 + 1 is 1, not 0.
  width = std::min({width, rect.w / 2 + 1, rect.h / 2 + 1});
  if (width <= 0) return;
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(r, c.r, c.g, c.b, 255);
  // The side bands fit between the top and bottom ones: at height 20 and width 3 they start 3 down
  // and are 14 tall.
  const SDL_Rect bands[4] = {
      {rect.x, rect.y, rect.w, width},
      {rect.x, rect.y + rect.h - width, rect.w, width},
      {rect.x, rect.y + width, width, rect.h - 2 * width},
      {rect.x + rect.w - width, rect.y + width, width, rect.h - 2 * width},
  };
  SDL_RenderFillRects(r, bands, 4);
}

void fill_rounded(SDL_Renderer* r, const Rect& rect, int radius, Rgb c) {
  if (rect.w <= 0 || rect.h <= 0) return;
  // Half the shorter side is the largest radius that fits: a 40 by 10 rectangle cuts 8 down to 5.
  radius = std::clamp(radius, 0, std::min(rect.w, rect.h) / 2);
  if (radius == 0) return fill_rect(r, rect, c);
  roundedBoxRGBA(r, s16(rect.x), s16(rect.y), s16(rect.right() - 1), s16(rect.bottom() - 1),
                 s16(radius), c.r, c.g, c.b, 255);
}

void fill_rounded_alpha(SDL_Renderer* r, const Rect& rect, int radius, Rgb c, std::uint8_t alpha) {
  if (rect.w <= 0 || rect.h <= 0) return;
  // The inner max keeps the bounds in order, as std::clamp requires: a one-pixel side halves to 0,
  // below the lower bound of 1.
  radius = std::clamp(radius, 1, std::max(1, std::min(rect.w, rect.h) / 2));
  roundedBoxRGBA(r, s16(rect.x), s16(rect.y), s16(rect.right() - 1), s16(rect.bottom() - 1),
                 s16(radius), c.r, c.g, c.b, alpha);
}

void outline_rounded(SDL_Renderer* r, const Rect& rect, int radius, int width, Rgb c) {
  if (radius <= 0) return outline_rect(r, rect, width, c);
  // Nested one-pixel outlines; each ring is drawn twice with neighbouring
  // radii so the corner arcs leave no holes between them.
  for (int i = 0; i < width; ++i) {
    const int x1 = rect.x + i;
    const int y1 = rect.y + i;
    const int x2 = rect.right() - 1 - i;
    const int y2 = rect.bottom() - 1 - i;
    // Stops once the rings meet: a 10 by 10 rectangle has room for five, whatever the width.
    if (x2 <= x1 || y2 <= y1) break;
    // The radius shrinks with the inset so the arcs stay concentric: radius 3 and width 5 give 3,
    // 2, 1, 0, 0, the last two drawn square.
    const int rad = std::max(radius - i, 0);
    if (rad == 0) {
      outline_rect(r, Rect{x1, y1, x2 - x1 + 1, y2 - y1 + 1}, 1, c);
      continue;
    }
    roundedRectangleRGBA(r, s16(x1), s16(y1), s16(x2), s16(y2), s16(rad), c.r, c.g, c.b, 255);
    if (i + 1 < width && rad > 1) {
      roundedRectangleRGBA(r, s16(x1), s16(y1), s16(x2), s16(y2), s16(rad - 1), c.r, c.g, c.b, 255);
    }
  }
}

void fill_triangle(SDL_Renderer* r, Point a, Point b, Point c, Rgb color) {
  filledTrigonRGBA(r, s16(a.x), s16(a.y), s16(b.x), s16(b.y), s16(c.x), s16(c.y), color.r, color.g,
                   color.b, 255);
}

void thick_line(SDL_Renderer* r, Point a, Point b, int width, Rgb c) {
  thickLineRGBA(r, s16(a.x), s16(a.y), s16(b.x), s16(b.y), static_cast<Uint8>(width), c.r, c.g, c.b,
                255);
}

void fill_circle(SDL_Renderer* r, Point centre, int radius, Rgb c) {
  filledCircleRGBA(r, s16(centre.x), s16(centre.y), s16(radius), c.r, c.g, c.b, 255);
}

void outline_circle(SDL_Renderer* r, Point centre, int radius, int width, Rgb c) {
  for (int i = 0; i < width; ++i) {
    // Radius 10 and width 3 give circles of 10, 9 and 8; the shifted ones, of 9 and 8, stay within
    // the outer edge.
    circleRGBA(r, s16(centre.x), s16(centre.y), s16(radius - i), c.r, c.g, c.b, 255);
    // Anti-gap pass: a second circle offset sideways closes the holes that
    // nested one-pixel circles leave on the diagonals.
    if (i + 1 < width) {
      circleRGBA(r, s16(centre.x + 1), s16(centre.y), s16(radius - i - 1), c.r, c.g, c.b, 255);
    }
  }
}

void draw_panel(SDL_Renderer* r, const Rect& rect, int shadow_offset, Rgb fill, int fill_radius,
                int border_radius, Rgb border, int border_width) {
  // The shadow goes first so the fill hides all but its right and bottom strips; the border comes
  // last, over the fill's edge.
  if (shadow_offset > 0) {
    fill_rounded(r, Rect{rect.x + shadow_offset, rect.y + shadow_offset, rect.w, rect.h},
                 fill_radius, SHADOW);
  }
  fill_rounded(r, rect, fill_radius, fill);
  outline_rounded(r, rect, border_radius, border_width, border);
}

}  // namespace quatrane::game
