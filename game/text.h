// Text in the game's one default font at a pixel size. Rendered strings are
// kept as textures, since the panels show the same few words every frame.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "game/layout.h"
#include "game/palette.h"

namespace quatrane::game {

// Sizes made once at start; other sizes are opened where used.
inline constexpr int TITLE_FONT = 34;
inline constexpr int TEXT_FONT = 24;
inline constexpr int BUTTON_FONT = 28;
inline constexpr int LABEL_FONT = 20;

class TextPainter {
 public:
  TextPainter(SDL_Renderer* renderer, std::filesystem::path font_file);
  TextPainter(const TextPainter&) = delete;
  TextPainter& operator=(const TextPainter&) = delete;
  ~TextPainter();

  bool has_font() const { return font_ok_; }
  const std::filesystem::path& font_file() const { return font_file_; }

  // Width and height of the text; (0, 0) without a font.
  Point measure(std::string_view text, int size);

  // Draws with the text's top-left at (x, y); answers the drawn rectangle.
  Rect draw_at(std::string_view text, int size, Rgb color, int x, int y);
  // Draws centred on (cx, cy).
  Rect draw_centered(std::string_view text, int size, Rgb color, int cx, int cy);
  // The rectangle draw_centered would cover.
  Rect centered_rect(std::string_view text, int size, int cx, int cy);

 private:
  struct Rendered {
    SDL_Texture* texture = nullptr;
    int w = 0;
    int h = 0;
  };
  TTF_Font* font(int size);
  const Rendered* render(std::string_view text, int size, Rgb color);

  SDL_Renderer* renderer_;
  std::filesystem::path font_file_;
  bool font_ok_ = false;
  std::map<int, TTF_Font*> fonts_;
  std::unordered_map<std::string, Rendered> cache_;
};

}  // namespace quatrane::game
