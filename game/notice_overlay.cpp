#include "game/notice_overlay.h"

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

void draw_game_notice(const PopupCanvas& c, std::string_view text, std::int64_t until,
                      std::int64_t now) {
  if (text.empty() || now >= until || c.text == nullptr) return;
  const Rect r = c.text->centered_rect(text, BUTTON_FONT, 500, 500);
  draw_label_box(c, text, r, 15, 9, Rgb{60, 140, 60});
}

void draw_spectator_label(const PopupCanvas& c, bool spectator) {
  if (!spectator || c.text == nullptr) return;
  const Point size = c.text->measure("Spectating", BUTTON_FONT);
  const Rect r{500 - size.x / 2, 290, size.x, size.y};
  draw_label_box(c, "Spectating", r, 12, 5, Rgb{90, 130, 200});
}

}  // namespace quatrane::game
