// Leaf counts of the move tree, for checking the move rules against another
// generator and for timing them.
#pragma once

#include <cstdint>

#include "rules/play.h"

namespace quatrane::rules {

// Leaves depth plies below the position: every legal move of the colour to
// move (each crossing target a move of its own, castling included), played as
// in a game (build_move, a pawn reaching promotion becomes a queen, the en
// passant window, the turn passes, expiry). Mate and stalemate do not stop the
// count. The state is played on and put back exactly as it was.
std::uint64_t perft(PlayState& state, int depth);

// One child of perft: builds and plays the move of piece to target.
Move play_perft_move(PlayState& state, Piece& piece, const Position& target);

}  // namespace quatrane::rules
