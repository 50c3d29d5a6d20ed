// The replay bar shown while a recording is watched. Its geometry and what
// its buttons do belong to the replay mode (game/shell/replay_mode.h); this
// draws it.
#pragma once

#include "game/popup_canvas.h"
#include "game/shell/replay_mode.h"

namespace quatrane::game {

void draw_replay_bar(const PopupCanvas& c, const ReplayState& replay);

}  // namespace quatrane::game
