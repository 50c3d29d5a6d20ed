/*
 * Reads a MOVE line into a pair of squares and writes the MOVE and PROMOTE lines. The reader
 * checks the field count, then the word, then each square, so the first failure decides the
 * printed reason and nothing partial is returned.
 */
#include "game/net/network_engine.h"

#include "common/log.h"
#include "common/protocol.h"

namespace quatrane::net {

std::optional<SquarePair> build_network_move(std::string_view message, const LineSink& console) {
  // Gives back an empty optional, so each check can print its reason and leave in one return;
  // without a console it refuses silently.
  auto refuse = [&](const char* why) -> std::optional<SquarePair> {
    if (console) {
      console(std::string("NETWORK ENGINE: ") + why + ": " + common::printable_log_text(message));
    }
    return std::nullopt;
  };
  const auto fields = common::split_fields(message);
  if (fields.size() != 3) return refuse("Invalid MOVE message");
  if (common::to_upper(fields[0]) != common::words::MOVE) return refuse("Not a MOVE message");
  const std::string from = common::to_upper(common::trim(fields[1]));
  const std::string to = common::to_upper(common::trim(fields[2]));
  // Measured after trimming: " d2w " passes as D2W, while D10W has four characters and stops here.
  if (from.size() != 3 || to.size() != 3) return refuse("Invalid square format");
  const auto from_pos = rules::parse_square(from);
  const auto to_pos = rules::parse_square(to);
  if (!from_pos || !to_pos) return refuse("Invalid position data");
  if (console) console("NETWORK ENGINE: Parsed move " + from + " -> " + to);
  return SquarePair{*from_pos, *to_pos};
}

std::string make_move_message(const rules::Position& from, const rules::Position& to) {
  return std::string(common::words::MOVE) + "|" + rules::square_text(from) + "|" +
         rules::square_text(to);
}

std::string make_promote_message(const rules::Position& square, rules::PieceType type) {
  return std::string(common::words::PROMOTE) + "|" + rules::square_text(square) + "|" +
         std::string(rules::piece_type_name(type));
}

}  // namespace quatrane::net
