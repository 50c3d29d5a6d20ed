/*
 * Draws the promotion window and finds the choice under a click. The two meet in
 * `promotion_buttons`, which drawing fills and the click test reads.
 */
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

std::vector<std::pair<rules::PieceType, Rect>> promotion_button_rects() {
  std::vector<std::pair<rules::PieceType, Rect>> out;
  // The fourth button spans 580 to 616, inside the panel, which ends at 635.
  for (int i = 0; i < 4; ++i)
    out.emplace_back(PROMOTION_CHOICES[i], Rect{360, 445 + 45 * i, 280, 36});
  return out;
}

void draw_promotion_window(const PopupCanvas& c, PopupState& s, bool promotion_pending) {
  // The old rectangles stay in the state here, so promotion_choice_at may only be asked while a
  // pawn is waiting.
  if (!promotion_pending) return;
  draw_popup_panel(c.renderer, PROMOTION_POPUP_RECT);
  c.text->draw_centered("Promotion", 32, WHITE, 500, 415);
  // Stored before drawing, so the faces drawn and the areas clicked are the same.
  s.promotion_buttons = promotion_button_rects();
  for (const auto& [type, rect] : s.promotion_buttons) {
    draw_button_face(c, rect, 10, BUTTON_COLOR, BUTTON_BORDER, 32, choice_label(type));
  }
}

std::optional<rules::PieceType> promotion_choice_at(const PopupState& s, Point p) {
  for (const auto& [type, rect] : s.promotion_buttons) {
    if (contains(rect, p)) return type;
  }
  return std::nullopt;
}

}  // namespace quatrane::game
