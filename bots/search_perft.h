// Leaf counts on the search board, to check its move generation against the
// game's rules (rules::perft) and to time it.
#pragma once

#include <cstdint>

#include "bots/search_board.h"

namespace quatrane::bots {

// Leaves depth plies below the board's position, with legal_moves at every
// node (a pawn reaching promotion becomes a queen in make). The board is
// left as it was.
std::uint64_t search_perft(SearchBoard& board, int depth);

}  // namespace quatrane::bots
