/*
 * Draws the panels beside the boards from the current shell and turn state, and works out where
 * the players panel can be clicked. PLAYER_TOGGLE_RECTS is the shared base: hit tests, pills,
 * letters, the open list's place and the cache key all walk or search it. Drawing leaves the game
 * state alone; the open list also hands its row rectangles back to the caller. The turn and
 * recent-moves panels are split into a fixed frame and changing text, and the frame has to be
 * drawn first because it fills the background.
 */
#include "game/panels.h"

#include <cctype>

#include "game/draw.h"
#include "game/shell/player_control.h"
#include "game/shell/turns.h"

namespace quatrane::game {

namespace {

constexpr Rgb TITLE_TEXT{230, 230, 230};
constexpr Rgb BUTTON_BORDER{220, 220, 220};
constexpr Rgb PILL_HUMAN{55, 80, 140};
constexpr Rgb PILL_OTHER{55, 120, 55};
constexpr Rgb MESSAGE_RED{255, 80, 80};

// Goes by the first word of the name, so "Black Rook" gives the grey 140, light enough for the
// dark panel. A name without a space is compared whole, and an unknown word gets the title colour.
Rgb recent_move_color(std::string_view piece_name) {
  const std::string_view first = piece_name.substr(0, piece_name.find(' '));
  if (first == "White") return {240, 240, 240};
  if (first == "Black") return {140, 140, 140};
  if (first == "Red") return {220, 60, 60};
  if (first == "Green") return {60, 220, 60};
  return TITLE_TEXT;
}

std::string upper(std::string_view s) {
  std::string out(s);
  // toupper is undefined for negative values, so the character passes through unsigned char first.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

const Rect* player_toggle_rect(char color) {
  // The binding must stay a reference: the address returned then points into the constant table
  // and stays valid, where a copy's would dangle.
  for (const auto& [c, r] : PLAYER_TOGGLE_RECTS) {
    if (c == color) return &r;
  }
  return nullptr;
}

Rect player_pill_rect(char color) {
  const Rect* t = player_toggle_rect(color);
  return t == nullptr ? Rect{} : Rect{75, t->y, 150, t->h};
}

// Pills are 28 high and start 35 apart, so no two overlap and the order of the search does not
// matter.
char player_toggle_at(Point p) {
  for (const auto& [c, r] : PLAYER_TOGGLE_RECTS) {
    if (player_pill_rect(c).contains(p.x, p.y)) return c;
  }
  return 0;
}

void draw_color_text(DrawContext& ctx, std::string_view text, int size, char color, int x, int y) {
  if (color == 'B') {
    // Draws the text eight times, one pixel off in each direction, before the real one covers the
    // middle; drawn afterwards, these copies would hide it.
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        if (dx != 0 || dy != 0) ctx.text.draw_at(text, size, BLACK_OUTLINE, x + dx, y + dy);
      }
    }
  }
  ctx.text.draw_at(text, size, color_of(color), x, y);
}

Rect player_menu_rect(char color) {
  const Rect* t = player_toggle_rect(color);
  if (t == nullptr) return {};
  // One step per device plus 5 pixels of margin above and below. The list's bottom lines up with
  // the toggle's, so more devices make it grow upwards.
  const int h = static_cast<int>(INPUT_DEVICES.size()) * PLAYER_MENU_ROW_HEIGHT + 10;
  return Rect{t->right() + 8, t->bottom() - h, 130, h};
}

std::string fit_label(std::string_view label, int max_width,
                      const std::function<int(std::string_view)>& measure) {
  // At 10 pixels a character and a limit of 130, a label of 15 characters loses five and gets the
  // dots: 13 characters, just 130. A cut stops at three characters even if the result is still too
  // wide.
  std::string text(label);
  if (measure(text) <= max_width) return text;
  while (text.size() > 3 && measure(text + "...") > max_width) text.pop_back();
  return text + "...";
}

std::string player_label(const GameShell& shell, char color) {
  if (shell.network.network_game()) {
    const auto& owners = shell.network.settings.network_board_owners;
    // A colour without an owner entry gives an empty label, so its pill is drawn bare.
    auto it = owners.find(color);
    if (it == owners.end()) return "";
    return it->second == "AI" ? "Bot" : it->second;
  }
  return std::string(device_label(get_input_device(shell.player_control, color)));
}

void draw_game_button(DrawContext& ctx, const Rect& rect, std::string_view text, Rgb fill) {
  fill_rounded(ctx.renderer, rect, 12, fill);
  outline_rounded(ctx.renderer, rect, 12, 2, BUTTON_BORDER);
  ctx.text.draw_centered(text, BUTTON_FONT, WHITE, rect.x + rect.w / 2, rect.y + rect.h / 2);
}

void draw_turn_panel_frame(DrawContext& ctx) {
  draw_panel(ctx.renderer, TURN_PANEL, 2, Rgb{40, 40, 40}, 10, 12);
  ctx.text.draw_centered("CURRENT TURN", 28, TITLE_TEXT, 125, 40);
  fill_rounded(ctx.renderer, Rect{65, 47, 120, 30}, 10, Rgb{40, 40, 40});
}

void draw_turn_name(DrawContext& ctx, char current_turn) {
  // Black's own drawing colour would vanish against the panel's dark fill, so its name is written
  // in full white.
  const Rgb c = current_turn == 'B' ? Rgb{255, 255, 255} : color_of(current_turn);
  ctx.text.draw_centered(upper(rules::color_name(current_turn)), 44, c, 125, 70);
}

void draw_turn_indicator(DrawContext& ctx, char current_turn) {
  draw_turn_panel_frame(ctx);
  draw_turn_name(ctx, current_turn);
}

void draw_recent_moves_frame(DrawContext& ctx) {
  draw_panel(ctx.renderer, RECENT_MOVES_PANEL, 4, WOOD_DARKER, 12, 12);
  ctx.text.draw_centered("RECENT MOVES", 28, TITLE_TEXT, 125, 115);
  thick_line(ctx.renderer, {25, 130}, {225, 130}, 2, PANEL_TAN);
}

void draw_recent_moves_panel(DrawContext& ctx, const TurnState& turn) {
  draw_recent_moves_frame(ctx);
  draw_recent_moves_rows(ctx, turn);
}

void draw_recent_moves_rows(DrawContext& ctx, const TurnState& turn) {
  const auto& moves = turn.recent_moves;
  // The list may hold more or fewer than four moves; this bound also keeps the index below from
  // running past its start.
  const int shown = static_cast<int>(std::min<std::size_t>(moves.size(), 4));
  for (int i = 0; i < shown; ++i) {
    // Counts back from the end of the list: with six moves, the rows show indexes 5, 4, 3 and 2
    // from top to bottom.
    const RecentMove& m = moves[moves.size() - 1 - static_cast<std::size_t>(i)];
    const int y = 145 + 22 * i;
    ctx.text.draw_at(m.piece_name, 20, recent_move_color(m.piece_name), 25, y);
    ctx.text.draw_at(m.move_text, 20, TITLE_TEXT, 140, y);
  }
}

// Anything new that the cached panels show must be added here, or a change to it would leave the
// old drawing on screen. The bars keep neighbouring texts from running together.
std::string side_panels_key(const GameShell& shell) {
  std::string key;
  for (const auto& [color, rect] : PLAYER_TOGGLE_RECTS) {
    key += device_id(get_input_device(shell.player_control, color));
    key += '|';
    key += player_label(shell, color);
    key += '|';
  }
  key += shell.network.network_game() ? 'N' : 'L';
  key += shell.turn.auto_rotate ? '1' : '0';
  return key;
}

void draw_player_letters(DrawContext& ctx) {
  int row = 0;
  for (const auto& [color, toggle] : PLAYER_TOGGLE_RECTS) {
    // The letters sit 5 pixels below the top of their pills, by the same 35-pixel step as the
    // toggles; moving the toggles means changing these numbers too.
    draw_color_text(ctx, std::string(1, color), 28, color, 40, 815 + 35 * row);
    ++row;
  }
}

void draw_player_controls(DrawContext& ctx, const GameShell& shell, bool with_letters) {
  draw_panel(ctx.renderer, PLAYERS_PANEL, 4, WOOD_DARKER, 12, 12);
  ctx.text.draw_centered("PLAYERS", 30, TITLE_TEXT, 130, 790);
  if (with_letters) draw_player_letters(ctx);
  const bool network = shell.network.network_game();
  for (const auto& [color, toggle] : PLAYER_TOGGLE_RECTS) {
    // Must match player_pill_rect, which decides where a click counts.
    const Rect pill{75, toggle.y, 150, 28};
    const Device device = get_input_device(shell.player_control, color);
    // In a network game the device is ignored and every pill has the human fill; the label tells
    // the owners apart.
    const Rgb fill = (network || device == DEVICE_HUMAN) ? PILL_HUMAN : PILL_OTHER;
    fill_rounded(ctx.renderer, pill, 14, fill);
    outline_rounded(ctx.renderer, pill, 14, 2, BUTTON_BORDER);
    const std::string label =
        fit_label(player_label(shell, color), PLAYER_LABEL_MAX_WIDTH,
                  [&](std::string_view t) { return ctx.text.measure(t, BUTTON_FONT).x; });
    ctx.text.draw_centered(label, BUTTON_FONT, WHITE, pill.x + pill.w / 2, pill.y + pill.h / 2);
  }
}

void draw_ui_buttons(DrawContext& ctx, const GameShell& shell) {
  draw_panel(ctx.renderer, GAME_BUTTONS_PANEL, 4, WOOD_DARKER, 12, 12);
  ctx.text.draw_centered("GAME", 30, TITLE_TEXT, 870, 790);
  // One colour not played by a human is enough to grey the button.
  const bool undo_ok = !any_non_human_players(shell.player_control);
  draw_game_button(ctx, UNDO_BUTTON, "Undo", undo_ok ? BUTTON_COLOR : BUTTON_DISABLED);
  draw_game_button(ctx, ROTATE_BUTTON, "Rotate View");
  const bool on = shell.turn.auto_rotate;
  draw_game_button(ctx, AUTO_ROTATE_BUTTON, on ? "Auto Rotate: ON" : "Auto Rotate: OFF",
                   on ? Rgb{70, 150, 70} : Rgb{120, 60, 60});
  draw_game_button(ctx, MENU_BUTTON, "Menu");
}

void draw_illegal_move_message(DrawContext& ctx, const TurnState& turn) {
  if (turn.illegal_move_timer <= 0) return;
  // Measured around the same centre as the text drawn below, so the backing fits a message of any
  // length.
  const Rect t = ctx.text.centered_rect(turn.illegal_move_message, 42, 500, 500);
  const Rect back{t.x - 15, t.y - 10, t.w + 30, t.h + 20};
  fill_rect(ctx.renderer, back, Rgb{60, 60, 60});
  outline_rect(ctx.renderer, back, 2, MESSAGE_RED);
  ctx.text.draw_centered(turn.illegal_move_message, 42, MESSAGE_RED, 500, 500);
}

void draw_player_control_menu(DrawContext& ctx, const GameShell& shell,
                              std::map<std::string, Rect, std::less<>>& option_rects) {
  // Emptied before the early returns, so no row of a closed list stays behind as a target.
  option_rects.clear();
  const auto open = shell.player_control.player_menu_open;
  if (!open) return;
  const Rect list = player_menu_rect(*open);
  // An empty rectangle means that the open colour has no toggle, so there is nowhere to put the
  // list.
  if (list.w == 0) return;
  // A caption above the rows names the colour the list is for.
  const Rect panel{list.x, list.y - PLAYER_MENU_CAPTION_HEIGHT, list.w,
                   list.h + PLAYER_MENU_CAPTION_HEIGHT};
  draw_panel(ctx.renderer, panel, 4, Rgb{40, 40, 40}, 10, 10);
  const std::string name(rules::color_name(*open));
  const Point size = ctx.text.measure(name, 24);
  draw_color_text(ctx, name, 24, *open, list.x + (list.w - size.x) / 2,
                  panel.y + (PLAYER_MENU_CAPTION_HEIGHT - size.y) / 2 + 2);
  const Device current = get_input_device(shell.player_control, *open);
  int i = 0;
  for (const auto& device : INPUT_DEVICES) {
    // Rows are 24 high in steps of 28, which leaves a gap of 4; the second starts 33 below the
    // list's top.
    const Rect row{list.x + 5, list.y + 5 + PLAYER_MENU_ROW_HEIGHT * i, 120, 24};
    option_rects[std::string(device.id)] = row;
    if (device.device == current) fill_rounded(ctx.renderer, row, 6, Rgb{70, 150, 70});
    ctx.text.draw_at(device.label, 24, TITLE_TEXT, row.x + 8, row.y + 4);
    ++i;
  }
}

}  // namespace quatrane::game
