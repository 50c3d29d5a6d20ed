/*
 * Draws the main menu, the Options and Recording popups and the confirmation box, and turns clicks
 * and Escape into changes of PopupState and calls on PopupHost. Drawing and clicking are tied
 * together: the options and confirmation draw functions store their button rectangles in
 * PopupState, and the click handlers test against those stored rectangles, so a popup must be
 * drawn before its buttons can be hit. The main menu uses fixed rectangles instead. The three
 * flags show_menu_popup, submenu_popup and confirmation_popup decide what is open, and the
 * handlers hand over from one to the next. Save and Load close the menu later, through
 * menu_close_time and apply_menu_close_time.
 */
#include "game/menu_popup.h"

#include "game/recording_menu.h"

namespace quatrane::game {

namespace {

// Row order is shared with option_flag and with s.option_toggles: index 0 must stay Sound in all
// three, because handle_options_click treats row 0 specially.
constexpr std::array<const char*, 5> OPTION_LABELS{"Sound", "Music", "Coordinates", "Timers",
                                                   "Animations"};

// Gives the setting behind a row of OPTION_LABELS, or null past the last one. Callers dereference
// the result without a check, so a new label needs a new case here.
bool* option_flag(GameOptions& o, std::size_t row) {
  switch (row) {
    case 0:
      return &o.sound_enabled;
    case 1:
      return &o.music_enabled;
    case 2:
      return &o.show_coordinates;
    case 3:
      return &o.timers_enabled;
    case 4:
      return &o.animations_enabled;
    default:
      return nullptr;
  }
}

// In a network game only the host may load. Both the drawing and the click test ask this, so a
// hidden Load button cannot be clicked.
bool load_allowed(const PopupHost& host) {
  return !host.network_game() || host.is_host();
}

}  // namespace

// Centred on (500, 500): Recording gives {300, 325, 400, 350}, Options {300, 300, 400, 400}.
Rect submenu_rect(Submenu which) {
  const int h = which == Submenu::Recording ? 350 : 400;
  return {500 - 200, 500 - h / 2, 400, h};
}

void draw_menu_button(const PopupCanvas& c, Rect rect, std::string_view text, Rgb fill) {
  draw_button_face(c, rect, 10, fill, BUTTON_BORDER, 30, text);
}

// Returns the rectangle it was given, so a caller can draw the button and keep its click area in
// one step.
Rect draw_submenu_button(const PopupCanvas& c, Rect rect, std::string_view text) {
  draw_button_face(c, rect, 6, BUTTON_COLOR, PANEL_TAN, BUTTON_FONT, text);
  return rect;
}

// Placed from the popup's bottom edge, so it follows the popup height: y is 645 for Options (300 +
// 400 - 55) and 620 for Recording.
Rect draw_back_button(const PopupCanvas& c, Rect popup) {
  const Rect rect{popup.x + popup.w / 2 - 60, popup.y + popup.h - 55, 120, 35};
  return draw_submenu_button(c, rect, "Back");
}

void draw_toggle_button(const PopupCanvas& c, Rect rect, bool state) {
  draw_button_face(c, rect, 6, state ? TOGGLE_ON : TOGGLE_OFF, PANEL_TAN, BUTTON_FONT,
                   state ? "ON" : "OFF");
}

// Two line halves with a diamond between them. With the centre at 500 the lines run 350 to 488 and
// 512 to 650, and the diamond spans 493 to 507, which leaves a gap of 5 on each side.
void draw_menu_separator(SDL_Renderer* r, Rect popup, int y) {
  const int cx = popup.x + popup.w / 2;
  thick_line(r, {cx - 150, y}, {cx - 12, y}, 2, PANEL_TAN);
  thick_line(r, {cx + 12, y}, {cx + 150, y}, 2, PANEL_TAN);
  const Point d[4] = {{cx, y - 7}, {cx + 7, y}, {cx, y + 7}, {cx - 7, y}};
  // The modulo joins the last corner back to the first, closing the diamond.
  for (int i = 0; i < 4; ++i) thick_line(r, d[i], d[(i + 1) % 4], 2, PANEL_TAN);
}

void draw_menu_popup(const PopupCanvas& c, const PopupState& s, const PopupHost& host,
                     std::int64_t now) {
  if (!s.show_menu_popup) return;
  const Rect popup = MENU_POPUP_RECT;
  draw_popup_panel(c.renderer, popup);
  c.text->draw_centered("MENU", 42, WHITE, 500, 324);
  // The flash time is the moment the flash ends, so the button stays green while now is still
  // below it.
  draw_menu_button(c, MENU_SAVE_BUTTON, "Save Game",
                   now < s.save_flash_time ? FLASH_GREEN : BUTTON_COLOR);
  if (load_allowed(host)) {
    draw_menu_button(c, MENU_LOAD_BUTTON, "Load Game",
                     now < s.load_flash_time ? FLASH_GREEN : BUTTON_COLOR);
  }
  // 402 + 32 + 13 = 447, in the gap between Load (ends at 434) and Options (starts at 462). The
  // second separator lands at 552 in the same way. It is drawn even when Load is hidden, so the
  // layout does not shift.
  draw_menu_separator(c.renderer, popup, MENU_LOAD_BUTTON.y + MENU_LOAD_BUTTON.h + 13);
  draw_menu_button(c, MENU_OPTIONS_BUTTON, "Options");
  draw_menu_button(c, MENU_RECORDER_BUTTON, "Recorder");
  draw_menu_separator(c.renderer, popup, MENU_RECORDER_BUTTON.y + MENU_RECORDER_BUTTON.h + 13);
  draw_menu_button(c, MENU_NEW_GAME_BUTTON, "New Game");
  draw_menu_button(c, MENU_EXIT_BUTTON, "Exit Game");
  draw_menu_button(c, MENU_CLOSE_BUTTON, "Close Menu");
}

void draw_submenu_popup(const PopupCanvas& c, PopupState& s, const PopupHost& host) {
  if (s.submenu_popup == Submenu::None) return;
  const Rect popup = submenu_rect(s.submenu_popup);
  draw_popup_panel(c.renderer, popup);
  const bool options = s.submenu_popup == Submenu::Options;
  c.text->draw_centered(options ? "Options" : "Recording", TITLE_FONT, WHITE, 500, popup.y + 35);
  draw_menu_separator(c.renderer, popup, popup.y + 65);
  if (options) {
    draw_options_contents(c, s, popup);
  } else {
    draw_recording_contents(c, s, host, popup);
  }
}

// Rows start at y 380 and step by 50, so the fifth is at 580 and its toggle ends at 607, above the
// Back button at 645. The toggle rectangles are saved here for handle_options_click.
void draw_options_contents(const PopupCanvas& c, PopupState& s, Rect popup) {
  for (std::size_t i = 0; i < OPTION_LABELS.size(); ++i) {
    const int y = 380 + 50 * int(i);
    c.text->draw_at(OPTION_LABELS[i], TEXT_FONT, WHITE, 340, y);
    s.option_toggles[i] = {600, y - 3, 70, 30};
    draw_toggle_button(c, s.option_toggles[i], *option_flag(s.options, i));
  }
  s.options_back = draw_back_button(c, popup);
}

void draw_confirmation_popup(const PopupCanvas& c, PopupState& s) {
  if (!s.confirmation_popup) return;
  const Confirmation& conf = *s.confirmation_popup;
  draw_popup_panel(c.renderer, CONFIRM_POPUP_RECT);
  c.text->draw_centered(conf.title, TITLE_FONT, SOFT_TEXT, 500, 435);
  c.text->draw_centered(conf.message, TEXT_FONT, SOFT_TEXT, 500, 485);
  // The exit question has a third button, so its row is laid out differently: three buttons from
  // 310 to 690 instead of two from 360 to 640, both centred on 500.
  if (conf.action == "exit_game") {
    s.confirm_save_exit = {310, 545, 120, 32};
    s.confirm_yes = {440, 545, 120, 32};
    s.confirm_no = {570, 545, 120, 32};
    draw_menu_button(c, s.confirm_save_exit, "Save & Exit");
    draw_menu_button(c, s.confirm_yes, "Exit");
    draw_menu_button(c, s.confirm_no, "Cancel");
  } else {
    s.confirm_yes = {360, 545, 110, 32};
    s.confirm_no = {530, 545, 110, 32};
    draw_menu_button(c, s.confirm_yes, "Yes");
    draw_menu_button(c, s.confirm_no, "No");
  }
}

// Replaces any question already open. The action string is what handle_confirmation_click compares
// after Yes; one it does not know merely closes the popup.
void show_confirmation(PopupState& s, std::string title, std::string message, std::string action) {
  s.confirmation_popup = Confirmation{std::move(title), std::move(message), std::move(action)};
}

void handle_confirmation_click(PopupState& s, PopupHost& host, Point p) {
  if (!s.confirmation_popup) return;
  // Copied, because the popup that holds the string is reset below before the action is compared
  // again.
  const std::string action = s.confirmation_popup->action;
  // The action is tested first because confirm_save_exit is only set while drawing the exit
  // question and may hold an old rectangle during another one.
  if (action == "exit_game" && contains(s.confirm_save_exit, p)) {
    host.play_select();
    s.confirmation_popup.reset();
    host.open_file_dialog("replay_exit");
    return;
  }
  if (contains(s.confirm_yes, p)) {
    host.play_select();
    s.confirmation_popup.reset();
    if (action == "new_game") {
      host.start_new_game();
      s.show_menu_popup = false;
    } else if (action == "exit_game") {
      host.end_frame_loop();
    }
    return;
  }
  if (contains(s.confirm_no, p)) {
    host.play_select();
    s.confirmation_popup.reset();
    s.show_menu_popup = true;
  }
}

void handle_menu_click(PopupState& s, PopupHost& host, Point p, std::int64_t now) {
  if (!s.show_menu_popup) return;
  if (contains(MENU_SAVE_BUTTON, p)) {
    host.play_select();
    s.save_flash_time = now + MENU_FLASH_MS;
    host.open_file_dialog("save");
    s.menu_close_time = now + MENU_FLASH_MS;
  } else if (load_allowed(host) && contains(MENU_LOAD_BUTTON, p)) {
    host.play_select();
    s.load_flash_time = now + MENU_FLASH_MS;
    host.open_file_dialog("load");
    s.menu_close_time = now + MENU_FLASH_MS;
  } else if (!host.is_spectator() && contains(MENU_NEW_GAME_BUTTON, p)) {
    host.play_select();
    // With no moves made there is nothing to lose, so the game restarts at once; otherwise
    // handle_confirmation_click starts it after Yes. Exit follows the same pattern.
    if (!host.game_has_moves()) {
      host.start_new_game();
    } else {
      show_confirmation(s, "Start New Game?", "Current progress will be lost.", "new_game");
    }
    s.show_menu_popup = false;
  } else if (contains(MENU_OPTIONS_BUTTON, p)) {
    host.play_select();
    s.show_menu_popup = false;
    s.submenu_popup = Submenu::Options;
  } else if (contains(MENU_RECORDER_BUTTON, p)) {
    host.play_select();
    s.show_menu_popup = false;
    s.submenu_popup = Submenu::Recording;
  } else if (contains(MENU_EXIT_BUTTON, p)) {
    host.play_select();
    if (!host.game_has_moves()) {
      host.end_frame_loop();
    } else {
      show_confirmation(s, "Exit Quatrane?", "Unsaved progress will be lost.", "exit_game");
      s.show_menu_popup = false;
    }
  } else if (contains(MENU_CLOSE_BUTTON, p)) {
    host.play_select();
    s.show_menu_popup = false;
  }
}

void handle_options_click(PopupState& s, PopupHost& host, Point p) {
  if (s.submenu_popup != Submenu::Options) return;
  for (std::size_t i = 0; i < s.option_toggles.size(); ++i) {
    if (!contains(s.option_toggles[i], p)) continue;
    host.play_select();
    bool* flag = option_flag(s.options, i);
    *flag = !*flag;
    // The other options are plain flags, but the host has to be told about a sound change.
    if (i == 0) host.set_sound_enabled(*flag);
    return;
  }
  if (contains(s.options_back, p)) {
    host.play_select();
    s.submenu_popup = Submenu::None;
    s.show_menu_popup = true;
  }
}

bool handle_escape(PopupState& s, PopupHost& host) {
  host.play_select();
  if (s.confirmation_popup) {
    s.confirmation_popup.reset();
    s.show_menu_popup = true;
  } else if (s.submenu_popup != Submenu::None) {
    s.submenu_popup = Submenu::None;
    s.show_menu_popup = true;
  } else {
    s.show_menu_popup = !s.show_menu_popup;
    // Drops a close still pending from Save or Load. For example, Save at 1000 sets 1300; if
    // Escape closes the menu at 1100 and reopens it at 1200, the old time would otherwise shut it
    // again at 1300.
    s.menu_close_time = 0;
  }
  return true;
}

void open_menu(PopupState& s, PopupHost& host) {
  host.play_select();
  s.show_menu_popup = true;
}

// A close time of 0 means none is pending. It equals the flash end, so after a Save at 1000 the
// button is green up to 1299 and the menu closes on the first frame at or after 1300.
void apply_menu_close_time(PopupState& s, std::int64_t now) {
  if (s.show_menu_popup && s.menu_close_time != 0 && now >= s.menu_close_time) {
    s.show_menu_popup = false;
    s.menu_close_time = 0;
  }
}

}  // namespace quatrane::game
