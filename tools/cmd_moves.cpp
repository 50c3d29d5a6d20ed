// quatrane-tool moves [--game FILE]: the legal moves of the colour to move,
// "FROM TO" in square text, one a line, sorted as plain strings.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "rules/legality.h"
#include "tools/commands.h"
#include "tools/position_arg.h"

namespace quatrane::tool {

int cmd_moves(const Args& args) {
  std::optional<std::string> game_file;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--game" && i + 1 < args.size()) {
      game_file = args[++i];
    } else {
      std::fprintf(stderr, "quatrane-tool moves: unexpected argument '%s'\n", args[i].c_str());
      std::fputs("usage: quatrane-tool moves [--game FILE]\n", stderr);
      return 2;
    }
  }
  auto state = load_position(game_file);
  if (!state) return 2;
  std::vector<std::string> lines;
  for (const rules::Move& move : rules::get_all_legal_moves(state->current_turn(), state->game)) {
    lines.push_back(rules::square_text(move.from_pos) + " " + rules::square_text(move.to_pos));
  }
  std::sort(lines.begin(), lines.end());
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  return 0;
}

}  // namespace quatrane::tool
