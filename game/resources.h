// Finding the program's asset files: beside the binary first (installed
// build), then in the source tree (development run).
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace quatrane::game {

struct ResourceRoots {
  std::vector<std::filesystem::path> roots;

  // Beside the running binary, then the source tree this build came from.
  static ResourceRoots standard();

  // The first root under which the relative path exists; when none has it,
  // the path under the first root (so a "Missing:" line names a real place).
  std::filesystem::path resource_path(std::string_view relative) const;
};

// A font to fall back on while assets/ holds none.
std::filesystem::path system_fallback_font();

}  // namespace quatrane::game
