// The click dispatch through real SDL events: which step takes a click, what
// goes on to the board, the player list, keys, resize and close.
#include <gtest/gtest.h>

#include "game/panels.h"
#include "game/popup_layer.h"
#include "game/promotion_window.h"
#include "game/replay_bar.h"
#include "game/shell/player_control.h"
#include "game/shell/replay_mode.h"
#include "game/tests/app_fixture.h"

namespace quatrane::game::testing {
namespace {

using rules::PieceType;
using ClickTest = AppTest;

TEST_F(ClickTest, OpenPromotionTakesEveryClickUntilAButtonIsHit) {
  start();
  // A White pawn one step from file A of Red's board.
  set_position({{PieceType::King, 'W', "A5W"},
                {PieceType::Pawn, 'W', "B3R"},
                {PieceType::King, 'R', "A8R"},
                {PieceType::King, 'B', "A5B"},
                {PieceType::King, 'G', "A4G"}});
  frame();
  play("B3R", "A3R");
  ASSERT_TRUE(turn().promotion_pending);
  frame();
  save_png("promotion_window");
  EXPECT_EQ(turn().move_history.size(), 1u);
  click(centre(UNDO_BUTTON));
  click(centre(ROTATE_BUTTON));
  click_square("A8R");  // Red's king: Red is to move, but the window is open
  EXPECT_EQ(turn().move_history.size(), 1u);
  EXPECT_EQ(turn().view_rotation, 0);
  EXPECT_FALSE(turn().selected_piece);
  click({500, 420});  // the window's title: nothing
  EXPECT_TRUE(turn().promotion_pending);

  const auto buttons = promotion_button_rects();
  ASSERT_EQ(buttons.size(), 4u);
  EXPECT_EQ(buttons[3].first, PieceType::Knight);
  EXPECT_EQ(buttons[3].second, (Rect{360, 580, 280, 36}));
  click(centre(buttons[3].second));
  EXPECT_FALSE(turn().promotion_pending);
  EXPECT_EQ(piece_at("A3R")->type, PieceType::Knight);
  frame();
  EXPECT_FALSE(rect_has(PROMOTION_POPUP_RECT, BUTTON_COLOR));
  // The promotion went into the move's record.
  EXPECT_EQ(turn().game_metadata.moves.back().promotion, rules::PieceType::Knight);
}

TEST_F(ClickTest, AfterTheGameEndsUndoAndThePlayersListWorkButTheBoardDoesNot) {
  start();
  app->popups().popups.options.animations_enabled = false;  // no effect takes the clicks
  frame();
  play("B2W", "D2W");
  turn().game_over = true;
  click_square("B2R");
  EXPECT_FALSE(turn().selected_piece);
  click(centre(UNDO_BUTTON));
  EXPECT_TRUE(turn().move_history.empty());
  EXPECT_FALSE(turn().game_over);  // taking back the last move reopened it

  // A finished game with a bot: its list's choices still work, so the bot
  // can be made human and the game taken back.
  set_input_device(shell().player_control, 'R', DEVICE_AI_HARD);
  turn().game_over = true;
  click(centre(*player_toggle_rect('R')));
  ASSERT_EQ(shell().player_control.player_menu_open, 'R');
  frame();
  ASSERT_TRUE(app->ui().player_menu_option_rects.count("human"));
  click(centre(app->ui().player_menu_option_rects.at("human")));
  EXPECT_EQ(get_input_device(shell().player_control, 'R'), DEVICE_HUMAN);
  EXPECT_FALSE(shell().player_control.player_menu_open);
}

TEST_F(ClickTest, ViewButtons) {
  start();
  frame();
  const int expected[] = {3, 2, 1, 0};
  for (int r : expected) {
    click(centre(ROTATE_BUTTON));
    EXPECT_EQ(turn().view_rotation, r);
  }
  play("B2W", "D2W");  // Red to move
  click(centre(AUTO_ROTATE_BUTTON));
  EXPECT_TRUE(turn().auto_rotate);
  EXPECT_EQ(turn().view_rotation, 3);  // Red at the bottom
  frame();
  // Red's A1 is now drawn at White's usual corner.
  EXPECT_EQ(pixel(260, 920), BOARD_BROWN);
  EXPECT_EQ(rules::square_text(*get_position_from_mouse({300, 950}, app->ui().rects, 3)), "A1R");
  click(centre(ROTATE_BUTTON));
  EXPECT_EQ(turn().view_rotation, 3);
  // A Red move through the turned view: clicks land on Red's squares.
  play("B2R", "D2R");
  EXPECT_EQ(piece_at("D2R")->color, 'R');
  EXPECT_EQ(turn().view_rotation, 2);  // Black's turn at the bottom
}

TEST_F(ClickTest, PlayerListChangesControlAndOtherClicksGoOn) {
  start();
  frame();
  // The pill's whole face is the button, its left part too.
  app->sounds().clear_played();
  click({100, 824});
  ASSERT_EQ(shell().player_control.player_menu_open, std::optional<char>('W'));
  EXPECT_EQ(app->sounds().played(), std::vector<Sound>{Sound::Select});
  click({100, 824});
  EXPECT_FALSE(shell().player_control.player_menu_open);
  click({175, 824});
  ASSERT_EQ(shell().player_control.player_menu_open, std::optional<char>('W'));
  save_png("player_list");
  const Rect list = player_menu_rect('W');
  EXPECT_TRUE(rect_has(list, PANEL_TAN));
  // Its caption names the colour, in White's tone.
  EXPECT_TRUE(rect_has(
      Rect{list.x, list.y - PLAYER_MENU_CAPTION_HEIGHT, list.w, PLAYER_MENU_CAPTION_HEIGHT},
      WHITE));
  // A click elsewhere is handled as if the list were not there.
  click_square("B2W");
  EXPECT_TRUE(turn().selected_piece);
  EXPECT_TRUE(shell().player_control.player_menu_open);
  click_square("B2W");  // drop the selection again

  const Rect easy = app->ui().player_menu_option_rects.at("ai_easy");
  EXPECT_EQ(easy, (Rect{233, 749, 120, 24}));
  click(centre(easy));
  EXPECT_EQ(get_input_device(shell().player_control, 'W'), Device::AiEasy);
  EXPECT_FALSE(shell().player_control.player_menu_open);

  // Undo is refused with a bot in the game: no sound, nothing undone.
  app->sounds().clear_played();
  click(centre(UNDO_BUTTON));
  EXPECT_TRUE(app->sounds().played().empty());

  // A second toggle click closes the list.
  click({175, 859});
  EXPECT_EQ(shell().player_control.player_menu_open, std::optional<char>('R'));
  click({175, 859});
  EXPECT_FALSE(shell().player_control.player_menu_open);
}

TEST_F(ClickTest, BotStepRunsOnlyWhenABotMayMove) {
  start();
  // An engine without a move: the bot step of a frame starts a job whenever
  // it runs and finds none, so clearing the job before each frame shows
  // whether that frame's step ran.
  BotContext& bots = app->session().bots();
  bots.choose = [](rules::Color, rules::GameState&, common::BotLevel, const std::atomic<bool>&) {
    return std::optional<SquarePair>();
  };
  int calls = 0;
  const auto run = [&](int n) {
    for (int i = 0; i < n; ++i) {
      bots.ai_job.reset();
      frame();
      if (bots.ai_job) ++calls;
    }
  };
  run(3);
  EXPECT_EQ(calls, 0);
  set_input_device(shell().player_control, 'W', DEVICE_AI_HARD);
  run(3);
  EXPECT_EQ(calls, 3);
  press_key(SDLK_SPACE);
  run(3);
  EXPECT_TRUE(app->simulation_paused());
  EXPECT_TRUE(logged("Simulation paused: true"));
  EXPECT_EQ(calls, 3);
  press_key(SDLK_a);  // other keys do nothing
  press_key(SDLK_SPACE);
  run(1);
  EXPECT_TRUE(logged("Simulation paused: false"));
  EXPECT_EQ(calls, 4);
  // A local game's bots wait while a menu, a submenu or a confirmation is
  // open, so nothing happens behind it.
  PopupState& popups = app->popups().popups;
  const std::function<void()> openers[] = {
      [&] { popups.show_menu_popup = true; },
      [&] { popups.submenu_popup = Submenu::Options; },
      [&] {
        popups.confirmation_popup = Confirmation{"Exit Quatrane?", "", "exit_game"};
      },
  };
  for (const auto& open : openers) {
    open();
    run(2);
    EXPECT_EQ(calls, 4);
    popups.show_menu_popup = false;
    popups.submenu_popup = Submenu::None;
    popups.confirmation_popup.reset();
  }
  run(1);
  EXPECT_EQ(calls, 5);
  turn().game_over = true;
  run(1);
  EXPECT_EQ(calls, 5);
}

TEST_F(ClickTest, PopupsSwallowBeforeTheBoard) {
  start();
  frame();
  PopupLayer& layer = app->popups();
  layer.popups.show_menu_popup = true;  // an open menu takes every click
  click_square("B2W");
  EXPECT_FALSE(turn().selected_piece);
  EXPECT_TRUE(layer.popups.show_menu_popup);
  layer.popups.show_menu_popup = false;
  click(centre(MENU_BUTTON));
  EXPECT_TRUE(layer.popups.show_menu_popup);
  layer.popups.show_menu_popup = false;
  click_square("B2W");
  EXPECT_TRUE(turn().selected_piece);

  // A shown replay, then a running game-over effect, take every click first.
  click_square("B2W");  // drop the selection
  Records& records = app->session().records();
  records.replay = ReplayState{};
  layer.fx.fx = FxRun{};
  const Rect play = replay_button_rect(ReplayButton::PlayPause);
  click({play.x + play.w / 2, play.y + play.h / 2});
  EXPECT_TRUE(records.replay->playing);  // the replay bar had it, not the effect
  records.replay->playing = false;
  click_square("B2W");
  EXPECT_FALSE(turn().selected_piece);
  records.replay.reset();
  layer.fx.fx = FxRun{};
  click_square("B2W");  // ends the effect only
  EXPECT_FALSE(layer.game_over_effect_running());
  EXPECT_FALSE(turn().selected_piece);
  click_square("B2W");  // now the board has it
  EXPECT_TRUE(turn().selected_piece);

  // Right clicks are ignored.
  push_click(centre_of("B2W"), SDL_BUTTON_RIGHT);
  frame();
  EXPECT_TRUE(turn().selected_piece);
}

TEST_F(ClickTest, ResizeSnapsToASquareAndCloseEndsTheLoop) {
  start();
  frame();
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = SDL_GetWindowID(app->video().window());
  e.window.event = SDL_WINDOWEVENT_RESIZED;
  e.window.data1 = 800;
  e.window.data2 = 600;
  SDL_PushEvent(&e);
  frame();
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(app->video().window(), &w, &h);
  EXPECT_EQ(w, 600);
  EXPECT_EQ(h, 600);
  // Clicks still land on the right squares in the smaller window.
  click_square("B2W");
  EXPECT_TRUE(turn().selected_piece);

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_EQ(frame(), FrameResult::WindowClosed);
  EXPECT_FALSE(app->running());
  EXPECT_TRUE(logged("Window closed: shutting down."));
}

// The command line's lines come first, before the window's, and its network
// settings are the shell's from the start.
TEST_F(ClickTest, CommandLineReachesTheShellBeforeTheWindowOpens) {
  command_line = shell::parse_command_line(
      {"--network", "Ann", R"({"W":"Ann","R":"AI"})", "127.0.0.1", "--host", "ABCD1234"});
  start();
  EXPECT_TRUE(shell().network.network_game());
  EXPECT_TRUE(shell().network.settings.network_is_host);
  ASSERT_GE(log_lines.size(), 6u);
  EXPECT_EQ(log_lines[0], "NETWORK GAME STARTED");
  EXPECT_EQ(log_lines[4], "Host: true");
  EXPECT_EQ(log_lines[5].rfind("DISPLAY: ", 0), 0u) << log_lines[5];
}

// The cap waits out each frame's share of a second: 60 frames take a second of
// the (stepped) clock, never less, while something moves (here the glow of
// a selected piece).
TEST_F(ClickTest, LoopHoldsSixtyFramesASecond) {
  start();
  frame();
  click_square("B2W");  // something moves: the glow of the selection
  ASSERT_TRUE(turn().selected_piece);
  // A network link whose session ends at the start of frame 61.
  struct EndsAtFrame61 final : NetworkLink {
    int frames_run = 0;
    bool server_ended_game() override { return ++frames_run == 61; }
  };
  app->session().set_network_link(std::make_unique<EndsAtFrame61>());
  const std::int64_t t0 = clock.now_ms();
  EXPECT_EQ(app->run_loop(), FrameResult::Ended);
  EXPECT_TRUE(logged("NETWORK GAME: Server ended the game."));
  // Frame 61 starts once 60 frame slots have passed.
  const std::int64_t elapsed = clock.now_ms() - t0;
  EXPECT_GE(elapsed, 995);
  EXPECT_LE(elapsed, 1001);
}

// Idle, the loop redraws only when something changes: after a frame with
// no event and nothing moving it may sleep (at most a second, less when a
// notice runs out); an event, a slide, a selection, a bot to move, a
// message's countdown or the check pulse each keep the frames coming.
TEST_F(ClickTest, TheLoopSleepsOnlyWhileNothingChanges) {
  start();
  frame();
  EXPECT_EQ(app->idle_wait_ms(), std::nullopt);  // the first frame had work
  frame();
  EXPECT_EQ(app->idle_wait_ms(), App::IDLE_WAIT_MS);

  press_key(SDLK_a);  // any event: the next frame must show its effect
  frame();
  EXPECT_EQ(app->idle_wait_ms(), std::nullopt);
  frame();
  EXPECT_EQ(app->idle_wait_ms(), App::IDLE_WAIT_MS);

  struct Case {
    const char* name;
    std::function<void()> make;
    std::function<void()> undo;
  } cases[] = {
      {"selection", [&] { click_square("B2W"); }, [&] { click_square("B2W"); }},
      {"slide and after it", [&] { play("B2W", "D2W"); }, [] {}},
      {"message countdown", [&] { turn().illegal_move_timer = 3; }, [] {}},
      {"check pulse",
       [&] {
         turn().check_notifications = {{'G', 'W'}};
       },
       [&] { turn().check_notifications.clear(); }},
      {"bot to move", [&] { set_input_device(shell().player_control, 'R', DEVICE_AI_EASY); },
       [&] { set_input_device(shell().player_control, 'R', DEVICE_HUMAN); }},
      {"menu button flash", [&] { app->popups().popups.save_flash_time = clock.now_ms() + 60000; },
       [&] { app->popups().popups.save_flash_time = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    frame();
    EXPECT_EQ(app->idle_wait_ms(), std::nullopt);
    c.undo();
    for (int i = 0; i < 20 && app->idle_wait_ms() == std::nullopt; ++i) frame();
    EXPECT_EQ(app->idle_wait_ms(), App::IDLE_WAIT_MS);
  }

  // A bot held by SPACE does not keep the frames coming.
  set_input_device(shell().player_control, turn().current_turn(), DEVICE_AI_EASY);
  press_key(SDLK_SPACE);
  frames(2);
  EXPECT_EQ(app->idle_wait_ms(), App::IDLE_WAIT_MS);
  set_input_device(shell().player_control, turn().current_turn(), DEVICE_HUMAN);

  // A notice running out in 250 ms: the sleep ends then.
  app->session().records().notice.game_notice = "Game saved: x.json";
  app->session().records().notice.game_notice_until = clock.now_ms() + 250;
  EXPECT_EQ(app->idle_wait_ms(), 250);

  // A worker's wake is an event: the loop runs a frame for it.
  app->loop_wake()->wake();
  frame();
  EXPECT_EQ(app->idle_wait_ms(), std::nullopt);
}

// Drag and drop: press on a piece, release on a legal target, and the move
// is made; released on its own square the piece stays selected and the
// click-click way goes on; released off the boards nothing happens.
TEST_F(ClickTest, APieceDraggedOntoATargetMoves) {
  start();
  frame();
  push_mouse(SDL_MOUSEBUTTONDOWN, centre_of("B2W"));
  push_mouse(SDL_MOUSEMOTION, centre_of("C2W"));
  push_mouse(SDL_MOUSEMOTION, centre_of("D2W"));
  push_mouse(SDL_MOUSEBUTTONUP, centre_of("D2W"));
  frame();
  ASSERT_TRUE(piece_at("D2W"));
  EXPECT_EQ(piece_at("D2W")->color, 'W');
  EXPECT_EQ(turn().current_turn(), 'R');

  push_mouse(SDL_MOUSEBUTTONDOWN, centre_of("B2R"));
  push_mouse(SDL_MOUSEBUTTONUP, centre_of("B2R"));
  frame();
  EXPECT_TRUE(turn().selected_piece);
  click_square("D2R");  // the second click of the click-click way
  EXPECT_TRUE(piece_at("D2R"));

  push_mouse(SDL_MOUSEBUTTONDOWN, centre_of("B2B"));
  push_mouse(SDL_MOUSEBUTTONUP, centre(UNDO_BUTTON));  // no square: nothing
  frame();
  EXPECT_EQ(turn().move_history.size(), 2u);
  // A drop on a square that is no target ends the selection, as a click would.
  EXPECT_TRUE(turn().selected_piece);
  click_square("B2B");  // deselect
  push_mouse(SDL_MOUSEBUTTONDOWN, centre_of("B2B"));
  push_mouse(SDL_MOUSEBUTTONUP, centre_of("C3B"));
  frame();
  EXPECT_EQ(turn().move_history.size(), 2u);
  EXPECT_FALSE(turn().selected_piece);
}

// The button under the pointer lights up: lighter than its fill, only while
// the pointer is on it; a disabled Undo stays dark.
TEST_F(ClickTest, ButtonsLightUpUnderThePointer) {
  start();
  frame();
  const Point inside{ROTATE_BUTTON.x + 6, ROTATE_BUTTON.y + ROTATE_BUTTON.h / 2};
  EXPECT_EQ(pixel(inside.x, inside.y), BUTTON_COLOR);
  push_mouse(SDL_MOUSEMOTION, inside);
  frame();
  const Rgb lit = pixel(inside.x, inside.y);
  EXPECT_GT(lit.r, BUTTON_COLOR.r);
  EXPECT_GT(lit.g, BUTTON_COLOR.g);
  EXPECT_EQ(pixel(UNDO_BUTTON.x + 6, UNDO_BUTTON.y + 14), BUTTON_COLOR);
  save_png("hover_rotate");

  // A pill is lit on its whole face.
  push_mouse(SDL_MOUSEMOTION, {90, 824});
  frame();
  EXPECT_EQ(pixel(inside.x, inside.y), BUTTON_COLOR);
  const Rgb pill = pixel(150, 812);
  EXPECT_GT(pill.r + pill.g + pill.b, 55 + 80 + 140);

  set_input_device(shell().player_control, 'R', DEVICE_AI_EASY);
  push_mouse(SDL_MOUSEMOTION, {UNDO_BUTTON.x + 6, UNDO_BUTTON.y + 14});
  frame();
  EXPECT_EQ(pixel(UNDO_BUTTON.x + 6, UNDO_BUTTON.y + 14), BUTTON_DISABLED);
}

}  // namespace
}  // namespace quatrane::game::testing
