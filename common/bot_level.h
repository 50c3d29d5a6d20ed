// The two bot levels. Files, settings and lobby commands carry them as the
// words "easy" and "hard"; inside the programs they are this enum.
#pragma once

#include <optional>
#include <string_view>

namespace quatrane::common {

enum class BotLevel { Easy, Hard };

// "easy" or "hard", exact letter case; anything else is no level.
constexpr std::optional<BotLevel> parse_bot_level(std::string_view word) {
  if (word == "easy") return BotLevel::Easy;
  if (word == "hard") return BotLevel::Hard;
  return std::nullopt;
}

constexpr std::string_view bot_level_name(BotLevel level) {
  return level == BotLevel::Hard ? "hard" : "easy";
}

}  // namespace quatrane::common
