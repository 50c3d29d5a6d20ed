// quatrane-tool perft DEPTH [--board rules|search] [--game FILE]: leaf count of the
// move tree DEPTH plies below the start or a saved game's position.
// quatrane-tool perft DEPTH --sweep N [--seed S] [--plies P] [--game FILE]: both
// boards' counts compared along N seeded random games from that position.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>

#include "bots/perft_sweep.h"
#include "bots/search_board.h"
#include "bots/search_perft.h"
#include "rules/perft.h"
#include "tools/bot_args.h"
#include "tools/commands.h"
#include "tools/position_arg.h"

namespace quatrane::tool {

namespace {

// Counts the leaves of a move tree, or compares the counts of two board implementations over
// random playouts. The command reads all its arguments first, then rejects combinations that do
// not belong together, and only then loads the position. A plain count goes to one of the two
// boards and prints a single number; a sweep hands the same position to run_sweep, which prints
// its findings. Bad input ends with status 2, and a sweep that finds differences with status 1.
int usage_error(const std::string& message) {
  std::fprintf(stderr, "quatrane-tool perft: %s\n", message.c_str());
  std::fputs(
      "usage: quatrane-tool perft DEPTH [--board rules|search] [--game FILE]\n"
      "       quatrane-tool perft DEPTH --sweep N [--seed S] [--plies P] [--game FILE]\n",
      stderr);
  return 2;
}

// Prints every difference and a summary; exit status 1 when any was found.
int run_sweep(const rules::PlayState& start, const bots::SweepOptions& options) {
  const bots::SweepReport report = bots::sweep_perft(start, options);
  for (const auto& m : report.mismatches) std::printf("MISMATCH %s\n", bots::describe(m).c_str());
  const bots::SweepReach& r = report.reach;
  std::printf(
      "sweep: %d playouts, %d positions compared (two windows %d, window to open %d, "
      "en passant %d, castling %d, promotion %d), %lld leaves, %zu mismatches\n",
      options.playouts, r.positions, r.two_windows, r.open_window, r.en_passant, r.castling,
      r.promotion, r.leaves, report.mismatches.size());
  // Status 1 lets a script tell a real difference from a usage error, which gives 2.
  return report.mismatches.empty() ? 0 : 1;
}

}  // namespace

int cmd_perft(const Args& args) {
  std::optional<int> depth;
  std::optional<std::string> game_file;
  std::optional<std::string> board;
  std::optional<long long> sweep, seed, plies;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // This reference stays on the option's name when i moves on to its value, so the messages
    // below can quote both arg and args[i].
    const std::string& arg = args[i];
    if (arg == "--game" || arg == "--board") {
      if (i + 1 >= args.size()) return usage_error(arg + " needs a value");
      // Two plain assignments: a conditional over an optional and a string
      // would assign to a temporary and drop the value.
      if (arg == "--game") {
        game_file = args[++i];
      } else {
        board = args[++i];
      }
    } else if (arg == "--sweep" || arg == "--seed" || arg == "--plies") {
      if (i + 1 >= args.size()) return usage_error(arg + " needs a value");
      const auto value = parse_whole(args[++i]);
      // Seed 0 is allowed, but a sweep of 0 games or 0 plies is not. The upper bound is the
      // largest 32-bit unsigned value, so the later cast of the seed loses nothing.
      const long long low = arg == "--seed" ? 0 : 1;
      if (!value || *value < low || *value > 0xFFFFFFFFLL)
        return usage_error(arg + " needs a whole number of " + std::to_string(low) +
                           " or more, not '" + args[i] + "'");
      // A reference to the chosen optional lets the three options share one range check and one
      // assignment.
      std::optional<long long>& slot = arg == "--sweep" ? sweep : arg == "--seed" ? seed : plies;
      slot = *value;
    } else if (!arg.empty() && arg[0] == '-' && arg.size() > 1 && !std::isdigit(arg[1])) {
      return usage_error("unknown option '" + arg + "'");
    } else if (depth) {
      return usage_error("unexpected argument '" + arg + "'");
    } else {
      int value = 0;
      const auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), value);
      // The whole text has to be consumed: "4x" stops at the x and is refused. Empty text and
      // numbers too large for an int come back with an error code.
      if (ec != std::errc{} || end != arg.data() + arg.size() || value < 0) {
        return usage_error("DEPTH must be a whole number of 0 or more, not '" + arg + "'");
      }
      depth = value;
    }
  }
  if (!depth) return usage_error("DEPTH is missing");
  if (board && *board != "rules" && *board != "search")
    return usage_error("unknown board '" + *board + "' (use rules or search)");
  if (sweep && board) return usage_error("--sweep compares both boards; leave out --board");
  // Refused here because a plain count would otherwise ignore both values without a word.
  if (!sweep && (seed || plies)) return usage_error("--seed and --plies need --sweep");

  auto state = load_position(game_file);
  if (!state) return 2;
  if (sweep) {
    bots::SweepOptions options;
    options.depth = *depth;
    // The option accepts up to 4294967295, more than an int holds, so it is capped at 1 << 30 =
    // 1073741824 before the cast. The plies below are treated alike.
    options.playouts = int(std::min<long long>(*sweep, 1 << 30));
    // Without --seed or --plies the defaults in SweepOptions stay in force.
    if (seed) options.first_seed = std::uint32_t(*seed);
    if (plies) options.max_plies = int(std::min<long long>(*plies, 1 << 30));
    return run_sweep(*state, options);
  }
  std::uint64_t leaves = 0;
  // An empty optional compares unequal to any string, so leaving out --board selects the rules
  // board.
  if (board == "search") {
    bots::SearchBoard search(state->game, state->current_turn());
    leaves = bots::search_perft(search, *depth);
  } else {
    leaves = rules::perft(*state, *depth);
  }
  std::printf("%llu\n", static_cast<unsigned long long>(leaves));
  return 0;
}

}  // namespace quatrane::tool
