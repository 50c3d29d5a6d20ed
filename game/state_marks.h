// Marks of state a player must see on the board: the king in check and the
// held bots.
#pragma once

#include "game/draw_context.h"
#include "game/layout.h"
#include "game/shell/turn_state.h"

namespace quatrane::game {

inline constexpr Rgb CHECK_RING{230, 30, 30};
inline constexpr Rgb PAUSED_BORDER{220, 170, 40};
inline constexpr const char* PAUSED_TEXT = "Paused";
// The label's top centre, inside the empty centre of the boards.
inline constexpr Point PAUSED_LABEL_TOP{500, 340};

// Under each king in check: a soft red glow and a red ring on its square, in
// whatever rotation the view has. Drawn before the pieces.
void draw_check_markers(DrawContext& ctx, const TurnState& turn, const SlotRects& rects);

// The rectangle of the "Paused" label box.
Rect paused_label_box(TextPainter& text);
// "Paused" while SPACE holds the bots.
void draw_paused_label(DrawContext& ctx, bool paused);

}  // namespace quatrane::game
