// The game program's presentation side: one App owns the window, the assets,
// one GameSession (the game, its records, the bots, later the network link)
// and one PopupLayer, and calls them at their places in the frame. main
// builds one; tests build their own under SDL's dummy drivers, push events,
// step a clock and read the canvas.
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
#include "game/shell/command_line.h"
#include "game/shell/game_session.h"
#include "game/shell/loop_wake.h"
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
  // The program's command line as read: its lines are printed and its network
  // settings become the shell's before the window opens. Unset: a local game.
  std::optional<shell::CommandLineResult> command_line;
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

  // One frame: the session's steps, the events, the drawing and the popups in
  // their order, then present.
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

  // Wakes an idle loop from any thread (through an SDL event): the network
  // link's receiver calls it when it has filled a slot.
  const std::shared_ptr<shell::LoopWake>& loop_wake() const { return wake_; }

  // In a local game the bots wait while a menu, submenu or confirmation is
  // open; SPACE holds them everywhere.
  bool bots_held() const;

  // The click dispatch for one canvas point.
  void dispatch_click(Point canvas_point);

  void log(const std::string& line) const;
  std::int64_t now_ms() const { return clock_->now_ms(); }

  GameSession& session() { return *session_; }
  GameShell& shell() { return session_->shell(); }
  const GameShell& shell() const { return session_->shell(); }
  PopupLayer& popups() { return *popups_; }

  // What the popups, the frame loop's helpers and the tests reach.
  const AppConfig& config() const { return config_; }
  GameVideo& video() { return video_; }
  SoundBank& sounds() { return sounds_; }
  TextPainter& text() { return *text_; }
  PieceImages& images() { return images_; }
  UiState& ui() { return ui_; }
  const UiState& ui() const { return ui_; }
  CanvasLayers& layers() { return layers_; }

  // Draw the rarely changing parts from cached layers (off: draw everything
  // every frame; the picture is the same either way).
  bool use_layers() const { return use_layers_; }
  void set_use_layers(bool on) { use_layers_ = on; }

  // The loop runs until stop() (the menu's Exit, the result popup's Exit, a
  // lobby command) or the window closes.
  bool running() const { return running_; }
  void stop() { running_ = false; }
  // SPACE toggles it: no bot moves and no network move is applied.
  bool simulation_paused() const { return simulation_paused_; }

 private:
  App() = default;

  AppConfig config_;
  GameVideo video_;
  SoundBank sounds_;
  PresentationEvents events_{*this};
  std::unique_ptr<TextPainter> text_;
  PieceImages images_;
  UiState ui_;
  FrameStats stats_{false};
  CanvasLayers layers_;
  bool use_layers_ = true;
  bool running_ = true;
  bool simulation_paused_ = false;

  // Answers false when the window was closed.
  bool handle_events();
  // Whether anything moves now, or a frame-counted timer runs.
  bool busy() const;
  // The button under the pointer, if any (popups first, as clicks go).
  std::optional<Rect> hovered_button() const;
  void draw_pointer_feedback();
  void handle_button_up(Point canvas_point);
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
  // Of the last frame: it handled an event, or was busy when it began.
  bool last_frame_eventful_ = true;
  std::shared_ptr<shell::LoopWake> wake_ = std::make_shared<shell::LoopWake>();
  std::uint32_t wake_event_ = 0;
};

// The font the game draws with: assets/DejaVuSans.ttf, else the system's.
std::filesystem::path default_font_path(const ResourceRoots& roots);

}  // namespace quatrane::game
