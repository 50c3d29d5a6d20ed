// The Recording submenu's contents (inside the submenu popup) and its clicks.
#pragma once

#include "game/popup_canvas.h"
#include "game/popup_state.h"

namespace quatrane::game {

// Lays the elements out in the popup, stores their rectangles in the state and
// draws them. In a network game Replay Game is covered with black (disabled).
void draw_recording_contents(const PopupCanvas& c, PopupState& s, const PopupHost& host,
                             Rect popup);

// Offered while the Recording submenu is open; swallows every click.
void handle_recording_click(PopupState& s, PopupHost& host, Point p);

}  // namespace quatrane::game
