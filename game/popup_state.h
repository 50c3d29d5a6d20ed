// The state of the canvas popups (main menu, submenus, confirmation, promotion
// window, options) and what they ask of the rest of the game. No drawing here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/layout.h"
#include "game/shell_view.h"
#include "rules/types.h"

namespace quatrane::game {

// The Options toggles; kept for the run, never saved.
struct GameOptions {
  bool sound_enabled = true;
  bool music_enabled = false;
  bool show_coordinates = true;
  bool timers_enabled = false;
  bool animations_enabled = true;
};

enum class Submenu { None, Options, Recording };

struct Confirmation {
  std::string title;
  std::string message;
  std::string action;  // "new_game" or "exit_game"
};

// Menu and popup state; at most one of menu, submenu and confirmation is open.
struct PopupState {
  bool show_menu_popup = false;
  Submenu submenu_popup = Submenu::None;
  std::optional<Confirmation> confirmation_popup;
  std::int64_t save_flash_time = 0;
  std::int64_t load_flash_time = 0;
  std::int64_t menu_close_time = 0;

  // Rectangles placed by the last drawing; clicks test against these.
  // "Exit" and "Yes" share one rectangle, as do "Cancel" and "No".
  Rect confirm_save_exit;
  Rect confirm_yes;
  Rect confirm_no;
  std::array<Rect, 5> option_toggles{};
  Rect options_back;
  Rect recording_toggle;
  Rect recording_replay;
  Rect recording_open;
  Rect recording_export;
  Rect recording_back;
  std::vector<std::pair<rules::PieceType, Rect>> promotion_buttons;

  GameOptions options;
};

// The main menu, a submenu or the confirmation is open: a local game's bots
// wait meanwhile, so nothing happens behind a popup.
inline bool any_popup_open(const PopupState& s) {
  return s.show_menu_popup || s.submenu_popup != Submenu::None || s.confirmation_popup.has_value();
}

// What the popups need from the game. The game program implements it over
// its shell, records and sounds; tests use a recording fake.
class PopupHost {
 public:
  virtual ~PopupHost() = default;

  virtual void play_select() = 0;
  virtual bool network_game() const = 0;
  virtual bool is_host() const = 0;
  virtual bool is_spectator() const = 0;
  // True once the game's move list holds a move.
  virtual bool game_has_moves() const = 0;
  virtual void start_new_game() = 0;
  // Ends the frame loop after this frame.
  virtual void end_frame_loop() = 0;
  // "save", "load", "replay", "replay_exit" or "open_replay".
  virtual void open_file_dialog(std::string_view kind) = 0;
  virtual void set_sound_enabled(bool enabled) = 0;

  virtual bool recording_enabled() const = 0;
  virtual void set_recording_enabled(bool enabled) = 0;
  virtual void open_recordings_folder() = 0;

  // The result popup's Exit: save the recording and end the program at once.
  virtual void save_recording_and_exit() = 0;
  virtual void play_boom() = 0;
};

}  // namespace quatrane::game
