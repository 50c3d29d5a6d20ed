// The bot engine's entry point: a move for one colour at the easy or the
// hard level, chosen on a search board built from a copy of the game.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "bots/search_board.h"
#include "bots/searcher.h"
#include "rules/types.h"

namespace quatrane::bots {

// The random generator of one decision (root shuffle, easy margins).
using AiRng = std::mt19937_64;

double uniform01(AiRng& rng);                          // [0, 1)
std::size_t uniform_index(AiRng& rng, std::size_t n);  // [0, n)
void shuffle_moves(std::vector<SearchMove>& moves, AiRng& rng);

// What a decision reports when asked: the hard level sets all four, the easy
// level only seconds.
struct AiStats {
  std::optional<int> depth;
  std::optional<long long> nodes;
  std::optional<std::vector<ReportEntry>> report;
  std::optional<double> seconds;
};

// Extra limits for the tools (fixed depth, node budgets); the game uses the
// defaults.
struct AiLimits {
  int max_depth = HARD_MAX_DEPTH;
  std::optional<long long> node_limit;
  bool no_time_limit = false;  // hard level without a time limit
  // The hard search ends early once this is set (see Searcher::stop).
  const std::atomic<bool>* stop = nullptr;
};

using SquarePair = std::pair<rules::Position, rules::Position>;

SquarePair _to_positions(const SearchMove& mv);

// nullopt when the colour has no legal move.
std::optional<SquarePair> choose_ai_move(char color, const rules::GameState& game,
                                         std::string_view level = "easy",
                                         std::optional<double> time_limit = std::nullopt,
                                         AiRng* rng = nullptr, AiStats* stats = nullptr,
                                         const AiLimits& limits = {});

// The easy level: every root move searched two plies, then a random pick
// within a random margin of the best. root_moves must not be empty.
SearchMove choose_easy(SearchBoard& board, const std::vector<SearchMove>& root_moves, AiRng& rng);

// The easy level's margin for a draw r in [0, 1) and the best score.
int easy_margin(double r, int best_score);

}  // namespace quatrane::bots
