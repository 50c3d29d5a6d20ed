// Shared helpers of the bot tests: the start position built by hand (so the
// search board is tested on its own) and positions from text.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "bots/position_text.h"
#include "bots/search_board.h"

namespace quatrane::bots::test {

inline rules::GameState start_game() {
  rules::GameState game;
  auto add = [&](rules::PieceType t, char color, char file, int rank) {
    auto p = std::make_shared<rules::Piece>();
    p->type = t;
    p->color = color;
    p->home_board = color;
    p->position = {file, rank, color};
    game.pieces.push_back(p);
  };
  using T = rules::PieceType;
  for (char c : {'W', 'B', 'R', 'G'}) {
    const bool wb = c == 'W' || c == 'B';
    add(T::Rook, c, 'A', 1);
    add(T::Knight, c, 'A', 2);
    add(T::Bishop, c, 'A', 3);
    add(T::Queen, c, 'A', wb ? 4 : 5);
    add(T::Rook, c, 'A', 8);
    add(T::Knight, c, 'A', 7);
    add(T::Bishop, c, 'A', 6);
    add(T::King, c, 'A', wb ? 5 : 4);
    for (int r = 1; r <= 8; ++r) add(T::Pawn, c, 'B', r);
  }
  return game;
}

inline SearchBoard board_from(std::string_view text) {
  std::string error;
  auto setup = parse_position_text(text, &error);
  EXPECT_TRUE(setup) << error;
  if (!setup) return SearchBoard();
  return SearchBoard(setup->game, setup->turn);
}

// "D5W" -> square index.
inline int sq(std::string_view text) {
  return square(text[0] - 'A', text[1] - '0', rules::board_index(text[2]));
}

inline std::string pos_text(const rules::Position& p) {
  return {p.file, char('0' + p.rank), p.board};
}

}  // namespace quatrane::bots::test
