// Small operating-system helpers. Everything that differs between Windows and
// the other systems sits in platform.cpp, so the rest of the code stays portable.
#pragma once

#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quatrane::common {

// The broken-down local time of the given moment (thread-safe).
std::tm local_time(std::time_t moment);

// "2026-10-11 14:03:27.512093" in local time. The fraction (microseconds) is
// left out when it is zero, unless always_fraction.
std::string format_local_time(std::chrono::system_clock::time_point when,
                              bool always_fraction = false);

// The value of an environment variable, or nullopt when it is not set.
// An empty value is returned as the empty string.
std::optional<std::string> get_env(const char* name);

// A path from UTF-8 text, and back (on Windows the native form is UTF-16).
std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

// The user's home folder (HOME, or USERPROFILE on Windows); empty when unknown.
std::filesystem::path home_dir();

// The folder that holds the running program's executable, when it can be found.
std::optional<std::filesystem::path> program_dir();

// The form of a path used to tell whether two paths name the same folder:
// absolute and normalised, and on Windows (whose file names ignore case) lower-cased.
std::filesystem::path comparable_path(const std::filesystem::path& path);

}  // namespace quatrane::common
