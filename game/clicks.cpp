// The order in which a left click is offered to the popups, the side
// buttons and the boards; the first that swallows it ends the walk.
#include "game/app.h"
#include "game/panels.h"
#include "game/popup_layer.h"
#include "game/shell/player_control.h"
#include "game/shell/turns.h"

namespace quatrane::game {

void App::dispatch_click(Point p) {
  GameShell& s = shell();
  TurnState& turn = s.turn;
  PopupLayer& layer = *popups_;

  // A shown replay and a running game-over effect take every click.
  if (session_->replay_shown()) {
    layer.replay_bar_click(p);
    return;
  }
  if (layer.game_over_effect_running()) {
    layer.skip_game_over_effect();
    return;
  }
  // p is already in canvas coordinates. Open popups take every click.
  if (layer.canvas_popup_click(p)) return;
  // The game-over popup's buttons; in a network game every click.
  if (turn.game_over) {
    const bool hit = layer.game_over_popup_click(p);
    if (hit || s.network.network_game()) return;
  }
  // The promotion choice takes every click while it is open.
  if (turn.promotion_pending) {
    if (auto type = layer.promotion_choice(p)) choose_promotion(s, *type);
    return;
  }
  // A player-control toggle opens or closes its list; the click goes on.
  if (char color = player_toggle_at(p); color != 0) handle_player_toggle_click(s, color);
  // View buttons.
  if (AUTO_ROTATE_BUTTON.contains(p.x, p.y)) {
    handle_auto_rotate_click(s);
    return;
  }
  if (ROTATE_BUTTON.contains(p.x, p.y)) {
    handle_rotate_click(s);
    return;
  }
  // Undo, only while every colour is played by a human.
  if (UNDO_BUTTON.contains(p.x, p.y) && handle_undo_click(s)) return;
  // The menu button opens the menu popup; the click goes on.
  if (MENU_BUTTON.contains(p.x, p.y)) layer.open_menu();
  // An entry of the open player list, also after the end of the game (so a
  // finished bot game can be handed to humans and taken back).
  if (s.player_control.player_menu_open) {
    for (const auto& [id, rect] : ui_.player_menu_option_rects) {
      if (!rect.contains(p.x, p.y)) continue;
      if (const auto device = parse_device(id)) choose_player_device(s, *device);
      return;
    }
  }
  // A finished game takes no board clicks.
  if (turn.game_over) return;
  // The board.
  if (auto square = get_position_from_mouse(p, ui_.rects, turn.view_rotation)) {
    handle_board_click(s, *square);
  }
}

}  // namespace quatrane::game
