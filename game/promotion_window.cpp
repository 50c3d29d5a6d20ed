#include "game/promotion_window.h"

namespace quatrane::game {

using namespace popup_look;

namespace {

const char* choice_label(rules::PieceType t) {
  switch (t) {
    case rules::PieceType::Queen: return "Queen";
    case rules::PieceType::Rook: return "Rook";
    case rules::PieceType::Bishop: return "Bishop";
    case rules::PieceType::Knight: return "Knight";
    default: return "";
  }
}

}  // namespace

void draw_promotion_window(const PopupCanvas& c, PopupState& s, bool promotion_pending) {
  if (!promotion_pending) return;
  draw_panel(c.renderer, PROMOTION_POPUP_RECT);
  draw_text_centered(c, 32, WHITE, "Promotion", 500, 415);
  s.promotion_buttons.clear();
  for (int i = 0; i < 4; ++i) {
    const SDL_Rect r{360, 445 + 45 * i, 280, 36};
    fill_rounded(c.renderer, r, 10, BUTTON_BORDER);
    fill_rounded(c.renderer, {r.x + 2, r.y + 2, r.w - 4, r.h - 4}, 8, BUTTON_COLOR);
    draw_text_centered(c, 32, WHITE, choice_label(PROMOTION_CHOICES[i]), r.x + r.w / 2,
                       r.y + r.h / 2);
    s.promotion_buttons.emplace_back(PROMOTION_CHOICES[i], r);
  }
}

std::optional<rules::PieceType> promotion_choice_at(const PopupState& s, SDL_Point p) {
  for (const auto& [type, rect] : s.promotion_buttons) {
    if (rect_contains(rect, p)) return type;
  }
  return std::nullopt;
}

}  // namespace quatrane::game
