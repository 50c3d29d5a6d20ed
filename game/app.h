// The game program's presentation side: one App owns the window, the assets,
// the game shell and the loop state. main builds one; tests build their own
// under SDL's dummy drivers, push events, step a clock and read the canvas.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "game/clock.h"
#include "game/frame_hooks.h"
#include "game/frame_stats.h"
#include "game/images.h"
#include "game/layers.h"
#include "game/layout.h"
#include "game/pieces_view.h"
#include "game/promotion_view.h"
#include "game/resources.h"
#include "game/shell/game_shell.h"
#include "game/shell/loop_wake.h"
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
};

// The shell's sounds go to the sound bank.
class PresentationEvents final : public ShellEvents {
 public:
  explicit PresentationEvents(SoundBank& sounds) : sounds_(sounds) {}
  void play_sound(Sound sound) override { sounds_.play(sound); }

 private:
  SoundBank& sounds_;
};

// What the presentation keeps between frames.
struct UiState {
  SlotRects rects = board_slot_rects();  // rebuilt at the start of every frame
  std::map<std::string, Rect, std::less<>> player_menu_option_rects;
  PromotionButtons promotion_buttons;
  // Set by the game-over effect: the mated king drawn tipped over.
  FallenKing fallen_king;
  bool show_coordinates = true;
  bool sound_enabled = true;
  // The pointer on the canvas (none before it moves over the window).
  std::optional<Point> pointer;
  // A left press that selected a piece on this square: releasing the
  // button over another square plays the move there (drag and drop).
  std::optional<rules::Position> drag_from;
};

// The highlight laid over the button under the pointer.
inline constexpr Rgb HOVER_TINT{255, 255, 255};
inline constexpr std::uint8_t HOVER_ALPHA = 48;

enum class FrameResult { Continue, Ended, WindowClosed };

class App {
 public:
  // Needs SDL video (and audio, for sound) initialised. Null on failure, with
  // the reason in error.
  static std::unique_ptr<App> create(AppConfig config, std::string* error);
  ~App();

  // One frame: boards, events, the later steps' hooks, drawing, present.
  FrameResult run_frame();
  // Frames until the loop ends, capped at 60 a second while something moves;
  // when nothing does, the loop sleeps until an event (or a timer) is due.
  FrameResult run_loop();

  // After a frame: how long the loop may sleep before the next one, or
  // nullopt for the next frame at once. Nothing is redrawn while nothing
  // changes: the last frame had no event, nothing slides, pulses or counts
  // down, and no bot is about to move. The answer is at most IDLE_WAIT_MS
  // and ends when a notice runs out.
  std::optional<std::int64_t> idle_wait_ms() const;
  static constexpr std::int64_t IDLE_WAIT_MS = 1000;

  // Wakes an idle loop from any thread (through an SDL event).
  const std::shared_ptr<LoopWake>& loop_wake() const { return wake_; }

  // The click dispatch for one canvas point.
  void dispatch_click(Point canvas_point);

  void log(const std::string& line) const;
  std::int64_t now_ms() const { return clock_->now_ms(); }

  // Owned pieces; public so later steps and tests reach them directly.
  AppConfig config;
  GameVideo video;
  SoundBank sounds;
  PresentationEvents events{sounds};
  std::unique_ptr<TextPainter> text;
  PieceImages images;
  std::unique_ptr<GameShell> shell;
  UiState ui;
  FrameHooks hooks;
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
  bool bot_may_move() const;
  void draw_frame_start();
  void draw_frame_body();

  // Whether anything moves now, or a frame-counted timer runs.
  bool busy() const;
  // The button under the pointer, if any (popups first, as clicks go).
  std::optional<Rect> hovered_button() const;
  void draw_pointer_feedback();
  void handle_button_up(Point canvas_point);

  SdlClock sdl_clock_;
  FrameClock* clock_ = nullptr;
  bool cached_this_frame_ = false;
  // Of the last frame: it handled an event, or was busy when it began.
  bool last_frame_eventful_ = true;
  std::shared_ptr<LoopWake> wake_ = std::make_shared<LoopWake>();
  std::uint32_t wake_event_ = 0;
};

// The font the game draws with: assets/DejaVuSans.ttf, else the system's.
std::filesystem::path default_font_path(const ResourceRoots& roots);

}  // namespace quatrane::game
