/*
 * Draws two marks of game state: a ring around each checked king, found through the turn's check
 * notices, and a boxed label while paused.
 */
#include "game/state_marks.h"

#include "game/draw.h"
#include "game/popup_canvas.h"
#include "game/shell/turns.h"

namespace quatrane::game {

void draw_check_markers(DrawContext& ctx, const TurnState& turn, const SlotRects& rects) {
  for (rules::Color color : rules::TURN_ORDER) {
    bool in_check = false;
    // There is one notice per attacker, so a double check gives two for the same king. One flag
    // per colour keeps the translucent glow from being painted twice and coming out stronger.
    for (const CheckNotice& n : turn.check_notifications)
      in_check = in_check || n.in_check == color;
    if (!in_check) continue;
    const rules::PiecePtr king = find_king(turn.game, color);
    if (!king) continue;
    const auto corner = square_corner(king->position, turn.view_rotation, rects);
    if (!corner) continue;
    const Point c{corner->x + TILE_SIZE / 2, corner->y + TILE_SIZE / 2};
    fill_circle_alpha(ctx.renderer, c, TILE_SIZE / 2 - 2, CHECK_RING, 110);
    outline_circle(ctx.renderer, c, TILE_SIZE / 2 - 1, 4, CHECK_RING);
  }
}

Rect paused_label_box(TextPainter& text) {
  // A text of 60 by 20 gives a box at x 500 - 30 - 12 = 458, y 335, sized 84 by 30.
  const Point size = text.measure(PAUSED_TEXT, BUTTON_FONT);
  return Rect{PAUSED_LABEL_TOP.x - size.x / 2 - 12, PAUSED_LABEL_TOP.y - 5, size.x + 24,
              size.y + 10};
}

void draw_paused_label(DrawContext& ctx, bool paused) {
  if (!paused) return;
  const Rect box = paused_label_box(ctx.text);
  fill_rounded(ctx.renderer, box, 8, Rgb{40, 40, 40});
  outline_rounded(ctx.renderer, box, 8, 2, PAUSED_BORDER);
  ctx.text.draw_at(PAUSED_TEXT, BUTTON_FONT, WHITE, box.x + 12, box.y + 5);
}

}  // namespace quatrane::game
