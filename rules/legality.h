// Checks and legal moves. A move is legal when the mover's own king is not
// attacked by the other team afterwards; nothing else limits it.
#pragma once

#include <utility>
#include <vector>

#include "rules/types.h"

namespace quatrane::rules {

// Colours of the other team's pieces that attack this colour's king, in list order.
std::vector<Color> get_checks(Color color, const GameState& game);

// Whether the piece's own king would be attacked after it moved to target.
// Leaves the piece list exactly as it was (same pieces, same order).
bool would_be_in_check(Piece& piece, const Position& target, GameState& game);

// Whether the piece may move to target now: one of its moves (castling
// included) that does not leave its own king attacked. Every chosen target
// (a click, a bot's answer, a replayed or received move) is checked here.
bool is_legal_target(Piece& piece, const Position& target, GameState& game);

bool player_has_legal_moves(Color color, GameState& game);

// Legal moves with only piece, from, to and the captured piece filled in.
std::vector<Move> get_all_legal_moves(Color color, GameState& game);

struct SplitMoves {
  std::vector<Position> legal;
  std::vector<Position> illegal;
};
SplitMoves split_legal_moves(Piece& piece, const std::vector<Position>& candidates,
                             GameState& game);

bool same_pos(const Position& a, const Position& b);
bool move_in_list(const Position& pos, const std::vector<Position>& list);

}  // namespace quatrane::rules
