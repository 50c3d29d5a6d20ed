// A compact text form of a position, for fixed positions in tests and in the
// benchmark: the colour to move, then one token per piece in list order,
// colour + type letter + square text, with "*" when the piece has moved and
// "+" when it carries the en passant flag: "R WKA5W WPD4W* RPD5R*+ ...".
// A piece's home board is its colour's board, as in every real game.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "rules/types.h"

namespace quatrane::bots {

struct PositionSetup {
  rules::GameState game;
  char turn = 'W';
};

// nullopt (with a reason in *error when given) for a malformed text.
std::optional<PositionSetup> parse_position_text(std::string_view text,
                                                 std::string* error = nullptr);
std::string position_text(const rules::GameState& game, char turn);

}  // namespace quatrane::bots
