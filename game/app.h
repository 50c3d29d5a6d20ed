// The game program's presentation side: one App owns the window, the assets,
// the game shell and the loop state. main builds one; tests build their own
// under SDL's dummy drivers, push events, step a clock and read the canvas.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "game/clock.h"
#include "game/frame_stats.h"
#include "game/images.h"
#include "game/layers.h"
#include "game/layout.h"
#include "game/pieces_view.h"
#include "game/resources.h"
#include "game/shell/game_session.h"
#include "game/shell_view.h"
#include "game/sound_bank.h"
#include "game/text.h"
#include "game/window.h"

namespace quatrane::game {

using LogFn = std::function<void(const std::string&)>;

struct AppConfig {
  ResourceRoots roots = ResourceRoots::standard();
  // Null: the SDL clock. Must outlive the App.
  FrameClock* clock = nullptr;
  // QUATRANE_FRAME_STATS=1.
  bool frame_stats = false;
  // Null: standard output.
  LogFn log;
  // Where saved games, recordings and the replay resume file live; unset, the
  // data folder's.
  std::optional<RecordsPaths> records;
};

class App;
class PopupLayer;

// The session's events as the presentation hears them: sounds go to the
// sound bank, a loaded game to the game-over effect.
class PresentationEvents final : public ShellEvents {
 public:
  explicit PresentationEvents(App& app) : app_(app) {}
  void play_sound(Sound sound) override;
  void game_loaded(bool game_over, rules::PiecePtr fallen_king) override;

 private:
  App& app_;
};

// What the presentation keeps between frames.
struct UiState {
  SlotRects rects = board_slot_rects();  // rebuilt at the start of every frame
  std::map<std::string, Rect, std::less<>> player_menu_option_rects;
  // Set by the game-over effect: the mated king drawn tipped over.
  FallenKing fallen_king;
  bool show_coordinates = true;
  bool sound_enabled = true;
};

enum class FrameResult { Continue, Ended, WindowClosed };

class App {
 public:
  // Needs SDL video (and audio, for sound) initialised. Null on failure, with
  // the reason in error.
  static std::unique_ptr<App> create(AppConfig config, std::string* error);
  ~App();

  // One frame: the session's steps, the events, the drawing and the popups in
  // their order, then present.
  FrameResult run_frame();
  // Frames until the loop ends, capped at 60 a second.
  FrameResult run_loop();

  // The click dispatch for one canvas point.
  void dispatch_click(Point canvas_point);

  void log(const std::string& line) const;
  std::int64_t now_ms() const { return clock_->now_ms(); }

  GameSession& session() { return *session_; }
  GameShell& shell() { return session_->shell(); }
  const GameShell& shell() const { return session_->shell(); }
  PopupLayer& popups() { return *popups_; }

  // Owned pieces; public so tests reach them directly.
  AppConfig config;
  GameVideo video;
  SoundBank sounds;
  PresentationEvents events{*this};
  std::unique_ptr<TextPainter> text;
  PieceImages images;
  UiState ui;
  FrameStats stats{false};
  CanvasLayers layers;
  // Draw the rarely changing parts from cached layers (off: draw everything
  // every frame; the picture is the same either way).
  bool use_layers = true;

  bool running = true;
  bool simulation_paused = false;

 private:
  App() = default;
  // Answers false when the window was closed.
  bool handle_events();
  void handle_key(const SDL_KeyboardEvent& key);
  void close_window();
  void draw_frame_start();
  // Answers the frame-clock time the frame was drawn at.
  std::int64_t draw_frame_body();

  std::unique_ptr<GameSession> session_;
  std::unique_ptr<PopupLayer> popups_;
  SdlClock sdl_clock_;
  FrameClock* clock_ = nullptr;
  bool cached_this_frame_ = false;
};

// The font the game draws with: assets/DejaVuSans.ttf, else the system's.
std::filesystem::path default_font_path(const ResourceRoots& roots);

}  // namespace quatrane::game
