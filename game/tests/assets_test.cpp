// Pictures and sounds: every file is optional. A missing or unreadable file
// gives one "Missing:" line, pictures fall back to letters, sounds stay
// silent, and the game starts and plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>

#include "game/images.h"
#include "game/tests/app_fixture.h"

namespace quatrane::game::testing {
namespace {

using AssetsTest = AppTest;

int count_lines_starting(const std::vector<std::string>& lines, const std::string& prefix) {
  return static_cast<int>(std::count_if(
      lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// A short, valid 16-bit mono WAV file.
void write_wav(const std::filesystem::path& file) {
  const std::uint32_t rate = 22050;
  const std::uint32_t samples = 2205;
  std::vector<std::int16_t> data(samples);
  for (std::uint32_t i = 0; i < samples; ++i) data[i] = static_cast<std::int16_t>((i % 50) * 400);
  std::ofstream out(file, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  u32(36 + samples * 2);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(samples * 2);
  out.write(reinterpret_cast<const char*>(data.data()), samples * 2);
}

TEST_F(AssetsTest, WithNoAssetsAtAllTheGameStartsAndShowsLetters) {
  const auto dir = temp_folder("no_assets");
  start({dir});
  EXPECT_EQ(app->images().size(), 0u);
  EXPECT_EQ(app->sounds().loaded(), 0u);
  // One line per picture and per sound, each naming its path.
  EXPECT_EQ(count_lines_starting(log_lines, "Missing: "), 24 + 12 + 1);
  EXPECT_TRUE(logged("Missing: " + (dir / "assets/w_knight.png").string()));
  EXPECT_TRUE(logged("Missing: " + (dir / "assets/select.wav").string()));
  EXPECT_TRUE(logged("Missing: " + (dir / "assets/king_move.wav").string()));
  EXPECT_TRUE(logged("Missing: " + (dir / "assets/icon.png").string()));

  frame();
  save_png("fallback_letters");
  // Letters in their colours: White's on A1W, Red's on A1R, Green's on A1G.
  auto letter_in = [&](const char* square, Rgb color) {
    const auto c = square_corner(*rules::parse_square(square), 0, app->ui().rects);
    return rect_has(Rect{c->x + 15, c->y + 10, 30, 40}, color);
  };
  EXPECT_TRUE(letter_in("A1W", WHITE));
  EXPECT_TRUE(letter_in("A1R", RED));
  EXPECT_TRUE(letter_in("A1G", GREEN));
  EXPECT_FALSE(letter_in("C1W", WHITE));

  // The game plays on silently; a moving piece without a picture is not drawn.
  play("B2W", "D2W");
  EXPECT_EQ(shell().current_turn(), 'R');
  EXPECT_NE(
      std::find(app->sounds().played().begin(), app->sounds().played().end(), Sound::PawnMove),
      app->sounds().played().end());
}

TEST_F(AssetsTest, AnUnreadableSoundStaysSilentAndTheOthersWork) {
  const auto dir = temp_folder("bad_sound");
  std::filesystem::create_directories(dir / "assets");
  write_wav(dir / "assets/select.wav");
  std::ofstream(dir / "assets/capture.wav") << "this is no sound";
  start({dir});
  EXPECT_EQ(app->sounds().loaded(), 1u);
  EXPECT_TRUE(app->sounds().has(Sound::Select));
  EXPECT_FALSE(app->sounds().has(Sound::Capture));
  EXPECT_EQ(count_lines_starting(log_lines, "Missing: " + (dir / "assets/capture.wav").string()),
            1);
  EXPECT_EQ(count_lines_starting(log_lines, "Missing: " + (dir / "assets/select.wav").string()), 0);
  // Playing a silent sound is harmless.
  app->sounds().play(Sound::Capture);
  app->sounds().play(Sound::Select);

  // Muted by volume, never skipped; back to full at once.
  EXPECT_EQ(app->sounds().volume_of(Sound::Select), MIX_MAX_VOLUME);
  app->sounds().set_sound_enabled(false);
  EXPECT_EQ(app->sounds().volume_of(Sound::Select), 0);
  app->sounds().clear_played();
  frame();
  click_square("B2W");
  EXPECT_EQ(app->sounds().played(), std::vector<Sound>{Sound::Select});
  app->sounds().set_sound_enabled(true);
  EXPECT_EQ(app->sounds().volume_of(Sound::Select), MIX_MAX_VOLUME);
  EXPECT_EQ(app->sounds().volume_of(Sound::Capture), -1);
}

TEST_F(AssetsTest, ShippedAssetsAllLoad) {
  start();
  EXPECT_EQ(app->images().size(), 24u);
  EXPECT_EQ(app->sounds().loaded(), 12u);
  EXPECT_EQ(count_lines_starting(log_lines, "Missing: "), 0);
  EXPECT_EQ(piece_image_name(rules::PieceType::Knight, 'G'), "assets/g_knight.png");
  // Each picture is 50 x 50.
  SDL_Texture* t = app->images().find(rules::PieceType::Queen, 'R');
  ASSERT_TRUE(t);
  int w = 0;
  int h = 0;
  SDL_QueryTexture(t, nullptr, nullptr, &w, &h);
  EXPECT_EQ(w, 50);
  EXPECT_EQ(h, 50);
}

}  // namespace
}  // namespace quatrane::game::testing
