// The short notice in the middle of the canvas and the "Spectating" label.
#pragma once

#include <cstdint>
#include <string_view>

#include "game/popup_canvas.h"

namespace quatrane::game {

// Draws the notice while `now` is before `until` and the text is not empty.
void draw_game_notice(const PopupCanvas& c, std::string_view text, std::int64_t until,
                      std::int64_t now);

// The label over the top of the central square, for a spectator only.
void draw_spectator_label(const PopupCanvas& c, bool spectator);

}  // namespace quatrane::game
