// Shape helpers on the canvas renderer. Outlines of width w grow inward from
// the rectangle's edge; rounded shapes use SDL2_gfx.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "game/layout.h"
#include "game/palette.h"

namespace quatrane::game {

void fill_rect(SDL_Renderer* r, const Rect& rect, Rgb c);
void outline_rect(SDL_Renderer* r, const Rect& rect, int width, Rgb c);
void fill_rounded(SDL_Renderer* r, const Rect& rect, int radius, Rgb c);
void outline_rounded(SDL_Renderer* r, const Rect& rect, int radius, int width, Rgb c);
// A translucent rounded fill (blended over what is there).
void fill_rounded_alpha(SDL_Renderer* r, const Rect& rect, int radius, Rgb c, std::uint8_t alpha);
void fill_triangle(SDL_Renderer* r, Point a, Point b, Point c, Rgb color);
void thick_line(SDL_Renderer* r, Point a, Point b, int width, Rgb c);
void fill_circle(SDL_Renderer* r, Point centre, int radius, Rgb c);
// A ring of the given width whose outer edge is the radius.
void outline_circle(SDL_Renderer* r, Point centre, int radius, int width, Rgb c);

// The panel look: shadow offset down-right, rounded fill, border of width 3.
void draw_panel(SDL_Renderer* r, const Rect& rect, int shadow_offset, Rgb fill, int fill_radius,
                int border_radius, Rgb border = PANEL_TAN, int border_width = 3);

}  // namespace quatrane::game
