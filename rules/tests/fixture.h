// Small positions for the rules tests: pieces placed by square text.
#pragma once

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "rules/types.h"

namespace quatrane::rules::testing {

inline Position sq(const std::string& text) {
  return *parse_square(text);
}

// Puts a piece on a square; its home board is its colour's unless given.
inline PiecePtr place(GameState& game, PieceType type, Color color, const std::string& square,
                      bool has_moved = true, char home_board = 0) {
  auto piece = std::make_shared<Piece>();
  piece->type = type;
  piece->color = color;
  piece->position = sq(square);
  piece->home_board = home_board ? home_board : color;
  piece->has_moved = has_moved;
  game.pieces.push_back(piece);
  return piece;
}

inline std::set<std::string> texts(const std::vector<Position>& positions) {
  std::set<std::string> out;
  for (const auto& p : positions) out.insert(square_text(p));
  return out;
}

// "D4*" stands for D4 on every board but the given one.
inline std::set<std::string> expand(const std::vector<std::string>& squares, char own_board) {
  std::set<std::string> out;
  for (const auto& s : squares) {
    if (s.size() == 3 && s[2] == '*') {
      for (char b : BOARDS) {
        if (b != own_board) out.insert(s.substr(0, 2) + b);
      }
    } else {
      out.insert(s);
    }
  }
  return out;
}

inline bool has_duplicates(std::vector<Position> positions) {
  std::sort(positions.begin(), positions.end());
  return std::adjacent_find(positions.begin(), positions.end()) != positions.end();
}

}  // namespace quatrane::rules::testing
