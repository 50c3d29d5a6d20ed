// The menus, popups, promotion window, game-over effect and result popup, the
// replay bar and the overlays, hung into the App's frame and click hooks,
// together with the game records they drive (saving, loading, recordings,
// replay, lobby commands, file dialogs).
#pragma once

#include <memory>

#include "game/app.h"
#include "game/game_over_fx.h"
#include "game/popup_canvas.h"
#include "game/popup_state.h"
#include "game/shell/records.h"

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
  // Fills the App's hooks; the layer must live as long as the App runs
  // frames, and be destroyed before it (its textures belong to the renderer).
  PopupLayer(App& app, RecordsPaths paths);
  PopupLayer(const PopupLayer&) = delete;
  PopupLayer& operator=(const PopupLayer&) = delete;
  ~PopupLayer();

  App& app;
  Records records;
  PopupState popups;
  GameOverFx fx;
  PopupCanvas canvas;
  AppPopupHost host{*this};

  // The end of the game as the shell holds it.
  GameEndView game_end() const;
  // Centre of the fallen king's square in the current view.
  Point king_center() const;
  std::int64_t now() const { return app.now_ms(); }
  // Hands the tipped king and its angle to the piece drawing. Set at the
  // frame's game-over step, so the pieces of the next frame show it.
  void sync_fallen_king();

 private:
  void install_hooks();
};

std::unique_ptr<PopupLayer> install_popup_layer(App& app, RecordsPaths paths);

}  // namespace quatrane::game
