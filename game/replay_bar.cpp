#include "game/replay_bar.h"

#include "game/menu_popup.h"

namespace quatrane::game {

Rect replay_button_rect(ReplayButton button) {
  static constexpr int WIDTHS[] = {90, 90, 90, 130};
  const int which = static_cast<int>(button);
  int x = REPLAY_BAR_PANEL.x + 15;
  for (int i = 0; i < which; ++i) x += WIDTHS[i] + 10;
  return {x, REPLAY_BAR_PANEL.y + 44, WIDTHS[which], 34};
}

std::optional<ReplayButton> replay_button_at(Point p) {
  for (ReplayButton b :
       {ReplayButton::Prev, ReplayButton::PlayPause, ReplayButton::Next, ReplayButton::Exit}) {
    if (replay_button_rect(b).contains(p.x, p.y)) return b;
  }
  return std::nullopt;
}

void draw_replay_bar(const PopupCanvas& c, const ReplayState& replay) {
  const Rect panel = REPLAY_BAR_PANEL;
  draw_popup_panel(c.renderer, panel);
  // A long file name would run past the panel: the title is set smaller then.
  const std::string title = replay_title(replay);
  int size = TEXT_FONT;
  while (size > 12 && c.text->measure(title, size).x > panel.w - 20) --size;
  c.text->draw_centered(title, size, WHITE, panel.x + panel.w / 2, panel.y + 20);
  draw_submenu_button(c, replay_button_rect(ReplayButton::Prev), "Prev");
  draw_submenu_button(c, replay_button_rect(ReplayButton::PlayPause), replay_play_label(replay));
  draw_submenu_button(c, replay_button_rect(ReplayButton::Next), "Next");
  draw_submenu_button(c, replay_button_rect(ReplayButton::Exit), "Exit Replay");
}

}  // namespace quatrane::game
