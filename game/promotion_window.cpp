#include "game/promotion_window.h"

namespace quatrane::game {

namespace {

const char* choice_label(rules::PieceType t) {
  switch (t) {
    case rules::PieceType::Queen:
      return "Queen";
    case rules::PieceType::Rook:
      return "Rook";
    case rules::PieceType::Bishop:
      return "Bishop";
    case rules::PieceType::Knight:
      return "Knight";
    default:
      return "";
  }
}

}  // namespace

void draw_promotion_window(const PopupCanvas& c, PopupState& s, bool promotion_pending) {
  if (!promotion_pending) return;
  draw_popup_panel(c.renderer, PROMOTION_POPUP_RECT);
  c.text->draw_centered("Promotion", 32, WHITE, 500, 415);
  s.promotion_buttons.clear();
  for (int i = 0; i < 4; ++i) {
    const Rect r{360, 445 + 45 * i, 280, 36};
    draw_button_face(c, r, 10, BUTTON_COLOR, BUTTON_BORDER, 32, choice_label(PROMOTION_CHOICES[i]));
    s.promotion_buttons.emplace_back(PROMOTION_CHOICES[i], r);
  }
}

std::optional<rules::PieceType> promotion_choice_at(const PopupState& s, Point p) {
  for (const auto& [type, rect] : s.promotion_buttons) {
    if (contains(rect, p)) return type;
  }
  return std::nullopt;
}

}  // namespace quatrane::game
