// The alpha-beta searcher of the hard level (and, shallower, of the easy
// level). The turn order alternates the two teams at every ply, so four
// players reduce to a two-sided negamax.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "bots/search_board.h"
#include "bots/transposition.h"

namespace quatrane::bots {

inline constexpr int INF = 1'000'000'000;
inline constexpr int MATE = 1'000'000;
inline constexpr double HARD_TIME_LIMIT = 1.5;
inline constexpr int HARD_MAX_DEPTH = 12;
inline constexpr int KILLER_PLIES = 128;

// Thrown by the searcher's clock when the deadline (or node budget) is
// reached; caught by think().
struct SearchTimeout {};

// Monotonic seconds. Tests pass their own to step time.
using SearchClock = std::function<double()>;
double monotonic_seconds();

struct ReportEntry {
  int depth;
  int score;
  SearchMove move;
};

class Searcher {
 public:
  Searcher(SearchBoard& board, std::optional<double> time_limit = std::nullopt,
           int max_depth = HARD_MAX_DEPTH, int qsearch_limit = 6,
           SearchClock clock = monotonic_seconds);

  // A node budget works like the deadline (for reproducible matches).
  std::optional<long long> node_limit;
  // Set from another thread when nobody wants the answer any more; checked
  // where the clock is, and ends the search like the deadline.
  const std::atomic<bool>* stop = nullptr;

  void _tick();
  long long _order_key(const SearchMove& mv, const SearchMove& table_move, int ply) const;
  int qsearch(int alpha, int beta, int ply, int depth);
  int negamax(int depth, int alpha, int beta, int ply);
  std::pair<SearchMove, int> search_root(const std::vector<SearchMove>& root_moves, int depth);
  std::pair<SearchMove, std::vector<ReportEntry>> think(const std::vector<SearchMove>& root_moves);

  SearchBoard& board;
  std::optional<double> time_limit;
  int max_depth;
  int qsearch_limit;
  std::optional<double> deadline;
  long long nodes = 0;
  TranspositionTable tt;
  SearchMove killers[KILLER_PLIES][2] = {};
  std::vector<std::int64_t> history;  // 128 x 128, by (from, to)
  int completed_depth = 0;
  std::optional<SearchMove> partial_best;

 private:
  // Per-ply scratch lists so the inner loop never allocates.
  struct Ply {
    MoveList moves;
    std::int64_t keys[MAX_MOVES];
  };
  Ply& ply_scratch(int ply);

  SearchClock clock_;
  // A deque: growing it keeps the references that outer plies hold.
  std::deque<Ply> plies_;
};

}  // namespace quatrane::bots
