// Candidate targets of a piece: movement, crossings at the centre, blocking and
// captures. Legality (own king left attacked) is in legality.h.
#pragma once

#include <vector>

#include "rules/types.h"

namespace quatrane::rules {

// The game state is only read, except by the castling test, which moves the
// king for a moment (would_be_in_check) and puts everything back.
std::vector<Position> get_piece_moves(const Piece& piece, GameState& game,
                                      bool include_castling = true);
std::vector<Position> rook_moves(const Piece& piece, const GameState& game);
std::vector<Position> knight_moves(const Piece& piece, const GameState& game);
std::vector<Position> bishop_moves(const Piece& piece, const GameState& game);
std::vector<Position> queen_moves(const Piece& piece, const GameState& game);
std::vector<Position> pawn_moves(const Piece& piece, const GameState& game);
std::vector<Position> king_moves(const Piece& piece, GameState& game, bool include_castling = true);

bool can_castle_move(const Piece& king, const Position& target, GameState& game);

}  // namespace quatrane::rules
