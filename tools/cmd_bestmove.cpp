// quatrane-tool bestmove --game FILE --level easy|hard [--time SECONDS]
// [--depth D] [--nodes N] [--seed S]: one bot decision on a saved game's
// position (the start position without --game). Prints "FROM TO", then
// "depth D nodes N seconds S".
#include <cstdio>
#include <optional>
#include <string>

#include "bots/ai_engine.h"
#include "tools/bot_args.h"
#include "tools/commands.h"
#include "tools/position_arg.h"

namespace quatrane::tool {

namespace {

// Returns the exit code 2, so the parser can report a problem and leave in one statement.
int usage_error(const std::string& message) {
  std::fprintf(stderr, "quatrane-tool bestmove: %s\n", message.c_str());
  std::fputs(
      "usage: quatrane-tool bestmove --game FILE --level easy|hard [--time SECONDS] [--depth D] "
      "[--nodes N] [--seed S]\n",
      stderr);
  return 2;
}

}  // namespace

// Checks all options before loading the position, then asks for one move and prints it with the
// search figures. Bad options or a position that does not load return 2.
int cmd_bestmove(const Args& args) {
  std::optional<std::string> game_file;
  std::optional<std::string> level;
  std::optional<double> time_limit;
  std::optional<long long> depth, nodes, seed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Every option takes a value, so arguments are read in pairs. This test comes before the name
    // is looked at, so a lone unknown word is also told that it needs a value.
    if (i + 1 >= args.size()) return usage_error(arg + " needs a value");
    const std::string& value = args[++i];
    if (arg == "--game") {
      game_file = value;
    } else if (arg == "--level") {
      if (value != "easy" && value != "hard") return usage_error("--level is easy or hard");
      level = value;
    } else if (arg == "--time") {
      // Zero is accepted; negative, infinite and non-numeric values are not.
      time_limit = parse_seconds(value);
      if (!time_limit) return usage_error("--time needs a number of seconds, not '" + value + "'");
    } else if (arg == "--depth") {
      depth = parse_whole(value);
      if (!depth || *depth < 1 || *depth > 64) return usage_error("--depth needs 1 to 64");
    } else if (arg == "--nodes") {
      nodes = parse_whole(value);
      if (!nodes || *nodes < 1) return usage_error("--nodes needs a whole number above 0");
    } else if (arg == "--seed") {
      seed = parse_whole(value);
      // Negative seeds are allowed and wrap around in the unsigned cast below: -1 becomes
      // 18446744073709551615.
      if (!seed) return usage_error("--seed needs a whole number");
    } else {
      return usage_error("unknown option '" + arg + "'");
    }
  }
  if (!level) return usage_error("--level is missing");

  auto state = load_position(game_file);
  if (!state) return 2;

  bots::AiLimits limits;
  // Without --depth the default in AiLimits stays in force.
  if (depth) limits.max_depth = int(*depth);
  limits.node_limit = nodes;
  // A fixed depth or node budget without --time searches without a clock.
  limits.no_time_limit = !time_limit && (depth || nodes);
  bots::AiRng rng;
  if (seed) rng.seed(std::uint64_t(*seed));
  bots::AiStats stats;
  // The generator is handed over only when --seed was given; otherwise the call gets a null
  // pointer.
  const auto choice = bots::choose_ai_move(state->current_turn(), state->game, *level, time_limit,
                                           seed ? &rng : nullptr, &stats, limits);
  if (choice) {
    std::printf("%s %s\n", rules::square_text(choice->first).c_str(),
                rules::square_text(choice->second).c_str());
  } else {
    // Having no move to play is a valid answer, so the exit code is still 0.
    std::printf("none\n");
  }
  // Figures that were not filled in print as 0, which keeps the line's layout the same for both
  // levels.
  std::printf("depth %d nodes %lld seconds %.3f\n", stats.depth.value_or(0),
              stats.nodes.value_or(0), stats.seconds.value_or(0.0));
  return 0;
}

}  // namespace quatrane::tool
