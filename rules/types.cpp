/*
 * Implements the board model: names and text forms, team and range checks, lookup by square, and
 * the changes a move makes. A GameState is a plain list of shared pieces, and a square's content
 * is found by scanning that list, so no separate board has to be kept in step. setup_all_pieces
 * fills the list, apply_move edits it and its pieces in place, and deep_copy gives a state that
 * can be changed independently.
 */
#include "rules/types.h"

#include <algorithm>
#include <cctype>

namespace quatrane::rules {

namespace {

// The order must match the PieceType enumerators, because the index is cast to the type and back.
constexpr std::array<std::string_view, 6> TYPE_NAMES{"pawn", "knight", "bishop",
                                                     "rook", "queen",  "king"};

// Place of a board letter in the sorting order B, G, R, W; unknown letters last.
int sort_rank_of_board(char board) {
  switch (board) {
    case 'B':
      return 0;
    case 'G':
      return 1;
    case 'R':
      return 2;
    case 'W':
      return 3;
    default:
      return 4;
  }
}

// Position and home board both take the colour's letter, since a piece starts on its own board.
// The two flags keep their false defaults.
PiecePtr make_piece(PieceType type, Color color, char file, int rank) {
  auto piece = std::make_shared<Piece>();
  piece->type = type;
  piece->color = color;
  piece->position = Position{file, rank, color};
  piece->home_board = color;
  return piece;
}

}  // namespace

std::string_view piece_type_name(PieceType type) {
  const auto index = static_cast<std::size_t>(type);
  // A value outside the enum gives an empty view instead of reading past the table.
  return index < TYPE_NAMES.size() ? TYPE_NAMES[index] : std::string_view{};
}

std::optional<PieceType> parse_piece_type(std::string_view word) {
  for (std::size_t i = 0; i < TYPE_NAMES.size(); ++i) {
    if (TYPE_NAMES[i] == word) return static_cast<PieceType>(i);
  }
  return std::nullopt;
}

std::string_view color_name(Color color) {
  switch (color) {
    case 'W':
      return "White";
    case 'R':
      return "Red";
    case 'B':
      return "Black";
    case 'G':
      return "Green";
    default:
      return "";
  }
}

// White and Black form one team, Red and Green the other. Unknown letters map to -1, and the ta >=
// 0 test keeps two of them from counting as a team.
bool same_team(Color a, Color b) {
  auto team = [](Color c) -> int {
    switch (c) {
      case 'W':
      case 'B':
        return 0;
      case 'R':
      case 'G':
        return 1;
      default:
        return -1;
    }
  };
  const int ta = team(a);
  return ta >= 0 && ta == team(b);
}

// The file index counts from 0 but the rank from 1, so (0, 1) is the first square and (3, 8) the
// last.
bool in_bounds(int file_index, int rank) {
  return file_index >= 0 && file_index < 4 && rank >= RANK_MIN && rank <= RANK_MAX;
}

bool is_valid_position(const Position& pos) {
  const bool board_ok = std::find(BOARDS.begin(), BOARDS.end(), pos.board) != BOARDS.end();
  return board_ok && in_bounds(pos.file_index(), pos.rank);
}

std::string square_text(const Position& pos) {
  std::string text;
  text += pos.file;
  // One decimal digit; a rank outside 0..9 never belongs to a real square.
  text += (pos.rank >= 0 && pos.rank <= 9) ? char('0' + pos.rank) : '?';
  text += pos.board;
  return text;
}

std::optional<Position> parse_square(std::string_view text) {
  // The character functions are undefined for negative char values, hence the casts to unsigned
  // char here and below.
  auto is_blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  if (text.size() != 3) return std::nullopt;
  if (!std::isdigit(static_cast<unsigned char>(text[1]))) return std::nullopt;
  auto upper = [](char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  };
  return Position{upper(text[0]), text[1] - '0', upper(text[2])};
}

// The pointer does not own the piece; it stays valid only while some PiecePtr still holds it. The
// list must contain no null entries, as each one is dereferenced.
Piece* GameState::get_piece_at(const Position& pos) const {
  for (const auto& piece : pieces) {
    if (piece->position == pos) return piece.get();
  }
  return nullptr;
}

// Same scan as get_piece_at, but the result shares ownership, which is what the fields of a Move
// need.
PiecePtr GameState::piece_ptr_at(const Position& pos) const {
  for (const auto& piece : pieces) {
    if (piece->position == pos) return piece;
  }
  return nullptr;
}

GameState GameState::deep_copy() const {
  GameState copy;
  copy.pieces.reserve(pieces.size());
  // List order is kept, so index i names the same piece in both states. A Move made for the
  // original still points at the original's pieces and must not be applied to the copy.
  for (const auto& piece : pieces) copy.pieces.push_back(std::make_shared<Piece>(*piece));
  return copy;
}

std::vector<Position> sort_moves(const std::vector<Position>& positions) {
  std::vector<Position> sorted = positions;
  // Unknown boards share the last place, so two of them with equal file and rank keep their input
  // order thanks to the stable sort.
  std::stable_sort(sorted.begin(), sorted.end(), [](const Position& a, const Position& b) {
    const int ba = sort_rank_of_board(a.board);
    const int bb = sort_rank_of_board(b.board);
    if (ba != bb) return ba < bb;
    if (a.file_index() != b.file_index()) return a.file_index() < b.file_index();
    return a.rank < b.rank;
  });
  return sorted;
}

// Carries the move out without checking that it is legal. It changes the shared Piece objects
// themselves, so every holder of those pointers sees the new state; from_pos and rook_from are not
// read.
void apply_move(GameState& game, const Move& move) {
  auto remove = [&game](const PiecePtr& piece) {
    if (!piece) return;
    // Looks for the same object, not an equal piece, so a piece that already left the list is
    // simply not found.
    auto it = std::find(game.pieces.begin(), game.pieces.end(), piece);
    if (it != game.pieces.end()) game.pieces.erase(it);
  };
  // Without this removal two pieces would stand on the target square and get_piece_at would return
  // whichever comes first in the list.
  remove(move.captured_piece);
  if (move.is_en_passant) remove(move.en_passant_capture);
  if (!move.piece) return;
  move.piece->position = move.to_pos;
  // The rook moves only when rook_to is set, but it is marked as moved either way.
  if (move.is_castle && move.rook) {
    if (move.rook_to) move.rook->position = *move.rook_to;
    move.rook->has_moved = true;
  }
  move.piece->has_moved = true;
  // Promotion changes the type in place, so the pawn's object lives on as the new piece and keeps
  // its index in the list.
  if (move.promotion) move.piece->type = *move.promotion;
}

// It appends without clearing, so the state must be empty to end up with exactly 64 pieces.
// Colours go W, B, R, G, not in BOARDS order, which puts Red's king at index 2 * 16 + 7 = 39.
void setup_all_pieces(GameState& game) {
  for (Color color : {'W', 'B', 'R', 'G'}) {
    const bool white_black = color == 'W' || color == 'B';
    const int queen_rank = white_black ? 4 : 5;
    const int king_rank = white_black ? 5 : 4;
    game.pieces.push_back(make_piece(PieceType::Rook, color, 'A', 1));
    game.pieces.push_back(make_piece(PieceType::Knight, color, 'A', 2));
    game.pieces.push_back(make_piece(PieceType::Bishop, color, 'A', 3));
    game.pieces.push_back(make_piece(PieceType::Queen, color, 'A', queen_rank));
    game.pieces.push_back(make_piece(PieceType::Rook, color, 'A', 8));
    game.pieces.push_back(make_piece(PieceType::Knight, color, 'A', 7));
    game.pieces.push_back(make_piece(PieceType::Bishop, color, 'A', 6));
    game.pieces.push_back(make_piece(PieceType::King, color, 'A', king_rank));
    for (int rank = RANK_MIN; rank <= RANK_MAX; ++rank) {
      game.pieces.push_back(make_piece(PieceType::Pawn, color, 'B', rank));
    }
  }
}

}  // namespace quatrane::rules
