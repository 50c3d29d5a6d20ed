/*
 * Picks a move by iterative deepening: think calls search_root once per depth, search_root runs
 * negamax on the root moves, and negamax hands over to qsearch when its depth is used up. Scores
 * are seen from the side to move, so each level negates the result and swaps the window. All
 * levels share one board, so a make needs its unmake before the next move is tried. _tick ends a
 * search by throwing past those unmakes, and think then rewinds the board.
 */
#include "bots/searcher.h"

#include <chrono>
#include <cstdlib>

namespace quatrane::bots {

namespace {

// Stable sort by key, highest first. Insertion sort costs one step per pair
// out of order; most keys are equal (history 0) and only a few high ones
// move forward, so this beats a general sort on lists of a few dozen moves.
inline void sort_moves(MoveList& list, std::int64_t* keys) {
  for (int i = 1; i < list.n; ++i) {
    const std::int64_t k = keys[i];
    // Skipping equal keys as well keeps the sort stable: with keys 0, 0, 9, 0 only the 9 moves,
    // two places forward.
    if (keys[i - 1] >= k) continue;
    const SearchMove m = list.m[i];
    int j = i;
    for (; j > 0 && keys[j - 1] < k; --j) {
      keys[j] = keys[j - 1];
      list.m[j] = list.m[j - 1];
    }
    keys[j] = k;
    list.m[j] = m;
  }
}

inline SearchPiece victim_of(const SearchBoard& b, const SearchMove& mv) {
  return mv.kind == MOVE_EN_PASSANT ? b.bd[mv.x1] : b.bd[mv.to];
}

}  // namespace

double monotonic_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

Searcher::Searcher(SearchBoard& b, std::optional<double> limit, int depth, int qlimit,
                   SearchClock clock)
    : board(b),
      time_limit(limit),
      max_depth(depth),
      qsearch_limit(qlimit),
      history(128 * 128, 0),
      clock_(std::move(clock)) {
  // Deepest line: every ply below 2 * max_depth extended, then the depth
  // itself, then quiescence.
  plies_.resize(3 * max_depth + qsearch_limit + 8);
}

Searcher::Ply& Searcher::ply_scratch(int ply) {
  if (ply >= int(plies_.size())) plies_.resize(ply + 8);
  return plies_[ply];
}

void Searcher::_tick() {
  ++nodes;
  // The limits are read at every 256th node only, so a node_limit of 1000 takes effect at node
  // 1024.
  if ((nodes & 255) != 0) return;
  if (deadline && clock_() > *deadline) throw SearchTimeout{};
  if (node_limit && nodes >= *node_limit) throw SearchTimeout{};
  if (stop && stop->load(std::memory_order_relaxed)) throw SearchTimeout{};
}

long long Searcher::_order_key(const SearchMove& mv, const SearchMove& table_move, int ply) const {
  if (!table_move.is_none() && mv == table_move) return 10'000'000;
  const SearchPiece mover = board.bd[mv.from];
  const SearchPiece victim = victim_of(board, mv);
  if (victim) {
    if (piece_team(victim) == piece_team(mover)) return -1'000'000;
    // Dearest victim first, then cheapest attacker: pawn takes queen gives 1,000,000 + 9000 - 10 =
    // 1,008,990, queen takes queen 1,008,910. Even king takes pawn, at 999,000, stays above the
    // 900,000 of a promotion.
    return 1'000'000 + 10 * PIECE_VALUE[piece_type(victim)] - PIECE_VALUE[piece_type(mover)] / 10;
  }
  if (piece_type(mover) == PAWN && sq_f(mv.to) == 0 && sq_b(mv.to) != piece_home(mover))
    return 900'000;
  if (ply < KILLER_PLIES) {
    if (mv == killers[ply][0]) return 800'000;
    if (mv == killers[ply][1]) return 700'000;
  }
  return history[mv.from * 128 + mv.to];
}

int Searcher::qsearch(int alpha, int beta, int ply, int depth) {
  _tick();
  const int c = board.turn;
  const int stand = TEAM_SIGN[c] * board.evaluate();
  // Stand pat: the side to move may decline every capture, so the evaluation serves as a lower
  // bound for its score.
  if (stand >= beta) return stand;
  if (depth >= qsearch_limit) return stand;
  if (stand > alpha) alpha = stand;

  Ply& p = ply_scratch(ply);
  MoveList& list = p.moves;
  list.n = 0;
  board.pseudo_moves(c, list, true);
  // Filter in place: no captures of the own team, and delta pruning.
  int n = 0;
  const int team = team_of(c);
  for (int i = 0; i < list.n; ++i) {
    const SearchMove mv = list.m[i];
    const SearchPiece victim = victim_of(board, mv);
    if (victim && piece_team(victim) == team) continue;
    const int gain = victim ? PIECE_VALUE[piece_type(victim)] : 800;
    // Alpha is at least stand here. With stand 0 and alpha 350, taking a pawn (0 + 100 + 200 =
    // 300) is skipped and taking a knight (500) is kept.
    if (stand + gain + 200 < alpha) continue;
    list.m[n] = mv;
    p.keys[n] = 10 * gain - PIECE_VALUE[piece_type(board.bd[mv.from])] / 10;
    ++n;
  }
  list.n = n;
  sort_moves(list, p.keys);

  for (int i = 0; i < list.n; ++i) {
    const SearchMove mv = list.m[i];
    board.make(mv);
    // The list is pseudo-legal, so a move that leaves the mover's own king attacked is taken back.
    // The turn has passed by now, hence the saved colour c.
    if (board.in_check(c)) {
      board.unmake();
      continue;
    }
    const int score = -qsearch(-beta, -alpha, ply + 1, depth + 1);
    board.unmake();
    if (score >= beta) return score;
    if (score > alpha) alpha = score;
  }
  return alpha;
}

int Searcher::negamax(int depth, int alpha, int beta, int ply) {
  if (depth <= 0) return qsearch(alpha, beta, ply, 0);
  _tick();
  SearchMove table_move;
  TtEntry entry;
  // An entry that is too shallow can't answer, yet its move still helps the ordering. A deep
  // enough bound answers only when it falls outside the window.
  if (tt.lookup(board.hash, entry)) {
    table_move = entry.move;
    if (entry.depth >= depth) {
      if (entry.bound == BOUND_EXACT) return entry.score;
      if (entry.bound == BOUND_LOWER && entry.score >= beta) return entry.score;
      if (entry.bound == BOUND_UPPER && entry.score <= alpha) return entry.score;
    }
  }
  const int c = board.turn;
  const bool checked = board.in_check(c);
  // The ply limit, 24 with the default depth of 12, keeps a long run of checks from extending the
  // line without end.
  if (checked && ply < 2 * max_depth) ++depth;

  Ply& p = ply_scratch(ply);
  MoveList& list = p.moves;
  list.n = 0;
  board.pseudo_moves(c, list);
  for (int i = 0; i < list.n; ++i) p.keys[i] = _order_key(list.m[i], table_move, ply);
  sort_moves(list, p.keys);

  const int start_alpha = alpha;
  int best = -INF;
  SearchMove best_move;
  int legal = 0;
  for (int i = 0; i < list.n; ++i) {
    const SearchMove mv = list.m[i];
    // Read before make, since afterwards the target square holds the mover.
    const bool quiet = !board.bd[mv.to] && mv.kind != MOVE_EN_PASSANT;
    board.make(mv);
    if (board.in_check(c)) {
      board.unmake();
      continue;
    }
    ++legal;
    const int score = -negamax(depth - 1, -beta, -alpha, ply + 1);
    board.unmake();
    if (score > best) {
      best = score;
      best_move = mv;
    }
    if (score > alpha) alpha = score;
    if (alpha >= beta) {
      if (quiet && ply < KILLER_PLIES) {
        // Without this test a repeated killer would fill both slots and push out the other move.
        if (!(killers[ply][0] == mv)) {
          killers[ply][1] = killers[ply][0];
          killers[ply][0] = mv;
        }
        history[mv.from * 128 + mv.to] += std::int64_t(depth) * depth;
      }
      break;
    }
  }
  // The loop can't break before a legal move, so 0 means all were tried. Being mated at ply 3
  // scores -999,997 and at ply 5 -999,995, so the winner prefers the shorter mate and the loser
  // the longer one.
  if (legal == 0) return checked ? -MATE + ply : 0;
  // Compares with the alpha from before the loop raised it: for a window of (50, 80), a best of 40
  // is an upper bound, 90 a lower bound and 60 exact.
  const std::uint8_t bound =
      best <= start_alpha ? BOUND_UPPER : (best >= beta ? BOUND_LOWER : BOUND_EXACT);
  tt.store(board.hash, {depth, best, bound, best_move});
  return best;
}

// Root moves are not tested for check here, so the caller must pass legal ones.
std::pair<SearchMove, int> Searcher::search_root(const std::vector<SearchMove>& root_moves,
                                                 int depth) {
  int alpha = -INF;
  const int beta = INF;
  SearchMove best;
  int best_score = -INF;
  for (const SearchMove& mv : root_moves) {
    board.make(mv);
    const int score = -negamax(depth - 1, -beta, -alpha, 1);
    board.unmake();
    if (score > best_score) {
      best = mv;
      best_score = score;
      // From the second depth on, think puts the previous best first, so an interrupted pass holds
      // either that move or one that beat it at this depth.
      partial_best = mv;
    }
    if (score > alpha) alpha = score;
  }
  return {best, best_score};
}

std::pair<SearchMove, std::vector<ReportEntry>> Searcher::think(
    const std::vector<SearchMove>& root_moves) {
  const double start = clock_();
  if (time_limit) deadline = start + *time_limit;
  std::vector<ReportEntry> report;
  if (root_moves.empty()) return {SearchMove{}, report};
  SearchMove best = root_moves.front();
  if (root_moves.size() == 1) return {best, report};

  std::vector<SearchMove> moves = root_moves;
  const int root_depth = board.undo_depth;
  for (int depth = 1; depth <= max_depth; ++depth) {
    partial_best.reset();
    std::pair<SearchMove, int> result;
    try {
      result = search_root(moves, depth);
    } catch (const SearchTimeout&) {
      if (partial_best) best = *partial_best;
      // The interrupted line left moves on the board; take them back so the
      // caller gets the board it gave.
      while (board.undo_depth > root_depth) board.unmake();
      break;
    }
    best = result.first;
    completed_depth = depth;
    report.push_back({depth, result.second, best});
    for (std::size_t i = 0; i < moves.size(); ++i) {
      if (moves[i] == best) {
        moves.erase(moves.begin() + std::ptrdiff_t(i));
        moves.insert(moves.begin(), best);
        break;
      }
    }
    if (std::abs(result.second) > MATE - 1000) break;
    // With a limit of 1.5 seconds, no new depth starts once 0.6 seconds have gone.
    if (time_limit && clock_() - start > 0.4 * *time_limit) break;
    // A node budget stops new iterations the same way.
    if (node_limit && double(nodes) > 0.4 * double(*node_limit)) break;
  }
  return {best, report};
}

}  // namespace quatrane::bots
