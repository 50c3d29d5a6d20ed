// A real SDL window (dummy video driver under CTest) with the canvas, the text
// painter and the popup canvas, plus a host that writes down what it is asked.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/palette.h"
#include "game/popup_canvas.h"
#include "game/popup_state.h"
#include "game/resources.h"
#include "game/text.h"
#include "game/window.h"

namespace quatrane::game::testing {

class FakeHost : public PopupHost {
 public:
  std::vector<std::string> calls;
  bool network = false;
  bool host = false;
  bool spectator = false;
  bool has_moves = false;
  bool recording = true;

  void play_select() override { calls.push_back("select"); }
  bool network_game() const override { return network; }
  bool is_host() const override { return host; }
  bool is_spectator() const override { return spectator; }
  bool game_has_moves() const override { return has_moves; }
  void start_new_game() override { calls.push_back("new_game"); }
  void end_frame_loop() override { calls.push_back("end_loop"); }
  void open_file_dialog(std::string_view kind) override {
    calls.push_back("dialog:" + std::string(kind));
  }
  void set_sound_enabled(bool enabled) override {
    calls.push_back(enabled ? "sound:on" : "sound:off");
  }
  bool recording_enabled() const override { return recording; }
  void set_recording_enabled(bool enabled) override {
    // Unlike the sound switch, this one also changes the flag, so a popup drawn afterwards sees
    // the new setting.
    recording = enabled;
    calls.push_back(enabled ? "recording:on" : "recording:off");
  }
  void open_recordings_folder() override { calls.push_back("open_folder"); }
  void save_recording_and_exit() override { calls.push_back("save_and_exit"); }
  void play_boom() override { calls.push_back("boom"); }
};

class PopupWindowTest : public ::testing::Test {
 protected:
  // A failed assertion here makes GoogleTest skip the test body but still run TearDown, where
  // resetting an empty pointer does nothing.
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_EQ(TTF_Init(), 0);
    std::string error;
    ASSERT_TRUE(video_.create_game_window([](const std::string&) {}, {}, &error)) << error;
    auto font = ResourceRoots::standard().resource_path("assets/DejaVuSans.ttf");
    if (!std::filesystem::exists(font)) font = system_fallback_font();
    text_ = std::make_unique<TextPainter>(video_.renderer(), font);
    ASSERT_TRUE(text_->has_font());
    canvas_ = std::make_unique<PopupCanvas>(video_.renderer(), text_.get());
    clear();
  }
  void TearDown() override {
    // The canvas holds a raw pointer to the painter, so it goes first; video_ and its renderer
    // outlive both.
    canvas_.reset();
    text_.reset();
  }

  void clear() {
    // SDL_RenderClear fills whichever target is current, so the canvas has to be selected before
    // it.
    video_.target_canvas();
    SDL_SetRenderDrawBlendMode(video_.renderer(), SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(video_.renderer(), 30, 30, 30, 255);
    SDL_RenderClear(video_.renderer());
  }
  Rgb pixel(int x, int y) { return video_.canvas_pixel(x, y); }
  // Whether any pixel of the rectangle has exactly this colour.
  bool rect_has(const Rect& r, Rgb c) {
    std::vector<std::uint32_t> px;
    // Copies the whole canvas once instead of reading it back for each pixel. The rectangle must
    // lie inside the canvas, as the index is not clipped; an empty one gives false.
    video_.read_canvas(px);
    for (int y = r.y; y < r.bottom(); ++y) {
      for (int x = r.x; x < r.right(); ++x) {
        const std::uint32_t p = px[static_cast<std::size_t>(y) * WIDTH + x];
        // Red is in bits 16 to 23, green in 8 to 15 and blue in the lowest byte. The casts drop
        // everything above, so 0xFF1E1E1E compares as (30, 30, 30).
        if (Rgb{std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)} == c) return true;
      }
    }
    return false;
  }
  // For a person to look at a state while writing tests.
  void save(const std::string& name) {
    video_.save_canvas_png(std::filesystem::temp_directory_path() / (name + ".png"));
  }

  GameVideo video_;
  std::unique_ptr<TextPainter> text_;
  std::unique_ptr<PopupCanvas> canvas_;
  FakeHost host_;
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  // The casts to int print numbers; a byte would be streamed as a character.
  return os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

}  // namespace quatrane::game::testing
