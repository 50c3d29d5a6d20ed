/*
 * Reads and writes a position as one line of text. parse_position_text takes the colour letter,
 * then one token per piece, and gives up at the first bad token, passing its reason through fail.
 * position_text writes the same tokens in list order, so the order of the pieces survives a round
 * trip.
 */
#include "bots/position_text.h"

#include <memory>
#include <sstream>

namespace quatrane::bots {

namespace {

// A letter's index here is its rules::PieceType value, used in both directions, so the order must
// follow that enum.
constexpr std::string_view TYPE_LETTERS = "PNBRQK";
constexpr std::string_view COLORS = "WRBG";

bool fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

// A square on the boards: file A-D, rank 1-8, board W, R, B or G.
std::optional<rules::Position> parse_board_square(std::string_view sq) {
  if (sq.size() != 3 || sq[0] < 'A' || sq[0] > 'D' || sq[1] < '1' || sq[1] > '8' ||
      COLORS.find(sq[2]) == std::string_view::npos)
    return std::nullopt;
  return rules::Position{sq[0], sq[1] - '0', sq[2]};
}

}  // namespace

std::optional<PositionSetup> parse_position_text(std::string_view text, std::string* error) {
  std::istringstream in{std::string(text)};
  std::string token;
  PositionSetup setup;
  if (!(in >> token) || token.size() != 1 || COLORS.find(token[0]) == std::string_view::npos) {
    fail(error, "position must start with the colour to move");
    return std::nullopt;
  }
  setup.turn = token[0];
  while (in >> token) {
    if (token.size() < 5 || COLORS.find(token[0]) == std::string_view::npos ||
        TYPE_LETTERS.find(token[1]) == std::string_view::npos) {
      fail(error, "bad piece token '" + token + "'");
      return std::nullopt;
    }
    const std::string_view sq = std::string_view(token).substr(2, 3);
    const auto pos = parse_board_square(sq);
    if (!pos) {
      fail(error, "bad square in '" + token + "'");
      return std::nullopt;
    }
    auto piece = std::make_shared<rules::Piece>();
    piece->type = rules::PieceType(TYPE_LETTERS.find(token[1]));
    piece->color = token[0];
    piece->home_board = token[0];
    piece->position = *pos;
    // Everything after the five fixed characters is flags, in any order: WPD4W*+ and WPD4W+* read
    // alike.
    for (char flag : std::string_view(token).substr(5)) {
      if (flag == '*') {
        piece->has_moved = true;
      } else if (flag == '+') {
        piece->en_passant_vulnerable = true;
      } else {
        fail(error, "bad flag in '" + token + "'");
        return std::nullopt;
      }
    }
    bool taken = false;
    // The list itself would accept two pieces on one square, so each new square is compared with
    // those already read.
    for (const auto& other : setup.game.pieces) taken = taken || other->position == *pos;
    if (taken) {
      fail(error, "two pieces on " + std::string(sq));
      return std::nullopt;
    }
    setup.game.pieces.push_back(std::move(piece));
  }
  // A text of just the colour letter is well formed and gives an empty piece list.
  return setup;
}

std::string position_text(const rules::GameState& game, char turn) {
  std::string out(1, turn);
  for (const auto& p : game.pieces) {
    out += ' ';
    out += p->color;
    out += TYPE_LETTERS[int(p->type)];
    out += p->position.file;
    out += char('0' + p->position.rank);
    out += p->position.board;
    if (p->has_moved) out += '*';
    if (p->en_passant_vulnerable) out += '+';
  }
  return out;
}

}  // namespace quatrane::bots
