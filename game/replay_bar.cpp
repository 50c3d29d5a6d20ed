#include "game/replay_bar.h"

#include "game/menu_popup.h"

namespace quatrane::game {

namespace {

Rect to_rect(const BarRect& r) {
  return {r.x, r.y, r.w, r.h};
}

}  // namespace

void draw_replay_bar(const PopupCanvas& c, const ReplayState& replay) {
  const Rect panel = to_rect(REPLAY_BAR_PANEL);
  draw_popup_panel(c.renderer, panel);
  // A long file name would run past the panel: the title is set smaller then.
  const std::string title = replay_title(replay);
  int size = TEXT_FONT;
  while (size > 12 && c.text->measure(title, size).x > panel.w - 20) --size;
  c.text->draw_centered(title, size, WHITE, panel.x + panel.w / 2, panel.y + 20);
  draw_submenu_button(c, to_rect(replay_button_rect(ReplayButton::Prev)), "Prev");
  draw_submenu_button(c, to_rect(replay_button_rect(ReplayButton::PlayPause)),
                      replay_play_label(replay));
  draw_submenu_button(c, to_rect(replay_button_rect(ReplayButton::Next)), "Next");
  draw_submenu_button(c, to_rect(replay_button_rect(ReplayButton::Exit)), "Exit Replay");
}

}  // namespace quatrane::game
