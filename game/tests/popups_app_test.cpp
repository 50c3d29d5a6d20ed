// The popups inside the running game: real SDL events through the App's click
// dispatch, the frame order, the options reaching the boards and the sounds,
// the game-over effect over a real position, and the whole road of saving,
// loading and watching a recording through the game's own file dialogs (the
// dialog answered by a script named in QUATRANE_FILE_CHOOSER).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "game/game_over_fx.h"
#include "game/menu_popup.h"
#include "game/panels.h"
#include "game/popup_layer.h"
#include "game/replay_bar.h"
#include "game/result_popup.h"
#include "game/shell/lobby_handling.h"
#include "game/shell/replay_mode.h"
#include "game/tests/app_fixture.h"
#include "rules/legality.h"

namespace quatrane::game::testing {
namespace {

namespace fs = std::filesystem;
using rules::PieceType;

class PopupAppTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    char tmpl[] = "/tmp/quatrane_popups_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::create_directories(dir_ / "saved_games");
    fs::create_directories(dir_ / "recordings");
    unsetenv("QUATRANE_FILE_CHOOSER");
    records_dir = dir_;
    start();
    layer_ = &app->popups();
    frame();
  }
  void TearDown() override {
    // Let a dialog worker that is still running finish before the folder goes.
    for (int i = 0; i < 200 && file_dialog_open(layer_->records); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    layer_ = nullptr;
    AppTest::TearDown();
    std::error_code ec;
    fs::remove_all(dir_, ec);
    unsetenv("QUATRANE_FILE_CHOOSER");
  }

  // The file chooser answers with this path (empty: cancelled).
  void answer_dialogs_with(const std::string& path) {
    const fs::path script = dir_ / "chooser.sh";
    std::ofstream(script) << "#!/bin/sh\n"
                          << (path.empty() ? "exit 1" : "echo '" + path + "'") << "\n";
    fs::permissions(script, fs::perms::owner_all);
    setenv("QUATRANE_FILE_CHOOSER", script.c_str(), 1);
  }
  // Frames until the dialog's answer has been handled.
  void frames_until_dialog_done() {
    for (int i = 0; i < 400; ++i) {
      const bool open = file_dialog_open(layer_->records);
      frame();
      if (!open && layer_->records.lobby_commands->empty()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    FAIL() << "the file dialog did not answer";
  }
  // Plays the first legal move of the colour to move through two clicks;
  // answers its target square.
  std::string play_first_legal_move() {
    auto moves = rules::get_all_legal_moves(shell().current_turn(), turn().game);
    EXPECT_FALSE(moves.empty());
    if (moves.empty()) return {};
    const std::string to = rules::square_text(moves.front().to_pos);
    play(rules::square_text(moves.front().from_pos), to);
    return to;
  }
  int moves_in_list() { return int(turn().game_metadata.moves.size()); }

  fs::path dir_;
  PopupLayer* layer_ = nullptr;
};

TEST_F(PopupAppTest, OpenMenuSwallowsBoardClicksAndClosesByItsButton) {
  click(centre(MENU_BUTTON));
  ASSERT_TRUE(layer_->popups.show_menu_popup);
  EXPECT_EQ(pixel(400, 373), BUTTON_COLOR);  // Save Game drawn
  click_square("B2W");                       // a White pawn, outside the popup
  EXPECT_FALSE(turn().selected_piece);
  click({500, 450});  // between buttons: nothing, stays open
  EXPECT_TRUE(layer_->popups.show_menu_popup);
  click(centre(MENU_CLOSE_BUTTON));
  EXPECT_FALSE(layer_->popups.show_menu_popup);
  click_square("B2W");
  EXPECT_TRUE(turn().selected_piece);
}

TEST_F(PopupAppTest, CoordinatesOffHidesTheLabelsAndSoundOffMutesAtOnce) {
  const Rect label_one{280, 980, 20, 16};  // "1" under White's board
  frame();
  ASSERT_GT(non_background(label_one), 0);

  click(centre(MENU_BUTTON));
  click(centre(MENU_OPTIONS_BUTTON));
  ASSERT_EQ(layer_->popups.submenu_popup, Submenu::Options);
  frame();            // the toggles are placed by drawing
  click({630, 490});  // Coordinates
  EXPECT_FALSE(app->ui().show_coordinates);
  frame();
  EXPECT_EQ(non_background(label_one), 0);
  EXPECT_EQ(pixel(260, 920), BOARD_BROWN);  // the squares stay

  click({630, 390});  // Sound: every sound at volume 0 at once
  EXPECT_FALSE(app->sounds().sound_enabled());
  for (Sound s : ALL_SOUNDS) {
    if (app->sounds().has(s)) {
      EXPECT_EQ(app->sounds().volume_of(s), 0);
    }
  }
  click({630, 390});
  EXPECT_TRUE(app->sounds().sound_enabled());
  if (app->sounds().has(Sound::Select)) {
    EXPECT_EQ(app->sounds().volume_of(Sound::Select), MIX_MAX_VOLUME);
  }

  click({630, 490});
  click({500, 660});  // Back to the menu
  EXPECT_TRUE(layer_->popups.show_menu_popup);
  frame();
  EXPECT_GT(non_background(label_one), 0);
}

TEST_F(PopupAppTest, NewGameAsksOnceMovesWereMadeAndYesStartsIt) {
  play("B2W", "D2W");
  ASSERT_EQ(moves_in_list(), 1);
  click(centre(MENU_BUTTON));
  click(centre(MENU_NEW_GAME_BUTTON));
  ASSERT_TRUE(layer_->popups.confirmation_popup);
  frame();
  click({585, 561});  // No: back to the menu, nothing lost
  EXPECT_TRUE(layer_->popups.show_menu_popup);
  EXPECT_EQ(moves_in_list(), 1);
  click(centre(MENU_NEW_GAME_BUTTON));
  frame();
  click({415, 561});  // Yes
  EXPECT_EQ(moves_in_list(), 0);
  EXPECT_FALSE(layer_->popups.show_menu_popup);
  EXPECT_FALSE(layer_->popups.confirmation_popup);
}

// Ends the game with White mated, the way the shell records an end.
void mate_white(TurnState& t) {
  t.game_over = true;
  t.game_over_title = "CHECKMATE";
  t.game_over_message = "Red & Green Win!\nWhite & Black Lose";
  t.game_over_mated = 'W';
}

TEST_F(PopupAppTest, CheckmateByAMoveStartsTheEffectAtTheKingAsDrawnAndTheFirstClickOnlySkipsIt) {
  // White's rook comes down file A of Red's board while the other holds file
  // B: Red, in the corner, is mated and moves next.
  set_position({{PieceType::King, 'W', "A5W"},
                {PieceType::King, 'R', "A1R"},
                {PieceType::King, 'B', "A5B"},
                {PieceType::King, 'G', "A5G"},
                {PieceType::Rook, 'W', "B7R"},
                {PieceType::Rook, 'W', "C8R"}});
  turn().view_rotation = 2;  // Red's board on the right
  frame();
  play("C8R", "A8R");
  ASSERT_TRUE(turn().game_over);
  ASSERT_TRUE(game_over_fx_running(layer_->fx));
  EXPECT_EQ(layer_->fx.fallen_king.get(), piece_at("A1R"));
  frame(80);
  const Point king = centre_of("A1R");
  EXPECT_EQ(layer_->king_center(), king);
  const Rgb glow = pixel(king.x, king.y + 40);  // the glow reaches past the square
  EXPECT_GT(glow.r, 2 * glow.g);
  EXPECT_LT(fallen_king_angle(layer_->fx, app->now_ms()), 1.0);  // not tipping yet

  // The first click ends the effect and nothing else: Undo is not pressed.
  app->sounds().clear_played();
  click(centre(UNDO_BUTTON));
  EXPECT_FALSE(game_over_fx_running(layer_->fx));
  EXPECT_TRUE(app->sounds().played().empty());
  EXPECT_DOUBLE_EQ(fallen_king_angle(layer_->fx, app->now_ms()), KING_TIP_ANGLE);
  // The pieces of this same frame drew the king lying.
  EXPECT_EQ(app->ui().fallen_king.piece, piece_at("A1R"));
  EXPECT_DOUBLE_EQ(app->ui().fallen_king.angle_degrees, KING_TIP_ANGLE);
  frame();
  EXPECT_EQ(pixel(290, 630), WOOD_DARKER);  // the result popup shows at once

  // Its New Game starts a fresh game.
  click(centre(RESULT_NEW_GAME_BUTTON));
  EXPECT_FALSE(turn().game_over);
  frame();
  EXPECT_FALSE(layer_->fx.done);
  EXPECT_EQ(layer_->fx.fallen_king, nullptr);
  EXPECT_EQ(turn().game.pieces.size(), 64u);
}

TEST_F(PopupAppTest, AnimationsOffShowsThePopupAtOnce) {
  layer_->popups.options.animations_enabled = false;
  mate_white(turn());
  frame();
  EXPECT_FALSE(game_over_fx_running(layer_->fx));
  EXPECT_TRUE(layer_->fx.done);
  EXPECT_EQ(pixel(290, 630), WOOD_DARKER);
  // A click elsewhere in a local game goes on to the side buttons.
  click(centre(MENU_BUTTON));
  EXPECT_TRUE(layer_->popups.show_menu_popup);
}

// The menus take every click while open, so the result popup must not hide
// them; it comes back once they close.
TEST_F(PopupAppTest, MenusOpenedAfterTheGameEndedAreNotHiddenByTheResultPopup) {
  layer_->popups.options.animations_enabled = false;
  play("B2W", "D2W");  // a move, so Exit Game asks first
  mate_white(turn());
  frame();
  const Point save_game_left{400, 373};  // inside the result popup's panel
  ASSERT_EQ(pixel(save_game_left.x, save_game_left.y), WOOD_DARKER);

  click(centre(MENU_BUTTON));
  frame();
  EXPECT_EQ(pixel(save_game_left.x, save_game_left.y), BUTTON_COLOR);

  click(centre(MENU_RECORDER_BUTTON));
  ASSERT_EQ(layer_->popups.submenu_popup, Submenu::Recording);
  frame();
  EXPECT_EQ(pixel(395, 477), BUTTON_COLOR);  // Replay Game, left of its label

  click(centre(layer_->popups.recording_back));
  click(centre(MENU_EXIT_BUTTON));
  ASSERT_TRUE(layer_->popups.confirmation_popup);
  frame();
  EXPECT_EQ(pixel(301, 500), PANEL_TAN);  // the confirmation's left border

  click(centre(layer_->popups.confirm_no));  // Cancel: back to the menu
  click(centre(MENU_CLOSE_BUTTON));
  frame();
  EXPECT_EQ(pixel(save_game_left.x, save_game_left.y), WOOD_DARKER);
}

TEST_F(PopupAppTest, LoadedFinishedGameShowsItsEndWithoutTheEffect) {
  set_position({{PieceType::King, 'W', "A5W"},
                {PieceType::King, 'R', "A1R"},
                {PieceType::King, 'B', "A5B"},
                {PieceType::King, 'G', "A5G"}});
  turn().game_over = true;
  turn().game_over_mated = 'R';
  turn().game_over_message = "White & Black Win!\nRed & Green Lose";
  // What a load reports once the rebuilt game turns out to be over.
  layer_->records.game_loaded(true, turn().game.piece_ptr_at(*rules::parse_square("A1R")));
  frame();
  EXPECT_FALSE(game_over_fx_running(layer_->fx));
  EXPECT_EQ(layer_->fx.fallen_king.get(), piece_at("A1R"));
  EXPECT_EQ(app->ui().fallen_king.piece, piece_at("A1R"));
  EXPECT_DOUBLE_EQ(app->ui().fallen_king.angle_degrees, KING_TIP_ANGLE);
  EXPECT_EQ(pixel(290, 630), WOOD_DARKER);
}

TEST_F(PopupAppTest, SaveLoadAndWatchTheRecordingThroughTheDialogs) {
  play("B2W", "D2W");
  ASSERT_EQ(moves_in_list(), 1);
  const fs::path saved = dir_ / "saved_games" / "mine.json";

  // Save Game: the button flashes, the menu closes by itself, the file is written.
  answer_dialogs_with(saved.string());
  click(centre(MENU_BUTTON));
  click(centre(MENU_SAVE_BUTTON));
  EXPECT_EQ(pixel(400, 373), FLASH_GREEN);
  frame(300);
  frames_until_dialog_done();
  EXPECT_FALSE(layer_->popups.show_menu_popup);
  ASSERT_TRUE(fs::exists(saved));

  // A new game, then Load Game brings the saved one back.
  click(centre(MENU_BUTTON));
  click(centre(MENU_NEW_GAME_BUTTON));
  frame();
  click({415, 561});
  ASSERT_EQ(moves_in_list(), 0);
  click(centre(MENU_BUTTON));
  click(centre(MENU_LOAD_BUTTON));
  frame(300);  // the menu closes by itself 300 ms after the press
  frames_until_dialog_done();
  EXPECT_FALSE(layer_->popups.show_menu_popup);
  EXPECT_EQ(moves_in_list(), 1);
  EXPECT_TRUE(piece_at("D2W"));

  // Two more moves make a recording; watch it from the Recording submenu.
  const std::string red_target = play_first_legal_move();
  ASSERT_EQ(moves_in_list(), 2);
  ASSERT_TRUE(layer_->records.record_filename);
  const std::string recording = *layer_->records.record_filename;
  answer_dialogs_with(recording);
  click(centre(MENU_BUTTON));
  click(centre(MENU_RECORDER_BUTTON));
  frame();
  click({500, 475});  // Replay Game
  frames_until_dialog_done();
  ASSERT_TRUE(layer_->records.replay);
  EXPECT_EQ(layer_->records.replay->index, 0);
  EXPECT_FALSE(piece_at("D2W"));  // position 0: the start
  frame();
  EXPECT_EQ(pixel(500, 626), PANEL_TAN);  // the bar

  const auto button = [](ReplayButton b) {
    const Rect r = replay_button_rect(b);
    return Point{r.x + r.w / 2, r.y + r.h / 2};
  };
  app->sounds().clear_played();
  click(button(ReplayButton::Next));
  EXPECT_EQ(layer_->records.replay->index, 1);
  EXPECT_TRUE(piece_at("D2W"));
  EXPECT_EQ(app->sounds().played(), std::vector<Sound>{Sound::Select});
  click_square("B2R");  // board clicks go to the bar while a replay is shown
  EXPECT_FALSE(turn().selected_piece);
  click({500, 640});  // on the bar's panel, off its buttons: nothing, no sound
  EXPECT_EQ(layer_->records.replay->index, 1);
  EXPECT_EQ(app->sounds().played(), std::vector<Sound>{Sound::Select});
  click(button(ReplayButton::Exit));
  EXPECT_FALSE(layer_->records.replay);
  EXPECT_EQ(moves_in_list(), 2);
  EXPECT_TRUE(piece_at(red_target));
}

TEST_F(PopupAppTest, SaveAndExitCancelledLeavesTheGameRunning) {
  play("B2W", "D2W");
  answer_dialogs_with("");
  click(centre(MENU_BUTTON));
  click(centre(MENU_EXIT_BUTTON));
  ASSERT_TRUE(layer_->popups.confirmation_popup);
  frame();
  click({370, 561});  // Save & Exit
  EXPECT_FALSE(layer_->popups.confirmation_popup);
  frames_until_dialog_done();
  EXPECT_TRUE(app->running());
  EXPECT_FALSE(layer_->popups.show_menu_popup);
  EXPECT_FALSE(layer_->popups.confirmation_popup);
}

// The keyboard: Escape walks out of the popups (and opens the menu when none
// is open), Ctrl+Z takes a move back where Undo may, R turns the view, and a
// replay steps by one ply, a round of four, or to its ends.
TEST_F(PopupAppTest, KeysDoWhatTheirButtonsDo) {
  auto key = [&](SDL_Keycode k, Uint16 mod = KMOD_NONE) {
    press_key(k, mod);
    frame();
  };
  key(SDLK_ESCAPE);
  EXPECT_TRUE(layer_->popups.show_menu_popup);
  key(SDLK_r);  // the open menu takes every key
  EXPECT_EQ(turn().view_rotation, 0);
  key(SDLK_ESCAPE);
  EXPECT_FALSE(layer_->popups.show_menu_popup);
  layer_->popups.submenu_popup = Submenu::Options;
  key(SDLK_ESCAPE);
  EXPECT_EQ(layer_->popups.submenu_popup, Submenu::None);
  EXPECT_TRUE(layer_->popups.show_menu_popup);
  key(SDLK_ESCAPE);
  shell().player_control.player_menu_open = 'G';
  key(SDLK_ESCAPE);
  EXPECT_FALSE(shell().player_control.player_menu_open);
  EXPECT_FALSE(layer_->popups.show_menu_popup);

  key(SDLK_r);
  EXPECT_EQ(turn().view_rotation, 3);
  play("B2W", "D2W");
  play("B2R", "D2R");
  key(SDLK_z);  // without Ctrl: nothing
  EXPECT_EQ(turn().move_history.size(), 2u);
  key(SDLK_z, KMOD_LCTRL);
  EXPECT_EQ(turn().move_history.size(), 1u);
  set_input_device(shell().player_control, 'G', DEVICE_AI_EASY);
  key(SDLK_z, KMOD_RCTRL);  // a bot plays: no undo, as with the button
  EXPECT_EQ(turn().move_history.size(), 1u);
  set_input_device(shell().player_control, 'G', DEVICE_HUMAN);

  // A recording of nine plies, watched.
  for (auto [from, to] : {std::pair{"B2R", "D2R"},
                          {"B2B", "D2B"},
                          {"B2G", "D2G"},
                          {"B3W", "D3W"},
                          {"B3R", "D3R"},
                          {"B3B", "D3B"},
                          {"B3G", "D3G"},
                          {"B4W", "D4W"}}) {
    play(from, to);
  }
  ASSERT_TRUE(layer_->records.record_filename);
  ASSERT_TRUE(start_replay(layer_->records, *layer_->records.record_filename));
  const int count = layer_->records.replay->count();
  ASSERT_EQ(count, 9);
  struct Step {
    SDL_Keycode key;
    int index;
  } steps[] = {{SDLK_RIGHT, 1},  {SDLK_PAGEDOWN, 5}, {SDLK_LEFT, 4}, {SDLK_END, 9},
               {SDLK_PAGEUP, 5}, {SDLK_HOME, 0},     {SDLK_LEFT, 0}, {SDLK_PAGEDOWN, 4}};
  for (const Step& st : steps) {
    key(st.key);
    ASSERT_TRUE(layer_->records.replay);
    EXPECT_EQ(layer_->records.replay->index, st.index) << st.key;
  }
  key(SDLK_ESCAPE);
  EXPECT_FALSE(layer_->records.replay);
  EXPECT_EQ(turn().move_history.size(), 9u);
}

}  // namespace
}  // namespace quatrane::game::testing
