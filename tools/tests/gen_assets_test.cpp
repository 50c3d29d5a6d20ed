// The committed assets: every file the game loads is there in a form it can
// use, and the generator still makes the same pictures and sounds.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path ASSETS = fs::path(QUATRANE_SOURCE_DIR) / "assets";

const char* const COLORS[] = {"w", "b", "r", "g"};
const char* const PIECES[] = {"pawn", "knight", "bishop", "rook", "queen", "king"};
// Base names; the tests append ".wav". They match the twelve recipes in gen_assets_sounds.cpp, and
// a new recipe needs its name here to be tested.
const char* const SOUNDS[] = {"select",      "capture",   "illegal",    "check",
                              "mate",        "boom",      "pawn_move",  "knight_move",
                              "bishop_move", "rook_move", "queen_move", "king_move"};

// Gives 25 names: the icon, then 4 colours times 6 pieces, such as "w_pawn.png".
std::vector<std::string> picture_names() {
  std::vector<std::string> names{"icon.png"};
  for (const char* c : COLORS) {
    for (const char* p : PIECES) names.push_back(std::string(c) + "_" + p + ".png");
  }
  return names;
}

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

// Converts whatever format the file has to RGBA32, which puts the bytes in memory as R, G, B, A on
// any byte order; pixel() and its callers rely on that. The result owns the converted surface and
// is null if loading or converting fails, so callers check it before use.
SurfacePtr load_rgba(const fs::path& file) {
  SDL_Surface* raw = IMG_Load(file.string().c_str());
  SurfacePtr none(nullptr, SDL_FreeSurface);
  if (!raw) return none;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(raw);
  return SurfacePtr(rgba, SDL_FreeSurface);
}

// Rows are pitch bytes apart, which may be more than 4 * w because of padding. Coordinates are not
// checked, and the pointer is good only while the surface lives.
const std::uint8_t* pixel(const SDL_Surface* s, int x, int y) {
  return static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch + x * 4;
}

struct Wav {
  int channels = 0, rate = 0, bits = 0, format = 0;
  std::vector<std::int16_t> samples;
};

// Walks the RIFF chunks instead of assuming a fixed 44-byte header, so extra chunks are skipped. A
// file that cannot be opened reads as empty and fails the size check. Without a "fmt " chunk the
// fields stay 0, which the caller's format checks then catch.
std::optional<Wav> read_wav(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<unsigned char> b{std::istreambuf_iterator<char>(in), {}};
  // WAV numbers are little-endian: bytes 0x44 0xAC give 0xAC44, or 44100. The index is not checked
  // here; the loop below tests the bounds first.
  auto u16 = [&](std::size_t at) { return b[at] | b[at + 1] << 8; };
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(u16(at) | u16(at + 2) << 16);
  };
  if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
      std::string(b.begin() + 8, b.begin() + 12) != "WAVE") {
    return std::nullopt;
  }
  Wav w;
  bool have_data = false;
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::string id(b.begin() + at, b.begin() + at + 4);
    const std::uint32_t size = u32(at + 4);
    // A chunk that claims more bytes than the file holds makes the whole file invalid, so the
    // reads below stay inside b.
    if (at + 8 + size > b.size()) return std::nullopt;
    if (id == "fmt " && size >= 16) {
      w.format = u16(at + 8), w.channels = u16(at + 10), w.rate = static_cast<int>(u32(at + 12));
      w.bits = u16(at + 22);
    } else if (id == "data") {
      for (std::size_t i = 0; i + 1 < size; i += 2) {
        w.samples.push_back(static_cast<std::int16_t>(u16(at + 8 + i)));
      }
      have_data = true;
    }
    // Chunks are padded to an even length and the size field leaves the pad byte out: a size of 5
    // advances 8 + 5 + 1 = 14 bytes.
    at += 8 + size + (size & 1);
  }
  if (!have_data) return std::nullopt;
  return w;
}

class Assets : public ::testing::Test {
 protected:
  // IMG_Init returns the set of formats it has ready, so 0 means that PNG support did not load.
  static void SetUpTestSuite() { ASSERT_NE(IMG_Init(IMG_INIT_PNG), 0) << IMG_GetError(); }
  static void TearDownTestSuite() { IMG_Quit(); }
};

TEST_F(Assets, PicturesHaveAlphaAndAPieceInTheMiddle) {
  for (const std::string& name : picture_names()) {
    SCOPED_TRACE(name);
    SurfacePtr s = load_rgba(ASSETS / name);
    ASSERT_TRUE(s) << IMG_GetError();
    EXPECT_EQ(s->w, s->h);
    EXPECT_GE(s->w, 64);
    // Transparent corners, solid centre: it draws as a shape, not a box.
    EXPECT_EQ(pixel(s.get(), 0, 0)[3], 0);
    EXPECT_EQ(pixel(s.get(), s->w - 1, s->h - 1)[3], 0);
    if (name != "icon.png") {
      // Three quarters of the way down the middle column is where a piece has its body; in a
      // 64-pixel picture that is (32, 48). The icon is exempt from this check.
      EXPECT_EQ(pixel(s.get(), s->w / 2, s->h * 3 / 4)[3], 255);
    }
  }
}

TEST_F(Assets, TheFourColoursLookDifferent) {
  // The average colour of each colour's pawn body, far apart from the others.
  std::vector<std::array<double, 3>> means;
  for (const char* c : COLORS) {
    SurfacePtr s = load_rgba(ASSETS / (std::string(c) + "_pawn.png"));
    ASSERT_TRUE(s);
    std::array<double, 3> sum{};
    int n = 0;
    // The window covers the middle fifth of the width and the third quarter of the height: in a
    // 100-pixel picture, x 40 to 59 and y 50 to 74, so 500 pixels. Alpha is left out of the
    // average.
    for (int y = s->h / 2; y < s->h * 3 / 4; ++y) {
      for (int x = s->w * 2 / 5; x < s->w * 3 / 5; ++x) {
        const std::uint8_t* p = pixel(s.get(), x, y);
        for (int k = 0; k < 3; ++k) sum[k] += p[k];
        ++n;
      }
    }
    means.push_back({sum[0] / n, sum[1] / n, sum[2] / n});
  }
  for (std::size_t i = 0; i < means.size(); ++i) {
    // Starting at i + 1 compares each pair once, six in all. The distance is Euclidean in RGB: a
    // difference of 60 in every channel gives about 103.9 and passes, 57 gives about 98.7 and
    // fails.
    for (std::size_t j = i + 1; j < means.size(); ++j) {
      double d2 = 0;
      for (int k = 0; k < 3; ++k) d2 += (means[i][k] - means[j][k]) * (means[i][k] - means[j][k]);
      EXPECT_GT(std::sqrt(d2), 100.0) << COLORS[i] << " vs " << COLORS[j];
    }
  }
}

TEST_F(Assets, SoundsAreShortCleanPcm) {
  for (const char* sound : SOUNDS) {
    const std::string name = std::string(sound) + ".wav";
    SCOPED_TRACE(name);
    const auto wav = read_wav(ASSETS / name);
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->format, 1);
    EXPECT_EQ(wav->channels, 1);
    EXPECT_EQ(wav->bits, 16);
    EXPECT_TRUE(wav->rate == 44100 || wav->rate == 22050) << wav->rate;
    // With one channel, the sample count is the frame count. The 0.40 s recipes make 17640 samples
    // at 44100 Hz, exactly the 400 ms allowed below, so a longer recipe needs a new limit.
    const double ms = 1000.0 * static_cast<double>(wav->samples.size()) / wav->rate;
    EXPECT_GE(ms, 50.0);
    EXPECT_LE(ms, 400.0);
    int peak = 0;
    for (std::int16_t v : wav->samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
    // The bounds are 8191 and 29490. The recipes' levels run from 0.50 to 0.75, so their peaks
    // reach at most about 24575.
    EXPECT_GT(peak, 32767 / 4) << "audible";
    EXPECT_LT(peak, 32767 * 9 / 10) << "headroom, no clipping";
    // Soft start and end: no click from a jump out of or into silence.
    EXPECT_LT(std::abs(wav->samples.front()), 300);
    EXPECT_LT(std::abs(wav->samples.back()), 300);
  }
}

TEST_F(Assets, GeneratorReproducesTheCommittedFiles) {
  // The random suffix keeps runs that share a temp directory apart.
  const fs::path out = fs::path(::testing::TempDir()) /
                       ("quatrane_gen_assets_" + std::to_string(std::random_device{}()));
  const std::string command =
      std::string("\"") + QUATRANE_GEN_ASSETS + "\" \"" + out.string() + "\" > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);

  for (const std::string& name : picture_names()) {
    SCOPED_TRACE(name);
    SurfacePtr committed = load_rgba(ASSETS / name), made = load_rgba(out / name);
    ASSERT_TRUE(committed && made);
    ASSERT_EQ(committed->w, made->w);
    ASSERT_EQ(committed->h, made->h);
    // Allow the few edge pixels another FreeType build might shade differently.
    int differing = 0;
    for (int y = 0; y < made->h; ++y) {
      for (int x = 0; x < made->w; ++x) {
        for (int k = 0; k < 4; ++k) {
          // A pixel counts once however many channels differ, hence the break. A difference of 16
          // still passes, 17 does not.
          if (std::abs(pixel(committed.get(), x, y)[k] - pixel(made.get(), x, y)[k]) > 16) {
            ++differing;
            break;
          }
        }
      }
    }
    // Half a percent of the picture: for 64 by 64 pixels, 4096 / 200 allows 20.
    EXPECT_LE(differing, made->w * made->h / 200);
  }
  for (const char* sound : SOUNDS) {
    const std::string name = std::string(sound) + ".wav";
    const auto committed = read_wav(ASSETS / name), made = read_wav(out / name);
    ASSERT_TRUE(committed && made) << name;
    // Sounds get no tolerance. The generator starts every recipe with a freshly seeded Noise, so
    // the samples must match one for one.
    EXPECT_EQ(committed->samples, made->samples) << name;
  }
  fs::remove_all(out);
}

}  // namespace
