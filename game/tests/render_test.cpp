// Pixel probes on frames drawn by a real App under the dummy video driver.
#include <gtest/gtest.h>

#include "game/board_view.h"
#include "game/panels.h"
#include "game/threat_matrix.h"
#include "game/tests/app_fixture.h"

namespace quatrane::game::testing {
namespace {

using RenderTest = AppTest;

constexpr Rgb DARK = BOARD_BROWN;
constexpr Rgb LIGHT = BOARD_LIGHT;

TEST_F(RenderTest, SquaresSitWhereTheLayoutSays) {
  start();
  frame();
  save_png("start_position");
  // A1W: canvas (260, 920) to (319, 979), dark; D1W light; A1 of every slot dark.
  EXPECT_EQ(pixel(260, 920), DARK);
  EXPECT_EQ(pixel(261, 921), DARK);
  EXPECT_EQ(pixel(260, 740), LIGHT);  // D1W
}

}  // namespace
}  // namespace quatrane::game::testing
