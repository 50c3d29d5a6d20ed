// Sending the program's standard output and standard error to
// "game_output.log" when it runs without a console of its own.
#pragma once

#include <filesystem>
#include <string_view>

namespace quatrane::shell {

inline constexpr std::string_view CONSOLE_LOG_FILE = "game_output.log";
inline constexpr std::string_view OWN_CONSOLE_VARIABLE = "QUATRANE_USE_OWN_CONSOLE";

// Whether QUATRANE_USE_OWN_CONSOLE is exactly "1".
bool console_redirect_requested();

// Both streams go to logs_dir/game_output.log (folder created, file emptied,
// flushed line by line); if it cannot be opened, to the null device. Answers
// whether the log file is in use.
bool redirect_console(const std::filesystem::path& logs_dir);

}  // namespace quatrane::shell
