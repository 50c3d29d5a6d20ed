// The promotion window: four buttons from which a human picks what the pawn
// becomes.
#pragma once

#include <utility>
#include <vector>

#include "game/draw_context.h"
#include "game/layout.h"
#include "game/shell/turn_state.h"

namespace quatrane::game {

inline constexpr Rect PROMOTION_POPUP{320, 365, 360, 270};

using PromotionButtons = std::vector<std::pair<rules::PieceType, Rect>>;

// The button rectangles in the order of the promotion choices.
PromotionButtons promotion_button_rects();

// Draws the window while a promotion is pending and answers its buttons
// (empty when nothing is pending).
PromotionButtons draw_promotion_window(DrawContext& ctx, const TurnState& turn);

}  // namespace quatrane::game
