// The promotion window: the four piece types a promoting pawn may become.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "game/popup_canvas.h"
#include "game/popup_state.h"
#include "game/shell/turn_state.h"
#include "game/shell_view.h"

namespace quatrane::game {

inline constexpr Rect PROMOTION_POPUP_RECT{320, 365, 360, 270};

// The four buttons, in the order of the promotion choices.
std::vector<std::pair<rules::PieceType, Rect>> promotion_button_rects();

// Draws the window while a pawn waits for its choice and rebuilds
// `promotion_buttons`; with no pawn waiting it draws nothing.
void draw_promotion_window(const PopupCanvas& c, PopupState& s, bool promotion_pending);

// The choice under a canvas point, from the buttons of the last drawing.
std::optional<rules::PieceType> promotion_choice_at(const PopupState& s, Point p);

}  // namespace quatrane::game
