/*
 * Draws popup shapes and button labels on the renderer's current target, and manages the
 * off-screen textures kept in a PopupCanvas. The layer and scratch textures are matched to the
 * target's size on use, while the shade and title textures are kept once made. Functions that draw
 * off-screen remember the current target, switch away and switch back before compositing, so
 * callers go on drawing where they were. They do change the renderer's draw colour and blend mode,
 * which later drawing must set for itself.
 */
#include "game/popup_canvas.h"

#include <SDL2_gfxPrimitives.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quatrane::game {

namespace {

// The current target's size (the canvas), or the renderer's output.
Point target_size(SDL_Renderer* r) {
  Point s;
  if (SDL_Texture* t = SDL_GetRenderTarget(r)) {
    SDL_QueryTexture(t, nullptr, nullptr, &s.x, &s.y);
  } else {
    SDL_GetRendererOutputSize(r, &s.x, &s.y);
  }
  return s;
}

// Reuses the texture in the slot while its size matches, otherwise destroys it and makes a new
// one. The slot is taken by reference so the canvas's own pointer follows; after a failure it is
// null and the next call tries again. New or reused, the contents must be overwritten before they
// are shown.
SDL_Texture* ensure_target(SDL_Renderer* r, SDL_Texture*& slot, Point size) {
  if (slot != nullptr) {
    int w = 0, h = 0;
    SDL_QueryTexture(slot, nullptr, nullptr, &w, &h);
    if (w == size.x && h == size.y) return slot;
    SDL_DestroyTexture(slot);
    slot = nullptr;
  }
  slot = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, size.x, size.y);
  if (slot != nullptr) SDL_SetTextureBlendMode(slot, SDL_BLENDMODE_BLEND);
  return slot;
}

}  // namespace

// The canvas owns these textures, which is why it cannot be copied. It must go before its
// renderer, since SDL_DestroyRenderer frees the renderer's textures too.
PopupCanvas::~PopupCanvas() {
  for (SDL_Texture* t :
       {layer, scratch, shade, title_base.texture, title_glow.texture, title_composite.texture}) {
    if (t != nullptr) SDL_DestroyTexture(t);
  }
}

bool contains(const Rect& r, Point p) {
  return r.contains(p.x, p.y);
}

void draw_popup_panel(SDL_Renderer* r, const Rect& rect) {
  draw_panel(r, rect, 4, WOOD_DARKER, 12, 12);
}

void draw_button_face(const PopupCanvas& c, const Rect& rect, int radius, Rgb fill, Rgb border,
                      int font_size, std::string_view label, Rgb text_color) {
  fill_rounded(c.renderer, rect, radius, fill);
  outline_rounded(c.renderer, rect, radius, 2, border);
  if (c.text == nullptr) return;
  // The font draws wider than the sizes were planned for; a label that would
  // spill over its button is set smaller until it fits.
  const int room = rect.w - 10;
  // Shrinking stops at half the planned size even if the label is still too wide: 28 goes down to
  // 14 at the lowest. The 10 pixels taken from the width leave 5 on either side of the centred
  // label.
  int size = font_size;
  while (size > font_size / 2 && c.text->measure(label, size).x > room) --size;
  c.text->draw_centered(label, size, text_color, rect.x + rect.w / 2, rect.y + rect.h / 2);
}

void fill_rect_alpha(SDL_Renderer* r, const Rect* rect, Rgb c, std::uint8_t alpha) {
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(r, c.r, c.g, c.b, alpha);
  if (rect == nullptr) {
    SDL_RenderFillRect(r, nullptr);
  } else {
    SDL_Rect sr{rect->x, rect->y, rect->w, rect->h};
    SDL_RenderFillRect(r, &sr);
  }
}

void fill_circle_alpha(SDL_Renderer* r, Point centre, int radius, Rgb c, std::uint8_t alpha) {
  if (radius <= 0) return;
  filledCircleRGBA(r, Sint16(centre.x), Sint16(centre.y), Sint16(radius), c.r, c.g, c.b, alpha);
}

// Builds a closed strip of quads, two triangles each, between an outer and an inner circle. Radius
// 100 gives int(628.3 / 6) = 104 segments, so 208 vertices and 624 indices; radius 10 would give
// 10 and is raised to 24. A width at or above the radius puts the inner circle at 0 and fills the
// disc.
void draw_ring(SDL_Renderer* r, float cx, float cy, float radius, float width, Rgb c,
               std::uint8_t alpha) {
  if (radius <= 0 || width <= 0) return;
  const float inner = std::max(0.0f, radius - width);
  // About one segment per 6 pixels of circumference keeps big rings round.
  const int segments = std::clamp(int(radius * 2 * float(M_PI) / 6.0f), 24, 256);
  const SDL_Color col{c.r, c.g, c.b, alpha};
  std::vector<SDL_Vertex> v;
  std::vector<int> idx;
  v.reserve(std::size_t(segments) * 2);
  idx.reserve(std::size_t(segments) * 6);
  for (int i = 0; i < segments; ++i) {
    const float a = float(i) * 2.0f * float(M_PI) / float(segments);
    const float ca = std::cos(a), sa = std::sin(a);
    v.push_back({{cx + ca * radius, cy + sa * radius}, col, {0, 0}});
    v.push_back({{cx + ca * inner, cy + sa * inner}, col, {0, 0}});
  }
  for (int i = 0; i < segments; ++i) {
    const int o0 = 2 * i, i0 = 2 * i + 1;
    // Even indices are outer points and odd ones inner. The modulo joins the last segment to the
    // first: with 104 segments, i = 103 links vertices 206 and 207 to 0 and 1.
    const int o1 = 2 * ((i + 1) % segments), i1 = o1 + 1;
    idx.insert(idx.end(), {o0, i0, o1, o1, i0, i1});
  }
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
  SDL_RenderGeometry(r, nullptr, v.data(), int(v.size()), idx.data(), int(idx.size()));
}

const TextTexture& cached_text_texture(PopupCanvas& c, TextTexture& slot, std::string_view s,
                                       int size, Rgb color) {
  // A filled slot is returned as it is, whatever text, size or colour is passed, so each slot must
  // serve one fixed text. Failures below leave the slot empty and are tried again on the next
  // call.
  if (slot.texture != nullptr || c.text == nullptr) return slot;
  const Point m = c.text->measure(s, size);
  if (m.x <= 0 || m.y <= 0) return slot;
  SDL_Renderer* r = c.renderer;
  SDL_Texture* t =
      SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, m.x, m.y);
  if (t == nullptr) return slot;
  SDL_Texture* previous = SDL_GetRenderTarget(r);
  if (SDL_SetRenderTarget(r, t) != 0) {
    SDL_DestroyTexture(t);
    return slot;
  }
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
  // Clearing to the text's colour at alpha 0, not to black, keeps dark fringes off the glyph edges
  // when linear scaling mixes them with the empty pixels around.
  SDL_SetRenderDrawColor(r, color.r, color.g, color.b, 0);
  SDL_RenderClear(r);
  // Copy the glyphs' alpha as it is, so the texture carries the text alone.
  c.text->draw_at(s, size, color, 0, 0);
  SDL_SetRenderTarget(r, previous);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
  slot = {t, m.x, m.y};
  return slot;
}

void prepare_canvas_texture(PopupCanvas& c, int which) {
  SDL_Renderer* r = c.renderer;
  const Point size = target_size(r);
  if (which == 1) ensure_target(r, c.layer, size);
  if (which == 2) ensure_target(r, c.scratch, size);
  if (which == 0 && c.shade == nullptr) {
    c.shade =
        SDL_CreateTexture(r, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC, size.x, size.y);
    if (c.shade != nullptr) {
      std::vector<std::uint32_t> black(std::size_t(size.x) * std::size_t(size.y), 0);
      // The pitch is in bytes, at 4 per pixel: a width of 1000 gives 4000.
      SDL_UpdateTexture(c.shade, nullptr, black.data(), size.x * 4);
      SDL_SetTextureBlendMode(c.shade, SDL_BLENDMODE_BLEND);
    }
  }
}

void prepare_canvas_textures(PopupCanvas& c) {
  for (int which = 0; which < 3; ++which) prepare_canvas_texture(c, which);
}

void shade_canvas(PopupCanvas& c, std::uint8_t alpha) {
  if (alpha == 0) return;
  if (c.shade == nullptr) prepare_canvas_texture(c, 0);
  if (c.shade == nullptr) {
    fill_rect_alpha(c.renderer, nullptr, BLACK, alpha);
    return;
  }
  SDL_SetTextureAlphaMod(c.shade, alpha);
  // Null rectangles stretch the shade over the whole target, and being one flat colour it looks
  // the same at any size.
  SDL_RenderCopy(c.renderer, c.shade, nullptr, nullptr);
}

// There is one layer per canvas, so the callback must not call this function again on the same
// canvas: the inner call would clear and reuse the layer being drawn on. In the fallback the
// callback draws at its own opacity and alpha is not applied.
void draw_on_layer(PopupCanvas& c, std::uint8_t alpha, const Rect& region,
                   const std::function<void()>& draw) {
  SDL_Renderer* r = c.renderer;
  SDL_Texture* previous = SDL_GetRenderTarget(r);
  SDL_Texture* layer = ensure_target(r, c.layer, target_size(r));
  if (layer == nullptr || SDL_SetRenderTarget(r, layer) != 0) {
    draw();
    return;
  }
  // Only the region is cleared and carried over: a popup covers a fifth of
  // the canvas, and the whole layer would cost a full-canvas blend.
  const SDL_Rect area{region.x, region.y, region.w, region.h};
  // With blending on, a fill of alpha 0 would change nothing and the previous popup would stay in
  // the layer.
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(r, 0, 0, 0, 0);
  SDL_RenderFillRect(r, &area);
  draw();
  SDL_SetRenderTarget(r, previous);
  SDL_SetTextureAlphaMod(layer, alpha);
  SDL_RenderCopy(r, layer, &area, &area);
  SDL_SetTextureAlphaMod(layer, 255);
}

void shift_canvas(PopupCanvas& c, int dx, int dy, Rgb background) {
  SDL_Renderer* r = c.renderer;
  SDL_Texture* canvas = SDL_GetRenderTarget(r);
  if (canvas == nullptr) return;
  const Point size = target_size(r);
  SDL_Texture* copy = ensure_target(r, c.scratch, size);
  // The canvas cannot be read while it is the target, so its pixels go to the scratch texture
  // first and come back shifted.
  if (copy == nullptr || SDL_SetRenderTarget(r, copy) != 0) return;
  SDL_BlendMode canvas_mode = SDL_BLENDMODE_NONE;
  SDL_GetTextureBlendMode(canvas, &canvas_mode);
  // Blending is off for the copy so that pixels and alpha carry over unchanged; the canvas's own
  // mode is put back afterwards.
  SDL_SetTextureBlendMode(canvas, SDL_BLENDMODE_NONE);
  SDL_RenderCopy(r, canvas, nullptr, nullptr);
  SDL_SetTextureBlendMode(canvas, canvas_mode);
  SDL_SetRenderTarget(r, canvas);
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(r, background.r, background.g, background.b, 255);
  SDL_RenderClear(r);
  SDL_SetTextureBlendMode(copy, SDL_BLENDMODE_NONE);
  // With dx = 5 and dy = -3, 5 columns on the left and 3 rows at the bottom keep the background
  // colour.
  SDL_Rect dst{dx, dy, size.x, size.y};
  SDL_RenderCopy(r, copy, nullptr, &dst);
  SDL_SetTextureBlendMode(copy, SDL_BLENDMODE_BLEND);
}

}  // namespace quatrane::game
