/*
 * Draws two kinds of boxed text over the canvas: a timed notice in the middle and a fixed
 * spectator label. The notice is shortened, measured, wrapped in a box and moved by place_notice
 * if needed; its text then follows the box. Both end in draw_label_box, which works outwards from
 * the text's rectangle.
 */
#include "game/notice_overlay.h"

#include <algorithm>
#include <string>

#include "game/text_fit.h"

namespace quatrane::game {

namespace {

// A text on a dark rounded box with a coloured 2-pixel border.
void draw_label_box(const PopupCanvas& c, std::string_view text, Rect text_rect, int grow_x,
                    int grow_y, Rgb border) {
  const Rect box{text_rect.x - grow_x, text_rect.y - grow_y, text_rect.w + 2 * grow_x,
                 text_rect.h + 2 * grow_y};
  fill_rounded(c.renderer, box, 8, Rgb{40, 40, 40});
  outline_rounded(c.renderer, box, 8, 2, border);
  c.text->draw_at(text, BUTTON_FONT, WHITE, text_rect.x, text_rect.y);
}

}  // namespace

Rect place_notice(Rect box, std::span<const Rect> keep_clear) {
  constexpr int GAP = 6;
  auto overlaps = [](const Rect& a, const Rect& b) {
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
  };
  // These start values mean that nothing was met; bottom still 0 after the loop leaves the box in
  // place.
  int top = HEIGHT, bottom = 0;
  for (const Rect& r : keep_clear) {
    if (!overlaps(box, r)) continue;
    top = std::min(top, r.y);
    bottom = std::max(bottom, r.bottom());
  }
  if (bottom == 0) return box;
  // A box 40 high that meets a rectangle starting at 400 moves to 400 - 6 - 40 = 354. With a start
  // at 30 the result would be -16, so it goes below instead, held inside the canvas.
  box.y = top - GAP - box.h >= 0 ? top - GAP - box.h : std::min(bottom + GAP, HEIGHT - box.h);
  return box;
}

void draw_game_notice(const PopupCanvas& c, std::string_view text, std::int64_t until,
                      std::int64_t now, std::span<const Rect> keep_clear) {
  if (text.empty() || now >= until || c.text == nullptr) return;
  const std::string shown = elide_middle(text, NOTICE_MAX_TEXT_WIDTH, [&](std::string_view t) {
    return c.text->measure(t, BUTTON_FONT).x;
  });
  const Rect text_rect = c.text->centered_rect(shown, BUTTON_FONT, 500, 500);
  const Rect box = place_notice(
      Rect{text_rect.x - 15, text_rect.y - 9, text_rect.w + 30, text_rect.h + 18}, keep_clear);
  draw_label_box(c, shown, Rect{box.x + 15, box.y + 9, text_rect.w, text_rect.h}, 15, 9,
                 Rgb{60, 140, 60});
}

void draw_spectator_label(const PopupCanvas& c, bool spectator) {
  if (!spectator || c.text == nullptr) return;
  const Point size = c.text->measure("Spectating", BUTTON_FONT);
  const Rect r{500 - size.x / 2, 290, size.x, size.y};
  draw_label_box(c, "Spectating", r, 12, 5, Rgb{90, 130, 200});
}

}  // namespace quatrane::game
