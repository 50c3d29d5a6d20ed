// The short notice in the middle of the canvas and the "Spectating" label.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "game/popup_canvas.h"

namespace quatrane::game {

// The widest notice text; a longer one (a long file name) is shortened
// with "…" in the middle.
inline constexpr int NOTICE_MAX_TEXT_WIDTH = 880;

// Where the notice's box goes: where it is (centred on the canvas) unless
// it would cover one of the rectangles to keep clear (an open popup's text
// and buttons); then just above the highest of those it meets, or just
// below the lowest when there is no room above.
Rect place_notice(Rect box, std::span<const Rect> keep_clear);

// Draws the notice while `now` is before `until` and the text is not empty,
// clear of the given rectangles.
void draw_game_notice(const PopupCanvas& c, std::string_view text, std::int64_t until,
                      std::int64_t now, std::span<const Rect> keep_clear = {});

// The label over the top of the central square, for a spectator only.
void draw_spectator_label(const PopupCanvas& c, bool spectator);

}  // namespace quatrane::game
