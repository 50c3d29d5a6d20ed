// Pieces on their squares, the selected piece's glow, the 150 ms slide of a
// moving piece, target highlights and the last-move frames.
#pragma once

#include <optional>
#include <vector>

#include "game/draw_context.h"
#include "game/layout.h"
#include "game/shell/turn_state.h"
#include "game/shell_view.h"

namespace quatrane::game {

inline constexpr int FALLBACK_LETTER_FONT = 36;

// Width of the selected piece's glow at a frame-clock time: 2 to 8 pixels.
int selection_glow_width(std::int64_t now_ms);

// A king tipped over at the end of a game (set by the game-over effect).
struct FallenKing {
  const rules::Piece* piece = nullptr;
  double angle_degrees = 0.0;
};

void draw_pieces(DrawContext& ctx, const TurnState& turn, const SlotRects& rects,
                 const FallenKing& fallen = {});

// The picture's top-left while the slide runs: a straight line between the
// two square corners, also across the empty centre.
Point animation_corner(Point start, Point end, double progress);

// Draws the sliding piece; clears the record after drawing its last step.
void draw_move_animation(DrawContext& ctx, const TurnState& turn, const SlotRects& rects);

void draw_highlights(DrawContext& ctx, const std::vector<rules::Position>& legal,
                     const std::vector<rules::Position>& illegal, int view_rotation,
                     const SlotRects& rects);

void draw_last_move(DrawContext& ctx, const std::optional<LastMove>& last, int view_rotation,
                    const SlotRects& rects);

}  // namespace quatrane::game
