// The crash log: every error nothing else handled, appended to
// "game_crash.log" in the logs folder.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quatrane::shell {

inline constexpr std::string_view CRASH_LOG_FILE = "game_crash.log";

// "['--network', 'Ann']": the arguments after the program's name.
std::string format_arguments(const std::vector<std::string>& args);

// "2026-12-20 23:40:01.123456" in local time, microseconds always shown.
std::string format_crash_time(std::chrono::system_clock::time_point when);

// Appends an empty line, "==== {time} ====", "Arguments: [...]" and the error
// text to logs_dir/game_crash.log, creating the folder when missing. Answers
// false when the file could not be written (nothing more is done about it).
bool write_crash_log(const std::filesystem::path& logs_dir, const std::vector<std::string>& args,
                     std::string_view error_text);
bool write_crash_log(const std::filesystem::path& logs_dir, const std::vector<std::string>& args,
                     std::string_view error_text, std::chrono::system_clock::time_point when);

// Installs a terminate handler that writes the crash log (with the text of
// the exception in flight, if any), reports on standard error and aborts.
void install_crash_handler(std::filesystem::path logs_dir, std::vector<std::string> args);

}  // namespace quatrane::shell
