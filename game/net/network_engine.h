// MOVE lines: reading "MOVE|{from}|{to}" into two squares, and writing one
// for a played move.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "game/net/game_connection.h"
#include "rules/types.h"

namespace quatrane::net {

using SquarePair = std::pair<rules::Position, rules::Position>;

// Exactly three fields, the word MOVE in any case, squares trimmed and
// upper-cased, three characters each with a digit in the middle. Prints
// "NETWORK ENGINE: ..." for what it parsed or why it refused. File and board
// letters are not checked here: a square off the boards holds no piece.
std::optional<SquarePair> build_network_move(std::string_view message, const LineSink& console);

// "MOVE|D2W|D4W".
std::string make_move_message(const rules::Position& from, const rules::Position& to);

// "PROMOTE|A5R|queen".
std::string make_promote_message(const rules::Position& square, rules::PieceType type);

}  // namespace quatrane::net
