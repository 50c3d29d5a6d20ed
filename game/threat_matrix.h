// The CHECK MATRIX badge in the top right corner: one square per colour, on
// the side where that colour's board lies on screen, showing who attacks it.
#pragma once

#include <array>
#include <map>
#include <vector>

#include "game/draw_context.h"
#include "game/layout.h"
#include "game/shell/turn_state.h"
#include "game/shell_view.h"

namespace quatrane::game {

inline constexpr Point MATRIX_CENTRE{870, 130};
inline constexpr int MATRIX_RADIUS = 110;

// The four squares: top, right, bottom, left.
inline constexpr std::array<Rect, 4> MATRIX_SQUARES{{
    {846, 46, 48, 48},
    {906, 106, 48, 48},
    {846, 166, 48, 48},
    {786, 106, 48, 48},
}};

// The colours shown top, right, bottom, left in a view rotation (the same
// boards the slots show).
std::array<char, 4> matrix_layout(int view_rotation);

// Attackers of each colour, in the order of the notices, duplicates kept.
std::map<char, std::vector<char>> build_threats(const std::vector<CheckNotice>& notices);

// Border width of a square: 4, or 4 to 8 pulsing while attacked.
int matrix_border_width(bool attacked, std::int64_t now_ms);

void draw_threat_matrix(DrawContext& ctx, const TurnState& turn);

// The badge without its squares (never changes) and the four squares. A
// square whose king is not attacked looks the same in every frame, so a
// cached badge may hold those and the frame draws only the attacked ones.
void draw_threat_matrix_badge(DrawContext& ctx);
void draw_threat_matrix_squares(DrawContext& ctx, const TurnState& turn,
                                bool attacked_only = false);

// The badge's canvas area.
inline constexpr Rect MATRIX_AREA{MATRIX_CENTRE.x - MATRIX_RADIUS, MATRIX_CENTRE.y - MATRIX_RADIUS,
                                  2 * MATRIX_RADIUS + 1, 2 * MATRIX_RADIUS + 1};

}  // namespace quatrane::game
