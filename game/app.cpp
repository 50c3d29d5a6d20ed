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
#include "game/popup_layer.h"
#include "game/shell/player_control.h"
#include "game/shell/turns.h"
#include "game/state_marks.h"
#include "game/threat_matrix.h"

namespace quatrane::game {

namespace {

constexpr int FRAME_RATE = 60;

}  // namespace

void PresentationEvents::play_sound(Sound sound) {
  app_.sounds().play(sound);
}

void PresentationEvents::game_loaded(bool game_over, rules::PiecePtr fallen_king) {
  app_.popups().game_loaded(game_over, std::move(fallen_king));
}

std::filesystem::path default_font_path(const ResourceRoots& roots) {
  auto p = roots.resource_path("assets/DejaVuSans.ttf");
  std::error_code ec;
  if (std::filesystem::exists(p, ec)) return p;
  return system_fallback_font();
}

std::unique_ptr<App> App::create(AppConfig config, std::string* error) {
  std::unique_ptr<App> app(new App());
  app->config_ = std::move(config);
  app->clock_ = app->config_.clock != nullptr ? app->config_.clock : &app->sdl_clock_;
  app->stats_ = FrameStats(app->config_.frame_stats);
  const LogFn log = [raw = app.get()](const std::string& line) { raw->log(line); };

  // The game session: the start position, its records and bots.
  app->session_ = std::make_unique<GameSession>(
      *app->clock_,
      app->config_.records ? *app->config_.records : records_paths_of(common::data_paths()),
      &app->events_);
  app->shell().hooks.console_line = [raw = app.get()](std::string_view line) {
    raw->log(std::string(line));
  };
  if (app->config_.command_line)
    shell::apply_command_line(app->shell(), *app->config_.command_line);

  // The window and its canvas, title and icon.
  if (!app->video_.create_game_window(log, app->config_.roots.resource_path("assets/icon.png"),
                                      error)) {
    return nullptr;
  }
  // The presentation's own state; sounds on; the pictures.
  app->text_ =
      std::make_unique<TextPainter>(app->video_.renderer(), default_font_path(app->config_.roots));
  if (!app->text_->has_font()) log("Missing: " + app->text_->font_file().string());
  app->sounds_.load(app->config_.roots, log);
  app->sounds_.set_sound_enabled(app->ui_.sound_enabled);
  app->images_ = load_images(app->video_.renderer(), app->config_.roots, log);
  if (!app->layers_.init(app->video_.renderer(), app->video_.canvas())) app->use_layers_ = false;
  // Menus, popups, the promotion window, the game-over effect and the overlays.
  app->popups_ = std::make_unique<PopupLayer>(*app);
  // A worker's wake is an event of our own in the window's queue; lines put
  // into the command queue (lobby reader, file dialogs) wake the loop.
  app->wake_event_ = SDL_RegisterEvents(1);
  if (app->wake_event_ != static_cast<std::uint32_t>(-1)) {
    app->wake_->set([type = app->wake_event_] {
      SDL_Event e{};
      e.type = type;
      SDL_PushEvent(&e);
    });
  }
  app->session_->records().lobby_commands->wake.set([wake = app->wake_] { wake->wake(); });
  return app;
}

App::~App() {
  wake_->set(nullptr);
  // Textures belong to the renderer, which GameVideo destroys last; the
  // session's sounds go nowhere once the popups are gone.
  popups_.reset();
  session_.reset();
  text_.reset();
  images_ = PieceImages();
}

void App::log(const std::string& line) const {
  if (config_.log) {
    config_.log(line);
    return;
  }
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void App::handle_key(const SDL_KeyboardEvent& key) {
  const SDL_Keycode sym = key.keysym.sym;
  if (sym == SDLK_SPACE) {
    if (key.repeat != 0) return;
    simulation_paused_ = !simulation_paused_;
    log(std::string("Simulation paused: ") + (simulation_paused_ ? "true" : "false"));
    return;
  }
  const bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
  if (popups_->key_press(sym, ctrl)) return;
  // The promotion choice takes every key, as it takes every click.
  if (shell().turn.promotion_pending) return;
  if (sym == SDLK_z && ctrl) {
    handle_undo_click(shell());  // only while every colour is played by a human
  } else if (sym == SDLK_r && !ctrl && key.repeat == 0) {
    handle_rotate_click(shell());
  }
}

bool App::bots_held() const {
  return simulation_paused_ || (!shell().network.network_game() && any_popup_open(popups_->popups));
}

bool App::busy() const {
  const TurnState& t = shell().turn;
  // The slide, the selection's glow, an attacked square's pulse and the
  // frame-counted "Can't go there" all change from frame to frame.
  if (t.active_animation || t.selected_piece || t.illegal_move_timer > 0 ||
      !t.check_notifications.empty()) {
    return true;
  }
  if (session_->bot_may_move(bots_held())) return true;
  return popups_->presentation_busy();
}

std::optional<std::int64_t> App::idle_wait_ms() const {
  if (last_frame_eventful_ || busy()) return std::nullopt;
  std::int64_t wait = IDLE_WAIT_MS;
  if (auto due = popups_->next_timed_change()) {
    wait = std::clamp<std::int64_t>(*due - now_ms(), 0, wait);
  }
  return wait;
}

void App::handle_button_up(Point p) {
  const std::optional<rules::Position> from = std::exchange(ui_.drag_from, std::nullopt);
  if (!from) return;
  const TurnState& t = shell().turn;
  const auto square = get_position_from_mouse(p, ui_.rects, t.view_rotation);
  // Released over another square while the piece is still the one picked
  // up: that square is the second click. Released where it was pressed,
  // the piece stays selected for the click-click way.
  if (!square || *square == *from || !t.selected_piece || t.selected_piece->position != *from) {
    return;
  }
  dispatch_click(p);
}

std::optional<Rect> App::hovered_button() const {
  if (!ui_.pointer || ui_.drag_from) return std::nullopt;
  const Point p = *ui_.pointer;
  if (auto target = popups_->hover_target(p)) {
    if (target->w == 0) return std::nullopt;
    return target;
  }
  const TurnState& t = shell().turn;
  if (t.promotion_pending) {
    if (auto rect = popups_->promotion_button_at(p)) return rect;
    return std::nullopt;
  }
  for (const auto& [device, rect] : ui_.player_menu_option_rects) {
    if (rect.contains(p.x, p.y)) return rect;
  }
  if (!shell().network.network_game()) {
    if (const char color = player_toggle_at(p); color != 0) return player_pill_rect(color);
  }
  const bool undo_ok = !any_non_human_players(shell().player_control);
  for (const Rect& button : {UNDO_BUTTON, ROTATE_BUTTON, AUTO_ROTATE_BUTTON, MENU_BUTTON}) {
    if (button == UNDO_BUTTON && !undo_ok) continue;
    if (button.contains(p.x, p.y)) return button;
  }
  return std::nullopt;
}

void App::draw_pointer_feedback() {
  SDL_Renderer* r = video_.renderer();
  if (auto button = hovered_button()) {
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    fill_rounded_alpha(r, *button, std::min(button->h / 2, 12), HOVER_TINT, HOVER_ALPHA);
  }
  // The piece being dragged follows the pointer once it has left its square.
  const TurnState& t = shell().turn;
  if (!ui_.drag_from || !ui_.pointer || !t.selected_piece) return;
  if ((SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) == 0) return;
  const auto under = get_position_from_mouse(*ui_.pointer, ui_.rects, t.view_rotation);
  if (under && *under == *ui_.drag_from) return;
  if (SDL_Texture* tex = images_.find(t.selected_piece->type, t.selected_piece->color)) {
    const SDL_Rect dst{ui_.pointer->x - PIECE_IMAGE_SIZE / 2, ui_.pointer->y - PIECE_IMAGE_SIZE / 2,
                       PIECE_IMAGE_SIZE, PIECE_IMAGE_SIZE};
    SDL_RenderCopy(r, tex, nullptr, &dst);
  }
}

void App::close_window() {
  session_->save_recording_on_exit();
  log("Window closed: shutting down.");
  running_ = false;
}

bool App::handle_events() {
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
    last_frame_eventful_ = true;
    switch (e.type) {
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_RESIZED) {
          video_.handle_window_resize(e.window.data1, e.window.data2);
        } else if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
          ui_.pointer.reset();  // no button stays lit once the pointer has left
        } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          close_window();
          return false;
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) {
          const Point p = get_canvas_mouse_pos(Point{e.button.x, e.button.y}, video_.game_area());
          const rules::PiecePtr before = shell().turn.selected_piece;
          dispatch_click(p);
          // A press that picked a piece up may drop it on another square.
          const rules::PiecePtr& now = shell().turn.selected_piece;
          ui_.drag_from.reset();
          if (now && now != before) ui_.drag_from = now->position;
        }
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT) {
          handle_button_up(get_canvas_mouse_pos(Point{e.button.x, e.button.y}, video_.game_area()));
        }
        break;
      case SDL_MOUSEMOTION:
        ui_.pointer = get_canvas_mouse_pos(Point{e.motion.x, e.motion.y}, video_.game_area());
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
  SDL_Renderer* r = video_.renderer();
  DrawContext ctx{r, *text_, images_, now_ms()};
  const auto clear = [r] {
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r, CANVAS_BACKGROUND.r, CANVAS_BACKGROUND.g, CANVAS_BACKGROUND.b, 255);
    SDL_RenderClear(r);
  };
  cached_this_frame_ = use_layers_ && layers_.ready();
  if (!cached_this_frame_) {
    clear();
    ui_.rects = draw_all_boards(ctx, ui_.show_coordinates);
    draw_turn_indicator(ctx, shell().current_turn());
    return;
  }
  SlotRects rects = board_slot_rects();
  layers_.refresh_boards(ui_.show_coordinates ? "labels" : "plain", [&] {
    clear();
    rects = draw_all_boards(ctx, ui_.show_coordinates);
  });
  const int rotation = shell().turn.view_rotation;
  layers_.refresh_panels(side_panels_key(shell()) + std::to_string(rotation), [&] {
    draw_turn_panel_frame(ctx);
    draw_recent_moves_frame(ctx);
    draw_player_controls(ctx, shell(), /*with_letters=*/false);
    draw_ui_buttons(ctx, shell());
    draw_threat_matrix_badge(ctx);
    // The four squares as they look with no king attacked.
    TurnState quiet;
    quiet.view_rotation = rotation;
    draw_threat_matrix_squares(ctx, quiet);
  });
  layers_.copy_boards();
  ui_.rects = rects;
  layers_.copy_panels(TURN_PANEL_AREA);
  draw_turn_name(ctx, shell().current_turn());
}

std::int64_t App::draw_frame_body() {
  DrawContext ctx{video_.renderer(), *text_, images_, now_ms()};
  TurnState& turn = shell().turn;
  const SlotRects& rects = ui_.rects;
  draw_check_markers(ctx, turn, rects);
  draw_pieces(ctx, turn, rects, ui_.fallen_king);
  draw_move_animation(ctx, turn, rects);
  if (cached_this_frame_) {
    layers_.copy_panels(RECENT_MOVES_AREA);
    draw_recent_moves_rows(ctx, turn);
    layers_.copy_panels(PLAYERS_PANEL_AREA);
    draw_player_letters(ctx);
    layers_.copy_panels(GAME_BUTTONS_AREA);
  } else {
    draw_recent_moves_panel(ctx, turn);
    draw_player_controls(ctx, shell());
    draw_ui_buttons(ctx, shell());
  }
  draw_last_move(ctx, turn.last_move, turn.view_rotation, rects);
  draw_highlights(ctx, turn.legal_moves, turn.illegal_moves, turn.view_rotation, rects);
  if (cached_this_frame_) {
    layers_.copy_panels(MATRIX_AREA);
    draw_threat_matrix_squares(ctx, turn, true);
  } else {
    draw_threat_matrix(ctx, turn);
  }
  popups_->draw_menus();
  popups_->draw_promotion_window();
  draw_illegal_move_message(ctx, turn);
  draw_player_control_menu(ctx, shell(), ui_.player_menu_option_rects);
  popups_->draw_confirmation();
  return ctx.now_ms;
}

FrameResult App::run_frame() {
  const auto work_start = std::chrono::steady_clock::now();
  const bool animating = shell().turn.active_animation.has_value();

  // The session has ended a network game: stop without drawing.
  if (session_->session_ended()) {
    running_ = false;
    return FrameResult::Ended;
  }

  // A frame that begins with something moving, or handles an event, is
  // followed by another: its first steps drew the state before the change.
  last_frame_eventful_ = busy();

  // Clear, boards (this frame's rectangles), turn panel.
  video_.target_canvas();
  draw_frame_start();

  // Window events, in arrival order.
  if (!handle_events()) return FrameResult::WindowClosed;

  // The game's own steps: network, lobby commands, the bot.
  session_->send_requested_game_state();
  if (session_->run_lobby_commands()) running_ = false;
  session_->run_network(simulation_paused_);
  session_->run_bot_turn(bots_held());

  // Pieces, panels, frames, matrix, popups, messages; then the time-driven
  // parts of what was drawn move on.
  finish_frame(shell().turn, draw_frame_body());

  // Game-over effect, replay, overlays, delayed menu close.
  popups_->update_game_over_fx();
  session_->advance_replay();
  popups_->draw_game_over();
  popups_->draw_replay_bar();
  popups_->draw_overlays();
  {
    DrawContext ctx{video_.renderer(), *text_, images_, now_ms()};
    draw_paused_label(ctx, simulation_paused_);
  }
  popups_->close_menu_when_due();

  // The button under the pointer, the piece being dragged.
  draw_pointer_feedback();

  // Show it.
  const auto present_start = std::chrono::steady_clock::now();
  video_.present_frame();

  const auto end = std::chrono::steady_clock::now();
  const double work_ms = std::chrono::duration<double, std::milli>(end - work_start).count();
  const double present_ms = std::chrono::duration<double, std::milli>(end - present_start).count();
  if (auto line = stats_.add(work_ms, present_ms, animating)) log(*line);
  return running_ ? FrameResult::Continue : FrameResult::Ended;
}

FrameResult App::run_loop() {
  constexpr std::int64_t frame_ms = 1000 / FRAME_RATE;
  // Frame deadlines advance in thirds of milliseconds so 60 frames take 1 s.
  std::int64_t next_due_x3 = now_ms() * 3;
  while (running_) {
    const FrameResult result = run_frame();
    if (result != FrameResult::Continue) return result;
    // Nothing changes: sleep until an event, a wake or a timer is due.
    if (auto idle = idle_wait_ms()) {
      if (*idle > 0) clock_->wait_for_event_ms(static_cast<std::uint32_t>(*idle));
      next_due_x3 = now_ms() * 3;
      continue;
    }
    // The cap: wait for the frame's slot, never for more than a frame.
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
