// The game's sound effects, named once so the shell can ask for them and the
// presentation can load and play them.
#pragma once

#include <array>
#include <string_view>

#include "rules/types.h"

namespace quatrane::shell {

enum class Sound {
  Select,
  Capture,
  Illegal,
  Check,
  Mate,
  Boom,
  PawnMove,
  KnightMove,
  BishopMove,
  RookMove,
  QueenMove,
  KingMove,
};

inline constexpr std::array<Sound, 12> ALL_SOUNDS{
    Sound::Select,     Sound::Capture,  Sound::Illegal,   Sound::Check,
    Sound::Mate,       Sound::Boom,     Sound::PawnMove,  Sound::KnightMove,
    Sound::BishopMove, Sound::RookMove, Sound::QueenMove, Sound::KingMove,
};

// "select", "capture", ..., and for the move sounds the piece type ("pawn", ...).
std::string_view sound_key(Sound sound);

// The file under the resource folder: "assets/select.wav", "assets/pawn_move.wav", ...
std::string_view sound_file(Sound sound);

// The sound of a quiet move by a piece of this type.
Sound move_sound(rules::PieceType type);

}  // namespace quatrane::shell
