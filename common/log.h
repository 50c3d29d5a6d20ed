// Log lines: "SOURCE  message...                                   HH:MM:SS".
// log() may be called from any thread; the callback gets every line.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace quatrane::common {

inline constexpr std::string_view SERVER = "SERVER";
inline constexpr std::string_view CLIENT = "CLIENT";
inline constexpr std::string_view LOBBY = "LOBBY";
inline constexpr std::size_t SOURCE_WIDTH = 8;
inline constexpr std::size_t MESSAGE_WIDTH = 50;

using LogCallback = std::function<void(const std::string& line)>;

// The line for the given local time (only hours, minutes and seconds are used).
std::string format_log_line(std::string_view source, std::string_view message,
                            const std::tm& local_time);

// Builds the line with the current local time and hands it to the callback,
// or writes it to standard output when no callback is set.
void log(std::string_view source, std::string_view message);

// Text that came from outside, made safe for a log line: control characters
// (and DEL) are shown escaped ("\\n", "\\x1b"), and text longer than max_chars
// bytes is cut there with "... (N bytes)" naming the original length.
inline constexpr std::size_t MAX_LOGGED_TEXT = 512;
std::string printable_log_text(std::string_view text, std::size_t max_chars = MAX_LOGGED_TEXT);

// Every later line goes to the callback; an empty function restores stdout.
// The callback may be called from any thread.
void set_callback(LogCallback callback);

}  // namespace quatrane::common
