/*
 * Ties the canvas popups to the running game. AppPopupHost turns what a popup asks for into calls
 * on the shell, the sounds, the records and the App, while PopupLayer owns the popup and effect
 * state and hands it to the drawing and click functions. Drawing stores button rectangles in
 * `popups`, and later clicks and hovering test against them, so those popups must be drawn before
 * their buttons can be hit. Hovering, keys and clicks have to agree on which popup comes first, or
 * the pointer would mark a button that does not get the click.
 */
#include "game/popup_layer.h"

#include <vector>

#include "game/menu_popup.h"
#include "game/notice_overlay.h"
#include "game/promotion_window.h"
#include "game/recording_menu.h"
#include "game/replay_bar.h"
#include "game/result_popup.h"
#include "game/shell/lobby_handling.h"
#include "game/shell/recordings.h"
#include "game/shell/replay_mode.h"
#include "game/shell/turns.h"

namespace quatrane::game {

// --- AppPopupHost ------------------------------------------------------------

void AppPopupHost::play_select() {
  layer_.app.sounds().play(Sound::Select);
}

bool AppPopupHost::network_game() const {
  return layer_.app.shell().network.network_game();
}

bool AppPopupHost::is_host() const {
  return layer_.app.shell().network.settings.network_is_host;
}

bool AppPopupHost::is_spectator() const {
  return shell::is_spectator(layer_.app.shell());
}

bool AppPopupHost::game_has_moves() const {
  return !layer_.app.shell().turn.game_metadata.moves.empty();
}

void AppPopupHost::start_new_game() {
  shell::start_new_game(layer_.app.shell());
}

void AppPopupHost::end_frame_loop() {
  layer_.app.stop();
}

void AppPopupHost::open_file_dialog(std::string_view kind) {
  shell::open_file_dialog(layer_.records, std::string(kind));
}

void AppPopupHost::set_sound_enabled(bool enabled) {
  // The sound player and the UI state each hold this setting, so both are set together and cannot
  // drift apart.
  layer_.app.sounds().set_sound_enabled(enabled);
  layer_.app.ui().sound_enabled = enabled;
}

bool AppPopupHost::recording_enabled() const {
  return layer_.app.shell().recording_enabled;
}

void AppPopupHost::set_recording_enabled(bool enabled) {
  // The shell offers a toggle, not a setter, so the current state is compared first: asking for
  // true while already recording would otherwise switch recording off.
  if (layer_.app.shell().recording_enabled != enabled) shell::toggle_recording(layer_.records);
}

void AppPopupHost::open_recordings_folder() {
  shell::open_recordings_folder(layer_.records);
}

void AppPopupHost::save_recording_and_exit() {
  // The save comes before the stop, so the recording is dealt with before the App is told to end
  // its loop.
  shell::save_recording_at_exit(layer_.records);
  layer_.app.log("Exit pressed: shutting down.");
  layer_.app.stop();
}

void AppPopupHost::play_boom() {
  layer_.app.sounds().play(Sound::Boom);
}

// --- PopupLayer ----------------------------------------------------------------

PopupLayer::PopupLayer(App& a)
    : app(a), records(a.session().records()), canvas(a.video().renderer(), &a.text()) {
  // The popup options are the source of these settings and start with coordinates and sound on;
  // pushing them here brings the App in step before the first click. `host` can be used already,
  // because members are built before the constructor body runs.
  app.ui().show_coordinates = popups.options.show_coordinates;
  host.set_sound_enabled(popups.options.sound_enabled);
  // Textures and fonts of the game-over effect are made now, not mid-effect.
  app.video().target_canvas();
  prepare_game_over_fx(canvas);
}

void PopupLayer::game_loaded(bool game_over, rules::PiecePtr fallen_king) {
  fx.fx.reset();
  // A game loaded as finished counts its effect as done, so the end shows at once. One still in
  // play gets a cleared effect and drops whatever king was passed in.
  fx.done = game_over;
  fx.fallen_king = game_over ? std::move(fallen_king) : nullptr;
  sync_fallen_king();
}

GameEndView PopupLayer::game_end() const {
  const TurnState& t = app.shell().turn;
  return GameEndView{t.game_over, t.game_over_title, t.game_over_message, t.game_over_mated};
}

Point PopupLayer::king_center() const {
  // With no fallen king, or no corner for its square, the middle of the canvas stands in, so the
  // effect still has a point to be drawn around.
  if (!fx.fallen_king) return {WIDTH / 2, HEIGHT / 2};
  const auto corner =
      square_corner(fx.fallen_king->position, app.shell().turn.view_rotation, app.ui().rects);
  if (!corner) return {WIDTH / 2, HEIGHT / 2};
  return {corner->x + TILE_SIZE / 2, corner->y + TILE_SIZE / 2};
}

void PopupLayer::sync_fallen_king() {
  // The UI gets a raw pointer that does not own the king, so this must run again whenever
  // `fx.fallen_king` changes, or the piece drawing would keep the former king. The angle is worked
  // out for the present moment, so a tipping king needs a call each frame.
  app.ui().fallen_king = FallenKing{fx.fallen_king.get(), fallen_king_angle(fx, now())};
}

void PopupLayer::draw_menus() {
  draw_menu_popup(canvas, popups, host, now());
  draw_submenu_popup(canvas, popups, host);
}

void PopupLayer::draw_promotion_window() {
  game::draw_promotion_window(canvas, popups, app.shell().turn.promotion_pending != nullptr);
}

void PopupLayer::draw_confirmation() {
  draw_confirmation_popup(canvas, popups);
}

void PopupLayer::update_game_over_fx() {
  const GameShell& shell = app.shell();
  // The king lookup goes in as a callback, which leaves it to the effect whether to look up a king
  // and of which colour. The sync follows because the update may have set or cleared the king.
  game::update_game_over_fx(
      fx, game_end(), [&shell](rules::Color c) { return find_king(shell.game(), c); },
      popups.options.animations_enabled, now());
  sync_fallen_king();
}

void PopupLayer::draw_game_over() {
  // The effect is drawn first and also during a replay; the result popup is left out then, since
  // the replay bar takes the clicks.
  draw_game_over_fx(canvas, fx, game_end(), king_center(), host.network_game(), host, now());
  if (records.replay) return;
  // The result popup is drawn after the menus and would hide an open menu,
  // submenu or confirmation, which take every click; it waits until they close.
  const bool canvas_popup_open = popups.show_menu_popup || popups.submenu_popup != Submenu::None ||
                                 popups.confirmation_popup.has_value();
  if (canvas_popup_open) return;
  draw_game_over_popup(canvas, game_end(), host.network_game(), game_over_fx_running(fx));
}

void PopupLayer::draw_replay_bar() {
  if (records.replay) game::draw_replay_bar(canvas, *records.replay);
}

void PopupLayer::draw_overlays() {
  draw_spectator_label(canvas, host.is_spectator());
  // A notice never covers an open popup's text or buttons: it goes above.
  const GameShell& shell = app.shell();
  std::vector<Rect> keep_clear;
  if (popups.show_menu_popup) keep_clear.push_back(MENU_POPUP_RECT);
  if (popups.submenu_popup != Submenu::None)
    keep_clear.push_back(submenu_rect(popups.submenu_popup));
  if (popups.confirmation_popup) keep_clear.push_back(CONFIRM_POPUP_RECT);
  if (shell.turn.promotion_pending) keep_clear.push_back(PROMOTION_POPUP_RECT);
  // During a replay the result popup is not drawn, so its place need not be kept clear.
  if (shell.turn.game_over && !records.replay) keep_clear.push_back(RESULT_POPUP_RECT);
  draw_game_notice(canvas, records.notice.game_notice, records.notice.game_notice_until, now(),
                   keep_clear);
}

bool PopupLayer::presentation_busy() const {
  const std::int64_t t = now();
  // A `menu_close_time` of 0 means no close is pending. A shown notice is not counted here,
  // because it only changes once, at the time next_timed_change gives.
  return game_over_fx_running(fx) || (records.replay && records.replay->playing) ||
         popups.menu_close_time != 0 || t < popups.save_flash_time || t < popups.load_flash_time;
}

std::optional<std::int64_t> PopupLayer::next_timed_change() const {
  // The end time itself counts as expired: for a notice lasting until 5000 this answers 5000 at
  // 4999 and nothing at 5000.
  if (records.notice.game_notice.empty() || now() >= records.notice.game_notice_until) {
    return std::nullopt;
  }
  return records.notice.game_notice_until;
}

std::optional<Rect> PopupLayer::promotion_button_at(Point p) const {
  // The buttons stay in the list after the choice is made, since drawing with no pawn waiting
  // leaves it untouched. The caller must therefore know that a promotion is pending.
  for (const auto& [type, rect] : popups.promotion_buttons) {
    if (rect.contains(p.x, p.y)) return rect;
  }
  return std::nullopt;
}

std::optional<Rect> PopupLayer::hover_target(Point p) const {
  // Answers the first rectangle holding the point, or an empty one. Zero-width entries are
  // skipped, so a caller passes Rect{} for a disabled button and keeps the list's shape.
  auto first_hit = [&](std::initializer_list<Rect> rects) {
    for (const Rect& r : rects) {
      if (r.w > 0 && r.contains(p.x, p.y)) return r;
    }
    return Rect{};
  };
  if (records.replay) {
    for (ReplayButton b :
         {ReplayButton::Prev, ReplayButton::PlayPause, ReplayButton::Next, ReplayButton::Exit}) {
      const Rect r = replay_button_rect(b);
      if (r.contains(p.x, p.y)) return r;
    }
    return Rect{};
  }
  if (game_over_fx_running(fx)) return Rect{};
  if (popups.confirmation_popup) {
    // `confirm_save_exit` is tested only for the exit question, so a rectangle left from an
    // earlier drawing cannot be hit in another confirmation.
    return popups.confirmation_popup->action == "exit_game"
               ? first_hit({popups.confirm_save_exit, popups.confirm_yes, popups.confirm_no})
               : first_hit({popups.confirm_yes, popups.confirm_no});
  }
  if (popups.show_menu_popup) {
    // In a network game only the host may load, so for a guest the Load button does not react to
    // the pointer.
    const bool load = !host.network_game() || host.is_host();
    return first_hit({MENU_SAVE_BUTTON, load ? MENU_LOAD_BUTTON : Rect{}, MENU_OPTIONS_BUTTON,
                      MENU_RECORDER_BUTTON, MENU_NEW_GAME_BUTTON, MENU_EXIT_BUTTON,
                      MENU_CLOSE_BUTTON});
  }
  if (popups.submenu_popup == Submenu::Options) {
    const auto& t = popups.option_toggles;
    return first_hit({t[0], t[1], t[2], t[3], t[4], popups.options_back});
  }
  if (popups.submenu_popup == Submenu::Recording) {
    return first_hit({popups.recording_toggle,
                      host.network_game() ? Rect{} : popups.recording_replay, popups.recording_open,
                      popups.recording_export, popups.recording_back});
  }
  if (app.shell().turn.game_over) {
    const bool network = host.network_game();
    const Rect hit = first_hit({network ? Rect{} : RESULT_NEW_GAME_BUTTON,
                                RESULT_SAVE_REPLAY_BUTTON, network ? Rect{} : RESULT_EXIT_BUTTON});
    // A miss beside the result buttons falls through to nullopt, unlike the popups above, which
    // answer an empty rectangle and so keep the pointer to themselves.
    if (hit.w > 0) return hit;
  }
  return std::nullopt;
}

bool PopupLayer::key_press(int key, bool /*ctrl*/) {
  // A shown replay takes the stepping keys; an open popup or a running
  // effect takes every key, as they take every click.
  if (records.replay) {
    switch (key) {
      case SDLK_LEFT:
      case SDLK_RIGHT:
      case SDLK_PAGEUP:
      case SDLK_PAGEDOWN:
        // Playback is paused before stepping, so it does not move on from the position the user
        // chose. Left and Right go one step, Page Up and Page Down four.
        records.replay->playing = false;
        step_replay(records, key == SDLK_LEFT     ? -1
                             : key == SDLK_RIGHT  ? 1
                             : key == SDLK_PAGEUP ? -4
                                                  : 4);
        break;
      case SDLK_HOME:
      case SDLK_END:
        records.replay->playing = false;
        // Home goes to position 0 and End to `count()`, the two ends of the recording.
        show_replay_position(records, key == SDLK_HOME ? 0 : records.replay->count());
        break;
      case SDLK_ESCAPE:
        exit_replay(records);
        break;
      default:
        break;
    }
    return true;
  }
  GameShell& shell = app.shell();
  // The running effect and the promotion choice wait for their click.
  if (game_over_fx_running(fx) || shell.turn.promotion_pending) return true;
  if (key == SDLK_ESCAPE) {
    // An open player menu takes Escape before the popups do, so one press closes one thing.
    if (shell.player_control.player_menu_open) {
      shell.player_control.player_menu_open.reset();
      return true;
    }
    return handle_escape(popups, host);
  }
  // Other keys are held back only while the menu, a submenu or the confirmation is open; otherwise
  // false lets the caller use them.
  return any_popup_open(popups);
}

void PopupLayer::close_menu_when_due() {
  apply_menu_close_time(popups, now());
}

// Answers true in every case, even with no replay, so it may be called only while one is shown, or
// it would swallow clicks meant for the other steps.
bool PopupLayer::replay_bar_click(Point p) {
  if (!records.replay) return true;
  if (const auto button = replay_button_at(p)) {
    app.sounds().play(Sound::Select);
    handle_replay_button(records, *button);
  }
  return true;
}

bool PopupLayer::skip_game_over_effect() {
  // Nothing here checks that the effect is running; the caller has to ask game_over_effect_running
  // first, since the click is swallowed either way.
  finish_game_over_fx(fx);
  sync_fallen_king();  // tipped all the way in this very frame
  return true;
}

bool PopupLayer::canvas_popup_click(Point p) {
  // Tested in the same order as in hover_target, so the button under the pointer is the one that
  // gets the click.
  if (popups.confirmation_popup) {
    handle_confirmation_click(popups, host, p);
    return true;
  }
  if (popups.show_menu_popup) {
    handle_menu_click(popups, host, p, now());
    return true;
  }
  if (popups.submenu_popup == Submenu::Options) {
    handle_options_click(popups, host, p);
    // PopupHost has no call for coordinates, as it has for sound, so the option is copied to the
    // UI after each click in this submenu.
    app.ui().show_coordinates = popups.options.show_coordinates;
    return true;
  }
  if (popups.submenu_popup == Submenu::Recording) {
    handle_recording_click(popups, host, p);
    return true;
  }
  return false;
}

bool PopupLayer::game_over_popup_click(Point p) {
  // The handler is told nothing of the effect, so a running effect must take the click first;
  // otherwise buttons not yet drawn could be hit.
  return handle_game_over_click(game_end(), host.network_game(), host, p);
}

std::optional<rules::PieceType> PopupLayer::promotion_choice(Point p) const {
  return promotion_choice_at(popups, p);
}

void PopupLayer::open_menu() {
  game::open_menu(popups, host);
}

}  // namespace quatrane::game
