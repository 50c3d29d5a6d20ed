// The replay bar shown while a recording is watched: where it and its
// buttons lie on the canvas, and its drawing. What the buttons do belongs to
// the replay mode (game/shell/replay_mode.h).
#pragma once

#include <optional>

#include "game/layout.h"
#include "game/popup_canvas.h"
#include "game/shell/replay_mode.h"
#include "game/shell_view.h"

namespace quatrane::game {

inline constexpr Rect REPLAY_BAR_PANEL{275, 625, 450, 92};

// The four buttons on the canvas, in the order Prev, Play/Pause, Next, Exit Replay.
Rect replay_button_rect(ReplayButton button);

// The button under a canvas point, if any.
std::optional<ReplayButton> replay_button_at(Point p);

void draw_replay_bar(const PopupCanvas& c, const ReplayState& replay);

}  // namespace quatrane::game
