/*
 * Places, draws and hit-tests the replay bar. Drawing and clicks both take their rectangles from
 * replay_button_rect, so they cannot disagree.
 */
#include "game/replay_bar.h"

#include "game/menu_popup.h"
#include "game/text_fit.h"

namespace quatrane::game {

Rect replay_button_rect(ReplayButton button) {
  static constexpr int WIDTHS[] = {90, 90, 90, 130};
  // The enumerator's value indexes the widths, so the order of ReplayButton and of this table must
  // match.
  const int which = static_cast<int>(button);
  int x = REPLAY_BAR_PANEL.x + 15;
  // Each earlier button adds its width and a gap of 10. Index 3 starts at 290 + 100 + 100 + 100 =
  // 590 and ends at 720, just inside the panel's edge at 725.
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
  // A long file name would run past the panel: its middle gives way to "…",
  // so its start, its end and the move counter stay readable.
  const auto width = [&](std::string_view t) { return c.text->measure(t, TEXT_FONT).x; };
  // Measuring the title with an empty name gives the width of its fixed part, counter included;
  // the name gets what is left after 10 pixels on each side.
  const int room = panel.w - 20 - width(replay_title("", replay.index, replay.count()));
  const std::string title =
      replay_title(elide_middle(replay.name, room, width), replay.index, replay.count());
  c.text->draw_centered(title, TEXT_FONT, WHITE, panel.x + panel.w / 2, panel.y + 20);
  draw_submenu_button(c, replay_button_rect(ReplayButton::Prev), "Prev");
  draw_submenu_button(c, replay_button_rect(ReplayButton::PlayPause), replay_play_label(replay));
  draw_submenu_button(c, replay_button_rect(ReplayButton::Next), "Next");
  draw_submenu_button(c, replay_button_rect(ReplayButton::Exit), "Exit Replay");
}

}  // namespace quatrane::game
