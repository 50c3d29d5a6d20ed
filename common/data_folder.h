// Setting up the data folder: its sub-folders, the merge of an earlier
// version's "replays" folder and the one-time copy of files that earlier
// versions kept beside the program.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/paths.h"

namespace quatrane::common {

struct SetupResult {
  int copied = 0;              // files copied from older versions
  std::error_code dirs_error;  // the data folder could not be created
};

// ensure_dirs, remove_stale_temp_files, merge_old_replays_folder, then
// migrate_old_files. Call once at program start, before anything reads or
// writes in the data folder.
SetupResult setup(const DataPaths& paths, const std::vector<std::filesystem::path>& locations);
SetupResult setup();

// Creates the data folder and its saved games, recordings and logs folders.
// The programs cannot work without them, so a failure is returned, not hidden.
std::error_code ensure_dirs(const DataPaths& paths = data_paths());

// Removes the temporary files an interrupted write left in the data folder and
// its saved games, recordings and logs folders: names of our writers only
// ("{name}.{16 hex digits}-{n}.tmp", and "{name}.json.tmp{digits}" of earlier
// versions), and only when last changed at least min_age ago, so that the
// write of another program that is running at the moment is never touched.
// Answers how many were removed; errors end the clean-up quietly.
int remove_stale_temp_files(const DataPaths& paths,
                            std::chrono::seconds min_age = std::chrono::seconds(60));

// Whether a file name is one of our writers' temporary names.
bool is_own_temp_name(std::string_view name);

// Moves the files of an earlier version's "replays" folder into "recordings"
// (a file with a namesake there stays), then removes "replays" if it is empty.
// Errors end the merge quietly.
void merge_old_replays_folder(const DataPaths& paths = data_paths());

// What old_locations looks at, so that tests can describe any installation.
struct ProgramFolders {
  std::filesystem::path current_dir;
  std::optional<std::filesystem::path> program_dir;
  bool shipped = true;  // false in a development run from the build tree
  // In a development run: the folder with the program's own files (the source tree).
  std::filesystem::path development_dir;
};

// The folders of the running program.
ProgramFolders program_folders();

// The folders where earlier versions kept their files: the current folder,
// then the program's folder and its siblings "Quatrane" and "QuatraneGame"
// (shipped) or the source tree (development). Only existing folders, each once,
// in their comparable form.
std::vector<std::filesystem::path> old_locations(const ProgramFolders& folders);
std::vector<std::filesystem::path> old_locations();

// 1 when the source is a file, nothing exists at the target and it was copied
// there (with its timestamps), else 0. A copy is written under a temporary name
// and renamed into place, so a failed copy never leaves a half file behind.
int copy_if_missing(const std::filesystem::path& source, const std::filesystem::path& target,
                    std::error_code& ec);
int copy_if_missing(const std::filesystem::path& source, const std::filesystem::path& target);

// copy_if_missing for each file of the source folder (sub-folders are skipped);
// the number copied. 0 when the source folder does not exist.
int copy_folder_files(const std::filesystem::path& source_dir,
                      const std::filesystem::path& target_dir, std::error_code& ec);
int copy_folder_files(const std::filesystem::path& source_dir,
                      const std::filesystem::path& target_dir);

// Copies, once per data folder, the saved games, recordings, logs, settings and
// session of every old location into the data folder where nothing of that name
// exists yet, then writes the ".migrated" marker. Answers the number copied
// (0 when the marker already exists). Errors skip the rest of a location.
int migrate_old_files(const DataPaths& paths, const std::vector<std::filesystem::path>& locations);
int migrate_old_files();

}  // namespace quatrane::common
