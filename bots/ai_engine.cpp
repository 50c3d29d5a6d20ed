/*
 * Turns a game position into one move for a colour. choose_ai_move copies the game onto a search
 * board, lists the legal root moves, shuffles them and hands them to Searcher::think for the hard
 * level or to choose_easy for every other level string. The shuffle and the easy level's later
 * draws share one generator, so their order decides what a given seed yields.
 */
#include "bots/ai_engine.h"

namespace quatrane::bots {

double uniform01(AiRng& rng) {
  return double(rng() >> 11) * 0x1.0p-53;
}

// The limit is a multiple of n, so below it each remainder is equally likely. With n = 10 the
// 64-bit maximum leaves remainder 5, and only the top six values are redrawn. n must be at least
// 1.
std::size_t uniform_index(AiRng& rng, std::size_t n) {
  // Rejection keeps the pick uniform; written out so every platform agrees.
  const std::uint64_t limit = ~std::uint64_t(0) - (~std::uint64_t(0) % n);
  std::uint64_t x;
  do x = rng();
  while (x >= limit);
  return std::size_t(x % n);
}

void shuffle_moves(std::vector<SearchMove>& moves, AiRng& rng) {
  for (std::size_t i = moves.size(); i > 1; --i)
    std::swap(moves[i - 1], moves[uniform_index(rng, i)]);
}

SquarePair _to_positions(const SearchMove& mv) {
  auto pos = [](int s) {
    return rules::Position{SEARCH_FILES[sq_f(s)], sq_r(s), SEARCH_BOARDS[sq_b(s)]};
  };
  return {pos(mv.from), pos(mv.to)};
}

int easy_margin(double r, int best_score) {
  if (best_score > MATE - 1000) return 0;
  if (r < 0.06) return 250;
  if (r < 0.25) return 80;
  return 20;
}

SearchMove choose_easy(SearchBoard& board, const std::vector<SearchMove>& root_moves, AiRng& rng) {
  Searcher searcher(board, std::nullopt, HARD_MAX_DEPTH, 2);
  std::vector<int> scores;
  scores.reserve(root_moves.size());
  int best = -INF;
  for (const SearchMove& mv : root_moves) {
    board.make(mv);
    // The next colour is on the other team, so its score is negated. Each move gets the full
    // window, because the margin below compares all the scores, not just the best.
    const int score = -searcher.negamax(1, -INF, INF, 1);
    board.unmake();
    scores.push_back(score);
    if (score > best) best = score;
  }
  const int margin = easy_margin(uniform01(rng), best);
  std::vector<SearchMove> candidates;
  // The best move passes because the margin is never negative, so candidates is not empty. With
  // best 100 and margin 80, a move scoring 20 stays and one scoring 19 goes.
  for (std::size_t i = 0; i < root_moves.size(); ++i)
    if (scores[i] >= best - margin) candidates.push_back(root_moves[i]);
  return candidates[uniform_index(rng, candidates.size())];
}

std::optional<SquarePair> choose_ai_move(char color, const rules::GameState& game,
                                         std::string_view level, std::optional<double> time_limit,
                                         AiRng* rng, AiStats* stats, const AiLimits& limits) {
  const double start = monotonic_seconds();
  AiRng own;
  if (!rng) {
    std::random_device rd;
    own.seed((std::uint64_t(rd()) << 32) ^ rd());
    rng = &own;
  }
  SearchBoard board(game, color);
  std::vector<SearchMove> root = board.legal_moves(board.turn);
  if (root.empty()) return std::nullopt;
  shuffle_moves(root, *rng);

  SearchMove chosen;
  if (level == "hard") {
    std::optional<double> limit = time_limit;
    if (!limit && !limits.no_time_limit) limit = HARD_TIME_LIMIT;
    Searcher searcher(board, limit, limits.max_depth);
    searcher.node_limit = limits.node_limit;
    searcher.stop = limits.stop;
    auto [best, report] = searcher.think(root);
    chosen = best;
    if (stats) {
      stats->depth = searcher.completed_depth;
      stats->nodes = searcher.nodes;
      stats->report = std::move(report);
    }
  } else {
    chosen = choose_easy(board, root, *rng);
  }
  if (stats) stats->seconds = monotonic_seconds() - start;
  return _to_positions(chosen);
}

}  // namespace quatrane::bots
