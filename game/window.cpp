/*
 * Opens the game window and carries each frame from a fixed-size canvas texture to the screen.
 * Drawing goes to the canvas; present_frame scales it into the largest centred square of the
 * output and then makes the canvas the render target again. The same square geometry turns pointer
 * positions back into canvas coordinates. create_game_window must succeed before the other
 * GameVideo methods are used. The free functions hold the placement arithmetic and need no open
 * window.
 */
#include "game/window.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstdio>

namespace quatrane::game {

namespace {

// Rounds down where plain division rounds toward zero: -5 / 2 gives -2 with a remainder, so the
// result here is -3. Offsets turn negative when the square is larger than the space it is centred
// in. b must not be zero.
int floor_div(int a, int b) {
  int q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

WindowPlacement compute_window_placement(const WorkArea& work, double scale) {
  const int title_bar = static_cast<int>(45 * scale);
  // Keeps 20 pixels spare in width and 10 below the title bar. A 1920 x 1040 area at scale 1 gives
  // min(1000, 1900, 985) = 985, placed at left + 467 and top + 50, provided the minimum side is no
  // larger.
  int side =
      std::min({static_cast<int>(1000 * scale), work.width - 20, work.height - title_bar - 10});
  // Applied after the limits above, so the minimum wins on a very small work area. The window may
  // then start left of that area, but the max in p.y still keeps room for the title bar.
  side = std::max(side, MIN_WINDOW_SIDE);
  WindowPlacement p;
  p.side = side;
  p.x = work.left + floor_div(work.width - side, 2);
  p.y = work.top + title_bar + std::max(0, floor_div(work.height - title_bar - side, 2));
  return p;
}

// The program test searches the log for the start of this line, so its wording must change
// together with the test.
std::string display_line(const WorkArea& work, double scale, int side) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "DISPLAY: work area %dx%d, scale %.2f, window %dx%d", work.width,
                work.height, scale, side, side);
  return buf;
}

// A 1200 x 1000 area gives x 100, y 0 and side 1000.
GameArea get_game_area(int w, int h) {
  const int side = std::min(w, h);
  return GameArea{floor_div(w - side, 2), floor_div(h - side, 2), side};
}

// Multiplies before dividing, so the fraction is not lost early. Points in the letterbox bands are
// not clamped and can land outside the canvas; an area without a size gives (-1, -1) instead of a
// division by zero.
Point get_canvas_mouse_pos(Point p, const GameArea& a) {
  if (a.side <= 0) return Point{-1, -1};
  // Integer division truncates toward zero, as the pointer mapping wants.
  return Point{(p.x - a.x) * WIDTH / a.side, (p.y - a.y) * HEIGHT / a.side};
}

int resize_side(int w, int h) {
  return std::max(MIN_WINDOW_SIDE, std::min(w, h));
}

// Goes from dependent to owner: the canvas belongs to the renderer, and the renderer to the
// window. The null checks cover a create_game_window that stopped halfway.
GameVideo::~GameVideo() {
  if (canvas_ != nullptr) SDL_DestroyTexture(canvas_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
}

// On failure it returns false, fills error if one was given, and leaves what was already created
// to the destructor.
bool GameVideo::create_game_window(const std::function<void(const std::string&)>& log,
                                   const std::filesystem::path& icon_file, std::string* error) {
  const WorkArea work = get_work_area();
  const double scale = get_display_scale();
  const WindowPlacement place = compute_window_placement(work, scale);
  const std::string pos = std::to_string(place.x) + "," + std::to_string(place.y);
  SDL_setenv("SDL_VIDEO_WINDOW_POS", pos.c_str(), 1);
  log(display_line(work, scale, place.side));

  // Every frame is drawn by the CPU into the canvas, so SDL's software
  // renderer with a plain window framebuffer is the fast and predictable
  // choice (a software OpenGL stack only adds copies). SDL_RENDER_DRIVER and
  // SDL_FRAMEBUFFER_ACCELERATION in the environment still win.
  SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  window_ = SDL_CreateWindow(WINDOW_TITLE, place.x, place.y, place.side, place.side,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
  if (window_ == nullptr) {
    if (error) *error = std::string("cannot open the window: ") + SDL_GetError();
    return false;
  }
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  // The first try lets SDL choose a driver, following the hints or the environment; the second
  // asks for the software renderer outright.
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_ == nullptr) {
    if (error) *error = std::string("cannot create a renderer: ") + SDL_GetError();
    return false;
  }
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer_, &info) == 0) log(std::string("RENDERER: ") + info.name);
  Uint32 format = SDL_GetWindowPixelFormat(window_);
  if (format == SDL_PIXELFORMAT_UNKNOWN) format = SDL_PIXELFORMAT_ARGB8888;
  canvas_ = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_TARGET, WIDTH, HEIGHT);
  if (canvas_ == nullptr) {
    // Some renderers refuse the window's own format for a target.
    canvas_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                WIDTH, HEIGHT);
  }
  if (canvas_ == nullptr) {
    if (error) *error = std::string("cannot create the canvas: ") + SDL_GetError();
    return false;
  }
  SDL_SetTextureScaleMode(canvas_, SDL_ScaleModeLinear);
  SDL_SetWindowTitle(window_, WINDOW_TITLE);
  // A missing icon is only logged, and the game goes on without it.
  if (SDL_Surface* icon = IMG_Load(icon_file.string().c_str())) {
    SDL_SetWindowIcon(window_, icon);
    SDL_FreeSurface(icon);
  } else {
    log("Missing: " + icon_file.string());
  }
  target_canvas();
  return true;
}

// Measured in window units, unlike present_frame, which uses output pixels; the two can differ on
// high-density displays.
GameArea GameVideo::game_area() const {
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return get_game_area(w, h);
}

void GameVideo::target_canvas() {
  SDL_SetRenderTarget(renderer_, canvas_);
}

void GameVideo::present_frame() {
  // A null target means the window itself. Without this switch the canvas would be copied while
  // still being the target.
  SDL_SetRenderTarget(renderer_, nullptr);
  int out_w = 0;
  int out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  // The output may have more pixels than the window on high-density displays.
  const GameArea a = get_game_area(out_w, out_h);
  if (a.side != out_w || a.side != out_h) {
    // Only a window that is not square has letterbox bands to blacken.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
  }
  SDL_Rect dst{a.x, a.y, a.side, a.side};
  SDL_RenderCopy(renderer_, canvas_, nullptr, &dst);
  SDL_RenderPresent(renderer_);
  target_canvas();
}

void GameVideo::handle_window_resize(int w, int h) {
  const int side = resize_side(w, h);
  // Does nothing once the window has the wanted size, so a resize event caused by this very call
  // does not start another round.
  if (w != side || h != side) {
    SDL_SetWindowSize(window_, side, side);
    SDL_SetWindowResizable(window_, SDL_TRUE);
  }
}

// Fills the vector row by row, so pixel (x, y) is at y * WIDTH + x. It is sized and zeroed first,
// and so has full length even when reading fails. The canvas stays the render target afterwards.
bool GameVideo::read_canvas(std::vector<std::uint32_t>& pixels) {
  pixels.assign(static_cast<std::size_t>(WIDTH) * HEIGHT, 0);
  SDL_SetRenderTarget(renderer_, canvas_);
  return SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                              WIDTH * 4) == 0;
}

Rgb GameVideo::canvas_pixel(int x, int y) {
  std::uint32_t px = 0;
  SDL_Rect r{x, y, 1, 1};
  SDL_SetRenderTarget(renderer_, canvas_);
  if (SDL_RenderReadPixels(renderer_, &r, SDL_PIXELFORMAT_ARGB8888, &px, 4) != 0) return {};
  // The casts keep the low byte after each shift: 0xFF502814 gives red 80, green 40, blue 20. A
  // failed read returns a default Rgb.
  return Rgb{static_cast<std::uint8_t>(px >> 16), static_cast<std::uint8_t>(px >> 8),
             static_cast<std::uint8_t>(px)};
}

bool GameVideo::save_canvas_png(const std::filesystem::path& file) {
  std::vector<std::uint32_t> px;
  if (!read_canvas(px)) return false;
  // The surface borrows the memory of px instead of copying it. So px must outlive it, and the
  // alpha written below still reaches the saved file.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(px.data(), WIDTH, HEIGHT, 32, WIDTH * 4,
                                                      SDL_PIXELFORMAT_ARGB8888);
  if (s == nullptr) return false;
  // The canvas has no meaningful alpha; write it opaque.
  for (auto& p : px) p |= 0xFF000000u;
  const bool ok = IMG_SavePNG(s, file.string().c_str()) == 0;
  SDL_FreeSurface(s);
  return ok;
}

}  // namespace quatrane::game
