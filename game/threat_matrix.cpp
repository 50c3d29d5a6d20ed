/*
 * Draws the check matrix: a round badge with four squares, each coloured by who attacks that side.
 * The turn's view rotation decides which colour each square stands for, and its check notices are
 * grouped by the colour in check. Both are worked out anew on each draw, so nothing is kept
 * between frames. The badge must be drawn before the squares, which lie on top of it.
 */
#include "game/threat_matrix.h"

#include <cmath>

#include "game/draw.h"
#include "game/panels.h"

namespace quatrane::game {

std::array<char, 4> matrix_layout(int view_rotation) {
  // Slots bottom W, right G, top B, left R show the same boards here.
  return {get_drawn_board('B', view_rotation), get_drawn_board('G', view_rotation),
          get_drawn_board('W', view_rotation), get_drawn_board('R', view_rotation)};
}

// A colour without a notice gets no key, so readers must look it up with find. Notices (W, R), (W,
// G), (B, G) give W: R, G and B: G.
std::map<char, std::vector<char>> build_threats(const std::vector<CheckNotice>& notices) {
  std::map<char, std::vector<char>> threats;
  for (const auto& n : notices) threats[n.in_check].push_back(n.attacker);
  return threats;
}

int matrix_border_width(bool attacked, std::int64_t now_ms) {
  if (!attacked) return 4;
  // The sine is mapped to 0 to 1, and one pulse takes about 1571 ms (250 times two pi). At 0 ms
  // the width is 6, at 393 ms 7 and at 1178 ms 4; rounding down leaves 8 for the exact peak.
  const double pulse = (std::sin(static_cast<double>(now_ms) / 250.0) + 1.0) / 2.0;
  return static_cast<int>(std::floor(4.0 + 4.0 * pulse));
}

void draw_threat_matrix(DrawContext& ctx, const TurnState& turn) {
  draw_threat_matrix_badge(ctx);
  draw_threat_matrix_squares(ctx, turn);
}

void draw_threat_matrix_badge(DrawContext& ctx) {
  SDL_Renderer* r = ctx.renderer;
  fill_circle(r, MATRIX_CENTRE, MATRIX_RADIUS, WOOD_DARK);
  outline_circle(r, MATRIX_CENTRE, MATRIX_RADIUS, 4, PANEL_TAN);
  outline_circle(r, MATRIX_CENTRE, 104, 2, WOOD_DARKER);
  ctx.text.draw_centered("CHECK", LABEL_FONT, PANEL_TAN, 870, 118);
  ctx.text.draw_centered("MATRIX", LABEL_FONT, PANEL_TAN, 870, 142);
}

void draw_threat_matrix_squares(DrawContext& ctx, const TurnState& turn, bool attacked_only) {
  SDL_Renderer* r = ctx.renderer;
  const auto layout = matrix_layout(turn.view_rotation);
  const auto threats = build_threats(turn.check_notifications);
  for (std::size_t i = 0; i < 4; ++i) {
    const Rect& sq = MATRIX_SQUARES[i];
    const char c = layout[i];
    auto it = threats.find(c);
    // Declared outside the conditional so that the reference below has a living empty list to bind
    // to, and no list is copied.
    const std::vector<char> none;
    const std::vector<char>& attackers = it == threats.end() ? none : it->second;
    if (attacked_only && attackers.empty()) continue;
    fill_rounded(r, Rect{sq.x + 3, sq.y + 3, sq.w, sq.h}, 10, SHADOW);
    fill_rounded(r, sq, 10, BOARD_BROWN);
    const int left = sq.x + 6;
    const int top = sq.y + 6;
    const int right = sq.right() - 6;
    const int bottom = sq.bottom() - 6;
    if (!attackers.empty()) {
      fill_triangle(r, {left, top}, {right, top}, {left, bottom}, color_of(attackers[0]));
    }
    // The two triangles together fill the inner square, so the first two notices decide its
    // colours. Two notices from the same attacker paint both halves alike.
    if (attackers.size() >= 2) {
      fill_triangle(r, {right, top}, {right, bottom}, {left, bottom}, color_of(attackers[1]));
    }
    outline_rounded(r, Rect{sq.x + 2, sq.y + 2, sq.w - 4, sq.h - 4}, 8, 2, BOARD_BROWN_DARK);
    outline_rounded(r, sq, 10, matrix_border_width(!attackers.empty(), ctx.now_ms),
                    matrix_border_of(c));
    // Black's frame on the dark badge: a light line around it.
    if (c == 'B') {
      outline_rounded(r, Rect{sq.x - 2, sq.y - 2, sq.w + 4, sq.h + 4}, 12, 2, BLACK_OUTLINE);
    }
  }
}

}  // namespace quatrane::game
