#include "tools/position_arg.h"

#include <cstdio>

#include "game/shell/replay.h"
#include "game/shell/saved_game.h"

namespace quatrane::tool {

std::optional<rules::PlayState> load_position(const std::optional<std::string>& game_file) {
  rules::PlayState state;
  if (!game_file) {
    rules::setup_all_pieces(state.game);
    return state;
  }
  auto saved = shell::read_saved_game_file(*game_file);
  if (!saved) {
    std::fprintf(stderr, "quatrane-tool: not a saved game: %s\n", saved.error.c_str());
    return std::nullopt;
  }
  shell::PlayStateHost host(state);
  // Every record was checked when the file was read; a record that cannot
  // be played is reported by its own line and the rest plays on.
  shell::load_saved_game(*saved.value, host, [](std::string_view line) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  });
  return state;
}

}  // namespace quatrane::tool
