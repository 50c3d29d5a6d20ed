// The position a tool command works on: the start position, or the one a
// saved game's records lead to (--game FILE).
#pragma once

#include <optional>
#include <string>

#include "rules/play.h"

namespace quatrane::tool {

// Replays the file when one is given. Replay lines go to stderr; a file that
// cannot be read or is not a saved game gets one line on stderr and nullopt.
std::optional<rules::PlayState> load_position(const std::optional<std::string>& game_file);

}  // namespace quatrane::tool
