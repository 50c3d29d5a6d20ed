/*
 * Plays sound effects by name: load fills a map from name to mixer chunk, and play, has and
 * volume_of look names up in it. An unknown name and a null chunk both count as silent. play_move
 * builds the piece's key and goes through play, so both kinds of request land in the same bounded
 * list.
 */
#include "game/sounds.h"

namespace quatrane::game {

namespace {
constexpr std::size_t MAX_PLAYED_NAMES = 256;
}  // namespace

SoundBank::~SoundBank() {
  for (auto& [name, c] : chunks_) {
    if (c != nullptr) Mix_FreeChunk(c);
  }
  // Chunks have to be freed before the mixer closes, hence this comes last.
  if (audio_open_) Mix_CloseAudio();
}

void SoundBank::load(const ResourceRoots& roots,
                     const std::function<void(const std::string&)>& log) {
  if (!audio_open_) {
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
      log(std::string("Sound unavailable: ") + Mix_GetError());
    } else {
      audio_open_ = true;
      Mix_AllocateChannels(16);
    }
  }
  std::vector<std::string> names(EFFECT_SOUNDS.begin(), EFFECT_SOUNDS.end());
  for (auto type : {rules::PieceType::Pawn, rules::PieceType::Knight, rules::PieceType::Bishop,
                    rules::PieceType::Rook, rules::PieceType::Queen, rules::PieceType::King}) {
    names.push_back(std::string(rules::piece_type_name(type)) + "_move");
  }
  for (const auto& name : names) {
    const auto path = roots.resource_path("assets/" + name + ".wav").string();
    // Without a device each name still gets a null entry, but no "Missing:" line, because the
    // single line above has already told the reason.
    Mix_Chunk* chunk = audio_open_ ? Mix_LoadWAV(path.c_str()) : nullptr;
    if (chunk == nullptr) {
      if (audio_open_) log("Missing: " + path);
    }
    chunks_[name] = chunk;
  }
  set_sound_enabled(enabled_);
}

void SoundBank::play(std::string_view name) {
  // At 256 names the oldest is dropped before the new one is added. Silent and unknown names are
  // listed too, since the lookup comes afterwards.
  if (played_.size() >= MAX_PLAYED_NAMES) played_.erase(played_.begin());
  played_.emplace_back(name);
  auto it = chunks_.find(name);
  if (it == chunks_.end() || it->second == nullptr) return;
  Mix_PlayChannel(-1, it->second, 0);
}

void SoundBank::play_move(rules::PieceType type) {
  play(std::string(rules::piece_type_name(type)) + "_move");
}

void SoundBank::set_sound_enabled(bool enabled) {
  enabled_ = enabled;
  for (auto& [name, c] : chunks_) {
    if (c != nullptr) Mix_VolumeChunk(c, enabled ? MIX_MAX_VOLUME : 0);
  }
}

bool SoundBank::has(std::string_view name) const {
  auto it = chunks_.find(name);
  return it != chunks_.end() && it->second != nullptr;
}

std::size_t SoundBank::loaded() const {
  std::size_t n = 0;
  for (const auto& [name, c] : chunks_) n += (c != nullptr);
  return n;
}

int SoundBank::volume_of(std::string_view name) const {
  auto it = chunks_.find(name);
  if (it == chunks_.end() || it->second == nullptr) return -1;
  // A volume of -1 only queries the chunk and leaves its setting unchanged.
  return Mix_VolumeChunk(it->second, -1);
}

}  // namespace quatrane::game
