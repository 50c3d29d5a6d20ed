// The game-over effect's timeline at chosen instants, its start and skip
// rules, the loaded-game rules, the sparks, and the result popup's buttons.
#include <gtest/gtest.h>

#include <cmath>

#include "game/game_over_fx.h"
#include "game/result_popup.h"
#include "popups_fixture.h"

namespace quatrane::game::testing {
namespace {

using Calls = std::vector<std::string>;

// The last field is the mated colour: it picks which king the finder is asked for and whose
// winners' colours the sparks take. Stalemate leaves it empty, so no king falls.
const GameEndView MATE_OF_WHITE{true, "CHECKMATE", "Red & Green Win!\nWhite & Black Lose", 'W'};
const GameEndView STALEMATE{true, "STALEMATE", "Draw by stalemate!", std::nullopt};

// Has a king for White only and hands out null for other colours, so a lookup with the wrong
// colour shows up as a null fallen king. The finder captures this, so the Kings object must
// outlive each use of it.
struct Kings {
  rules::PiecePtr white =
      std::make_shared<rules::Piece>(rules::Piece{rules::PieceType::King, 'W', {'A', 5, 'W'}, 'W'});
  KingFinder finder() {
    return [this](rules::Color c) { return c == 'W' ? white : rules::PiecePtr{}; };
  }
};

// Plays one effect object through a whole cycle: game running, mate, skip, game running again,
// stalemate. The same update call is made on each frame, so starting, not restarting and clearing
// must all follow from the view and the state kept in fx.
TEST(GameOverFx, StartsOnceOnTheFirstFinishedFrameAndClearsWhenTheGameGoesOn) {
  Kings kings;
  GameOverFx fx;
  GameEndView playing;
  // A view of a running game leaves a fresh effect untouched, even with animations on.
  update_game_over_fx(fx, playing, kings.finder(), true, 100);
  EXPECT_FALSE(fx.done);
  EXPECT_FALSE(game_over_fx_running(fx));

  update_game_over_fx(fx, MATE_OF_WHITE, kings.finder(), true, 200);
  ASSERT_TRUE(game_over_fx_running(fx));
  EXPECT_EQ(fx.fx->kind, FxKind::Checkmate);
  EXPECT_EQ(fx.fx->start, 200);
  // Compares pointers, so it must be the very piece the finder returned and not an equal copy.
  EXPECT_EQ(fx.fallen_king, kings.white);

  // Later frames do not restart it.
  update_game_over_fx(fx, MATE_OF_WHITE, kings.finder(), true, 900);
  // The start stays at 200 although the call at 900 saw the same finished view; a moved start
  // would hold the timeline at its beginning for as long as frames keep coming.
  EXPECT_EQ(fx.fx->start, 200);
  finish_game_over_fx(fx);
  // After a skip the finished view still arrives frame after frame. The effect must remember that
  // it has been handled, while the king stays recorded so that it is still drawn lying down.
  update_game_over_fx(fx, MATE_OF_WHITE, kings.finder(), true, 1000);
  EXPECT_FALSE(game_over_fx_running(fx));
  EXPECT_EQ(fx.fallen_king, kings.white);

  // A new game: all cleared, so the next end plays again.
  update_game_over_fx(fx, playing, kings.finder(), true, 1100);
  // One frame with an unfinished view resets both the handled mark and the king. Without this the
  // second ending below would not play, or would tip a piece of the old game.
  EXPECT_FALSE(fx.done);
  EXPECT_EQ(fx.fallen_king, nullptr);
  update_game_over_fx(fx, STALEMATE, kings.finder(), true, 1200);
  ASSERT_TRUE(game_over_fx_running(fx));
  EXPECT_EQ(fx.fx->kind, FxKind::Stalemate);
  // The finder could still supply White's king here, but stalemate names no mated colour, so none
  // is recorded.
  EXPECT_EQ(fx.fallen_king, nullptr);
}

TEST(GameOverFx, AnimationsOffAndLoadedGamesShowTheTippedKingAtOnce) {
  Kings kings;
  GameOverFx off;
  // The fourth argument turns animations off: the end counts as handled in the same call and no
  // timeline is created.
  update_game_over_fx(off, MATE_OF_WHITE, kings.finder(), false, 0);
  EXPECT_TRUE(off.done);
  EXPECT_FALSE(game_over_fx_running(off));
  EXPECT_EQ(off.fallen_king, kings.white);
  // Time 0 would be upright on a running timeline; once the effect is done the angle no longer
  // depends on the clock.
  EXPECT_DOUBLE_EQ(fallen_king_angle(off, 0), KING_TIP_ANGLE);

  GameOverFx loaded;
  // Takes neither a clock nor an animation flag: a loaded game that is already over goes straight
  // to its final picture.
  preset_finished_game(loaded, MATE_OF_WHITE, kings.finder());
  EXPECT_TRUE(loaded.done);
  EXPECT_EQ(loaded.fallen_king, kings.white);
  // The frame loop then finds the end handled and plays nothing.
  update_game_over_fx(loaded, MATE_OF_WHITE, kings.finder(), true, 50);
  EXPECT_FALSE(game_over_fx_running(loaded));
  EXPECT_DOUBLE_EQ(fallen_king_angle(loaded, 50), KING_TIP_ANGLE);

  GameOverFx not_over;
  // Set by hand as the remains of an earlier finished game; loading a game that is still going
  // must clear it, or its own ending would be taken as already shown.
  not_over.done = true;
  preset_finished_game(not_over, GameEndView{}, kings.finder());
  EXPECT_FALSE(not_over.done);
  EXPECT_EQ(not_over.fallen_king, nullptr);
}

TEST(GameOverFx, KingAngleFollowsTheTimelineAndJumpsOnSkip) {
  Kings kings;
  GameOverFx fx;
  // Starts at 1000 rather than 0, so the angles prove that time is measured from the start and not
  // from the clock's zero.
  start_game_over_fx(fx, MATE_OF_WHITE, kings.finder(), true, 1000);
  const struct {
    int t;
    // The king stands until 450 ms, then falls for 550 ms with a cubic ease-out. At 725 ms half
    // the fall time is gone, 0.5 cubed is 0.125, and the angle is 80 * 0.875 = 70. From 1000 ms on
    // it stays at 80.
    double angle;
  } table[] = {{0, 0.0}, {450, 0.0}, {725, 80.0 * (1 - 0.125)}, {1000, 80.0}, {2000, 80.0}};
  for (const auto& row : table) {
    EXPECT_NEAR(fallen_king_angle(fx, 1000 + row.t), row.angle, 1e-9) << "t=" << row.t;
  }
  finish_game_over_fx(fx);  // the skip click at 500 ms
  // At 500 ms the running timeline would give only about 20, since 50 of the 550 ms have passed;
  // after the skip the full angle applies at once.
  EXPECT_DOUBLE_EQ(fallen_king_angle(fx, 1500), KING_TIP_ANGLE);
}

// Checks the pure time functions without drawing. Samples sit on both sides of a phase's edge
// where being one millisecond off would show.
TEST(GameOverFx, TimelineCurves) {
  EXPECT_NEAR(ease_out_back(0.0), 0.0, 1e-12);
  EXPECT_NEAR(ease_out_back(1.0), 1.0, 1e-12);
  // The curve passes its target on the way and comes back to exactly 1 at the end.
  EXPECT_GT(ease_out_back(0.58), 1.0);

  const struct {
    double t;
    // Rises to 120 in 300 ms, holds, then falls over the last 500 ms before 2800. So 150 gives 60,
    // 2550 is half way down and gives 60 again, and later times stay at 0 instead of going
    // negative.
    int darken;
  } dark[] = {{0, 0}, {150, 60}, {300, 120}, {2299, 120}, {2550, 60}, {2800, 0}, {3000, 0}};
  for (const auto& row : dark) EXPECT_EQ(checkmate_darken_alpha(row.t), row.darken) << row.t;
  // The first term is zero, so the time is 60 * pi / 2, about 94 ms, where a sine with t / 60 as
  // its argument reaches 1.
  EXPECT_EQ(glow_alpha(999.0 * 0 + 60.0 * (M_PI / 2)), 200);  // pulse at its top
  EXPECT_EQ(glow_alpha(1000), 0);

  // Ring i starts at 350 + 120 * i, which puts ring 1 at 470 and ring 2 at 590. The millisecond
  // before a start must still be invisible.
  EXPECT_FALSE(ring_at(0, 349).visible);
  const RingShape first = ring_at(0, 350);
  EXPECT_TRUE(first.visible);
  EXPECT_EQ(first.radius, 20);
  EXPECT_EQ(first.width, 8);
  EXPECT_EQ(first.alpha, 230);
  EXPECT_FALSE(ring_at(2, 589).visible);
  EXPECT_TRUE(ring_at(2, 590).visible);
  // A ring lives 700 ms, growing from radius 20 to 480 while its width shrinks from 8 to 2. The
  // last millisecond still counts as visible; 701 does not.
  EXPECT_EQ(ring_at(1, 470 + 700).radius, 480);
  EXPECT_EQ(ring_at(1, 470 + 700).width, 2);
  EXPECT_FALSE(ring_at(1, 470 + 701).visible);

  // The title's size inside the popup relative to its full size. The curve must end exactly there,
  // so that the popup's own title can take over without a jump.
  const double final_scale = 0.35;
  EXPECT_FALSE(title_at(999, final_scale).visible);
  // The title enters at double size and fully transparent, and is opaque 250 ms later.
  TitleShape in = title_at(1000, final_scale);
  EXPECT_DOUBLE_EQ(in.scale, 2.0);
  EXPECT_DOUBLE_EQ(in.alpha, 0.0);
  EXPECT_DOUBLE_EQ(title_at(1250, final_scale).alpha, 1.0);
  EXPECT_LT(title_at(1290, final_scale).scale, 1.0);  // overshoots below 1
  // By 2000 the title has settled at full size in the middle, with the popup still hidden. By 2800
  // it has moved up from 500 to 415 and the popup is at full strength.
  TitleShape set = title_at(2000, final_scale);
  EXPECT_DOUBLE_EQ(set.scale, 1.0);
  EXPECT_EQ(set.center_y, 500);
  EXPECT_DOUBLE_EQ(set.popup_alpha, 0.0);
  TitleShape end = title_at(2800, final_scale);
  EXPECT_NEAR(end.scale, final_scale, 1e-12);
  EXPECT_EQ(end.center_y, 415);
  EXPECT_DOUBLE_EQ(end.popup_alpha, 1.0);

  // Linear up to 110 at 400 ms, so half that time gives 55. The popup's fade begins only then and
  // takes 600 ms: at 700 it is 300 / 600 = 0.5.
  EXPECT_EQ(stalemate_darken_alpha(200), 55);
  EXPECT_EQ(stalemate_darken_alpha(400), 110);
  EXPECT_DOUBLE_EQ(stalemate_popup_alpha(400), 0.0);
  EXPECT_DOUBLE_EQ(stalemate_popup_alpha(700), 0.5);
  EXPECT_DOUBLE_EQ(stalemate_popup_alpha(1000), 1.0);

  EXPECT_DOUBLE_EQ(shake_strength(349), 0.0);
  // Jumps to full strength at 350, the moment the first ring appears, and dies away over 300 ms:
  // at 500 that is 9 * (1 - 150 / 300) = 4.5.
  EXPECT_DOUBLE_EQ(shake_strength(350), 9.0);
  EXPECT_DOUBLE_EQ(shake_strength(500), 4.5);
  EXPECT_DOUBLE_EQ(shake_strength(650), 0.0);
}

// White and Black play against Red and Green, so mating either partner gives the same palette: the
// two winning colours plus gold and white.
TEST(GameOverFx, SparksTakeTheWinnersColoursGoldAndWhite) {
  const auto same = [](Rgb a, Rgb b) { return a == b; };
  const struct {
    rules::Color mated;
    std::vector<Rgb> palette;
  } table[] = {
      {'W', {RED, GREEN, FX_SPARK_GOLD, PURE_WHITE}},
      {'B', {RED, GREEN, FX_SPARK_GOLD, PURE_WHITE}},
      {'R', {WHITE, Rgb{30, 30, 30}, FX_SPARK_GOLD, PURE_WHITE}},
      {'G', {WHITE, Rgb{30, 30, 30}, FX_SPARK_GOLD, PURE_WHITE}},
  };
  for (const auto& row : table) {
    EXPECT_EQ(spark_palette(row.mated), row.palette) << row.mated;
    // Each row starts from the same seed, so a failing range check fails again on the next run.
    std::mt19937 rng(3);
    const auto sparks = spawn_sparks(400, 300, row.mated, rng);
    ASSERT_EQ(sparks.size(), 110u);
    for (const Spark& s : sparks) {
      EXPECT_EQ(s.x, 400);
      EXPECT_EQ(s.y, 300);
      const double speed = std::hypot(s.vx, s.vy);
      // The speed is worked back from its two components, so rounding can put it a hair outside
      // the range; the small margin allows for that.
      EXPECT_GE(speed, 160 - 1e-9);
      EXPECT_LE(speed, 560 + 1e-9);
      EXPECT_GE(s.life, 0.7);
      EXPECT_LE(s.life, 1.4);
      EXPECT_GE(s.size, 2);
      EXPECT_LE(s.size, 5);
      EXPECT_EQ(s.age, 0);
      EXPECT_TRUE(std::any_of(row.palette.begin(), row.palette.end(),
                              [&](Rgb c) { return same(c, s.color); }));
    }
  }
}

using GameOverDrawing = PopupWindowTest;

// Walks the mate effect through its phases on a real canvas: glow, burst, settled title, handover.
// One effect object is kept throughout, because the boom and the sparks depend on what earlier
// frames did.
TEST_F(GameOverDrawing, CheckmateBurstsOnceAndHandsOverToThePopup) {
  Kings kings;
  GameOverFx fx;
  // A fixed seed keeps the sparks in the same places on each run, so the sampled pixels do not
  // vary.
  fx.rng.seed(11);
  start_game_over_fx(fx, MATE_OF_WHITE, kings.finder(), true, 0);
  const Point king{290, 770};

  // Before the burst: the glow on the king's square, darkened canvas around.
  draw_game_over_fx(*canvas_, fx, MATE_OF_WHITE, king, false, host_, 100);
  const Rgb glow = pixel(king.x, king.y);
  EXPECT_GT(glow.r, 100);
  EXPECT_LT(glow.g, 60);
  // Far from the king only the darkening counts. At 100 ms its alpha is 120 * 100 / 300 = 40,
  // which takes the background grey of 30 down to about 25.
  const Rgb dark = pixel(900, 100);
  EXPECT_LT(dark.r, 30);
  EXPECT_TRUE(host_.calls.empty());

  // The burst: sparks and one boom.
  for (int now = 112; now <= 400; now += 16) {
    // Drawing blends over what is there, so each frame needs a bare canvas; otherwise the
    // darkening would pile up.
    clear();
    draw_game_over_fx(*canvas_, fx, MATE_OF_WHITE, king, false, host_, now);
  }
  // The frames step 112, 128 and so on, and none falls on 350. The burst must fire on the first
  // frame past it, at 352, and stay quiet at 368, 384 and 400.
  EXPECT_EQ(host_.calls, (Calls{"boom"}));
  EXPECT_TRUE(fx.fx->booming);
  EXPECT_EQ(fx.fx->particles.size(), 110u);

  // The settled title lies over the middle of the canvas.
  for (int now = 416; now <= 2000; now += 16) {
    clear();
    draw_game_over_fx(*canvas_, fx, MATE_OF_WHITE, king, false, host_, now);
  }
  EXPECT_EQ(host_.calls.size(), 1u);
  // Which pixels the letters cover depends on the font, so the middle row is searched for one red
  // pixel instead of testing a fixed point.
  bool red_title = false;
  for (int x = 300; x < 700 && !red_title; ++x) {
    const Rgb p = pixel(x, 500);
    red_title = p.r > 200 && p.g < 120;
  }
  EXPECT_TRUE(red_title);
  // No popup yet: its place shows darkened canvas, not the panel.
  EXPECT_NE(pixel(290, 630), WOOD_DARKER);

  // Handoff: the popup fades in beneath the title.
  clear();
  draw_game_over_fx(*canvas_, fx, MATE_OF_WHITE, king, false, host_, 2700);
  const Rgb fading = pixel(290, 630);
  // Brighter than the bare grey of 30, so the panel already shows, yet not clearly beyond the
  // panel's own colour.
  EXPECT_GT(fading.r, 30);
  EXPECT_LT(fading.r, WOOD_DARKER.r + 10);

  // At the end the effect stops and the popup draws itself at full strength.
  clear();
  // The draw call itself ends the effect when its time is up. The flag for the popup is read after
  // it, so the popup can appear in that same frame with no empty frame between.
  draw_game_over_fx(*canvas_, fx, MATE_OF_WHITE, king, false, host_, 2800);
  EXPECT_FALSE(game_over_fx_running(fx));
  EXPECT_EQ(pixel(500, 500), CANVAS_BACKGROUND);  // drew nothing
  draw_game_over_popup(*canvas_, MATE_OF_WHITE, false, game_over_fx_running(fx));
  EXPECT_EQ(pixel(290, 630), WOOD_DARKER);
}

TEST_F(GameOverDrawing, StalemateDarkensAndFadesThePopupIn) {
  GameOverFx fx;
  // Stalemate looks for no king, so an empty finder is enough.
  start_game_over_fx(fx, STALEMATE, nullptr, true, 0);
  ASSERT_EQ(fx.fx->kind, FxKind::Stalemate);
  draw_game_over_fx(*canvas_, fx, STALEMATE, {0, 0}, false, host_, 400);
  const Rgb dark = pixel(100, 100);
  // Alpha 110 over grey 30 leaves 30 * 145 / 255, about 17; one step either way is allowed for
  // blend rounding.
  EXPECT_NEAR(dark.r, 30 * (255 - 110) / 255, 1);
  EXPECT_EQ(pixel(290, 630), dark);  // popup at alpha 0

  clear();
  draw_game_over_fx(*canvas_, fx, STALEMATE, {0, 0}, false, host_, 700);
  const Rgb half = pixel(290, 630);
  // At 700 ms the popup is half opaque, so the pixel must lie between the darkened canvas and the
  // full panel colour.
  EXPECT_GT(half.r, dark.r + 5);
  EXPECT_LT(half.r, WOOD_DARKER.r);
  EXPECT_TRUE(host_.calls.empty());  // no sound from the effect

  clear();
  draw_game_over_fx(*canvas_, fx, STALEMATE, {0, 0}, false, host_, 1000);
  EXPECT_FALSE(game_over_fx_running(fx));
}

TEST_F(GameOverDrawing, PopupWaitsForTheEffectUnlessSkipped) {
  Kings kings;
  GameOverFx fx;
  start_game_over_fx(fx, MATE_OF_WHITE, kings.finder(), true, 0);
  // While the effect runs, the plain popup call must draw nothing, or the result would be given
  // away under the animation.
  draw_game_over_popup(*canvas_, MATE_OF_WHITE, false, game_over_fx_running(fx));
  EXPECT_EQ(pixel(290, 630), CANVAS_BACKGROUND);
  finish_game_over_fx(fx);  // a click at 500 ms
  draw_game_over_popup(*canvas_, MATE_OF_WHITE, false, game_over_fx_running(fx));
  EXPECT_EQ(pixel(290, 630), WOOD_DARKER);
  // The title in its place, in the title colour.
  bool title = false;
  // Row 415 is where the title's flight ends, so a skipped effect and one played to its end put
  // the title in the same place.
  for (int x = 380; x < 620 && !title; ++x) title = pixel(x, 415) == FX_TITLE_COLOR;
  EXPECT_TRUE(title);

  clear();
  // The effect is not running here either; the unfinished game alone keeps the popup away.
  draw_game_over_popup(*canvas_, GameEndView{}, false, false);
  EXPECT_EQ(pixel(290, 630), CANVAS_BACKGROUND);
}

TEST_F(GameOverDrawing, NetworkGameShowsOnlySaveReplay) {
  // The three points lie near the left ends of New Game, Save Replay and Exit, clear of their
  // centred labels.
  draw_game_over_popup(*canvas_, MATE_OF_WHITE, false, false);
  EXPECT_EQ(pixel(300, 565), BUTTON_COLOR);
  EXPECT_EQ(pixel(440, 565), BUTTON_COLOR);
  EXPECT_EQ(pixel(580, 565), BUTTON_COLOR);
  clear();
  draw_game_over_popup(*canvas_, MATE_OF_WHITE, true, false);
  // In a network game the outer two buttons are left out, so the bare panel shows at their places.
  EXPECT_EQ(pixel(300, 565), WOOD_DARKER);
  EXPECT_EQ(pixel(440, 565), BUTTON_COLOR);
  EXPECT_EQ(pixel(580, 565), WOOD_DARKER);
}

TEST(ResultPopup, Clicks) {
  const struct {
    const char* name;
    bool network;
    Point click;
    Calls calls;
    // The handler's return value: true means the click is used up. In a local game a click beside
    // the buttons is left to others, while a network game uses it up even where a hidden button
    // would be, without calling the host.
    bool swallowed;
  } table[] = {
      {"save_replay", false, {500, 580}, {"select", "dialog:replay"}, true},
      {"new_game", false, {360, 580}, {"new_game"}, true},
      {"exit", false, {640, 580}, {"save_and_exit"}, true},
      {"elsewhere_local", false, {870, 930}, {}, false},
      {"save_replay_network", true, {500, 580}, {"select", "dialog:replay"}, true},
      {"new_game_network", true, {360, 580}, {}, true},
      {"exit_network", true, {640, 580}, {}, true},
      {"elsewhere_network", true, {870, 930}, {}, true},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    FakeHost host;
    EXPECT_EQ(handle_game_over_click(MATE_OF_WHITE, row.network, host, row.click), row.swallowed);
    EXPECT_EQ(host.calls, row.calls);
  }
  FakeHost host;
  // The click is on Save Replay's place, but with the game unfinished there is no popup to hit.
  EXPECT_FALSE(handle_game_over_click(GameEndView{}, false, host, {500, 580}));
  EXPECT_TRUE(host.calls.empty());
}

}  // namespace
}  // namespace quatrane::game::testing
