// The game window and its fixed 1000 x 1000 canvas: opening the window to fit
// the work area, letterboxing the canvas into it, mapping the pointer back.
#pragma once

#include <SDL.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/layout.h"
#include "game/palette.h"
#include "game/platform.h"

namespace quatrane::game {

inline constexpr int MIN_WINDOW_SIDE = 300;
inline constexpr const char* WINDOW_TITLE = "Quatrane: Tessavoro";

struct WindowPlacement {
  int side = 0;
  int x = 0;
  int y = 0;
};

// The largest square that fits the work area at the given scale, placed in
// the middle of it below a title bar.
WindowPlacement compute_window_placement(const WorkArea& work, double scale);

std::string display_line(const WorkArea& work, double scale, int side);

struct GameArea {
  int x = 0;
  int y = 0;
  int side = 0;
};

GameArea get_game_area(int window_width, int window_height);

// A window point in canvas coordinates, truncated toward zero.
Point get_canvas_mouse_pos(Point window_point, const GameArea& area);

// The square side a resized window snaps back to.
int resize_side(int width, int height);

// The window, its renderer and the canvas render target. Owns all three.
class GameVideo {
 public:
  GameVideo() = default;
  GameVideo(const GameVideo&) = delete;
  GameVideo& operator=(const GameVideo&) = delete;
  ~GameVideo();

  // create_game_window: opens the window (SDL video must be up), makes the
  // canvas in the window's pixel format and sets title and icon. Logs the
  // "DISPLAY:" line. Answers false with a reason on failure.
  bool create_game_window(const std::function<void(const std::string&)>& log,
                          const std::filesystem::path& icon_file, std::string* error);

  SDL_Window* window() const { return window_; }
  SDL_Renderer* renderer() const { return renderer_; }
  SDL_Texture* canvas() const { return canvas_; }

  GameArea game_area() const;

  // Sends drawing to the canvas.
  void target_canvas();

  // present_frame: black letterbox, the canvas scaled into the game area, shown.
  void present_frame();

  // handle_window_resize: snaps the window back to a square.
  void handle_window_resize(int width, int height);

  // Reads the canvas as 0xAARRGGBB pixels (row-major, 1000 per row).
  bool read_canvas(std::vector<std::uint32_t>& pixels);
  // One canvas pixel.
  Rgb canvas_pixel(int x, int y);
  // The canvas as a PNG file, for people to look at.
  bool save_canvas_png(const std::filesystem::path& file);

 private:
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* canvas_ = nullptr;
};

}  // namespace quatrane::game
