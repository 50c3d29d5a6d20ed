#include "game/replay_bar.h"

#include "game/menu_popup.h"

namespace quatrane::game {

Rect replay_button_rect(ReplayButton b) {
  const int top = REPLAY_BAR_RECT.y + 44;
  int x = REPLAY_BAR_RECT.x + 15;
  constexpr ReplayButton order[4] = {ReplayButton::Prev, ReplayButton::PlayPause,
                                     ReplayButton::Next, ReplayButton::Exit};
  for (ReplayButton each : order) {
    const int w = each == ReplayButton::Exit ? 130 : 90;
    if (each == b) return {x, top, w, 34};
    x += w + 10;
  }
  return {0, 0, 0, 0};
}

std::string replay_bar_title(const ReplayBarView& v) {
  return "Replay: " + v.name + "   move " + std::to_string(v.index) + " of " +
         std::to_string(v.count);
}

void draw_replay_bar(const PopupCanvas& c, const ReplayBarView& v) {
  const Rect panel = REPLAY_BAR_RECT;
  draw_popup_panel(c.renderer, panel);
  // A long file name would run past the panel: the title is set smaller then.
  const std::string title = replay_bar_title(v);
  int size = TEXT_FONT;
  while (size > 12 && c.text->measure(title, size).x > panel.w - 20) --size;
  c.text->draw_centered(title, size, WHITE, panel.x + panel.w / 2, panel.y + 20);
  draw_submenu_button(c, replay_button_rect(ReplayButton::Prev), "Prev");
  draw_submenu_button(c, replay_button_rect(ReplayButton::PlayPause), v.playing ? "Pause" : "Play");
  draw_submenu_button(c, replay_button_rect(ReplayButton::Next), "Next");
  draw_submenu_button(c, replay_button_rect(ReplayButton::Exit), "Exit Replay");
}

ReplayButton replay_button_at(Point p) {
  for (ReplayButton b :
       {ReplayButton::Prev, ReplayButton::PlayPause, ReplayButton::Next, ReplayButton::Exit}) {
    if (contains(replay_button_rect(b), p)) return b;
  }
  return ReplayButton::None;
}

}  // namespace quatrane::game
