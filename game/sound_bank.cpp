/*
 * Keeps one mixer chunk per Sound in an array indexed by the enum value, where null stands for a
 * silent sound. load fills the slots, and play and the volume calls read them. The on/off choice
 * lives in enabled_, so it can be set before load and outlasts it.
 */
#include "game/sound_bank.h"

namespace quatrane::game {

namespace {
constexpr std::size_t MAX_PLAYED = 512;
}  // namespace

SoundBank::~SoundBank() {
  for (Mix_Chunk*& c : chunks_) {
    if (c != nullptr) Mix_FreeChunk(c);
    c = nullptr;
  }
  if (audio_open_) Mix_CloseAudio();
}

void SoundBank::load(const ResourceRoots& roots,
                     const std::function<void(const std::string&)>& log) {
  if (!audio_open_) {
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
      log(std::string("Sound unavailable, playing silently: ") + Mix_GetError());
      return;
    }
    audio_open_ = true;
    Mix_AllocateChannels(16);
  }
  for (Sound s : ALL_SOUNDS) {
    const auto path = roots.resource_path(sound_file(s)).string();
    Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
    if (chunk == nullptr) log("Missing: " + path);
    // On a repeated load the old chunk is released even when the new file failed, and the slot
    // then turns silent.
    if (chunks_[index(s)] != nullptr) Mix_FreeChunk(chunks_[index(s)]);
    chunks_[index(s)] = chunk;
  }
  // Freshly loaded chunks start at full volume, so an earlier mute has to be applied to them here.
  set_sound_enabled(enabled_);
}

void SoundBank::play(Sound s) {
  if (played_.size() >= MAX_PLAYED) played_.erase(played_.begin());
  played_.push_back(s);
  if (Mix_Chunk* c = chunks_[index(s)]) Mix_PlayChannel(-1, c, 0);
}

void SoundBank::set_sound_enabled(bool enabled) {
  enabled_ = enabled;
  for (Mix_Chunk* c : chunks_) {
    if (c != nullptr) Mix_VolumeChunk(c, enabled ? MIX_MAX_VOLUME : 0);
  }
}

bool SoundBank::has(Sound s) const {
  return chunks_[index(s)] != nullptr;
}

std::size_t SoundBank::loaded() const {
  std::size_t n = 0;
  for (Mix_Chunk* c : chunks_) n += (c != nullptr);
  return n;
}

int SoundBank::volume_of(Sound s) const {
  Mix_Chunk* c = chunks_[index(s)];
  return c == nullptr ? -1 : Mix_VolumeChunk(c, -1);
}

}  // namespace quatrane::game
