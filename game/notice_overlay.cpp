#include "game/notice_overlay.h"

namespace quatrane::game {

using namespace popup_look;

namespace {

void draw_label_box(const PopupCanvas& c, SDL_Rect text_rect, int grow_x, int grow_y,
                    SDL_Color border) {
  const SDL_Rect box{text_rect.x - grow_x, text_rect.y - grow_y, text_rect.w + 2 * grow_x,
                     text_rect.h + 2 * grow_y};
  fill_rounded(c.renderer, box, 8, border);
  fill_rounded(c.renderer, {box.x + 2, box.y + 2, box.w - 4, box.h - 4}, 6, {40, 40, 40, 255});
}

}  // namespace

void draw_game_notice(const PopupCanvas& c, std::string_view text, std::int64_t until,
                      std::int64_t now) {
  if (text.empty() || now >= until) return;
  const SDL_Point size = text_size(c, BUTTON_FONT, text);
  const SDL_Rect r{500 - size.x / 2, 500 - size.y / 2, size.x, size.y};
  draw_label_box(c, r, 15, 9, {60, 140, 60, 255});
  draw_text_centered(c, BUTTON_FONT, WHITE, text, 500, 500);
}

void draw_spectator_label(const PopupCanvas& c, bool spectator) {
  if (!spectator) return;
  const SDL_Point size = text_size(c, BUTTON_FONT, "Spectating");
  const SDL_Rect r{500 - size.x / 2, 290, size.x, size.y};
  draw_label_box(c, r, 12, 5, {90, 130, 200, 255});
  draw_text_at(c, BUTTON_FONT, WHITE, "Spectating", r.x, r.y);
}

}  // namespace quatrane::game
