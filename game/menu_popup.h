// The main menu, the submenu popup with the Options contents, the confirmation
// popup, the shared button shapes, and the clicks on them.
#pragma once

#include <cstdint>
#include <string>

#include "game/popup_canvas.h"
#include "game/popup_state.h"

namespace quatrane::game {

// Main menu rectangles.
inline constexpr Rect MENU_POPUP_RECT{300, 289, 400, 422};
inline constexpr Rect MENU_SAVE_BUTTON{390, 357, 220, 32};
inline constexpr Rect MENU_LOAD_BUTTON{390, 402, 220, 32};
inline constexpr Rect MENU_OPTIONS_BUTTON{390, 462, 220, 32};
inline constexpr Rect MENU_RECORDER_BUTTON{390, 507, 220, 32};
inline constexpr Rect MENU_NEW_GAME_BUTTON{390, 567, 220, 32};
inline constexpr Rect MENU_EXIT_BUTTON{390, 612, 220, 32};
inline constexpr Rect MENU_CLOSE_BUTTON{430, 662, 140, 32};
inline constexpr int MENU_FLASH_MS = 300;

inline constexpr Rect CONFIRM_POPUP_RECT{300, 400, 400, 200};

// The submenu popup: 400 wide, centred; Options 400 high, Recording 350.
Rect submenu_rect(Submenu which);

// Shared button shapes.
void draw_menu_button(const PopupCanvas& c, Rect rect, std::string_view text,
                      Rgb fill = BUTTON_COLOR);
Rect draw_submenu_button(const PopupCanvas& c, Rect rect, std::string_view text);
Rect draw_back_button(const PopupCanvas& c, Rect popup);
void draw_toggle_button(const PopupCanvas& c, Rect rect, bool state);
void draw_menu_separator(SDL_Renderer* r, Rect popup, int y);

// Drawing; each draws nothing while its popup is closed. `now` is the frame
// clock in milliseconds (the Save and Load flash).
void draw_menu_popup(const PopupCanvas& c, const PopupState& s, const PopupHost& host,
                     std::int64_t now);
void draw_submenu_popup(const PopupCanvas& c, PopupState& s, const PopupHost& host);
void draw_options_contents(const PopupCanvas& c, PopupState& s, Rect popup);
void draw_confirmation_popup(const PopupCanvas& c, PopupState& s);

void show_confirmation(PopupState& s, std::string title, std::string message, std::string action);

// Clicks, offered only while the popup in question is open; each swallows
// every click (the frame loop does not look further).
void handle_confirmation_click(PopupState& s, PopupHost& host, Point p);
void handle_menu_click(PopupState& s, PopupHost& host, Point p, std::int64_t now);
void handle_options_click(PopupState& s, PopupHost& host, Point p);

// The menu button of the side panel: opens the menu with the select sound.
// Escape: the open confirmation or submenu gives way to the main menu (as
// Cancel and Back do), the open menu closes, and with nothing open the menu
// opens. Answers false when it did nothing.
bool handle_escape(PopupState& s, PopupHost& host);

void open_menu(PopupState& s, PopupHost& host);

// End of frame: closes the menu once the close time set by Save or Load has come.
void apply_menu_close_time(PopupState& s, std::int64_t now);

}  // namespace quatrane::game
