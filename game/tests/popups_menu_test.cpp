// The main menu, the Options and Recording submenus and the confirmation popup:
// what each click does, in which order the buttons are tested, and what the
// drawn popups look like where it matters.
#include <gtest/gtest.h>

#include "game/menu_popup.h"
#include "game/recording_menu.h"
#include "popups_fixture.h"

namespace quatrane::game::testing {
namespace {

using Calls = std::vector<std::string>;

// One click on the open main menu: who the player is, the host calls expected in order, and the
// popup state left behind.
struct MenuCase {
  const char* name;
  Point click;
  // A guest is network without is_host. has_moves decides whether New Game and Exit ask first,
  // because only then is there progress to lose.
  bool network, is_host, spectator, has_moves;
  Calls calls;
  bool menu_open_after;
  Submenu submenu_after;
  const char* confirmation_action;  // nullptr: none
};

class MenuClickTest : public ::testing::TestWithParam<MenuCase> {};

// Starts each case with only the menu open and sends a single click. The timed closing is not run
// here, so the Save and Load rows still find the menu open.
TEST_P(MenuClickTest, ButtonActs) {
  const MenuCase& c = GetParam();
  FakeHost host;
  host.network = c.network;
  host.host = c.is_host;
  host.spectator = c.spectator;
  host.has_moves = c.has_moves;
  PopupState s;
  s.show_menu_popup = true;
  handle_menu_click(s, host, c.click, 5000);
  // Compares the whole log, so a missing, extra or misplaced call fails, a second click sound
  // included.
  EXPECT_EQ(host.calls, c.calls);
  EXPECT_EQ(s.show_menu_popup, c.menu_open_after);
  EXPECT_EQ(s.submenu_popup, c.submenu_after);
  // Null is handled first because an action text cannot be compared with a null pointer.
  if (c.confirmation_action == nullptr) {
    EXPECT_FALSE(s.confirmation_popup);
  } else {
    // ASSERT stops the test here, before the next line would read from an empty optional.
    ASSERT_TRUE(s.confirmation_popup);
    EXPECT_EQ(s.confirmation_popup->action, c.confirmation_action);
  }
}

// Taken from the layout's own rectangles, so the cases still hit their buttons when the menu is
// rearranged.
const Point SAVE = centre(MENU_SAVE_BUTTON), LOAD = centre(MENU_LOAD_BUTTON),
            OPTIONS = centre(MENU_OPTIONS_BUTTON), RECORDER = centre(MENU_RECORDER_BUTTON),
            NEW_GAME = centre(MENU_NEW_GAME_BUTTON), EXIT = centre(MENU_EXIT_BUTTON),
            CLOSE = centre(MENU_CLOSE_BUTTON);

// The four flags in each row are network, is_host, spectator and has_moves. New Game and Exit act
// at once without moves and ask with them. A guest's Load and a spectator's New Game do nothing,
// not even a click sound. Exit without moves ends the loop and leaves the menu open. The names
// become test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Menu, MenuClickTest,
    ::testing::Values(
        MenuCase{"save",
                 SAVE,
                 false,
                 false,
                 false,
                 true,
                 {"select", "dialog:save"},
                 true,
                 Submenu::None,
                 nullptr},
        MenuCase{"load_local",
                 LOAD,
                 false,
                 false,
                 false,
                 true,
                 {"select", "dialog:load"},
                 true,
                 Submenu::None,
                 nullptr},
        MenuCase{"load_network_host",
                 LOAD,
                 true,
                 true,
                 false,
                 true,
                 {"select", "dialog:load"},
                 true,
                 Submenu::None,
                 nullptr},
        MenuCase{"load_hidden_for_guest",
                 LOAD,
                 true,
                 false,
                 false,
                 true,
                 {},
                 true,
                 Submenu::None,
                 nullptr},
        MenuCase{"new_game_no_moves",
                 NEW_GAME,
                 false,
                 false,
                 false,
                 false,
                 {"select", "new_game"},
                 false,
                 Submenu::None,
                 nullptr},
        MenuCase{"new_game_asks",
                 NEW_GAME,
                 false,
                 false,
                 false,
                 true,
                 {"select"},
                 false,
                 Submenu::None,
                 "new_game"},
        MenuCase{"new_game_spectator",
                 NEW_GAME,
                 true,
                 false,
                 true,
                 true,
                 {},
                 true,
                 Submenu::None,
                 nullptr},
        MenuCase{"options",
                 OPTIONS,
                 false,
                 false,
                 false,
                 true,
                 {"select"},
                 false,
                 Submenu::Options,
                 nullptr},
        MenuCase{"recorder",
                 RECORDER,
                 false,
                 false,
                 false,
                 true,
                 {"select"},
                 false,
                 Submenu::Recording,
                 nullptr},
        MenuCase{"exit_no_moves",
                 EXIT,
                 false,
                 false,
                 false,
                 false,
                 {"select", "end_loop"},
                 true,
                 Submenu::None,
                 nullptr},
        MenuCase{"exit_asks",
                 EXIT,
                 false,
                 false,
                 false,
                 true,
                 {"select"},
                 false,
                 Submenu::None,
                 "exit_game"},
        MenuCase{
            "close", CLOSE, false, false, false, true, {"select"}, false, Submenu::None, nullptr},
        MenuCase{"between_buttons",
                 Point{500, 447},
                 false,
                 false,
                 false,
                 true,
                 {},
                 true,
                 Submenu::None,
                 nullptr},
        MenuCase{"outside_popup",
                 Point{100, 100},
                 false,
                 false,
                 false,
                 true,
                 {},
                 true,
                 Submenu::None,
                 nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

using ConfirmationDrawn = PopupWindowTest;
using RecordingDrawn = PopupWindowTest;

// Follows the close time through its life: set by a click, checked against the clock on later
// frames, and cleared once it has acted.
TEST(MenuPopup, SaveAndLoadFlashThenCloseByThemselves) {
  FakeHost host;
  PopupState s;
  s.show_menu_popup = true;
  handle_menu_click(s, host, SAVE, 1000);
  // The flash ends and the menu closes 300 ms after the click: 1000 + 300 = 1300. Both share one
  // moment, so the green button stays visible for as long as the menu does.
  EXPECT_EQ(s.save_flash_time, 1300);
  EXPECT_EQ(s.menu_close_time, 1300);
  // One millisecond early nothing happens; at exactly 1300 the menu closes.
  apply_menu_close_time(s, 1299);
  EXPECT_TRUE(s.show_menu_popup);
  apply_menu_close_time(s, 1300);
  EXPECT_FALSE(s.show_menu_popup);
  // Zero means that no closing is pending.
  EXPECT_EQ(s.menu_close_time, 0);

  // A menu opened again later stays open: the close time was used up.
  open_menu(s, host);
  // 9000 is far past the old 1300, so a close time left behind would shut the new menu at once.
  apply_menu_close_time(s, 9000);
  EXPECT_TRUE(s.show_menu_popup);
  handle_menu_click(s, host, LOAD, 9000);
  EXPECT_EQ(s.load_flash_time, 9300);
  apply_menu_close_time(s, 9300);
  EXPECT_FALSE(s.show_menu_popup);
}

// Needs the window fixture because the popup's buttons get their places while being drawn; a click
// handled before any drawing would have nothing to hit.
TEST_F(ConfirmationDrawn, Paths) {
  struct Case {
    const char* action;
    Point click;
    Calls calls;
    bool open_after;
    // The state starts with the menu closed, so true here means that the click itself brought the
    // menu back, as No and Cancel do.
    bool menu_after;
  };
  // The buttons share the row at y 561, but their places depend on the action. A new game has two
  // and an exit has three, so x 320 misses both buttons of the first kind. Clicks on the text or
  // outside leave the popup open and make no sound.
  const Case cases[] = {
      {"new_game", {415, 561}, {"select", "new_game"}, false, false},  // Yes
      {"new_game", {585, 561}, {"select"}, false, true},               // No
      {"new_game", {320, 561}, {}, true, false},                       // no Save & Exit here
      {"exit_game", {370, 561}, {"select", "dialog:replay_exit"}, false, false},  // Save & Exit
      {"exit_game", {500, 561}, {"select", "end_loop"}, false, false},            // Exit
      {"exit_game", {630, 561}, {"select"}, false, true},                         // Cancel
      {"exit_game", {500, 450}, {}, true, false},                                 // on the text
      {"exit_game", {100, 900}, {}, true, false},                                 // outside
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " at " + std::to_string(c.click.x));
    FakeHost host;
    // A fresh state per case keeps the button places of an earlier popup from being hit by
    // mistake.
    PopupState s;
    show_confirmation(s, "Title", "Message", c.action);
    // Buttons are placed by drawing; clicks test the last drawn places.
    draw_confirmation_popup(*canvas_, s);
    handle_confirmation_click(s, host, c.click);
    EXPECT_EQ(host.calls, c.calls);
    EXPECT_EQ(s.confirmation_popup.has_value(), c.open_after);
    EXPECT_EQ(s.show_menu_popup, c.menu_after);
  }
}

// Runs the whole path from the menu to the new game, to show that the menu's own click does not
// start one as well.
TEST(Confirmation, MenuNewGameThroughYesStartsOnce) {
  FakeHost host;
  // With moves on the board New Game has to ask; without them the menu would start the game
  // itself.
  host.has_moves = true;
  PopupState s;
  open_menu(s, host);
  handle_menu_click(s, host, NEW_GAME, 0);
  ASSERT_TRUE(s.confirmation_popup);
  EXPECT_EQ(s.confirmation_popup->title, "Start New Game?");
  EXPECT_EQ(s.confirmation_popup->message, "Current progress will be lost.");
  // The menu makes way for the question, so only one popup takes clicks.
  EXPECT_FALSE(s.show_menu_popup);
  // Nothing is drawn in this test, so the Yes button is placed by hand. It spans x 360 to 469 and
  // y 545 to 576, and the click at (400, 550) falls inside.
  s.confirm_yes = {360, 545, 110, 32};
  handle_confirmation_click(s, host, {400, 550});
  // The three select sounds come from opening the menu, clicking New Game and clicking Yes. The
  // game starts once, and last.
  EXPECT_EQ(host.calls, (Calls{"select", "select", "select", "new_game"}));
  EXPECT_FALSE(s.show_menu_popup);
  EXPECT_FALSE(s.confirmation_popup);
}

TEST(Options, TogglesFlipTheirFlagsAndSoundFollowsAtOnce) {
  FakeHost host;
  PopupState s;
  s.submenu_popup = Submenu::Options;
  // Placed by hand because nothing is drawn: the rows start at 377, 427, 477, 527 and 577. The
  // clicks below, at 390 and then 50 further each time, land 13 pixels into their rows.
  for (int i = 0; i < 5; ++i) s.option_toggles[i] = {600, 377 + 50 * i, 70, 30};
  s.options_back = {440, 645, 120, 35};

  handle_options_click(s, host, {630, 390});  // Sound
  EXPECT_FALSE(s.options.sound_enabled);
  // The host is told about sound straight away, after the click sound.
  EXPECT_EQ(host.calls, (Calls{"select", "sound:off"}));
  handle_options_click(s, host, {630, 390});
  EXPECT_TRUE(s.options.sound_enabled);
  // Only the last entry is checked, since the log still holds the calls of the first click.
  EXPECT_EQ(host.calls.back(), "sound:on");

  // Comparing with a copy tests that each flag flipped, whatever its default is.
  const GameOptions before = s.options;
  handle_options_click(s, host, {630, 440});  // Music
  handle_options_click(s, host, {630, 490});  // Coordinates
  handle_options_click(s, host, {630, 540});  // Timers
  handle_options_click(s, host, {630, 590});  // Animations
  EXPECT_NE(s.options.music_enabled, before.music_enabled);
  EXPECT_NE(s.options.show_coordinates, before.show_coordinates);
  EXPECT_NE(s.options.timers_enabled, before.timers_enabled);
  EXPECT_NE(s.options.animations_enabled, before.animations_enabled);
  // Sound was not clicked this time, so it shows that the other toggles leave their neighbours
  // alone.
  EXPECT_EQ(s.options.sound_enabled, before.sound_enabled);

  host.calls.clear();
  // Level with the Sound toggle but left of x 600: only the switch itself reacts, not its label.
  handle_options_click(s, host, {400, 390});  // on a label: nothing
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(s.submenu_popup, Submenu::Options);
  // Back closes the submenu and reopens the main menu with one click sound.
  handle_options_click(s, host, {500, 660});  // Back
  EXPECT_EQ(host.calls, (Calls{"select"}));
  EXPECT_EQ(s.submenu_popup, Submenu::None);
  EXPECT_TRUE(s.show_menu_popup);
}

// Opening a replay and exporting lead to a dialog and close the submenu without returning to the
// menu. The recording toggle and the folder button keep it open, so the player can go on using it.
TEST_F(RecordingDrawn, SubmenuClicks) {
  struct Case {
    const char* name;
    bool network;
    Point click;
    Calls calls;
    // The submenu stays Recording both when a click misses and when its action keeps the popup
    // open; the call log tells the two apart.
    Submenu after;
    bool menu_after;
  };
  // Popup (300, 325, 400, 350): first row 410, toggle (600, 407), buttons at 460, 505, 550.
  const Case cases[] = {
      {"toggle", false, {630, 420}, {"select", "recording:off"}, Submenu::Recording, false},
      {"replay_game", false, {500, 475}, {"select", "dialog:open_replay"}, Submenu::None, false},
      {"replay_game_network", true, {500, 475}, {}, Submenu::Recording, false},
      {"open_recordings", false, {500, 520}, {"select", "open_folder"}, Submenu::Recording, false},
      {"export_game", false, {500, 565}, {"select", "dialog:export"}, Submenu::None, false},
      {"back", false, {500, 635}, {"select"}, Submenu::None, true},
      {"label", false, {360, 420}, {}, Submenu::Recording, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    // Set before drawing and clicking, so both see the same game. In a network game Replay Game
    // then takes no click and makes no sound.
    host.network = c.network;
    PopupState s;
    s.submenu_popup = Submenu::Recording;
    // Drawing records where the rows and buttons lie, and the click handler tests those places, so
    // this must come first.
    draw_submenu_popup(*canvas_, s, host);
    handle_recording_click(s, host, c.click);
    EXPECT_EQ(host.calls, c.calls);
    EXPECT_EQ(s.submenu_popup, c.after);
    EXPECT_EQ(s.show_menu_popup, c.menu_after);
  }
}

using MenuDrawing = PopupWindowTest;

TEST_F(MenuDrawing, SaveButtonFlashesGreenAndGuestSeesNoLoadButton) {
  PopupState s;
  s.show_menu_popup = true;
  // The time at which the flash ends, not the time of the click. At 1000 the button is still
  // green; at 1300 it already has its usual colour again.
  s.save_flash_time = 1300;
  draw_menu_popup(*canvas_, s, host_, 1000);
  EXPECT_EQ(pixel(400, 373), FLASH_GREEN);
  // Only the clicked button flashes; its neighbours keep their colour in the same frame.
  EXPECT_EQ(pixel(400, 418), BUTTON_COLOR);  // Load, not flashing
  EXPECT_EQ(pixel(400, 478), BUTTON_COLOR);  // Options
  clear();
  draw_menu_popup(*canvas_, s, host_, 1300);
  EXPECT_EQ(pixel(400, 373), BUTTON_COLOR);

  host_.network = true;  // a guest: no Load Game
  clear();
  draw_menu_popup(*canvas_, s, host_, 1300);
  // The panel shows through where Load would be, matching the click test in which a guest's click
  // there does nothing.
  EXPECT_EQ(pixel(400, 418), WOOD_DARKER);
  // The host of a network game may load, so the button comes back.
  host_.host = true;
  clear();
  draw_menu_popup(*canvas_, s, host_, 1300);
  EXPECT_EQ(pixel(400, 418), BUTTON_COLOR);
}

TEST_F(MenuDrawing, OptionsShowTheirStatesAndClosedPopupsDrawNothing) {
  PopupState s;
  // With no popup set, all three draw calls must return without touching the canvas.
  draw_menu_popup(*canvas_, s, host_, 0);
  draw_submenu_popup(*canvas_, s, host_);
  draw_confirmation_popup(*canvas_, s);
  EXPECT_EQ(pixel(500, 500), CANVAS_BACKGROUND);

  s.submenu_popup = Submenu::Options;
  s.options.show_coordinates = false;
  draw_submenu_popup(*canvas_, s, host_);
  // Sound on (green), Music off (red), Coordinates now off.
  EXPECT_EQ(pixel(606, 383), TOGGLE_ON);
  // Samples lie 6 pixels inside each toggle, clear of the frame: the Music row starts at 427, so
  // its sample is at 433.
  EXPECT_EQ(pixel(606, 433), TOGGLE_OFF);
  EXPECT_EQ(pixel(606, 483), TOGGLE_OFF);
  EXPECT_EQ(pixel(606, 583), TOGGLE_ON);
  // Drawing stores the places that clicks are tested against. The fifth row is at 377 + 50 * 4 =
  // 577, the same as the hand-placed toggles in the click test.
  EXPECT_EQ(s.option_toggles[4], (Rect{600, 577, 70, 30}));
  EXPECT_EQ(s.options_back, (Rect{440, 645, 120, 35}));
  // One pixel in from the popup's left edge at x 300, and 200 below its top, away from the
  // corners.
  EXPECT_EQ(pixel(300 + 1, 300 + 200), PANEL_TAN);  // the popup's border
}

TEST_F(MenuDrawing, NetworkGameCoversReplayGame) {
  PopupState s;
  s.submenu_popup = Submenu::Recording;
  draw_submenu_popup(*canvas_, s, host_);
  // Replay Game's row starts at y 460; this point is near its top left, off the label.
  const Rgb open = pixel(395, 465);
  EXPECT_EQ(open, BUTTON_COLOR);
  host_.network = true;
  clear();
  draw_submenu_popup(*canvas_, s, host_);
  const Rgb covered = pixel(395, 465);
  // The button is still drawn and then covered, so it must come out darker. Only the direction is
  // tested, not the exact blend.
  EXPECT_LT(covered.r, open.r);
  EXPECT_EQ(pixel(395, 510), BUTTON_COLOR);  // Open Recordings stays as it is
}

}  // namespace
}  // namespace quatrane::game::testing
