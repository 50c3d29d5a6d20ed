/*
 * Lays out and draws the promotion buttons and hands their rectangles back to the caller, keeping
 * no state of its own.
 */
#include "game/promotion_view.h"

#include <cctype>
#include <string>

#include "game/draw.h"

namespace quatrane::game {

PromotionButtons promotion_button_rects() {
  PromotionButtons out;
  int i = 0;
  for (auto type : PROMOTION_CHOICES) {
    // Buttons 36 high start every 45 pixels, leaving gaps of 9: the tops are 445, 490, 535 and
    // 580.
    out.emplace_back(type, Rect{360, 445 + 45 * i, 280, 36});
    ++i;
  }
  return out;
}

PromotionButtons draw_promotion_window(DrawContext& ctx, const TurnState& turn) {
  if (!turn.promotion_pending) return {};
  draw_panel(ctx.renderer, PROMOTION_POPUP, 4, WOOD_DARKER, 12, 12);
  ctx.text.draw_centered("Promotion", 32, WHITE, 500, 415);
  PromotionButtons buttons = promotion_button_rects();
  for (const auto& [type, rect] : buttons) {
    std::string label(rules::piece_type_name(type));
    // toupper is undefined for negative values, which a plain char may hold, hence the cast to
    // unsigned char.
    label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
    fill_rounded(ctx.renderer, rect, 10, BUTTON_COLOR);
    outline_rounded(ctx.renderer, rect, 10, 2, Rgb{220, 220, 220});
    ctx.text.draw_centered(label, 32, WHITE, rect.x + rect.w / 2, rect.y + rect.h / 2);
  }
  return buttons;
}

}  // namespace quatrane::game
