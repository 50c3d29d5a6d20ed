// Drawing helpers shared by the menus, popups, the game-over effect, the replay
// bar and the overlays: rounded panels and borders, cached text, circles and
// rings, and off-screen layers. Everything draws through one SDL_Renderer onto
// whatever target is current (the 1000 x 1000 canvas in the game).
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quatrane::game {

// Colours the popups use, in the shared palette's values.
namespace popup_look {
inline constexpr SDL_Color WHITE{240, 240, 240, 255};
inline constexpr SDL_Color PURE_WHITE{255, 255, 255, 255};
inline constexpr SDL_Color SHADOW{20, 20, 20, 255};
inline constexpr SDL_Color PANEL_TAN{190, 160, 120, 255};
inline constexpr SDL_Color WOOD_DARKER{60, 45, 35, 255};
inline constexpr SDL_Color TOGGLE_ON{70, 150, 70, 255};
inline constexpr SDL_Color TOGGLE_OFF{120, 60, 60, 255};
inline constexpr SDL_Color BUTTON_COLOR{95, 80, 65, 255};
inline constexpr SDL_Color BUTTON_BORDER{220, 220, 220, 255};
inline constexpr SDL_Color SOFT_TEXT{230, 230, 230, 255};
inline constexpr SDL_Color FLASH_GREEN{60, 140, 60, 255};
inline constexpr int TITLE_FONT = 34;
inline constexpr int TEXT_FONT = 24;
inline constexpr int BUTTON_FONT = 28;
inline constexpr int LABEL_FONT = 20;
}  // namespace popup_look

// Supplies the default font at a pixel size (the game's font loader); may
// answer null, in which case text is simply not drawn.
using FontSource = std::function<TTF_Font*(int px)>;

// A text rendered once and kept as a texture.
struct TextTexture {
  SDL_Texture* texture = nullptr;
  int w = 0;
  int h = 0;
};

// Rendered texts by (size, colour, text). Static labels are drawn every frame,
// so they are made once; the cache is emptied when it grows past a bound
// (changing texts such as "move 12 of 80" would otherwise pile up).
class TextCache {
 public:
  TextCache() = default;
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;
  ~TextCache();

  // Null texture when the font is missing or the text is empty.
  TextTexture get(SDL_Renderer* renderer, const FontSource& fonts, int px, SDL_Color color,
                  std::string_view text);
  void clear();
  std::size_t size() const { return entries_.size(); }

  static constexpr std::size_t MAX_ENTRIES = 400;

 private:
  std::unordered_map<std::string, TextTexture> entries_;
};

// What the popup drawing functions draw with.
struct PopupCanvas {
  SDL_Renderer* renderer = nullptr;
  FontSource fonts;
  TextCache* texts = nullptr;

  // Canvas-sized scratch textures, made on first use and kept (no per-frame
  // texture creation): a transparent layer for faded popups and a copy of the
  // canvas for the shake.
  SDL_Texture* layer = nullptr;
  SDL_Texture* scratch = nullptr;

  TextTexture text(int px, SDL_Color color, std::string_view s) const;
};

// Frees the scratch textures (the text cache is freed by its owner).
void release_canvas_textures(PopupCanvas& canvas);

void fill_rounded(SDL_Renderer* r, SDL_Rect rect, int radius, SDL_Color c);
// An outline of `width` pixels that grows inward from the rectangle's edge.
void outline_rounded(SDL_Renderer* r, SDL_Rect rect, int radius, int width, SDL_Color c);
// The panel look of the side panels and popups: shadow offset, fill, tan border 3.
void draw_panel(SDL_Renderer* r, SDL_Rect rect, int radius = 12, int shadow = 4,
                SDL_Color fill = popup_look::WOOD_DARKER);

// Text placement; alpha multiplies the text's own alpha.
void draw_text_centered(const PopupCanvas& c, int px, SDL_Color color, std::string_view s, int cx,
                        int cy, std::uint8_t alpha = 255);
void draw_text_at(const PopupCanvas& c, int px, SDL_Color color, std::string_view s, int x, int y);
// Size of a text without drawing it (0 x 0 without a font).
SDL_Point text_size(const PopupCanvas& c, int px, std::string_view s);

void fill_circle(SDL_Renderer* r, int cx, int cy, int radius, SDL_Color c);
// A ring between radius - width and radius, as triangles.
void draw_ring(SDL_Renderer* r, float cx, float cy, float radius, float width, SDL_Color c);
// A plain line of a given width.
void draw_thick_line(SDL_Renderer* r, int x1, int y1, int x2, int y2, int width, SDL_Color c);

// Runs `draw` onto the transparent layer, then puts the layer on the current
// target at the given alpha. Falls back to drawing straight onto the target
// when no layer can be made.
void draw_on_layer(PopupCanvas& c, std::uint8_t alpha, const std::function<void()>& draw);

// Moves everything drawn so far on the current target by (dx, dy), filling
// the uncovered part with `background`. Does nothing when the renderer draws
// straight to a window (no target texture to copy).
void shift_canvas(PopupCanvas& c, int dx, int dy, SDL_Color background);

bool rect_contains(const SDL_Rect& r, SDL_Point p);

}  // namespace quatrane::game
