/*
 * Maps each Sound to a key and a resource path, and a piece type to the Sound of its quiet move.
 * The functions are pure lookups that share no state. Their switches have no default, and a return
 * after each one answers for a value that is no enumerator.
 */
#include "game/shell/sounds.h"

namespace quatrane::shell {

std::string_view sound_key(Sound sound) {
  switch (sound) {
    case Sound::Select:
      return "select";
    case Sound::Capture:
      return "capture";
    case Sound::Illegal:
      return "illegal";
    case Sound::Check:
      return "check";
    case Sound::Mate:
      return "mate";
    case Sound::Boom:
      return "boom";
    case Sound::PawnMove:
      return "pawn";
    case Sound::KnightMove:
      return "knight";
    case Sound::BishopMove:
      return "bishop";
    case Sound::RookMove:
      return "rook";
    case Sound::QueenMove:
      return "queen";
    case Sound::KingMove:
      return "king";
  }
  // Reached only by a value outside the enum, such as a cast integer.
  return "select";
}

// The path cannot be built from sound_key: PawnMove has the key "pawn" but the file pawn_move.wav,
// while Select uses "select" for both.
std::string_view sound_file(Sound sound) {
  switch (sound) {
    case Sound::Select:
      return "assets/select.wav";
    case Sound::Capture:
      return "assets/capture.wav";
    case Sound::Illegal:
      return "assets/illegal.wav";
    case Sound::Check:
      return "assets/check.wav";
    case Sound::Mate:
      return "assets/mate.wav";
    case Sound::Boom:
      return "assets/boom.wav";
    case Sound::PawnMove:
      return "assets/pawn_move.wav";
    case Sound::KnightMove:
      return "assets/knight_move.wav";
    case Sound::BishopMove:
      return "assets/bishop_move.wav";
    case Sound::RookMove:
      return "assets/rook_move.wav";
    case Sound::QueenMove:
      return "assets/queen_move.wav";
    case Sound::KingMove:
      return "assets/king_move.wav";
  }
  return "assets/select.wav";
}

Sound move_sound(rules::PieceType type) {
  using rules::PieceType;
  switch (type) {
    case PieceType::Pawn:
      return Sound::PawnMove;
    case PieceType::Knight:
      return Sound::KnightMove;
    case PieceType::Bishop:
      return Sound::BishopMove;
    case PieceType::Rook:
      return Sound::RookMove;
    case PieceType::Queen:
      return Sound::QueenMove;
    case PieceType::King:
      return Sound::KingMove;
  }
  // A type outside the enum sounds like a pawn.
  return Sound::PawnMove;
}

}  // namespace quatrane::shell
