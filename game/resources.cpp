/*
 * Builds the list of folders to search for assets and resolves relative paths against it, the
 * earlier root winning.
 */
#include "game/resources.h"

#include "common/platform.h"
#include "game/platform.h"

namespace quatrane::game {

ResourceRoots ResourceRoots::standard() {
  ResourceRoots r;
  if (auto exe = common::program_dir()) r.roots.push_back(*exe);
#ifdef QUATRANE_SOURCE_TREE
  r.roots.emplace_back(QUATRANE_SOURCE_TREE);
#endif
  // The current directory serves only when no other root is known, so the list is never empty
  // here.
  if (r.roots.empty()) r.roots.push_back(std::filesystem::current_path());
  return r;
}

std::filesystem::path ResourceRoots::resource_path(std::string_view relative) const {
  std::error_code ec;
  for (const auto& root : roots) {
    auto p = root / std::filesystem::path(relative);
    // With the error code, a root that cannot be examined counts as not having the file instead of
    // throwing.
    if (std::filesystem::exists(p, ec)) return p;
  }
  if (roots.empty()) return std::filesystem::path(relative);
  return roots.front() / std::filesystem::path(relative);
}

std::filesystem::path system_fallback_font() {
#ifdef _WIN32
  return "C:/Windows/Fonts/segoeui.ttf";
#else
  return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
#endif
}

}  // namespace quatrane::game
