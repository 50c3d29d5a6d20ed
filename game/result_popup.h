// The result popup shown when a game is over, and its buttons.
#pragma once

#include "game/game_over_fx.h"

namespace quatrane::game {

// Result popup rectangles.
inline constexpr Rect RESULT_POPUP_RECT{280, 360, 440, 280};
inline constexpr Rect RESULT_NEW_GAME_BUTTON{295, 560, 130, 40};
inline constexpr Rect RESULT_SAVE_REPLAY_BUTTON{435, 560, 130, 40};
inline constexpr Rect RESULT_EXIT_BUTTON{575, 560, 130, 40};

// The result popup; nothing while the game is not over, or while an effect
// runs unless forced.
void draw_game_over_popup(PopupCanvas& c, const GameEndView& end, bool network_game,
                          bool fx_running, double alpha = 1.0, bool show_title = true,
                          bool force = false);

// The popup's clicks while the game is over; true when the click is
// swallowed (a button was hit, or any click in a network game).
bool handle_game_over_click(const GameEndView& end, bool network_game, PopupHost& host, Point p);

}  // namespace quatrane::game
