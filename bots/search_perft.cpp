/*
 * Counts leaf positions by recursion, pairing each make with an unmake; at depth 1 the size of the
 * legal list already is the answer.
 */
#include "bots/search_perft.h"

namespace quatrane::bots {

std::uint64_t search_perft(SearchBoard& board, int depth) {
  if (depth <= 0) return 1;
  const auto moves = board.legal_moves(board.turn);
  if (depth == 1) return moves.size();
  std::uint64_t leaves = 0;
  for (const SearchMove& mv : moves) {
    board.make(mv);
    leaves += search_perft(board, depth - 1);
    board.unmake();
  }
  return leaves;
}

}  // namespace quatrane::bots
