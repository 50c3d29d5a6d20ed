#include "game/popup_layer.h"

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
  layer_.app.sounds.play(Sound::Select);
}

bool AppPopupHost::network_game() const {
  return layer_.app.shell->network.network_game();
}

bool AppPopupHost::is_host() const {
  return layer_.app.shell->network.settings.network_is_host;
}

bool AppPopupHost::is_spectator() const {
  return game::is_spectator(*layer_.app.shell);
}

bool AppPopupHost::game_has_moves() const {
  const auto& meta = layer_.app.shell->turn.game_metadata;
  const auto it = meta.find("moves");
  return it != meta.end() && it->is_array() && !it->empty();
}

void AppPopupHost::start_new_game() {
  game::start_new_game(*layer_.app.shell);
}

void AppPopupHost::end_frame_loop() {
  layer_.app.running = false;
}

void AppPopupHost::open_file_dialog(std::string_view kind) {
  game::open_file_dialog(layer_.records, std::string(kind));
}

void AppPopupHost::set_sound_enabled(bool enabled) {
  layer_.app.sounds.set_sound_enabled(enabled);
  layer_.app.ui.sound_enabled = enabled;
}

bool AppPopupHost::recording_enabled() const {
  return layer_.app.shell->recording_enabled;
}

void AppPopupHost::set_recording_enabled(bool enabled) {
  if (layer_.app.shell->recording_enabled != enabled) toggle_recording(layer_.records);
}

void AppPopupHost::open_recordings_folder() {
  game::open_recordings_folder(layer_.records);
}

void AppPopupHost::save_recording_and_exit() {
  save_recording_at_exit(layer_.records);
  layer_.app.log("Exit pressed: shutting down.");
  layer_.app.running = false;
}

void AppPopupHost::play_boom() {
  layer_.app.sounds.play(Sound::Boom);
}

// --- PopupLayer ----------------------------------------------------------------

PopupLayer::PopupLayer(App& a, RecordsPaths paths)
    : app(a), records(*a.shell, std::move(paths)), canvas(a.video.renderer(), a.text.get()) {
  install_records_hooks(records);
  records.play_select = [this] { app.sounds.play(Sound::Select); };
  // A loaded or restored game that is already over shows its end at once.
  records.game_loaded = [this](bool game_over, rules::PiecePtr fallen_king) {
    fx.fx.reset();
    fx.done = game_over;
    fx.fallen_king = game_over ? std::move(fallen_king) : nullptr;
    sync_fallen_king();
  };
  app.ui.show_coordinates = popups.options.show_coordinates;
  host.set_sound_enabled(popups.options.sound_enabled);
  // Textures and fonts of the game-over effect are made now, not mid-effect.
  app.video.target_canvas();
  prepare_game_over_fx(canvas);
  install_hooks();
}

PopupLayer::~PopupLayer() {
  // The App may outlive the layer for a moment: none of its hooks may call
  // back in (hooks that others installed stay).
  FrameHooks& h = app.hooks;
  h.run_lobby_commands = nullptr;
  h.draw_menu_popup = nullptr;
  h.draw_submenu_popup = nullptr;
  h.draw_promotion_window = nullptr;
  h.draw_confirmation_popup = nullptr;
  h.game_over_bookkeeping = nullptr;
  h.advance_replay = nullptr;
  h.draw_game_over_effect = nullptr;
  h.draw_game_over_popup = nullptr;
  h.draw_replay_bar = nullptr;
  h.draw_spectating_and_notice = nullptr;
  h.close_menu_when_due = nullptr;
  h.presentation_busy = nullptr;
  h.next_timed_change = nullptr;
  records.lobby_commands->wake.set(nullptr);
  h.replay_shown = nullptr;
  h.game_over_effect_running = nullptr;
  h.replay_bar_click = nullptr;
  h.skip_game_over_effect = nullptr;
  h.confirmation_click = nullptr;
  h.menu_click = nullptr;
  h.options_click = nullptr;
  h.recording_click = nullptr;
  h.game_over_popup_click = nullptr;
  h.menu_button = nullptr;
  h.key_press = nullptr;
  h.hover_target = nullptr;
  h.save_recording_on_exit = nullptr;
  records.game_loaded = nullptr;
  app.shell->hooks.save_recording = nullptr;
  app.shell->hooks.close_recording = nullptr;
}

GameEndView PopupLayer::game_end() const {
  const TurnState& t = app.shell->turn;
  return GameEndView{t.game_over, t.game_over_title, t.game_over_message, t.game_over_mated};
}

Point PopupLayer::king_center() const {
  if (!fx.fallen_king) return {WIDTH / 2, HEIGHT / 2};
  const auto corner =
      square_corner(fx.fallen_king->position, app.shell->turn.view_rotation, app.ui.rects);
  if (!corner) return {WIDTH / 2, HEIGHT / 2};
  return {corner->x + TILE_SIZE / 2, corner->y + TILE_SIZE / 2};
}

void PopupLayer::sync_fallen_king() {
  app.ui.fallen_king = FallenKing{fx.fallen_king.get(), fallen_king_angle(fx, now())};
}

void PopupLayer::install_hooks() {
  FrameHooks& h = app.hooks;
  GameShell& shell = *app.shell;

  // Frame step 5: lobby commands and the answers of the file dialogs.
  h.run_lobby_commands = [this] {
    handle_lobby_commands(records);
    if (records.exit_requested) app.running = false;
  };

  // Step 11.
  h.draw_menu_popup = [this] { draw_menu_popup(canvas, popups, host, now()); };
  h.draw_submenu_popup = [this] { draw_submenu_popup(canvas, popups, host); };
  h.draw_promotion_window = [this, &shell] {
    draw_promotion_window(canvas, popups, shell.turn.promotion_pending != nullptr);
    return shell.turn.promotion_pending ? popups.promotion_buttons : PromotionButtons{};
  };
  h.draw_confirmation_popup = [this] { draw_confirmation_popup(canvas, popups); };

  // Steps 12 to 15.
  h.game_over_bookkeeping = [this, &shell] {
    update_game_over_fx(
        fx, game_end(), [&shell](rules::Color c) { return find_king(shell.game(), c); },
        popups.options.animations_enabled, now());
    sync_fallen_king();
  };
  h.advance_replay = [this] { update_replay(records); };
  h.draw_game_over_effect = [this] {
    draw_game_over_fx(canvas, fx, game_end(), king_center(), host.network_game(), host, now());
  };
  h.draw_game_over_popup = [this] {
    // The result popup is drawn after the menus and would hide an open menu,
    // submenu or confirmation, which take every click; it waits until they close.
    const bool canvas_popup_open = popups.show_menu_popup ||
                                   popups.submenu_popup != Submenu::None ||
                                   popups.confirmation_popup.has_value();
    if (canvas_popup_open) return;
    draw_game_over_popup(canvas, game_end(), host.network_game(), game_over_fx_running(fx));
  };
  h.draw_replay_bar = [this] {
    if (records.replay) draw_replay_bar(canvas, *records.replay);
  };
  h.draw_spectating_and_notice = [this, &shell] {
    draw_spectator_label(canvas, host.is_spectator());
    // A notice never covers an open popup's text or buttons: it goes above.
    std::vector<Rect> keep_clear;
    if (popups.show_menu_popup) keep_clear.push_back(MENU_POPUP_RECT);
    if (popups.submenu_popup != Submenu::None)
      keep_clear.push_back(submenu_rect(popups.submenu_popup));
    if (popups.confirmation_popup) keep_clear.push_back(CONFIRM_POPUP_RECT);
    if (shell.turn.promotion_pending) keep_clear.push_back(PROMOTION_POPUP_RECT);
    if (shell.turn.game_over && !records.replay) keep_clear.push_back(RESULT_POPUP_RECT);
    draw_game_notice(canvas, records.notice.game_notice, records.notice.game_notice_until, now(),
                     keep_clear);
  };
  h.close_menu_when_due = [this] { apply_menu_close_time(popups, now()); };

  // The idle loop: what moves here, and when a notice runs out. A line put
  // into the command queue by the lobby reader or a dialog wakes the loop.
  h.presentation_busy = [this] {
    const std::int64_t t = now();
    return game_over_fx_running(fx) || (records.replay && records.replay->playing) ||
           popups.menu_close_time != 0 || t < popups.save_flash_time || t < popups.load_flash_time;
  };
  h.next_timed_change = [this]() -> std::optional<std::int64_t> {
    if (records.notice.game_notice.empty() || now() >= records.notice.game_notice_until) {
      return std::nullopt;
    }
    return records.notice.game_notice_until;
  };
  records.lobby_commands->wake.set([wake = app.loop_wake()] { wake->wake(); });

  // What the click dispatch asks.
  h.replay_shown = [this] { return records.replay.has_value(); };
  h.game_over_effect_running = [this] { return game_over_fx_running(fx); };

  // Click steps.
  h.replay_bar_click = [this](Point p) {
    handle_replay_click(records, p.x, p.y);
    return true;
  };
  h.skip_game_over_effect = [this](Point) {
    finish_game_over_fx(fx);
    sync_fallen_king();  // tipped all the way in this very frame
    return true;
  };
  h.confirmation_click = [this](Point p) {
    if (!popups.confirmation_popup) return false;
    handle_confirmation_click(popups, host, p);
    return true;
  };
  h.menu_click = [this](Point p) {
    if (!popups.show_menu_popup) return false;
    handle_menu_click(popups, host, p, now());
    return true;
  };
  h.options_click = [this](Point p) {
    if (popups.submenu_popup != Submenu::Options) return false;
    handle_options_click(popups, host, p);
    app.ui.show_coordinates = popups.options.show_coordinates;
    return true;
  };
  h.recording_click = [this](Point p) {
    if (popups.submenu_popup != Submenu::Recording) return false;
    handle_recording_click(popups, host, p);
    return true;
  };
  h.game_over_popup_click = [this](Point p) {
    return handle_game_over_click(game_end(), host.network_game(), host, p);
  };
  h.menu_button = [this] { open_menu(popups, host); };

  // The button under the pointer while a popup, the replay bar or the
  // result popup takes the clicks (nullopt: none of them does).
  h.hover_target = [this, &shell](Point p) -> std::optional<Rect> {
    auto first_hit = [&](std::initializer_list<Rect> rects) {
      for (const Rect& r : rects) {
        if (r.w > 0 && r.contains(p.x, p.y)) return r;
      }
      return Rect{};
    };
    if (records.replay) {
      for (ReplayButton b :
           {ReplayButton::Prev, ReplayButton::PlayPause, ReplayButton::Next, ReplayButton::Exit}) {
        const BarRect r = replay_button_rect(b);
        if (r.contains(p.x, p.y)) return Rect{r.x, r.y, r.w, r.h};
      }
      return Rect{};
    }
    if (game_over_fx_running(fx)) return Rect{};
    if (popups.confirmation_popup) {
      return popups.confirmation_popup->action == "exit_game"
                 ? first_hit({popups.confirm_save_exit, popups.confirm_yes, popups.confirm_no})
                 : first_hit({popups.confirm_yes, popups.confirm_no});
    }
    if (popups.show_menu_popup) {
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
                        host.network_game() ? Rect{} : popups.recording_replay,
                        popups.recording_open, popups.recording_export, popups.recording_back});
    }
    if (shell.turn.game_over) {
      const Rect hit =
          first_hit({host.network_game() ? Rect{} : RESULT_NEW_GAME_BUTTON,
                     RESULT_SAVE_REPLAY_BUTTON, host.network_game() ? Rect{} : RESULT_EXIT_BUTTON});
      if (hit.w > 0) return hit;
    }
    return std::nullopt;
  };

  // Keys. A shown replay takes the stepping keys; an open popup or a
  // running effect takes every key, as they take every click.
  h.key_press = [this, &shell](int key, bool) {
    if (records.replay) {
      const int count = records.replay->count();
      switch (key) {
        case SDLK_LEFT:
        case SDLK_RIGHT:
        case SDLK_PAGEUP:
        case SDLK_PAGEDOWN:
          records.replay->playing = false;
          step_replay(records, key == SDLK_LEFT     ? -1
                               : key == SDLK_RIGHT  ? 1
                               : key == SDLK_PAGEUP ? -4
                                                    : 4);
          break;
        case SDLK_HOME:
        case SDLK_END:
          records.replay->playing = false;
          show_replay_position(records, key == SDLK_HOME ? 0 : count);
          break;
        case SDLK_ESCAPE:
          exit_replay(records);
          break;
        default:
          break;
      }
      return true;
    }
    // The running effect and the promotion choice wait for their click.
    if (game_over_fx_running(fx) || shell.turn.promotion_pending) return true;
    if (key == SDLK_ESCAPE) {
      if (shell.player_control.player_menu_open) {
        shell.player_control.player_menu_open.reset();
        return true;
      }
      return handle_escape(popups, host);
    }
    return any_popup_open(popups);
  };

  h.save_recording_on_exit = [this] {
    if (save_recording_at_exit(records)) {
      app.log("Recording saved on exit: " + *records.record_filename);
    }
  };
}

std::unique_ptr<PopupLayer> install_popup_layer(App& app, RecordsPaths paths) {
  return std::make_unique<PopupLayer>(app, std::move(paths));
}

}  // namespace quatrane::game
