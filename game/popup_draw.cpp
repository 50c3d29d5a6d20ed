/*
 * Draws panels, outlines, rings and text with SDL, and keeps rendered texts and off-screen
 * textures between frames. A text goes from the drawing functions through PopupCanvas::text to
 * TextCache::get, which asks the font source only when the text is not cached yet. Cached textures
 * are shared by later draws, so a change to their alpha has to be undone after use. The layer and
 * scratch textures belong to the canvas but have no destructor, so release_canvas_textures must be
 * called while the renderer still exists.
 */
#include "game/popup_draw.h"

#include <SDL2_gfxPrimitives.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quatrane::game {

namespace {

// Size and colour are written as numbers ended by a bar, and the text comes last, so a bar inside
// the text cannot make two different requests share a key.
std::string cache_key(int px, SDL_Color c, std::string_view text) {
  std::string key;
  key.reserve(text.size() + 16);
  key += std::to_string(px);
  key += '|';
  key += std::to_string((c.r << 24) | (c.g << 16) | (c.b << 8) | c.a);
  key += '|';
  key += text;
  return key;
}

// The target's size (the canvas), or the renderer's output without a target.
SDL_Point target_size(SDL_Renderer* r) {
  SDL_Point s{0, 0};
  if (SDL_Texture* t = SDL_GetRenderTarget(r)) {
    SDL_QueryTexture(t, nullptr, nullptr, &s.x, &s.y);
  } else {
    SDL_GetRendererOutputSize(r, &s.x, &s.y);
  }
  return s;
}

// Makes or re-makes a target texture of the given size.
SDL_Texture* ensure_target(SDL_Renderer* r, SDL_Texture*& slot, SDL_Point size) {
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

TextCache::~TextCache() { clear(); }

// Destroys the textures behind TextTexture values handed out earlier, so callers use those at once
// and do not keep them.
void TextCache::clear() {
  for (auto& [key, entry] : entries_) {
    if (entry.texture != nullptr) SDL_DestroyTexture(entry.texture);
  }
  entries_.clear();
}

// The renderer is not part of the key, so one cache must serve one renderer. The result is a copy
// of the handle; the texture stays the cache's, and a later call may destroy it.
TextTexture TextCache::get(SDL_Renderer* renderer, const FontSource& fonts, int px,
                           SDL_Color color, std::string_view text) {
  if (text.empty() || !fonts) return {};
  std::string key = cache_key(px, color, text);
  if (auto it = entries_.find(key); it != entries_.end()) return it->second;
  TTF_Font* font = fonts(px);
  // A missing font is not cached, so the text can still appear once the source supplies one.
  if (font == nullptr) return {};
  // Checked after the lookup, so cached texts never trigger the clearing. With 400 entries held,
  // the next new text empties the cache and becomes its only entry.
  if (entries_.size() >= MAX_ENTRIES) clear();
  TextTexture entry;
  // SDL_ttf reads up to a terminating zero, which a string_view does not promise.
  std::string owned(text);
  if (SDL_Surface* s = TTF_RenderUTF8_Blended(font, owned.c_str(), color)) {
    entry.texture = SDL_CreateTextureFromSurface(renderer, s);
    entry.w = s->w;
    entry.h = s->h;
    SDL_FreeSurface(s);
    if (entry.texture != nullptr) {
      SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
      // Smooth scaling for the big title that grows and shrinks.
      SDL_SetTextureScaleMode(entry.texture, SDL_ScaleModeLinear);
    }
  }
  // A failed rendering is stored too, with a null texture, so it is not tried again on each frame
  // until the cache is cleared.
  entries_.emplace(std::move(key), entry);
  return entry;
}

TextTexture PopupCanvas::text(int px, SDL_Color color, std::string_view s) const {
  if (texts == nullptr) return {};
  return texts->get(renderer, fonts, px, color, s);
}

void release_canvas_textures(PopupCanvas& canvas) {
  if (canvas.layer != nullptr) SDL_DestroyTexture(canvas.layer);
  if (canvas.scratch != nullptr) SDL_DestroyTexture(canvas.scratch);
  // Nulling the pointers makes a second call harmless and lets the next use create the textures
  // afresh.
  canvas.layer = nullptr;
  canvas.scratch = nullptr;
}

// The right and bottom edges are outside: x = 10 with width 5 covers 10 to 14, so rectangles that
// touch do not both claim a point.
bool rect_contains(const SDL_Rect& r, SDL_Point p) {
  return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h;
}

void fill_rounded(SDL_Renderer* r, SDL_Rect rect, int radius, SDL_Color c) {
  if (rect.w <= 0 || rect.h <= 0) return;
  // The radius is held to half the shorter side, so 12 on a 40 x 20 rectangle becomes 10.
  radius = std::clamp(radius, 0, std::min(rect.w, rect.h) / 2);
  if (radius <= 1) {
    SDL_SetRenderDrawBlendMode(r, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a);
    SDL_RenderFillRect(r, &rect);
    return;
  }
  // SDL2_gfx takes the last pixel, not the size, hence the minus 1: x = 10 with width 5 ends at
  // 14.
  roundedBoxRGBA(r, Sint16(rect.x), Sint16(rect.y), Sint16(rect.x + rect.w - 1),
                 Sint16(rect.y + rect.h - 1), Sint16(radius), c.r, c.g, c.b, c.a);
}

// Draws one nested outline per pixel of width, each inset by 1 with a radius smaller by 1. Width 3
// and radius 12 on a 100-pixel box give boxes 100, 98 and 96 wide with radii 12, 11 and 10. It
// stops early when the box is used up.
void outline_rounded(SDL_Renderer* r, SDL_Rect rect, int radius, int width, SDL_Color c) {
  for (int i = 0; i < width; ++i) {
    SDL_Rect in{rect.x + i, rect.y + i, rect.w - 2 * i, rect.h - 2 * i};
    if (in.w <= 0 || in.h <= 0) break;
    int rad = std::clamp(radius - i, 0, std::min(in.w, in.h) / 2);
    if (rad <= 1) {
      SDL_SetRenderDrawBlendMode(r, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
      SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a);
      SDL_RenderDrawRect(r, &in);
    } else {
      roundedRectangleRGBA(r, Sint16(in.x), Sint16(in.y), Sint16(in.x + in.w - 1),
                           Sint16(in.y + in.h - 1), Sint16(rad), c.r, c.g, c.b, c.a);
      // Nested 1-pixel outlines leave pin-holes at the corners; a second pass
      // shifted by one pixel closes them.
      if (i + 1 < width) {
        roundedRectangleRGBA(r, Sint16(in.x + 1), Sint16(in.y), Sint16(in.x + in.w - 2),
                             Sint16(in.y + in.h - 1), Sint16(rad), c.r, c.g, c.b, c.a);
      }
    }
  }
}

void draw_panel(SDL_Renderer* r, SDL_Rect rect, int radius, int shadow, SDL_Color fill) {
  // The shadow goes first, so the panel covers all but the strip that sticks out by the offset.
  fill_rounded(r, {rect.x + shadow, rect.y + shadow, rect.w, rect.h}, radius, popup_look::SHADOW);
  // Border colour first, the fill inset by the border's width on top: a
  // solid 3-pixel rim with no gaps.
  fill_rounded(r, rect, radius, popup_look::PANEL_TAN);
  // Taking 3 off the radius as well, 12 to 9, keeps the rim equally thick around the corners.
  fill_rounded(r, {rect.x + 3, rect.y + 3, rect.w - 6, rect.h - 6}, std::max(0, radius - 3), fill);
}

void draw_text_centered(const PopupCanvas& c, int px, SDL_Color color, std::string_view s, int cx,
                        int cy, std::uint8_t alpha) {
  TextTexture t = c.text(px, color, s);
  if (t.texture == nullptr) return;
  SDL_Rect dst{cx - t.w / 2, cy - t.h / 2, t.w, t.h};
  SDL_SetTextureAlphaMod(t.texture, alpha);
  SDL_RenderCopy(c.renderer, t.texture, nullptr, &dst);
  // The texture is shared through the cache and draw_text_at sets no alpha of its own, so a faded
  // value left here would show up there.
  SDL_SetTextureAlphaMod(t.texture, 255);
}

void draw_text_at(const PopupCanvas& c, int px, SDL_Color color, std::string_view s, int x,
                  int y) {
  TextTexture t = c.text(px, color, s);
  if (t.texture == nullptr) return;
  SDL_Rect dst{x, y, t.w, t.h};
  SDL_RenderCopy(c.renderer, t.texture, nullptr, &dst);
}

// Measures by rendering the text in white into the cache. Drawing it later in another colour
// renders it again and takes a second entry.
SDL_Point text_size(const PopupCanvas& c, int px, std::string_view s) {
  TextTexture t = c.text(px, popup_look::PURE_WHITE, s);
  return {t.w, t.h};
}

void fill_circle(SDL_Renderer* r, int cx, int cy, int radius, SDL_Color c) {
  if (radius <= 0) return;
  filledCircleRGBA(r, Sint16(cx), Sint16(cy), Sint16(radius), c.r, c.g, c.b, c.a);
}

void draw_ring(SDL_Renderer* r, float cx, float cy, float radius, float width, SDL_Color c) {
  if (radius <= 0 || width <= 0) return;
  const float inner = std::max(0.0f, radius - width);
  // About one segment per 6 pixels of circumference keeps big rings round.
  const int segments = std::clamp(int(radius * 2 * float(M_PI) / 6.0f), 24, 256);
  std::vector<SDL_Vertex> v;
  std::vector<int> idx;
  v.reserve(std::size_t(segments) * 2);
  idx.reserve(std::size_t(segments) * 6);
  for (int i = 0; i < segments; ++i) {
    const float a = float(i) * 2.0f * float(M_PI) / float(segments);
    const float ca = std::cos(a), sa = std::sin(a);
    v.push_back({{cx + ca * radius, cy + sa * radius}, c, {0, 0}});
    v.push_back({{cx + ca * inner, cy + sa * inner}, c, {0, 0}});
  }
  for (int i = 0; i < segments; ++i) {
    const int o0 = 2 * i, i0 = 2 * i + 1;
    // Wraps to vertex 0 after the last segment, which closes the ring without repeating its first
    // pair of points.
    const int o1 = 2 * ((i + 1) % segments), i1 = o1 + 1;
    idx.insert(idx.end(), {o0, i0, o1, o1, i0, i1});
  }
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
  SDL_RenderGeometry(r, nullptr, v.data(), int(v.size()), idx.data(), int(idx.size()));
}

// The width is narrowed to 8 bits, so it must stay within 255; 256 would turn into 0.
void draw_thick_line(SDL_Renderer* r, int x1, int y1, int x2, int y2, int width, SDL_Color c) {
  thickLineRGBA(r, Sint16(x1), Sint16(y1), Sint16(x2), Sint16(y2), Uint8(width), c.r, c.g, c.b,
                c.a);
}

// The whole layer is cleared and composited, so the callback may draw anywhere on the canvas. It
// must not call this function again on the same canvas, as both calls would share one layer.
void draw_on_layer(PopupCanvas& c, std::uint8_t alpha, const std::function<void()>& draw) {
  SDL_Renderer* r = c.renderer;
  SDL_Texture* previous = SDL_GetRenderTarget(r);
  // The size is read while the caller's target is still current, so the layer matches it pixel for
  // pixel.
  SDL_Texture* layer = ensure_target(r, c.layer, target_size(r));
  if (layer == nullptr || SDL_SetRenderTarget(r, layer) != 0) {
    draw();
    return;
  }
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(r, 0, 0, 0, 0);
  SDL_RenderClear(r);
  draw();
  // The caller's target must be back before the copy, or the layer would be drawn onto itself.
  SDL_SetRenderTarget(r, previous);
  SDL_SetTextureAlphaMod(layer, alpha);
  SDL_RenderCopy(r, layer, nullptr, nullptr);
  SDL_SetTextureAlphaMod(layer, 255);
}

void shift_canvas(PopupCanvas& c, int dx, int dy, SDL_Color background) {
  SDL_Renderer* r = c.renderer;
  SDL_Texture* canvas = SDL_GetRenderTarget(r);
  if (canvas == nullptr) return;
  const SDL_Point size = target_size(r);
  SDL_Texture* copy = ensure_target(r, c.scratch, size);
  if (copy == nullptr || SDL_SetRenderTarget(r, copy) != 0) return;
  SDL_SetTextureBlendMode(canvas, SDL_BLENDMODE_NONE);
  SDL_RenderCopy(r, canvas, nullptr, nullptr);
  // The canvas is left in blend mode whatever mode it had before.
  SDL_SetTextureBlendMode(canvas, SDL_BLENDMODE_BLEND);
  SDL_SetRenderTarget(r, canvas);
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(r, background.r, background.g, background.b, 255);
  SDL_RenderClear(r);
  // Copied without blending so the shifted pixels replace the background outright; blending is
  // then restored for the scratch texture.
  SDL_SetTextureBlendMode(copy, SDL_BLENDMODE_NONE);
  SDL_Rect dst{dx, dy, size.x, size.y};
  SDL_RenderCopy(r, copy, nullptr, &dst);
  SDL_SetTextureBlendMode(copy, SDL_BLENDMODE_BLEND);
}

}  // namespace quatrane::game
