// The side panels around the boards: turn, recent moves, players (with the
// player list) and the game buttons; and the illegal-move message.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "game/draw_context.h"
#include "game/layout.h"
#include "game/shell/game_shell.h"
#include "game/shell_view.h"

namespace quatrane::game {

inline constexpr Rect TURN_PANEL{15, 20, 220, 70};
inline constexpr Rect RECENT_MOVES_PANEL{15, 95, 220, 150};
inline constexpr Rect PLAYERS_PANEL{25, 770, 210, 195};
inline constexpr Rect GAME_BUTTONS_PANEL{765, 770, 210, 195};

inline constexpr Rect UNDO_BUTTON{780, 815, 180, 28};
inline constexpr Rect ROTATE_BUTTON{780, 850, 180, 28};
inline constexpr Rect AUTO_ROTATE_BUTTON{780, 885, 180, 28};
inline constexpr Rect MENU_BUTTON{780, 920, 180, 28};

// Clickable right part of each colour's pill, in the order W, R, B, G.
inline constexpr std::array<std::pair<char, Rect>, 4> PLAYER_TOGGLE_RECTS{{
    {'W', {130, 810, 90, 28}},
    {'R', {130, 845, 90, 28}},
    {'B', {130, 880, 90, 28}},
    {'G', {130, 915, 90, 28}},
}};

inline constexpr int PLAYER_MENU_ROW_HEIGHT = 28;
// The list's caption with the colour's name, above its rows.
inline constexpr int PLAYER_MENU_CAPTION_HEIGHT = 26;
inline constexpr int PLAYER_LABEL_MAX_WIDTH = 130;

const Rect* player_toggle_rect(char color);

// A colour's whole pill (75, toggle top, 150, 28): the button's face.
Rect player_pill_rect(char color);

// The colour whose pill holds the point, or 0. The whole face is the
// button, not only its right part.
char player_toggle_at(Point p);

// The light tone that outlines Black's letter and frame on the dark panels.
inline constexpr Rgb BLACK_OUTLINE{200, 200, 200};

// A colour's letter or name; Black's is outlined in BLACK_OUTLINE so it
// reads on the dark wood.
void draw_color_text(DrawContext& ctx, std::string_view text, int size, char color, int x, int y);

// The player list's rows beside a colour's toggle (its caption sits above).
Rect player_menu_rect(char color);

// A label cut to fit max_width, ending in "..." and keeping at least three
// characters when cut. measure answers a text's width in pixels.
std::string fit_label(std::string_view label, int max_width,
                      const std::function<int(std::string_view)>& measure);

// The pill's text for a colour: the owner in a network game ("Bot" for "AI"),
// else the device's label.
std::string player_label(const GameShell& shell, char color);

void draw_game_button(DrawContext& ctx, const Rect& rect, std::string_view text,
                      Rgb fill = BUTTON_COLOR);

void draw_turn_indicator(DrawContext& ctx, char current_turn);
void draw_recent_moves_panel(DrawContext& ctx, const TurnState& turn);

// The parts of the two panels above that never change (panel, titles) and
// the parts that do; the frame loop keeps the first in a cached layer.
void draw_turn_panel_frame(DrawContext& ctx);
void draw_turn_name(DrawContext& ctx, char current_turn);
void draw_recent_moves_frame(DrawContext& ctx);
void draw_recent_moves_rows(DrawContext& ctx, const TurnState& turn);

// Everything the players and game-button panels show depends on this text
// only, so a cached drawing of them stays right while it stays the same.
std::string side_panels_key(const GameShell& shell);

// Canvas areas of the panels, shadows included.
inline constexpr Rect TURN_PANEL_AREA{15, 20, 222, 72};
inline constexpr Rect RECENT_MOVES_AREA{15, 95, 224, 154};
inline constexpr Rect PLAYERS_PANEL_AREA{25, 770, 214, 199};
inline constexpr Rect GAME_BUTTONS_AREA{765, 770, 214, 199};
// with_letters false leaves out the colour letters (a cached panel: the
// letters, outlined, are drawn on the canvas each frame, draw_player_letters).
void draw_player_controls(DrawContext& ctx, const GameShell& shell, bool with_letters = true);
void draw_player_letters(DrawContext& ctx);
void draw_ui_buttons(DrawContext& ctx, const GameShell& shell);

// Counts the message's frames down while it shows.
void draw_illegal_move_message(DrawContext& ctx, const TurnState& turn);

// Draws the open list and rebuilds option_rects (device id -> row); empties
// them when no list is open.
void draw_player_control_menu(DrawContext& ctx, const GameShell& shell,
                              std::map<std::string, Rect, std::less<>>& option_rects);

}  // namespace quatrane::game
