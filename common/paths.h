// The user's data folder and the files and folders in it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quatrane::common {

inline constexpr const char* APP_FOLDER_NAME = "Quatrane";

struct DataPaths {
  std::filesystem::path app_dir;             // APP_DIR
  std::filesystem::path saved_games_dir;     // SAVED_GAMES_DIR
  std::filesystem::path recordings_dir;      // RECORDINGS_DIR
  std::filesystem::path logs_dir;            // LOGS_DIR
  std::filesystem::path old_replays_dir;     // OLD_REPLAYS_DIR
  std::filesystem::path settings_file;       // SETTINGS_FILE
  std::filesystem::path session_file;        // SESSION_FILE
  std::filesystem::path migrated_marker;     // MIGRATED_MARKER
  std::filesystem::path replay_resume_file;  // REPLAY_RESUME_FILE
};

// Looks an environment variable up; nullopt when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// Every path of a data folder at the given place.
DataPaths data_paths_in(const std::filesystem::path& app_dir);

// The data folder as the environment names it: $APPDATA/Quatrane when APPDATA
// is set and not empty; otherwise, off Windows, $XDG_DATA_HOME/Quatrane or
// ~/.local/share/Quatrane, and on Windows the home folder's Quatrane.
DataPaths data_paths_from_env(const EnvLookup& env);

// The data folder of this program, worked out from the real environment the
// first time it is asked for and the same for the rest of the run.
const DataPaths& data_paths();

}  // namespace quatrane::common
