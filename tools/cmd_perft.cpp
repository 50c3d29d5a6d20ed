// quatrane-tool perft DEPTH [--board rules] [--game FILE]: leaf count of the
// move tree DEPTH plies below the start or a saved game's position.
#include <cctype>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>

#include "rules/perft.h"
#include "tools/commands.h"
#include "tools/position_arg.h"

namespace quatrane::tool {

namespace {

int usage_error(const std::string& message) {
  std::fprintf(stderr, "quatrane-tool perft: %s\n", message.c_str());
  std::fputs("usage: quatrane-tool perft DEPTH [--board rules|search] [--game FILE]\n", stderr);
  return 2;
}

}  // namespace

int cmd_perft(const Args& args) {
  std::optional<int> depth;
  std::optional<std::string> game_file;
  std::string board = "rules";
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--game" || arg == "--board") {
      if (i + 1 >= args.size()) return usage_error(arg + " needs a value");
      if (arg == "--game") {
        game_file = args[++i];
      } else {
        board = args[++i];
      }
    } else if (!arg.empty() && arg[0] == '-' && arg.size() > 1 && !std::isdigit(arg[1])) {
      return usage_error("unknown option '" + arg + "'");
    } else if (depth) {
      return usage_error("unexpected argument '" + arg + "'");
    } else {
      int value = 0;
      const auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), value);
      if (ec != std::errc{} || end != arg.data() + arg.size() || value < 0) {
        return usage_error("DEPTH must be a whole number of 0 or more, not '" + arg + "'");
      }
      depth = value;
    }
  }
  if (!depth) return usage_error("DEPTH is missing");
  if (board != "rules") return usage_error("unknown board '" + board + "' (use rules)");

  auto state = load_position(game_file);
  if (!state) return 2;
  std::printf("%llu\n", static_cast<unsigned long long>(rules::perft(*state, *depth)));
  return 0;
}

}  // namespace quatrane::tool
