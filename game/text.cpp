#include "game/text.h"

namespace quatrane::game {

namespace {
// Enough for every label, move text and name of a long game; past it the
// cache starts again rather than grow without end.
constexpr std::size_t MAX_CACHED_TEXTS = 1024;

// The layout's text sizes are nominal sizes: glyphs are drawn at this share
// of them, which keeps every label inside the box laid out for it (a button
// of 180 x 28 holds "Auto Rotate: OFF" at size 28).
constexpr double GLYPH_SCALE = 0.6875;

int point_size(int size) {
  const int pt = static_cast<int>(size * GLYPH_SCALE);
  return pt < 1 ? 1 : pt;
}
}  // namespace

TextPainter::TextPainter(SDL_Renderer* renderer, std::filesystem::path font_file)
    : renderer_(renderer), font_file_(std::move(font_file)) {
  if (TTF_WasInit() == 0 && TTF_Init() != 0) return;
  for (int size : {TITLE_FONT, TEXT_FONT, BUTTON_FONT, LABEL_FONT}) font(size);
  font_ok_ = !fonts_.empty() && fonts_.begin()->second != nullptr;
}

TextPainter::~TextPainter() {
  for (auto& [key, r] : cache_) SDL_DestroyTexture(r.texture);
  for (auto& [size, f] : fonts_) {
    if (f != nullptr) TTF_CloseFont(f);
  }
}

TTF_Font* TextPainter::font(int size) {
  auto it = fonts_.find(size);
  if (it != fonts_.end()) return it->second;
  TTF_Font* f = TTF_OpenFont(font_file_.string().c_str(), point_size(size));
  fonts_[size] = f;
  return f;
}

Point TextPainter::measure(std::string_view text, int size) {
  TTF_Font* f = font(size);
  if (f == nullptr || text.empty()) return {0, f ? TTF_FontHeight(f) : 0};
  int w = 0;
  int h = 0;
  TTF_SizeUTF8(f, std::string(text).c_str(), &w, &h);
  return {w, h};
}

const TextPainter::Rendered* TextPainter::render(std::string_view text, int size, Rgb c) {
  if (text.empty()) return nullptr;
  std::string key;
  key.reserve(text.size() + 12);
  key += std::to_string(size);
  key += ':';
  key += static_cast<char>(c.r);
  key += static_cast<char>(c.g);
  key += static_cast<char>(c.b);
  key += text;
  if (auto it = cache_.find(key); it != cache_.end()) return &it->second;
  TTF_Font* f = font(size);
  if (f == nullptr) return nullptr;
  SDL_Surface* s =
      TTF_RenderUTF8_Blended(f, std::string(text).c_str(), SDL_Color{c.r, c.g, c.b, 255});
  if (s == nullptr) return nullptr;
  Rendered r;
  r.texture = SDL_CreateTextureFromSurface(renderer_, s);
  r.w = s->w;
  r.h = s->h;
  SDL_FreeSurface(s);
  if (r.texture == nullptr) return nullptr;
  SDL_SetTextureBlendMode(r.texture, SDL_BLENDMODE_BLEND);
  if (cache_.size() >= MAX_CACHED_TEXTS) {
    for (auto& [k, old] : cache_) SDL_DestroyTexture(old.texture);
    cache_.clear();
  }
  return &cache_.emplace(std::move(key), r).first->second;
}

Rect TextPainter::draw_at(std::string_view text, int size, Rgb color, int x, int y) {
  const Rendered* r = render(text, size, color);
  if (r == nullptr) return Rect{x, y, 0, 0};
  SDL_Rect dst{x, y, r->w, r->h};
  SDL_RenderCopy(renderer_, r->texture, nullptr, &dst);
  return Rect{x, y, r->w, r->h};
}

Rect TextPainter::centered_rect(std::string_view text, int size, int cx, int cy) {
  const Point m = measure(text, size);
  return Rect{cx - m.x / 2, cy - m.y / 2, m.x, m.y};
}

Rect TextPainter::draw_centered(std::string_view text, int size, Rgb color, int cx, int cy) {
  const Rendered* r = render(text, size, color);
  if (r == nullptr) return Rect{cx, cy, 0, 0};
  return draw_at(text, size, color, cx - r->w / 2, cy - r->h / 2);
}

}  // namespace quatrane::game
