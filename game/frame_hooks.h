// Places in the frame and in the click dispatch that later parts of the game
// fill in (network link, lobby commands, bots, menus, game-over effect,
// replay). An empty hook does nothing; a click hook answers whether it took
// (swallowed) the click.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "game/layout.h"

namespace quatrane::game {

struct FrameHooks {
  // --- frame steps -------------------------------------------------------
  std::function<bool()> server_ended_game;              // 1: true ends the loop at once
  std::function<void()> send_requested_game_state;      // 4
  std::function<void()> run_lobby_commands;             // 5 (may clear App::running)
  std::function<void()> apply_received_game_state;      // 6
  std::function<void()> network_pause_and_assignments;  // 7
  std::function<void()> apply_network_move;             // 8, skipped while simulation is paused
  std::function<void()> apply_network_promotion;        // 9
  std::function<void()> bot_turn;                       // 10, called only when a bot may move
  std::function<void()> draw_menu_popup;                // 11
  std::function<void()> draw_submenu_popup;             // 11
  // 11: draws the promotion window and answers its buttons (replaces the stand-in)
  std::function<std::vector<std::pair<rules::PieceType, Rect>>()> draw_promotion_window;
  std::function<void()> draw_confirmation_popup;        // 11, last of the step
  std::function<void()> game_over_bookkeeping;          // 12
  std::function<void()> advance_replay;                 // 13
  std::function<void()> draw_game_over_effect;          // 14
  std::function<void()> draw_game_over_popup;           // 14, only while no replay is shown
  std::function<void()> draw_replay_bar;                // 14
  std::function<void()> draw_spectating_and_notice;     // 14
  std::function<void()> close_menu_when_due;            // 15

  // --- what the idle loop asks ---------------------------------------------
  // Something of the popups moves or counts down (effect, playing replay,
  // menu flash): frames go on at full rate.
  std::function<bool()> presentation_busy;
  // The frame-clock time at which the picture next changes on its own (a
  // notice running out), if any.
  std::function<std::optional<std::int64_t>()> next_timed_change;

  // --- state the dispatch asks about -----------------------------------
  std::function<bool()> replay_shown;
  std::function<bool()> game_over_effect_running;

  // --- click steps (canvas point) --------------------------------------
  std::function<bool(Point)> replay_bar_click;       // 1 (while a replay is shown)
  std::function<bool(Point)> skip_game_over_effect;  // 2 (while the effect runs)
  std::function<bool(Point)> confirmation_click;     // 4: true while the popup is open
  std::function<bool(Point)> menu_click;             // 5: true while the menu is open
  std::function<bool(Point)> options_click;          // 6: true while Options is open
  std::function<bool(Point)> recording_click;        // 7: true while Recording is open
  std::function<bool(Point)> game_over_popup_click;  // 8: true when a button was hit
  std::function<void()> menu_button;                 // 14: opens the menu popup

  // --- the pointer -------------------------------------------------------------
  // With a popup, replay bar or result popup taking clicks: the button under
  // the canvas point (w 0 when none), else nullopt.
  std::function<std::optional<Rect>(Point)> hover_target;

  // --- keys ------------------------------------------------------------------
  // Offered every key press but SPACE first (SDL key code, Ctrl held);
  // true when the popups or the replay took it.
  std::function<bool(int key, bool ctrl)> key_press;

  // --- window close --------------------------------------------------------
  std::function<void()> save_recording_on_exit;
};

}  // namespace quatrane::game
