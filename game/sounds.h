// The game's sound effects. Every file is optional: one that is missing or
// unreadable gives one "Missing:" line and that sound stays silent, so the
// game always starts. Sounds are muted by volume, never skipped.
#pragma once

#include <SDL_mixer.h>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "game/resources.h"
#include "rules/types.h"

namespace quatrane::game {

// Keys of the sound map, with the files "assets/{name}.wav".
inline constexpr std::array<std::string_view, 6> EFFECT_SOUNDS{"select", "capture", "illegal",
                                                               "check",  "mate",    "boom"};

class SoundBank {
 public:
  SoundBank() = default;
  SoundBank(const SoundBank&) = delete;
  SoundBank& operator=(const SoundBank&) = delete;
  ~SoundBank();

  // Opens the mixer and loads all 12 files. Without an audio device every
  // sound is silent (one line says so).
  void load(const ResourceRoots& roots, const std::function<void(const std::string&)>& log);

  // "select", "capture", ... or "{type}_move".
  void play(std::string_view name);
  void play_move(rules::PieceType type);

  // Volume of every sound to full or to nothing.
  void set_sound_enabled(bool enabled);
  bool sound_enabled() const { return enabled_; }

  bool has(std::string_view name) const;
  // How many sounds loaded; for tests and the start-up line.
  std::size_t loaded() const;
  // The names played so far (tests listen here, the dummy audio device is silent).
  const std::vector<std::string>& played() const { return played_; }
  int volume_of(std::string_view name) const;

 private:
  bool audio_open_ = false;
  bool enabled_ = true;
  std::map<std::string, Mix_Chunk*, std::less<>> chunks_;
  std::vector<std::string> played_;
};

}  // namespace quatrane::game
