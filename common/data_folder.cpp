/*
 * Prepares the data folder at program start: creates its folders, clears leftovers of interrupted
 * writes and brings in files from older places. setup runs these steps in a fixed order over one
 * set of paths, while old_locations supplies the folders to copy from. Moves and copies both skip
 * a name that is already taken, so whatever arrives first wins and the order of steps and
 * locations decides between namesakes. Failures travel as error codes, and setup hands back just
 * the one from creating the folders.
 */
#include "common/data_folder.h"

#include <string>

#include "common/file_io.h"
#include "common/platform.h"

namespace quatrane::common {

namespace fs = std::filesystem;

namespace {

// Looks at the name itself rather than where a link leads, so a dangling link still counts as
// taken and is not replaced by a rename.
bool exists_no_follow(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

}  // namespace

std::error_code ensure_dirs(const DataPaths& paths) {
  std::error_code ec;
  for (const fs::path* dir :
       {&paths.app_dir, &paths.saved_games_dir, &paths.recordings_dir, &paths.logs_dir}) {
    // A folder that already exists is no error here. The first failure returns at once, leaving
    // the later folders uncreated.
    fs::create_directories(*dir, ec);
    if (ec) return ec;
  }
  return {};
}

void merge_old_replays_folder(const DataPaths& paths) {
  std::error_code ec;
  if (!fs::is_directory(paths.old_replays_dir, ec)) return;
  fs::create_directories(paths.recordings_dir, ec);
  if (ec) return;
  // List first, then move: renaming entries while the folder is being read
  // may make the listing skip or repeat some.
  std::vector<fs::path> files;
  fs::directory_iterator it(paths.old_replays_dir, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const bool is_file = it->is_regular_file(ec);
    if (ec) return;
    if (is_file) files.push_back(it->path());
  }
  if (ec) return;
  for (const fs::path& file : files) {
    const fs::path target = paths.recordings_dir / file.filename();
    // A rename can replace an existing file, so the namesake is checked first. The skipped file
    // stays behind and keeps the old folder from being removed below.
    if (exists_no_follow(target)) continue;
    fs::rename(file, target, ec);
    if (ec) return;
  }
  if (fs::is_empty(paths.old_replays_dir, ec) && !ec) fs::remove(paths.old_replays_dir, ec);
}

ProgramFolders program_folders() {
  ProgramFolders folders;
  std::error_code ec;
  // On failure this is an empty path, which old_locations leaves out.
  folders.current_dir = fs::current_path(ec);
  folders.program_dir = program_dir();
#if defined(QUATRANE_BUILD_BIN_DIR) && defined(QUATRANE_DEV_SOURCE_DIR)
  // A program that runs from this build's own output folder is a development run.
  if (folders.program_dir &&
      comparable_path(*folders.program_dir) == comparable_path(QUATRANE_BUILD_BIN_DIR)) {
    folders.shipped = false;
    folders.development_dir = QUATRANE_DEV_SOURCE_DIR;
  }
#endif
  return folders;
}

// The order of the result is a priority: migrate_old_files walks it front to back without
// overwriting, so a settings file in the current folder wins over one beside the program.
std::vector<fs::path> old_locations(const ProgramFolders& folders) {
  std::vector<fs::path> candidates;
  if (!folders.current_dir.empty()) candidates.push_back(folders.current_dir);
  if (folders.shipped) {
    if (folders.program_dir && !folders.program_dir->empty()) {
      const fs::path& dir = *folders.program_dir;
      const fs::path parent = comparable_path(dir).parent_path();
      candidates.push_back(dir);
      candidates.push_back(parent / "Quatrane");
      candidates.push_back(parent / "QuatraneGame");
    }
  } else if (!folders.development_dir.empty()) {
    candidates.push_back(folders.development_dir);
  }

  std::vector<fs::path> found;
  for (const fs::path& candidate : candidates) {
    // Comparing in one common form lets duplicates show: when the program is started from its own
    // folder, the first two candidates become one entry.
    const fs::path folder = comparable_path(candidate);
    std::error_code ec;
    if (!fs::is_directory(folder, ec) || ec) continue;
    bool listed = false;
    for (const fs::path& f : found) listed = listed || f == folder;
    if (!listed) found.push_back(folder);
  }
  return found;
}

std::vector<fs::path> old_locations() {
  return old_locations(program_folders());
}

int copy_if_missing(const fs::path& source, const fs::path& target, std::error_code& ec) {
  ec.clear();
  if (!fs::is_regular_file(source, ec) || ec) {
    // A missing source is no error: there is simply nothing to copy.
    if (ec == std::errc::no_such_file_or_directory) ec.clear();
    return 0;
  }
  if (exists_no_follow(target)) return 0;

  const fs::path temp = temp_path_beside(target);
  // Content and timestamp are both finished on the temporary file before the rename, so the target
  // name appears last. Overwriting applies to the temporary name, not to the target.
  fs::copy_file(source, temp, fs::copy_options::overwrite_existing, ec);
  if (!ec) {
    const auto stamp = fs::last_write_time(source, ec);
    if (!ec) fs::last_write_time(temp, stamp, ec);
  }
  if (!ec) fs::rename(temp, target, ec);
  if (ec) {
    // The clean-up has its own error code so that the caller still gets the failure that stopped
    // the copy.
    std::error_code ignored;
    fs::remove(temp, ignored);
    return 0;
  }
  return 1;
}

int copy_if_missing(const fs::path& source, const fs::path& target) {
  // The error is dropped here, so 0 can mean a failed copy as well as nothing to copy.
  std::error_code ec;
  return copy_if_missing(source, target, ec);
}

int copy_folder_files(const fs::path& source_dir, const fs::path& target_dir, std::error_code& ec) {
  ec.clear();
  if (!fs::is_directory(source_dir, ec) || ec) {
    if (ec == std::errc::no_such_file_or_directory) ec.clear();
    return 0;
  }
  fs::create_directories(target_dir, ec);
  if (ec) return 0;
  int copied = 0;
  fs::directory_iterator it(source_dir, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    // Sub-folders add 0 because copy_if_missing takes regular files. After an error the loop
    // stops, but the files copied so far are still counted in the result.
    copied += copy_if_missing(it->path(), target_dir / it->path().filename(), ec);
    if (ec) break;
  }
  return copied;
}

int copy_folder_files(const fs::path& source_dir, const fs::path& target_dir) {
  std::error_code ec;
  return copy_folder_files(source_dir, target_dir, ec);
}

int migrate_old_files(const DataPaths& paths, const std::vector<fs::path>& locations) {
  if (exists_no_follow(paths.migrated_marker)) return 0;

  const fs::path self = comparable_path(paths.app_dir);
  int total = 0;
  for (const fs::path& location : locations) {
    const fs::path here = comparable_path(location);
    std::error_code ec;
    // The data folder may itself be among the old locations and must not be copied onto itself.
    // equivalent also catches a different path to the same folder; if it fails, the location is
    // still tried, and the next copy call clears the code.
    if (here == self || fs::equivalent(here, self, ec)) continue;

    // The first error at a location ends that location; what was copied counts.
    for (const char* folder : {"saved_games", "recordings", "logs"}) {
      total += copy_folder_files(here / folder, paths.app_dir / folder, ec);
      if (ec) break;
    }
    if (ec) continue;
    total += copy_if_missing(here / "settings.json", paths.settings_file, ec);
    if (ec) continue;
    total += copy_if_missing(here / "session.json", paths.session_file, ec);
  }

  // Not being able to write the marker only means the next start looks again.
  const std::string line = "Copied " + std::to_string(total) + " files from older versions.\n";
  (void)write_file_replacing(paths.migrated_marker, line);
  return total;
}

int migrate_old_files() {
  return migrate_old_files(data_paths(), old_locations());
}

bool is_own_temp_name(std::string_view name) {
  const auto digits = [](std::string_view s, bool hex) {
    if (s.empty()) return false;
    // Hex letters count in lower case only, and an empty run of digits is refused above.
    for (char c : s) {
      const bool ok = (c >= '0' && c <= '9') || (hex && c >= 'a' && c <= 'f');
      if (!ok) return false;
    }
    return true;
  };
  // "{name}.json.tmp{digits}"
  if (const auto at = name.rfind(".json.tmp"); at != std::string_view::npos && at > 0) {
    // For "game.json.tmp12" the match is at 4 and the digits start at 4 + 9 = 13, giving "12".
    if (digits(name.substr(at + 9), false)) return true;
  }
  // "{name}.{16 hex}-{n}.tmp"
  if (!name.ends_with(".tmp")) return false;
  const std::string_view stem = name.substr(0, name.size() - 4);
  const auto dash = stem.rfind('-');
  // At least 17 characters, a dot and 16 hex digits, must precede the dash; otherwise the unsigned
  // dash - 17 below would wrap around.
  if (dash == std::string_view::npos || dash < 17 || !digits(stem.substr(dash + 1), false)) {
    return false;
  }
  // For "a.0123456789abcdef-3.tmp" the dash is at 18, the dot at 1 and the hex digits run from 2
  // to 17. A dot at 0 would mean an empty name and is refused.
  return stem[dash - 17] == '.' && dash - 17 > 0 && digits(stem.substr(dash - 16, 16), true);
}

int remove_stale_temp_files(const DataPaths& paths, std::chrono::seconds min_age) {
  int removed = 0;
  const auto now = fs::file_time_type::clock::now();
  for (const fs::path& dir :
       {paths.app_dir, paths.saved_games_dir, paths.recordings_dir, paths.logs_dir}) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      // A separate code per file: trouble with one file skips that file, while ec ends the listing
      // of this folder and the next folder is still tried.
      std::error_code file_ec;
      if (!it->is_regular_file(file_ec) || !is_own_temp_name(it->path().filename().string())) {
        continue;
      }
      const auto changed = it->last_write_time(file_ec);
      // A change time later than now gives a negative age, so with the default min_age such a file
      // is kept.
      if (file_ec || now - changed < min_age) continue;
      if (fs::remove(it->path(), file_ec)) ++removed;
    }
  }
  return removed;
}

SetupResult setup(const DataPaths& paths, const std::vector<fs::path>& locations) {
  SetupResult result;
  result.dirs_error = ensure_dirs(paths);
  remove_stale_temp_files(paths);
  // Merging before copying lets a recording from the old "replays" folder keep its name over a
  // namesake from an older location. The steps run even when dirs_error is set.
  merge_old_replays_folder(paths);
  result.copied = migrate_old_files(paths, locations);
  return result;
}

SetupResult setup() {
  return setup(data_paths(), old_locations());
}

}  // namespace quatrane::common
