/*
 * Draws the result popup at the end of a game and handles its clicks. Its buttons lie at fixed
 * places, so clicks do not depend on an earlier drawing; the caller must see to it that the popup
 * is really shown.
 */
#include "game/result_popup.h"

#include <cmath>

namespace quatrane::game {

namespace {

void draw_result_button(PopupCanvas& c, Rect r, std::string_view text) {
  draw_button_face(c, r, 10, BUTTON_COLOR, BUTTON_BORDER, 28, text);
}

void draw_result_contents(PopupCanvas& c, const GameEndView& end, bool network_game,
                          bool show_title) {
  draw_popup_panel(c.renderer, RESULT_POPUP_RECT);
  if (show_title) c.text->draw_centered(end.title, 52, FX_TITLE_COLOR, 500, 415);
  std::size_t start = 0;
  // Draws one row per line of the message, 34 pixels apart. For "A\nB" the first pass draws "A" at
  // 470 and moves the start to 2; the second finds no break, draws "B" at 504 and stops. An empty
  // message still makes one pass.
  for (int line = 0;; ++line) {
    const std::size_t stop = end.message.find('\n', start);
    const std::string_view text =
        std::string_view(end.message)
            .substr(start, stop == std::string::npos ? stop : stop - start);
    c.text->draw_centered(text, 32, WHITE, 500, 470 + 34 * line);
    if (stop == std::string::npos) break;
    start = stop + 1;
  }
  if (!network_game) draw_result_button(c, RESULT_NEW_GAME_BUTTON, "New Game");
  draw_result_button(c, RESULT_SAVE_REPLAY_BUTTON, "Save Replay");
  if (!network_game) draw_result_button(c, RESULT_EXIT_BUTTON, "Exit");
}

}  // namespace

void draw_game_over_popup(PopupCanvas& c, const GameEndView& end, bool network_game,
                          bool fx_running, double alpha, bool show_title, bool force) {
  // `force` lets the popup be drawn while the effect is still running.
  if (!end.game_over || (fx_running && !force)) return;
  if (alpha >= 1.0) {
    draw_result_contents(c, end, network_game, show_title);
    return;
  }
  // Negative values are raised to 0 and the rest rounded down: 0.5 gives 127.
  const auto layer_alpha = Uint8(std::floor(255.0 * std::max(0.0, alpha)));
  const Rect region{RESULT_POPUP_RECT.x, RESULT_POPUP_RECT.y, RESULT_POPUP_RECT.w + 4,
                    RESULT_POPUP_RECT.h + 4};  // with the shadow
  draw_on_layer(c, layer_alpha, region,
                [&] { draw_result_contents(c, end, network_game, show_title); });
}

bool handle_game_over_click(const GameEndView& end, bool network_game, PopupHost& host, Point p) {
  if (!end.game_over) return false;
  // Tested before the network check, since this button is offered in network games too.
  if (contains(RESULT_SAVE_REPLAY_BUTTON, p)) {
    host.play_select();
    host.open_file_dialog("replay");
    return true;
  }
  // New Game and Exit are not drawn in a network game, so clicks on their places, like all other
  // clicks, are taken without effect.
  if (network_game) return true;
  if (contains(RESULT_NEW_GAME_BUTTON, p)) {
    host.start_new_game();
    return true;
  }
  if (contains(RESULT_EXIT_BUTTON, p)) {
    host.save_recording_and_exit();
    return true;
  }
  return false;
}

}  // namespace quatrane::game
