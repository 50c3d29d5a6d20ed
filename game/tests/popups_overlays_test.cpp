// The replay bar, the promotion window, the notice and
// the spectator label.
#include <gtest/gtest.h>

#include "game/menu_popup.h"
#include "game/notice_overlay.h"
#include "game/promotion_window.h"
#include "game/replay_bar.h"
#include "game/shell/replay_mode.h"
#include "game/text_fit.h"
#include "popups_fixture.h"

namespace quatrane::game::testing {
namespace {

using OverlayDrawing = PopupWindowTest;

// Draws the bar and then probes it through the same rectangles the click test uses, so a button
// drawn away from its clickable place would fail.
TEST_F(OverlayDrawing, ReplayBarButtonsLieWhereClicksHitThem) {
  ReplayState replay;
  replay.name = "game";
  replay.metadata.moves.resize(4);
  draw_replay_bar(*canvas_, replay);
  EXPECT_EQ(pixel(500, 626), PANEL_TAN);
  EXPECT_EQ(pixel(500, 719), SHADOW);
  for (ReplayButton b :
       {ReplayButton::Prev, ReplayButton::PlayPause, ReplayButton::Next, ReplayButton::Exit}) {
    const Rect r = replay_button_rect(b);
    // Four pixels in from the corner is past the border and still clear of the centred label.
    EXPECT_EQ(pixel(r.x + 4, r.y + 4), BUTTON_COLOR);
    EXPECT_EQ(pixel(r.x, r.y + r.h / 2), PANEL_TAN);  // the button's border
    // ASSERT keeps the next line from reading an empty optional when the point misses.
    ASSERT_TRUE(replay_button_at({r.x + 4, r.y + 4}));
    EXPECT_EQ(*replay_button_at({r.x + 4, r.y + 4}), b);
  }
}

// The first three buttons are 90 wide with gaps of 10, and Exit is 130. Left and top edges belong
// to a button, right and bottom ones do not: Prev covers x 290 to 379 and misses at 380, and rows
// 669 to 702 hit while 668 and 703 miss.
TEST(ReplayBarGeometry, PointsFindTheirButtons) {
  struct Case {
    int x, y;
    std::optional<ReplayButton> button;
  } cases[] = {
      {290, 669, ReplayButton::Prev},
      {379, 702, ReplayButton::Prev},
      {380, 680, std::nullopt},
      {390, 680, ReplayButton::PlayPause},
      {479, 680, ReplayButton::PlayPause},
      {490, 680, ReplayButton::Next},
      {590, 680, ReplayButton::Exit},
      {719, 702, ReplayButton::Exit},
      {720, 680, std::nullopt},
      {400, 668, std::nullopt},
      {400, 703, std::nullopt},
      {500, 640, std::nullopt},  // on the panel, off the buttons
  };
  for (const auto& c : cases) {
    EXPECT_EQ(replay_button_at({c.x, c.y}), c.button) << c.x << "," << c.y;
  }
  EXPECT_EQ(replay_button_rect(ReplayButton::Exit).w, 130);
}

TEST_F(OverlayDrawing, PromotionWindowBuildsItsButtonsInOrder) {
  PopupState s;
  // With no promotion pending nothing is drawn and no buttons are listed, so no click can choose a
  // piece.
  draw_promotion_window(*canvas_, s, false);
  EXPECT_TRUE(s.promotion_buttons.empty());
  EXPECT_EQ(pixel(500, 500), CANVAS_BACKGROUND);

  draw_promotion_window(*canvas_, s, true);
  // ASSERT, because the loop below reads four entries by index.
  ASSERT_EQ(s.promotion_buttons.size(), 4u);
  const rules::PieceType order[] = {rules::PieceType::Queen, rules::PieceType::Rook,
                                    rules::PieceType::Bishop, rules::PieceType::Knight};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(s.promotion_buttons[i].first, order[i]);
    EXPECT_EQ(s.promotion_buttons[i].second, (Rect{360, 445 + 45 * i, 280, 36}));
    EXPECT_EQ(promotion_choice_at(s, {365, 450 + 45 * i}), order[i]);
  }
  // The first button covers y 445 to 480 and the second starts at 490, so 483 lies in the gap.
  EXPECT_EQ(promotion_choice_at(s, {500, 483}), std::nullopt);  // gap between buttons
  EXPECT_EQ(promotion_choice_at(s, {500, 400}), std::nullopt);  // the title
  EXPECT_EQ(pixel(365, 450), BUTTON_COLOR);
}

TEST_F(OverlayDrawing, NoticeShowsUntilItsTimeAndSpectatorLabelOnlyForSpectators) {
  // The time is up at 5000 itself, so the notice is already gone; an empty text shows nothing even
  // with time left.
  draw_game_notice(*canvas_, "Replay saved: x", 5000, 5000);
  draw_game_notice(*canvas_, "", 5000, 0);
  draw_spectator_label(*canvas_, false);
  std::vector<std::uint32_t> before;
  ASSERT_TRUE(video_.read_canvas(before));
  // Looks at the whole canvas, since a stray box could be anywhere. The mask drops the top byte
  // and leaves only the colour.
  for (std::uint32_t p : before) ASSERT_EQ(p & 0xFFFFFF, 0x1E1E1Eu);

  draw_game_notice(*canvas_, "Replay saved: x", 5000, 4999);
  // The box is built around the centred text, so the sample points are measured from the text's
  // edge and hold for whatever width the font gives.
  const Rect text = text_->centered_rect("Replay saved: x", BUTTON_FONT, 500, 500);
  // Fill inside the box, beside the text; the green border at its left edge.
  EXPECT_EQ(pixel(text.x - 8, 500), (Rgb{40, 40, 40}));
  EXPECT_EQ(pixel(text.x - 15, 500), (Rgb{60, 140, 60}));

  draw_spectator_label(*canvas_, true);
  const Point size = text_->measure("Spectating", BUTTON_FONT);
  EXPECT_EQ(pixel(500 - size.x / 2 - 12, 290 + size.y / 2), (Rgb{90, 130, 200}));
  EXPECT_EQ(pixel(500 - size.x / 2 - 6, 290 + size.y / 2), (Rgb{40, 40, 40}));
}

TEST(TextFit, LongTextsLoseTheirMiddle) {
  // Ten pixels a character; "…" counts as one.
  const auto width = [](std::string_view t) {
    // Counts characters rather than bytes: UTF-8 continuation bytes have 10 as their top bits and
    // are skipped, so a two-byte letter counts once.
    int n = 0;
    for (char ch : t) n += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    return 10 * n;
  };
  // A width of 160 has room for 16 characters: the mark takes one, the start 8 and the end 7. A
  // width of 5 is too small even for the mark, which is returned all the same.
  struct Case {
    const char* text;
    int max_width;
    const char* shown;
  } cases[] = {
      {"game_2026-10-11_1403.json", 250, "game_2026-10-11_1403.json"},
      {"game_2026-10-11_1403.json", 160, "game_202…03.json"},  // the start gets the odd one
      {"game_2026-10-11_1403.json", 110, "game_….json"},
      {"game_2026-10-11_1403.json", 100, "game_…json"},
      {"\xC3\xA9t\xC3\xA9 \xC3\xA0 Paris.json", 60, "\xC3\xA9t\xC3\xA9…on"},  // whole characters
      {"abcdef", 5, "…"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(elide_middle(c.text, c.max_width, width), c.shown) << c.text;
}

TEST(NoticePlace, ANoticeGoesAboveWhatItWouldCover) {
  const Rect box{400, 480, 200, 40};
  const Rect menu{300, 289, 400, 422};
  const Rect top_bar{0, 0, 1000, 600};
  const Rect elsewhere{0, 900, 100, 50};
  EXPECT_EQ(place_notice(box, {}), box);
  EXPECT_EQ(place_notice(box, std::vector<Rect>{elsewhere}), box);
  // The notice moves to 6 pixels above the menu: 289 - 6 - 40 = 243. Rectangles it does not touch
  // have no effect.
  EXPECT_EQ(place_notice(box, std::vector<Rect>{menu}), (Rect{400, 243, 200, 40}));
  EXPECT_EQ(place_notice(box, std::vector<Rect>{menu, elsewhere}), (Rect{400, 243, 200, 40}));
  // Above this one the notice would start at -46, off the canvas, so it goes below instead: 600 +
  // 6 = 606.
  EXPECT_EQ(place_notice(box, std::vector<Rect>{top_bar}), (Rect{400, 606, 200, 40}));
}

// An open menu: the notice sits above it and none of its box is on the menu;
// a long file name in it is cut in the middle and fits the canvas.
TEST_F(OverlayDrawing, ANoticeKeepsClearOfAnOpenMenuAndFitsTheCanvas) {
  const std::string notice = "Game saved: " + std::string(120, 'x') + "_end.json";
  // The panel is drawn first, so a notice lying over it would leave its green border there for the
  // check below to find.
  draw_popup_panel(video_.renderer(), MENU_POPUP_RECT);
  const Rect keep[] = {MENU_POPUP_RECT};
  draw_game_notice(*canvas_, notice, 5000, 0, keep);
  const Rgb border{60, 140, 60};
  EXPECT_FALSE(rect_has(MENU_POPUP_RECT, border));
  EXPECT_TRUE(rect_has(Rect{0, MENU_POPUP_RECT.y - 60, WIDTH, 60}, border));
  // Cut to fit: the canvas's left and right edges stay clear of the box.
  EXPECT_FALSE(rect_has(Rect{0, 0, 50, HEIGHT}, border));
  EXPECT_FALSE(rect_has(Rect{WIDTH - 50, 0, 50, HEIGHT}, border));
  // Cuts the text again with the same font and limit, to check the width of the result as well as
  // the drawn box.
  const int shown =
      text_
          ->measure(
              elide_middle(notice, NOTICE_MAX_TEXT_WIDTH,
                           [&](std::string_view t) { return text_->measure(t, BUTTON_FONT).x; }),
              BUTTON_FONT)
          .x;
  EXPECT_LE(shown, NOTICE_MAX_TEXT_WIDTH);
}

TEST_F(OverlayDrawing, ALongReplayNameKeepsTheCounterInThePanel) {
  ReplayState replay;
  replay.name = "Saved Auto 2026-10-11 140327 the longest name anyone ever gave a replay";
  replay.metadata.moves.resize(3);
  replay.index = 2;
  draw_replay_bar(*canvas_, replay);
  // White title pixels stay inside the panel's border, 10 pixels in.
  EXPECT_FALSE(rect_has(Rect{REPLAY_BAR_PANEL.x, REPLAY_BAR_PANEL.y + 5, 10, 30}, WHITE));
  EXPECT_FALSE(rect_has(
      Rect{REPLAY_BAR_PANEL.x + REPLAY_BAR_PANEL.w - 10, REPLAY_BAR_PANEL.y + 5, 10, 30}, WHITE));
  // Guards the two checks above: without it they would also pass if no title were drawn at all.
  EXPECT_TRUE(rect_has(
      Rect{REPLAY_BAR_PANEL.x + 10, REPLAY_BAR_PANEL.y + 5, REPLAY_BAR_PANEL.w - 20, 30}, WHITE));
}

}  // namespace
}  // namespace quatrane::game::testing
