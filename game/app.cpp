#include "game/app.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

#include "game/board_view.h"
#include "game/draw.h"
#include "game/draw_context.h"
#include "game/palette.h"
#include "game/panels.h"
#include "game/pieces_view.h"
#include "game/shell/player_control.h"
#include "game/shell/turns.h"
#include "game/state_marks.h"
#include "game/threat_matrix.h"

namespace quatrane::game {

namespace {

constexpr int FRAME_RATE = 60;

void call(const std::function<void()>& hook) {
  if (hook) hook();
}

}  // namespace

std::filesystem::path default_font_path(const ResourceRoots& roots) {
  auto p = roots.resource_path("assets/DejaVuSans.ttf");
  std::error_code ec;
  if (std::filesystem::exists(p, ec)) return p;
  return system_fallback_font();
}

std::unique_ptr<App> App::create(AppConfig config, std::string* error) {
  std::unique_ptr<App> app(new App());
  app->config = std::move(config);
  app->clock_ = app->config.clock != nullptr ? app->config.clock : &app->sdl_clock_;
  app->stats = FrameStats(app->config.frame_stats);
  const LogFn log = [raw = app.get()](const std::string& line) { raw->log(line); };

  // Start-up step 9: the game state (the shell starts from the start position).
  app->shell = std::make_unique<GameShell>(app->events, *app->clock_);
  app->shell->hooks.console_line = [raw = app.get()](std::string_view line) {
    raw->log(std::string(line));
  };

  // Step 10: the window and its canvas, title and icon.
  if (!app->video.create_game_window(log, app->config.roots.resource_path("assets/icon.png"),
                                     error)) {
    return nullptr;
  }
  // Step 11: the presentation's own state; sounds on; the pictures.
  app->text =
      std::make_unique<TextPainter>(app->video.renderer(), default_font_path(app->config.roots));
  if (!app->text->has_font()) log("Missing: " + app->text->font_file().string());
  app->sounds.load(app->config.roots, log);
  app->sounds.set_sound_enabled(app->ui.sound_enabled);
  app->images = load_images(app->video.renderer(), app->config.roots, log);
  if (!app->layers.init(app->video.renderer(), app->video.canvas())) app->use_layers = false;
  // A worker's wake is an event of our own in the window's queue.
  app->wake_event_ = SDL_RegisterEvents(1);
  if (app->wake_event_ != static_cast<std::uint32_t>(-1)) {
    app->wake_->set([type = app->wake_event_] {
      SDL_Event e{};
      e.type = type;
      SDL_PushEvent(&e);
    });
  }
  return app;
}

App::~App() {
  wake_->set(nullptr);
  // Textures belong to the renderer, which GameVideo destroys last.
  text.reset();
  images = PieceImages();
}

void App::log(const std::string& line) const {
  if (config.log) {
    config.log(line);
    return;
  }
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

bool App::bot_may_move() const {
  if (hooks.replay_shown && hooks.replay_shown()) return false;
  if (simulation_paused || shell->network.paused) return false;
  if (shell->turn.promotion_pending || shell->turn.game_over) return false;
  return is_ai_player(shell->player_control, shell->current_turn());
}

void App::handle_key(const SDL_KeyboardEvent& key) {
  const SDL_Keycode sym = key.keysym.sym;
  if (sym == SDLK_SPACE) {
    if (key.repeat != 0) return;
    simulation_paused = !simulation_paused;
    log(std::string("Simulation paused: ") + (simulation_paused ? "true" : "false"));
    return;
  }
  const bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
  if (hooks.key_press && hooks.key_press(sym, ctrl)) return;
  // The promotion choice takes every key, as it takes every click.
  if (shell->turn.promotion_pending) return;
  if (sym == SDLK_z && ctrl) {
    handle_undo_click(*shell);  // only while every colour is played by a human
  } else if (sym == SDLK_r && !ctrl && key.repeat == 0) {
    handle_rotate_click(*shell);
  }
}

void App::close_window() {
  call(hooks.save_recording_on_exit);
  log("Window closed: shutting down.");
  running = false;
}

bool App::busy() const {
  const TurnState& t = shell->turn;
  // The slide, the selection's glow, an attacked square's pulse and the
  // frame-counted "Can't go there" all change from frame to frame.
  if (t.active_animation || t.selected_piece || t.illegal_move_timer > 0 ||
      !t.check_notifications.empty()) {
    return true;
  }
  if (bot_may_move()) return true;
  return hooks.presentation_busy && hooks.presentation_busy();
}

std::optional<std::int64_t> App::idle_wait_ms() const {
  if (last_frame_eventful_ || busy()) return std::nullopt;
  std::int64_t wait = IDLE_WAIT_MS;
  if (hooks.next_timed_change) {
    if (auto due = hooks.next_timed_change())
      wait = std::clamp<std::int64_t>(*due - now_ms(), 0, wait);
  }
  return wait;
}

void App::handle_button_up(Point p) {
  const std::optional<rules::Position> from = std::exchange(ui.drag_from, std::nullopt);
  if (!from) return;
  const TurnState& t = shell->turn;
  const auto square = get_position_from_mouse(p, ui.rects, t.view_rotation);
  // Released over another square while the piece is still the one picked
  // up: that square is the second click. Released where it was pressed,
  // the piece stays selected for the click-click way.
  if (!square || *square == *from || !t.selected_piece || t.selected_piece->position != *from) {
    return;
  }
  dispatch_click(p);
}

std::optional<Rect> App::hovered_button() const {
  if (!ui.pointer || ui.drag_from) return std::nullopt;
  const Point p = *ui.pointer;
  if (hooks.hover_target) {
    if (auto target = hooks.hover_target(p)) {
      if (target->w == 0) return std::nullopt;
      return target;
    }
  }
  const TurnState& t = shell->turn;
  if (t.promotion_pending) {
    for (const auto& [type, rect] : ui.promotion_buttons) {
      if (rect.contains(p.x, p.y)) return rect;
    }
    return std::nullopt;
  }
  for (const auto& [device, rect] : ui.player_menu_option_rects) {
    if (rect.contains(p.x, p.y)) return rect;
  }
  if (!shell->network.network_game()) {
    if (const char color = player_toggle_at(p); color != 0) return player_pill_rect(color);
  }
  const bool undo_ok = !any_non_human_players(shell->player_control);
  for (const Rect& button : {UNDO_BUTTON, ROTATE_BUTTON, AUTO_ROTATE_BUTTON, MENU_BUTTON}) {
    if (button == UNDO_BUTTON && !undo_ok) continue;
    if (button.contains(p.x, p.y)) return button;
  }
  return std::nullopt;
}

void App::draw_pointer_feedback() {
  SDL_Renderer* r = video.renderer();
  if (auto button = hovered_button()) {
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    fill_rounded_alpha(r, *button, std::min(button->h / 2, 12), HOVER_TINT, HOVER_ALPHA);
  }
  // The piece being dragged follows the pointer once it has left its square.
  const TurnState& t = shell->turn;
  if (!ui.drag_from || !ui.pointer || !t.selected_piece) return;
  if ((SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) == 0) return;
  const auto under = get_position_from_mouse(*ui.pointer, ui.rects, t.view_rotation);
  if (under && *under == *ui.drag_from) return;
  if (SDL_Texture* tex = images.find(t.selected_piece->type, t.selected_piece->color)) {
    const SDL_Rect dst{ui.pointer->x - PIECE_IMAGE_SIZE / 2, ui.pointer->y - PIECE_IMAGE_SIZE / 2,
                       PIECE_IMAGE_SIZE, PIECE_IMAGE_SIZE};
    SDL_RenderCopy(r, tex, nullptr, &dst);
  }
}

bool App::handle_events() {
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
    last_frame_eventful_ = true;
    switch (e.type) {
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_RESIZED) {
          video.handle_window_resize(e.window.data1, e.window.data2);
        } else if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
          ui.pointer.reset();  // no button stays lit once the pointer has left
        } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          close_window();
          return false;
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) {
          const Point p = get_canvas_mouse_pos(Point{e.button.x, e.button.y}, video.game_area());
          const rules::PiecePtr before = shell->turn.selected_piece;
          dispatch_click(p);
          // A press that picked a piece up may drop it on another square.
          const rules::PiecePtr& now = shell->turn.selected_piece;
          ui.drag_from.reset();
          if (now && now != before) ui.drag_from = now->position;
        }
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT) {
          handle_button_up(get_canvas_mouse_pos(Point{e.button.x, e.button.y}, video.game_area()));
        }
        break;
      case SDL_MOUSEMOTION:
        ui.pointer = get_canvas_mouse_pos(Point{e.motion.x, e.motion.y}, video.game_area());
        break;
      case SDL_KEYDOWN:
        handle_key(e.key);
        break;
      case SDL_QUIT:
        close_window();
        return false;
      default:
        break;
    }
  }
  return true;
}

void App::draw_frame_start() {
  SDL_Renderer* r = video.renderer();
  DrawContext ctx{r, *text, images, now_ms()};
  const auto clear = [r] {
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r, CANVAS_BACKGROUND.r, CANVAS_BACKGROUND.g, CANVAS_BACKGROUND.b, 255);
    SDL_RenderClear(r);
  };
  cached_this_frame_ = use_layers && layers.ready();
  if (!cached_this_frame_) {
    clear();
    ui.rects = draw_all_boards(ctx, ui.show_coordinates);
    draw_turn_indicator(ctx, shell->current_turn());
    return;
  }
  SlotRects rects = board_slot_rects();
  layers.refresh_boards(ui.show_coordinates ? "labels" : "plain", [&] {
    clear();
    rects = draw_all_boards(ctx, ui.show_coordinates);
  });
  const int rotation = shell->turn.view_rotation;
  layers.refresh_panels(side_panels_key(*shell) + std::to_string(rotation), [&] {
    draw_turn_panel_frame(ctx);
    draw_recent_moves_frame(ctx);
    draw_player_controls(ctx, *shell, /*with_letters=*/false);
    draw_ui_buttons(ctx, *shell);
    draw_threat_matrix_badge(ctx);
    // The four squares as they look with no king attacked.
    TurnState quiet;
    quiet.view_rotation = rotation;
    draw_threat_matrix_squares(ctx, quiet);
  });
  layers.copy_boards();
  ui.rects = rects;
  layers.copy_panels(TURN_PANEL_AREA);
  draw_turn_name(ctx, shell->current_turn());
}

void App::draw_frame_body() {
  DrawContext ctx{video.renderer(), *text, images, now_ms()};
  TurnState& turn = shell->turn;
  const SlotRects& rects = ui.rects;
  draw_check_markers(ctx, turn, rects);
  draw_pieces(ctx, turn, rects, ui.fallen_king);
  draw_move_animation(ctx, turn, rects);
  if (cached_this_frame_) {
    layers.copy_panels(RECENT_MOVES_AREA);
    draw_recent_moves_rows(ctx, turn);
    layers.copy_panels(PLAYERS_PANEL_AREA);
    draw_player_letters(ctx);
    layers.copy_panels(GAME_BUTTONS_AREA);
  } else {
    draw_recent_moves_panel(ctx, turn);
    draw_player_controls(ctx, *shell);
    draw_ui_buttons(ctx, *shell);
  }
  draw_last_move(ctx, turn.last_move, turn.view_rotation, rects);
  draw_highlights(ctx, turn.legal_moves, turn.illegal_moves, turn.view_rotation, rects);
  if (cached_this_frame_) {
    layers.copy_panels(MATRIX_AREA);
    draw_threat_matrix_squares(ctx, turn, true);
  } else {
    draw_threat_matrix(ctx, turn);
  }
  call(hooks.draw_menu_popup);
  call(hooks.draw_submenu_popup);
  ui.promotion_buttons = hooks.draw_promotion_window ? hooks.draw_promotion_window()
                                                     : draw_promotion_window(ctx, turn);
  draw_illegal_move_message(ctx, turn);
  draw_player_control_menu(ctx, *shell, ui.player_menu_option_rects);
  call(hooks.draw_confirmation_popup);
}

FrameResult App::run_frame() {
  const auto work_start = std::chrono::steady_clock::now();
  const bool animating = shell->turn.active_animation.has_value();

  // 1. The session has ended a network game: stop without drawing.
  if (hooks.server_ended_game && hooks.server_ended_game()) {
    log("NETWORK GAME: Server ended the game.");
    running = false;
    return FrameResult::Ended;
  }

  // A frame that begins with something moving, or handles an event, is
  // followed by another: its first steps drew the state before the change.
  last_frame_eventful_ = busy();

  // 2. Clear, boards (this frame's rectangles), turn panel.
  video.target_canvas();
  draw_frame_start();

  // 3. Window events, in arrival order.
  if (!handle_events()) return FrameResult::WindowClosed;

  // 4 to 9. Network and lobby steps.
  call(hooks.send_requested_game_state);
  call(hooks.run_lobby_commands);
  call(hooks.apply_received_game_state);
  call(hooks.network_pause_and_assignments);
  if (!simulation_paused) call(hooks.apply_network_move);
  if (!shell->turn.promotion_pending) call(hooks.apply_network_promotion);

  // 10. The bot's turn.
  if (bot_may_move()) call(hooks.bot_turn);

  // 11. Pieces, panels, frames, matrix, popups, messages.
  draw_frame_body();

  // 12 to 15. Game-over effect, replay, overlays, delayed menu close.
  call(hooks.game_over_bookkeeping);
  call(hooks.advance_replay);
  call(hooks.draw_game_over_effect);
  if (!(hooks.replay_shown && hooks.replay_shown())) call(hooks.draw_game_over_popup);
  call(hooks.draw_replay_bar);
  call(hooks.draw_spectating_and_notice);
  {
    DrawContext ctx{video.renderer(), *text, images, now_ms()};
    draw_paused_label(ctx, simulation_paused);
  }
  call(hooks.close_menu_when_due);

  // The button under the pointer, the piece being dragged.
  draw_pointer_feedback();

  // 16. Show it.
  const auto present_start = std::chrono::steady_clock::now();
  video.present_frame();

  const auto end = std::chrono::steady_clock::now();
  const double work_ms = std::chrono::duration<double, std::milli>(end - work_start).count();
  const double present_ms = std::chrono::duration<double, std::milli>(end - present_start).count();
  if (auto line = stats.add(work_ms, present_ms, animating)) log(*line);
  return running ? FrameResult::Continue : FrameResult::Ended;
}

FrameResult App::run_loop() {
  constexpr std::int64_t frame_ms = 1000 / FRAME_RATE;
  // Frame deadlines advance in thirds of milliseconds so 60 frames take 1 s.
  std::int64_t next_due_x3 = now_ms() * 3;
  while (running) {
    const FrameResult result = run_frame();
    if (result != FrameResult::Continue) return result;
    // Nothing changes: sleep until an event, a wake or a timer is due.
    if (auto idle = idle_wait_ms()) {
      if (*idle > 0) clock_->wait_for_event_ms(static_cast<std::uint32_t>(*idle));
      next_due_x3 = now_ms() * 3;
      continue;
    }
    // 17. The cap: wait for the frame's slot, never for more than a frame.
    next_due_x3 += 1000 * 3 / FRAME_RATE;
    const std::int64_t now_x3 = now_ms() * 3;
    if (next_due_x3 > now_x3) {
      const std::int64_t wait = (next_due_x3 - now_x3) / 3;
      if (wait > 0) clock_->sleep_ms(static_cast<std::uint32_t>(std::min(wait, frame_ms + 1)));
    } else if (now_x3 - next_due_x3 > 3 * 3 * frame_ms) {
      // Far behind (a stall): start counting again rather than race.
      next_due_x3 = now_x3;
    }
  }
  return FrameResult::Ended;
}

}  // namespace quatrane::game
