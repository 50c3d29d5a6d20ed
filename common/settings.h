// The settings file: the player's name and the bot level of each board.
// Nothing is cached: every getter reads the file, every setter reads it,
// changes one thing and writes the whole object back, keeping unknown keys.
#pragma once

#include <array>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "common/paths.h"

namespace quatrane::common {

using Settings = nlohmann::ordered_json;

inline const Settings DEFAULT_SETTINGS = {{"player_name", ""}};
inline constexpr std::array<std::string_view, 2> BOT_LEVELS = {"easy", "hard"};
inline constexpr std::string_view DEFAULT_BOT_LEVEL = "easy";
// The boards in the order the levels are listed.
inline constexpr std::array<std::string_view, 4> BOT_LEVEL_BOARDS = {"W", "R", "B", "G"};

// The level of each board, in the order W, R, B, G.
struct BotLevels {
  std::array<std::pair<std::string, std::string>, 4> entries;
  // The level of a board letter; "easy" for a letter that is not one of the four.
  const std::string& level(std::string_view board) const;
};

bool is_bot_level(std::string_view level);

// The stored object, or a copy of DEFAULT_SETTINGS when the file is missing,
// unreadable, not JSON or not a JSON object.
Settings load_settings(const std::filesystem::path& file = data_paths().settings_file);

// Replaces the file with the object (4-space indent, ASCII only). The file is
// written beside the old one and renamed into place, so a failure keeps the old
// file; the failure is returned. An object is required.
std::error_code save_settings(const Settings& settings,
                              const std::filesystem::path& file = data_paths().settings_file);

std::string get_player_name(const std::filesystem::path& file = data_paths().settings_file);

// Stores the name trimmed of leading and trailing white space.
std::error_code set_player_name(std::string_view name,
                                const std::filesystem::path& file = data_paths().settings_file);

BotLevels get_bot_levels(const std::filesystem::path& file = data_paths().settings_file);
// The levels a settings object describes.
BotLevels bot_levels_of(const Settings& settings);

// Stores the level for one board or, without a board, for all four (and as
// "bot_level"). A level other than "easy"/"hard" or a board other than W, R, B,
// G writes nothing and answers invalid_argument.
std::error_code set_bot_level(std::string_view level,
                              std::optional<std::string_view> board = std::nullopt,
                              const std::filesystem::path& file = data_paths().settings_file);

}  // namespace quatrane::common
