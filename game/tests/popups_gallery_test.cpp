// Not a check: writes each popup to a PNG in the temporary folder for a person
// to look at. Run with --gtest_also_run_disabled_tests --gtest_filter='*Gallery*'.
#include <gtest/gtest.h>

#include "game/game_over_fx.h"
#include "game/menu_popup.h"
#include "game/notice_overlay.h"
#include "game/promotion_window.h"
#include "game/replay_bar.h"
#include "game/result_popup.h"
#include "popups_fixture.h"

namespace quatrane::game::testing {
namespace {

using Gallery = PopupWindowTest;

// Draws one popup state after another on the same canvas, clearing it before each and saving a
// picture after it. The single PopupState is carried along, so flags of the previous popup are
// reset before the next is drawn. The closing loop produces stills of the game-over effect at
// several times.
TEST_F(Gallery, DISABLED_WritesPictures) {
  PopupState s;
  s.show_menu_popup = true;
  s.save_flash_time = 100;
  draw_menu_popup(*canvas_, s, host_, 0);
  save("popup_menu");

  clear();
  s.show_menu_popup = false;
  s.submenu_popup = Submenu::Options;
  draw_submenu_popup(*canvas_, s, host_);
  save("popup_options");

  clear();
  s.submenu_popup = Submenu::Recording;
  // Set for this one drawing and put back at once, because later pictures share the host.
  host_.network = true;
  draw_submenu_popup(*canvas_, s, host_);
  host_.network = false;
  save("popup_recording");

  clear();
  s.submenu_popup = Submenu::None;
  show_confirmation(s, "Exit Quatrane?", "Unsaved progress will be lost.", "exit_game");
  draw_confirmation_popup(*canvas_, s);
  save("popup_confirm_exit");

  clear();
  draw_promotion_window(*canvas_, s, true);
  save("popup_promotion");

  clear();
  GameEndView end{true, "CHECKMATE", "Red & Green Win!\nWhite & Black Lose", 'W'};
  draw_game_over_popup(*canvas_, end, false, false);
  save("popup_result");

  clear();
  ReplayState replay;
  replay.name = "Auto 2026-12-20 231500";
  // Blank moves are enough here, giving the bar a length to show position 12 against.
  replay.metadata.moves.resize(80);
  replay.index = 12;
  replay.playing = true;
  draw_replay_bar(*canvas_, replay);
  draw_game_notice(*canvas_, "Replay saved: my game", 5000, 0);
  draw_spectator_label(*canvas_, true);
  save("popup_replay_notice");

  for (int t : {200, 400, 600, 1250, 1800, 2500}) {
    clear();
    GameOverFx fx;
    // A fixed seed keeps the random parts the same from run to run.
    fx.rng.seed(7);
    start_game_over_fx(
        fx, end, [](rules::Color) { return std::make_shared<rules::Piece>(); }, true, 0);
    // Step the effect frame by frame up to t, as the game would.
    for (int now = 0; now <= t; now += 16) {
      clear();
      draw_game_over_fx(*canvas_, fx, end, {500, 800}, false, host_, now);
    }
    save("popup_fx_" + std::to_string(t));
  }
}

}  // namespace
}  // namespace quatrane::game::testing
