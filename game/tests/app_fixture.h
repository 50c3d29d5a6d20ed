// A real App under SDL's dummy video and audio drivers, with a stepped clock,
// injected events and canvas read-back. save_png() writes the canvas for a
// person to look at (into QUATRANE_TEST_SHOTS when that is set).
#pragma once

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/app.h"
#include "rules/types.h"

namespace quatrane::game::testing {

inline void init_sdl_once() {
  static bool done = [] {
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 0);
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_TIMER) != 0) {
      SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER);
    }
    IMG_Init(IMG_INIT_PNG);
    TTF_Init();
    return true;
  }();
  (void)done;
}

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override { init_sdl_once(); }
  void TearDown() override {
    app.reset();
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
    }
    if (!records_dir.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(records_dir, ec);
    }
  }

  // An App whose assets come from the given roots (the source tree unless
  // told) and whose records live in records_dir (a fresh folder unless set).
  void start(std::vector<std::filesystem::path> roots = {QUATRANE_SOURCE_DIR}) {
    if (records_dir.empty()) {
      char tmpl[] = "/tmp/quatrane_app_XXXXXX";
      ASSERT_NE(mkdtemp(tmpl), nullptr);
      records_dir = tmpl;
    }
    AppConfig cfg;
    cfg.roots.roots = std::move(roots);
    cfg.records = records_paths_in(records_dir);
    cfg.command_line = command_line;
    cfg.clock = &clock;
    cfg.log = [this](const std::string& line) { log_lines.push_back(line); };
    std::string error;
    app = App::create(std::move(cfg), &error);
    ASSERT_TRUE(app) << error;
  }

  GameShell& shell() { return app->shell(); }
  TurnState& turn() { return app->shell().turn; }

  // One frame, then the clock moves on by one frame's time.
  FrameResult frame(int ms = 16) {
    const FrameResult r = app->run_frame();
    clock.advance(ms);
    return r;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }

  // A window point that maps onto the canvas point (or the nearest one).
  Point window_point_for(Point canvas) {
    const GameArea a = app->video().game_area();
    Point best{a.x, a.y};
    int best_d = 1 << 30;
    const int guess_x = a.x + canvas.x * a.side / WIDTH;
    const int guess_y = a.y + canvas.y * a.side / HEIGHT;
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) {
        const Point w{guess_x + dx, guess_y + dy};
        const Point c = get_canvas_mouse_pos(w, a);
        const int d = std::abs(c.x - canvas.x) + std::abs(c.y - canvas.y);
        if (d < best_d) {
          best_d = d;
          best = w;
        }
      }
    }
    return best;
  }

  // Queues a left click at a canvas point (delivered by the next frame).
  void push_click(Point canvas, Uint8 button = SDL_BUTTON_LEFT) {
    const Point w = window_point_for(canvas);
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = SDL_GetWindowID(app->video().window());
    e.button.button = button;
    e.button.state = SDL_PRESSED;
    e.button.clicks = 1;
    e.button.x = w.x;
    e.button.y = w.y;
    SDL_PushEvent(&e);
  }
  // A left button press or release, or the pointer moving, at a canvas point.
  void push_mouse(Uint32 type, Point canvas) {
    const Point w = window_point_for(canvas);
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.windowID = SDL_GetWindowID(app->video().window());
      e.motion.x = w.x;
      e.motion.y = w.y;
    } else {
      e.button.windowID = SDL_GetWindowID(app->video().window());
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.clicks = 1;
      e.button.x = w.x;
      e.button.y = w.y;
    }
    SDL_PushEvent(&e);
  }
  void click(Point canvas) {
    push_click(canvas);
    frame();
  }
  // The centre of a board square in the current view.
  Point centre_of(const std::string& square) {
    const auto pos = rules::parse_square(square);
    EXPECT_TRUE(pos) << square;
    const auto c = square_corner(*pos, turn().view_rotation, app->ui().rects);
    EXPECT_TRUE(c) << square;
    return Point{c->x + TILE_SIZE / 2, c->y + TILE_SIZE / 2};
  }
  void click_square(const std::string& square) { click(centre_of(square)); }
  // A move by two clicks.
  void play(const std::string& from, const std::string& to) {
    click_square(from);
    click_square(to);
  }

  void press_key(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = SDL_GetWindowID(app->video().window());
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  }

  // Replaces the position with the given pieces (each on its home board's
  // colour, unmoved); the colour to move stays.
  struct Placed {
    rules::PieceType type;
    char color;
    const char* square;
  };
  void set_position(std::initializer_list<Placed> pieces) {
    auto& game = turn().game;
    game.pieces.clear();
    for (const auto& p : pieces) {
      auto piece = std::make_shared<rules::Piece>();
      piece->type = p.type;
      piece->color = p.color;
      piece->home_board = p.color;
      piece->position = *rules::parse_square(p.square);
      game.pieces.push_back(piece);
    }
  }
  // The type standing on a square, or nullopt when it is empty.
  std::optional<rules::PieceType> type_at(const std::string& square) {
    const rules::Piece* p = piece_at(square);
    if (p == nullptr) return std::nullopt;
    return p->type;
  }
  rules::Piece* piece_at(const std::string& square) {
    return turn().game.get_piece_at(*rules::parse_square(square));
  }

  // Pixels of the rectangle that differ from the canvas background.
  int non_background(const Rect& r) {
    std::vector<std::uint32_t> px;
    app->video().read_canvas(px);
    int n = 0;
    for (int y = r.y; y < r.bottom(); ++y) {
      for (int x = r.x; x < r.right(); ++x) {
        const std::uint32_t p = px[static_cast<std::size_t>(y) * WIDTH + x] & 0xFFFFFFu;
        n += (p != 0x1E1E1Eu);
      }
    }
    return n;
  }

  Rgb pixel(int x, int y) { return app->video().canvas_pixel(x, y); }

  // Whether any pixel of the rectangle has exactly this colour.
  bool rect_has(const Rect& r, Rgb c) {
    std::vector<std::uint32_t> px;
    app->video().read_canvas(px);
    for (int y = r.y; y < r.bottom(); ++y) {
      for (int x = r.x; x < r.right(); ++x) {
        const std::uint32_t p = px[static_cast<std::size_t>(y) * WIDTH + x];
        if (Rgb{std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)} == c) return true;
      }
    }
    return false;
  }

  void save_png(const std::string& name) {
    const char* dir = std::getenv("QUATRANE_TEST_SHOTS");
    if (dir == nullptr || *dir == '\0') return;
    std::filesystem::create_directories(dir);
    app->video().save_canvas_png(std::filesystem::path(dir) / (name + ".png"));
  }

  bool logged(const std::string& line) const {
    for (const auto& l : log_lines) {
      if (l == line) return true;
    }
    return false;
  }

  SteppedClock clock;
  std::filesystem::path records_dir;
  std::optional<shell::CommandLineResult> command_line;  // unset: a local game
  std::vector<std::string> log_lines;
  std::unique_ptr<App> app;
};

// A fresh empty folder for one test.
inline std::filesystem::path temp_folder(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() /
             ("quatrane_game_" + name + "_" +
              std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace quatrane::game::testing
