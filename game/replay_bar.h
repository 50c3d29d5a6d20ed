// The replay bar shown while a recording is watched: drawing and which button
// a click hits. What the buttons do lives with the replay mode.
#pragma once

#include <string>

#include "game/popup_canvas.h"

namespace quatrane::game {

inline constexpr Rect REPLAY_BAR_RECT{275, 625, 450, 92};

enum class ReplayButton { None, Prev, PlayPause, Next, Exit };

// What the bar shows of the replay.
struct ReplayBarView {
  std::string name;
  int index = 0;
  int count = 0;
  bool playing = false;
};

// The four button rectangles, left to right: Prev, Play/Pause, Next, Exit Replay.
Rect replay_button_rect(ReplayButton b);

// "Replay: {name}   move {index} of {count}".
std::string replay_bar_title(const ReplayBarView& v);

void draw_replay_bar(const PopupCanvas& c, const ReplayBarView& v);

// The button under a canvas point, or None.
ReplayButton replay_button_at(Point p);

}  // namespace quatrane::game
