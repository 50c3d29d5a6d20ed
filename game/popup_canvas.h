// What the menus, popups, the game-over effect and the overlays draw with:
// the canvas renderer and the game's text painter, plus a few shapes the
// shared helpers lack (translucent fills, rings as triangles, off-screen
// layers, moving the whole canvas).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string_view>

#include "game/draw.h"
#include "game/layout.h"
#include "game/palette.h"
#include "game/text.h"

namespace quatrane::game {

inline constexpr Rgb BUTTON_BORDER{220, 220, 220};
inline constexpr Rgb SOFT_TEXT{230, 230, 230};
inline constexpr Rgb PURE_WHITE{255, 255, 255};
inline constexpr Rgb FLASH_GREEN{60, 140, 60};

// A text rendered once into a texture of its own, for drawing scaled and
// translucent (the big game-over title).
struct TextTexture {
  SDL_Texture* texture = nullptr;
  int w = 0;
  int h = 0;
};

struct PopupCanvas {
  SDL_Renderer* renderer = nullptr;
  TextPainter* text = nullptr;

  // Made on first use and kept (no per-frame texture creation): a
  // transparent canvas-sized layer, a copy of the canvas for the shake, and
  // the two renderings of the big title.
  SDL_Texture* layer = nullptr;
  SDL_Texture* scratch = nullptr;
  SDL_Texture* shade = nullptr;
  TextTexture title_base;
  TextTexture title_glow;
  TextTexture title_composite;

  PopupCanvas() = default;
  PopupCanvas(SDL_Renderer* r, TextPainter* t) : renderer(r), text(t) {}
  PopupCanvas(const PopupCanvas&) = delete;
  PopupCanvas& operator=(const PopupCanvas&) = delete;
  ~PopupCanvas();
};

bool contains(const Rect& r, Point p);

// The popup look: shadow 4, WOOD_DARKER fill, PANEL_TAN border 3, radius 12.
void draw_popup_panel(SDL_Renderer* r, const Rect& rect);
// A rounded button: fill, border of width 2, label centred.
void draw_button_face(const PopupCanvas& c, const Rect& rect, int radius, Rgb fill, Rgb border,
                      int font_size, std::string_view label, Rgb text_color = WHITE);

void fill_rect_alpha(SDL_Renderer* r, const Rect* rect, Rgb c, std::uint8_t alpha);
void fill_circle_alpha(SDL_Renderer* r, Point centre, int radius, Rgb c, std::uint8_t alpha);
// A ring between radius - width and radius, as triangles.
void draw_ring(SDL_Renderer* r, float cx, float cy, float radius, float width, Rgb c,
               std::uint8_t alpha);

// Renders text once into `slot` (through the text painter) and keeps it.
const TextTexture& cached_text_texture(PopupCanvas& c, TextTexture& slot, std::string_view s,
                                       int size, Rgb color);

// Darkens the whole target with black at the given alpha. A blit of a black
// texture: the software renderer blends a filled rectangle about three
// times slower.
void shade_canvas(PopupCanvas& c, std::uint8_t alpha);

// Makes the canvas-sized textures now, so the first frame that needs them
// does not pay for making them.
void prepare_canvas_textures(PopupCanvas& c);
// The same one texture at a time (0 shade, 1 layer, 2 scratch), to spread the cost.
void prepare_canvas_texture(PopupCanvas& c, int which);

// Runs `draw` onto the transparent layer, then puts the layer's `region` on
// the current target at the given alpha; `draw` must stay inside the region.
// Without a layer it draws straight onto the target.
void draw_on_layer(PopupCanvas& c, std::uint8_t alpha, const Rect& region,
                   const std::function<void()>& draw);

// Moves everything drawn so far on the current target by (dx, dy), filling
// what is uncovered with `background`. Needs a target texture (the canvas).
void shift_canvas(PopupCanvas& c, int dx, int dy, Rgb background);

}  // namespace quatrane::game
