// The playing field and the shared types: squares, pieces, moves, the set of
// pieces in play, the start position and the text form of a square.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quatrane::rules {

// Colour and board letters: 'W', 'R', 'B', 'G'.
using Color = char;

inline constexpr std::array<char, 4> BOARDS{'W', 'R', 'B', 'G'};
inline constexpr std::array<char, 4> TURN_ORDER{'W', 'R', 'B', 'G'};
inline constexpr std::array<char, 4> FILES{'A', 'B', 'C', 'D'};
inline constexpr int RANK_MIN = 1;
inline constexpr int RANK_MAX = 8;

enum class PieceType : std::uint8_t { Pawn, Knight, Bishop, Rook, Queen, King };

// "pawn", "knight", ... and back; parse answers nullopt for any other word.
std::string_view piece_type_name(PieceType type);
std::optional<PieceType> parse_piece_type(std::string_view word);

// "White", "Red", "Black", "Green".
std::string_view color_name(Color color);

// Place of a colour or board letter in BOARDS (W, R, B, G), or -1.
constexpr int board_index(char letter) {
  switch (letter) {
    case 'W':
      return 0;
    case 'R':
      return 1;
    case 'B':
      return 2;
    case 'G':
      return 3;
    default:
      return -1;
  }
}

bool same_team(Color a, Color b);
bool in_bounds(int file_index, int rank);

// A square. Equality compares all three fields; ordering is only for use as a
// key. file_index() is 0 for 'A' .. 3 for 'D'.
struct Position {
  char file = 'A';
  int rank = 1;
  char board = 'W';

  constexpr int file_index() const { return file - 'A'; }
  friend constexpr bool operator==(const Position&, const Position&) = default;
  friend constexpr auto operator<=>(const Position&, const Position&) = default;
};

bool is_valid_position(const Position& pos);

// "D5W". Reading trims, upper-cases and needs exactly three characters with a
// digit in the middle; letters and digit are not range-checked.
std::string square_text(const Position& pos);
std::optional<Position> parse_square(std::string_view text);

struct Piece {
  PieceType type = PieceType::Pawn;
  Color color = 'W';
  Position position;
  char home_board = 'W';
  bool has_moved = false;
  bool en_passant_vulnerable = false;
};

// A piece is one object for its whole life, shared by the game state, the
// history, the selection and the animation.
using PiecePtr = std::shared_ptr<Piece>;

struct Move {
  PiecePtr piece;
  Position from_pos;
  Position to_pos;
  PiecePtr captured_piece;
  bool is_castle = false;
  PiecePtr rook;
  std::optional<Position> rook_from;
  std::optional<Position> rook_to;
  bool is_en_passant = false;
  PiecePtr en_passant_capture;
  std::optional<PieceType> promotion;
};

struct GameState {
  std::vector<PiecePtr> pieces;

  // First piece in list order on that square, or null.
  Piece* get_piece_at(const Position& pos) const;
  PiecePtr piece_ptr_at(const Position& pos) const;
  bool is_occupied(const Position& pos) const { return get_piece_at(pos) != nullptr; }

  // All pieces copied; the copy shares nothing with this state.
  GameState deep_copy() const;
};

// Board B, G, R, W order, then file index, then rank.
std::vector<Position> sort_moves(const std::vector<Position>& positions);

void apply_move(GameState& game, const Move& move);

// Appends the 64 pieces of the start position in set-up order.
void setup_all_pieces(GameState& game);

}  // namespace quatrane::rules

template <>
struct std::hash<quatrane::rules::Position> {
  std::size_t operator()(const quatrane::rules::Position& p) const noexcept {
    return (std::size_t(p.file) << 16) ^ (std::size_t(p.rank) << 8) ^ std::size_t(p.board);
  }
};
