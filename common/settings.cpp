/*
 * Loads the settings object from disk, falls back to defaults when the file cannot be used, and
 * writes the object back whole. A setter loads, changes and saves, so two setters must not run at
 * once on one file, or the later write drops the earlier change. Bot levels pass through
 * bot_levels_of, which fills in missing or unknown values for readers and for set_bot_level alike.
 */
#include "common/settings.h"

#include <algorithm>

#include "common/file_io.h"
#include "common/json_reader.h"

namespace quatrane::common {

namespace fs = std::filesystem;

bool is_bot_level(std::string_view level) {
  return std::find(BOT_LEVELS.begin(), BOT_LEVELS.end(), level) != BOT_LEVELS.end();
}

const std::string& BotLevels::level(std::string_view board) const {
  // Static because the method returns a reference, which has to outlive the call.
  static const std::string fallback(DEFAULT_BOT_LEVEL);
  for (const auto& [letter, level] : entries) {
    if (letter == board) return level;
  }
  return fallback;
}

Settings load_settings(const fs::path& file) {
  const std::optional<std::string> text = read_file(file);
  if (!text) return DEFAULT_SETTINGS;
  std::optional<Settings> parsed = parse_json_ordered(*text);
  if (!parsed || !parsed->is_object()) return DEFAULT_SETTINGS;
  return std::move(*parsed);
}

std::error_code save_settings(const Settings& settings, const fs::path& file) {
  if (!settings.is_object()) return std::make_error_code(std::errc::invalid_argument);
  // Invalid UTF-8 in a value must not stop the write; it is replaced.
  const std::string text =
      settings.dump(4, ' ', /*ensure_ascii=*/true, Settings::error_handler_t::replace);
  // A bare file name has no parent folder to create.
  if (file.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) return ec;
  }
  return write_file_replacing(file, text);
}

std::string get_player_name(const fs::path& file) {
  const Settings settings = load_settings(file);
  const auto it = settings.find("player_name");
  if (it == settings.end() || !it->is_string()) return "";
  return it->get<std::string>();
}

std::error_code set_player_name(std::string_view name, const fs::path& file) {
  constexpr std::string_view blanks = " \t\n\r\f\v";
  const auto first = name.find_first_not_of(blanks);
  // For "  Ann " the first non-blank is at 2 and the last at 4, so three characters are kept; a
  // name of blanks alone becomes empty.
  const std::string trimmed =
      first == std::string_view::npos
          ? std::string()
          : std::string(name.substr(first, name.find_last_not_of(blanks) - first + 1));
  Settings settings = load_settings(file);
  settings["player_name"] = trimmed;
  return save_settings(settings, file);
}

// A board's own entry in "bot_levels" wins, then "bot_level", then the default; a value that is
// not a known level counts as absent. With "bot_level" hard and only R set to easy in
// "bot_levels", W, B and G get hard and R gets easy.
BotLevels bot_levels_of(const Settings& settings) {
  std::string fallback(DEFAULT_BOT_LEVEL);
  if (const auto it = settings.find("bot_level");
      it != settings.end() && it->is_string() && is_bot_level(it->get_ref<const std::string&>())) {
    fallback = it->get<std::string>();
  }
  // Static so that the reference below stays valid when there is no usable "bot_levels" object.
  static const Settings no_levels = Settings::object();
  const auto saved_it = settings.find("bot_levels");
  const Settings& saved =
      saved_it != settings.end() && saved_it->is_object() ? *saved_it : no_levels;

  BotLevels levels;
  for (std::size_t i = 0; i < BOT_LEVEL_BOARDS.size(); ++i) {
    const std::string board(BOT_LEVEL_BOARDS[i]);
    std::string level = fallback;
    if (const auto it = saved.find(board);
        it != saved.end() && it->is_string() && is_bot_level(it->get_ref<const std::string&>())) {
      level = it->get<std::string>();
    }
    levels.entries[i] = {board, level};
  }
  return levels;
}

BotLevels get_bot_levels(const fs::path& file) {
  return bot_levels_of(load_settings(file));
}

std::error_code set_bot_level(std::string_view level, std::optional<std::string_view> board,
                              const fs::path& file) {
  if (!is_bot_level(level)) return std::make_error_code(std::errc::invalid_argument);
  if (board && std::find(BOT_LEVEL_BOARDS.begin(), BOT_LEVEL_BOARDS.end(), *board) ==
                   BOT_LEVEL_BOARDS.end()) {
    return std::make_error_code(std::errc::invalid_argument);
  }
  Settings settings = load_settings(file);
  BotLevels levels = bot_levels_of(settings);
  for (auto& [letter, value] : levels.entries) {
    if (!board || letter == *board) value = std::string(level);
  }
  // A change to one board leaves the general level as it was.
  if (!board) settings["bot_level"] = std::string(level);

  // The four levels are written out, so boards that had been following "bot_level" are now fixed
  // at their present value.
  Settings map = Settings::object();
  for (const auto& [letter, value] : levels.entries) map[letter] = value;
  settings["bot_levels"] = map;
  return save_settings(settings, file);
}

}  // namespace quatrane::common
