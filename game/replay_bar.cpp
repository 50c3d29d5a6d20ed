#include "game/replay_bar.h"

#include "game/menu_popup.h"
#include "game/text_fit.h"

namespace quatrane::game {

namespace {

Rect to_rect(const BarRect& r) {
  return {r.x, r.y, r.w, r.h};
}

}  // namespace

void draw_replay_bar(const PopupCanvas& c, const ReplayState& replay) {
  const Rect panel = to_rect(REPLAY_BAR_PANEL);
  draw_popup_panel(c.renderer, panel);
  // A long file name would run past the panel: its middle gives way to "…",
  // so its start, its end and the move counter stay readable.
  const auto width = [&](std::string_view t) { return c.text->measure(t, TEXT_FONT).x; };
  const int room = panel.w - 20 - width(replay_title("", replay.index, replay.count()));
  const std::string title =
      replay_title(elide_middle(replay.name, room, width), replay.index, replay.count());
  c.text->draw_centered(title, TEXT_FONT, WHITE, panel.x + panel.w / 2, panel.y + 20);
  draw_submenu_button(c, to_rect(replay_button_rect(ReplayButton::Prev)), "Prev");
  draw_submenu_button(c, to_rect(replay_button_rect(ReplayButton::PlayPause)),
                      replay_play_label(replay));
  draw_submenu_button(c, to_rect(replay_button_rect(ReplayButton::Next)), "Next");
  draw_submenu_button(c, to_rect(replay_button_rect(ReplayButton::Exit)), "Exit Replay");
}

}  // namespace quatrane::game
