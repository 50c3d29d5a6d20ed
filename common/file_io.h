// Reading a whole file, and writing one so that a reader sees either the old or
// the new contents, never a half-written file: write beside, then rename.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace quatrane::common {

// The file's bytes, or nullopt when it cannot be opened or read (a folder included).
std::optional<std::string> read_file(const std::filesystem::path& file);

// A name in the target's folder that no other writer (thread or process) uses.
std::filesystem::path temp_path_beside(const std::filesystem::path& target);

// Replaces the target with the given bytes. On failure the old file, if any, is
// untouched and no temporary file is left behind.
std::error_code write_file_replacing(const std::filesystem::path& target, std::string_view bytes);

}  // namespace quatrane::common
