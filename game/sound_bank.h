// The game's sound effects, loaded from their WAV files. Every file is
// optional: one that is missing or unreadable gives one "Missing:" line and
// that sound stays silent, so the game always starts. Sounds are muted by
// volume, never skipped.
#pragma once

#include <SDL_mixer.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "game/resources.h"
#include "game/shell/sounds.h"
#include "game/shell_view.h"

namespace quatrane::game {

class SoundBank {
 public:
  SoundBank() = default;
  SoundBank(const SoundBank&) = delete;
  SoundBank& operator=(const SoundBank&) = delete;
  ~SoundBank();

  // Opens the mixer and loads all 12 files. Without an audio device every
  // sound is silent (one line says so).
  void load(const ResourceRoots& roots, const std::function<void(const std::string&)>& log);

  void play(Sound sound);

  // set_sound_enabled: every sound's volume to full or to nothing.
  void set_sound_enabled(bool enabled);
  bool sound_enabled() const { return enabled_; }

  bool has(Sound sound) const;
  std::size_t loaded() const;
  // Volume of a loaded sound (0 to MIX_MAX_VOLUME), -1 for a silent one.
  int volume_of(Sound sound) const;
  // Every sound asked for so far, newest last (bounded); tests listen here,
  // since the dummy audio device makes no noise.
  const std::vector<Sound>& played() const { return played_; }
  void clear_played() { played_.clear(); }

 private:
  static std::size_t index(Sound s) { return static_cast<std::size_t>(s); }

  bool audio_open_ = false;
  bool enabled_ = true;
  std::array<Mix_Chunk*, ALL_SOUNDS.size()> chunks_{};
  std::vector<Sound> played_;
};

}  // namespace quatrane::game
