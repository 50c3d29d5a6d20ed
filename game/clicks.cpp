// The order in which a left click is offered to the popups, the side
// buttons and the boards; the first that swallows it ends the walk.
#include "game/app.h"
#include "game/panels.h"
#include "game/shell/player_control.h"
#include "game/shell/turns.h"

namespace quatrane::game {

namespace {

bool offer(const std::function<bool(Point)>& hook, Point p) {
  return hook && hook(p);
}

}  // namespace

void App::dispatch_click(Point p) {
  GameShell& s = *shell;
  TurnState& turn = s.turn;

  // 1, 2. A shown replay and a running game-over effect take every click.
  if (hooks.replay_shown && hooks.replay_shown()) {
    offer(hooks.replay_bar_click, p);
    return;
  }
  if (hooks.game_over_effect_running && hooks.game_over_effect_running()) {
    offer(hooks.skip_game_over_effect, p);
    return;
  }
  // 3. p is already in canvas coordinates.
  // 4 to 7. Open popups take every click.
  if (offer(hooks.confirmation_click, p)) return;
  if (offer(hooks.menu_click, p)) return;
  if (offer(hooks.options_click, p)) return;
  if (offer(hooks.recording_click, p)) return;
  // 8. The game-over popup's buttons; in a network game every click.
  if (turn.game_over) {
    const bool hit = offer(hooks.game_over_popup_click, p);
    if (hit || s.network.network_game()) return;
  }
  // 9. The promotion choice takes every click while it is open.
  if (turn.promotion_pending) {
    for (const auto& [type, rect] : ui.promotion_buttons) {
      if (rect.contains(p.x, p.y)) {
        choose_promotion(s, type);
        break;
      }
    }
    return;
  }
  // 10. A player-control toggle opens or closes its list; the click goes on.
  if (char color = player_toggle_at(p); color != 0) handle_player_toggle_click(s, color);
  // 11, 12. View buttons.
  if (AUTO_ROTATE_BUTTON.contains(p.x, p.y)) {
    handle_auto_rotate_click(s);
    return;
  }
  if (ROTATE_BUTTON.contains(p.x, p.y)) {
    handle_rotate_click(s);
    return;
  }
  // 13. Undo, only while every colour is played by a human.
  if (UNDO_BUTTON.contains(p.x, p.y) && handle_undo_click(s)) return;
  // 14. The menu button opens the menu popup; the click goes on.
  if (MENU_BUTTON.contains(p.x, p.y) && hooks.menu_button) hooks.menu_button();
  // 16. An entry of the open player list, also after the end of the game
  // (so a finished bot game can be handed to humans and taken back).
  if (s.player_control.player_menu_open) {
    for (const auto& [device, rect] : ui.player_menu_option_rects) {
      if (rect.contains(p.x, p.y)) {
        choose_player_device(s, device);
        return;
      }
    }
  }
  // 15. A finished game takes no board clicks.
  if (turn.game_over) return;
  // 17. The board.
  if (auto square = get_position_from_mouse(p, ui.rects, turn.view_rotation)) {
    handle_board_click(s, *square);
  }
}

}  // namespace quatrane::game
