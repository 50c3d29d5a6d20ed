/*
 * Scores each legal move by looking one move ahead on the game's own piece list and picks at
 * random among the best. score_random_move makes two trials, one for checks and one for the
 * enemy's answer; each lives only inside its function, so the pieces are back before the next
 * begins. The list order may change, since a captured piece comes back at the end.
 */
#include "bots/random_move.h"

#include <algorithm>

#include "rules/legality.h"
#include "rules/movegen.h"

namespace quatrane::bots {

namespace {

// Moves the piece to the target and takes the captured piece out of the list;
// the destructor puts both back, the captured piece at the end of the list.
class TrialMove {
 public:
  // The victim is looked up by pointer, not by the target square. The move is kept by reference,
  // so it must outlive the trial.
  TrialMove(const rules::Move& move, rules::GameState& game) : move_(move), game_(game) {
    move_.piece->position = move_.to_pos;
    if (move_.captured_piece) {
      auto it = std::find(game_.pieces.begin(), game_.pieces.end(), move_.captured_piece);
      if (it != game_.pieces.end()) {
        game_.pieces.erase(it);
        removed_ = true;
      }
    }
  }
  ~TrialMove() {
    move_.piece->position = move_.from_pos;
    if (removed_) game_.pieces.push_back(move_.captured_piece);
  }
  TrialMove(const TrialMove&) = delete;
  TrialMove& operator=(const TrialMove&) = delete;

 private:
  const rules::Move& move_;
  rules::GameState& game_;
  bool removed_ = false;
};

}  // namespace

bool move_gives_check(const rules::Move& move, rules::GameState& game) {
  TrialMove trial(move, game);
  const char c = move.piece->color;
  // W and B play against R and G, so both enemy colours are tested.
  const bool wb = c == 'W' || c == 'B';
  for (char enemy : wb ? std::string_view("RG") : std::string_view("WB"))
    if (!rules::get_checks(enemy, game).empty()) return true;
  return false;
}

bool move_is_hanging(const rules::Move& move, rules::GameState& game) {
  TrialMove trial(move, game);
  const char c = move.piece->color;
  const rules::Position target = move.to_pos;
  // The generators may reorder nothing, but the castling test moves pieces
  // for a moment: walk a snapshot of the list.
  const auto snapshot = game.pieces;
  for (const auto& p : snapshot) {
    if (rules::same_team(p->color, c)) continue;
    for (const auto& t : rules::get_piece_moves(*p, game, true))
      if (t == target) return true;
  }
  return false;
}

// A knight that takes a rook with check on an attacked square scores 3 + 5 - 3 = 5; a pawn
// reaching file A abroad starts from 20 + 20 = 40.
int score_random_move(const rules::Move& move, rules::GameState& game) {
  const rules::Piece& piece = *move.piece;
  int score = 0;
  if (piece.type == rules::PieceType::Pawn && move.to_pos.board != piece.home_board) {
    score += PROMOTION_PROGRESS[move.to_pos.file_index()];
    if (move.to_pos.file == 'A') score += PROMOTION_SQUARE_BONUS;
  }
  if (move_gives_check(move, game)) score += CHECK_BONUS;
  if (move.captured_piece) {
    if (rules::same_team(move.captured_piece->color, piece.color))
      score -= TEAM_CAPTURE_PENALTY;
    else
      score += piece_values[int(move.captured_piece->type)];
  }
  if (move_is_hanging(move, game)) score -= HANGING_PENALTY[int(piece.type)];
  return score;
}

std::optional<rules::Move> choose_random_move(char color, rules::GameState& game,
                                              std::mt19937_64* rng) {
  const std::vector<rules::Move> moves = rules::get_all_legal_moves(color, game);
  if (moves.empty()) return std::nullopt;
  // No score gets this low (a hanging queen that took a partner's piece has -109), so the first
  // move always enters kept and the pick below has something to choose from.
  int best = -9999;
  std::vector<const rules::Move*> kept;
  for (const auto& mv : moves) {
    const int s = score_random_move(mv, game);
    if (s > best) {
      best = s;
      kept.clear();
    }
    if (s == best) kept.push_back(&mv);
  }
  thread_local std::mt19937_64 own{std::random_device{}()};
  std::mt19937_64& gen = rng ? *rng : own;
  return *kept[std::uniform_int_distribution<std::size_t>(0, kept.size() - 1)(gen)];
}

}  // namespace quatrane::bots
