// The menus, popups, promotion window, game-over effect and result popup, the
// replay bar and the overlays. The App calls them at their places in the
// frame and in the click dispatch; the game records they drive belong to the
// App's game session.
#pragma once

#include <memory>

#include "game/app.h"
#include "game/game_over_fx.h"
#include "game/popup_canvas.h"
#include "game/popup_state.h"
#include "game/shell/records.h"
#include "game/shell_view.h"

namespace quatrane::game {

class PopupLayer;

// The popups' view of the running game.
class AppPopupHost final : public PopupHost {
 public:
  explicit AppPopupHost(PopupLayer& layer) : layer_(layer) {}

  void play_select() override;
  bool network_game() const override;
  bool is_host() const override;
  bool is_spectator() const override;
  bool game_has_moves() const override;
  void start_new_game() override;
  void end_frame_loop() override;
  void open_file_dialog(std::string_view kind) override;
  void set_sound_enabled(bool enabled) override;
  bool recording_enabled() const override;
  void set_recording_enabled(bool enabled) override;
  void open_recordings_folder() override;
  void save_recording_and_exit() override;
  void play_boom() override;

 private:
  PopupLayer& layer_;
};

class PopupLayer {
 public:
  // Made by the App once its window and session exist; destroyed before the
  // renderer (its textures belong to it).
  explicit PopupLayer(App& app);
  PopupLayer(const PopupLayer&) = delete;
  PopupLayer& operator=(const PopupLayer&) = delete;

  App& app;
  Records& records;
  PopupState popups;
  GameOverFx fx;
  PopupCanvas canvas;
  AppPopupHost host{*this};

  // --- Frame steps, in frame order ---------------------------------------
  void draw_menus();             // the menu popup, then the open submenu
  void draw_promotion_window();  // while a pawn waits for its choice
  void draw_confirmation();      // last of the popups
  void update_game_over_fx();    // starts, clears or keeps the effect
  void draw_game_over();         // the effect; the result popup unless a replay is shown
  void draw_replay_bar();        // while a replay is shown
  void draw_overlays();          // the "Spectating" label and the game notice
  void close_menu_when_due();    // the menu's delayed close

  // --- Click steps, in dispatch order (canvas points) -----------------------
  // Each answers whether it took (swallowed) the click.
  bool replay_bar_click(Point p);       // while a replay is shown: always
  bool skip_game_over_effect();         // while the effect runs: always
  bool canvas_popup_click(Point p);     // confirmation, menu, Options, Recording
  bool game_over_popup_click(Point p);  // a result popup button was hit
  // The promotion window's choice under the point, if any.
  std::optional<rules::PieceType> promotion_choice(Point p) const;
  void open_menu();

  bool game_over_effect_running() const { return game_over_fx_running(fx); }

  // --- The idle loop, the pointer and the keys ------------------------------
  // Something here moves or counts down (effect, playing replay, menu flash).
  bool presentation_busy() const;
  // The frame-clock time at which a notice runs out, if one is shown.
  std::optional<std::int64_t> next_timed_change() const;
  // While a popup, the replay bar or the result popup takes clicks: the
  // button under the point (w 0 when none); nullopt when none of them does.
  std::optional<Rect> hover_target(Point p) const;
  // The promotion window's button under the point.
  std::optional<Rect> promotion_button_at(Point p) const;
  // A key press (SDL key code, Ctrl held) but SPACE; answers whether the
  // popups or the replay took it (Escape, the replay's stepping keys).
  bool key_press(int key, bool ctrl);

  // A loaded or restored game that is already over shows its end at once.
  void game_loaded(bool game_over, rules::PiecePtr fallen_king);

  // The end of the game as the shell holds it.
  GameEndView game_end() const;
  // Centre of the fallen king's square in the current view.
  Point king_center() const;
  std::int64_t now() const { return app.now_ms(); }
  // Hands the tipped king and its angle to the piece drawing. Set at the
  // frame's game-over step, so the pieces of the next frame show it.
  void sync_fallen_king();
};

}  // namespace quatrane::game
