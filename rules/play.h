// Building full moves and the rules of a move that change the position:
// apply, the en passant window, passing the turn and en passant expiry.
// The game shell adds sounds, history, records, checks and the end of game.
#pragma once

#include <optional>

#include "rules/types.h"

namespace quatrane::rules {

// A full Move: castling rook and en passant capture worked out.
Move build_move(Piece& piece, const Position& target, GameState& game);

// A pawn on file A of a board other than its home board.
bool pawn_reached_promotion(const Piece& piece);

// The position-changing state of a game in progress.
struct PlayState {
  GameState game;
  int turn_index = 0;  // place of the colour to move in TURN_ORDER
  std::optional<Color> en_passant_owner;

  Color current_turn() const { return TURN_ORDER[turn_index]; }
};

// Sets the en passant flag on a pawn that has just double-stepped next to a
// pawn of another colour.
void open_en_passant_window(const Move& move, PlayState& state);

// The turn passes W, R, B, G.
void pass_turn(PlayState& state);

// When the turn reaches a colour, that colour's en passant flags expire.
void expire_en_passant(PlayState& state);

// apply_move, en passant window, pass turn, expiry: the whole position change
// of one move.
void play_move(PlayState& state, const Move& move);

}  // namespace quatrane::rules
