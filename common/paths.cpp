/*
 * Works out where the program's data lives by trying environment variables in order of preference,
 * then lays fixed file and folder names under the chosen place. The lookup is passed in as a
 * function, so the same rules run on the real environment or on a substitute. Paths are only
 * composed here; no folder is created or checked.
 */
#include "common/paths.h"

#include "common/platform.h"

namespace quatrane::common {

namespace fs = std::filesystem;

DataPaths data_paths_in(const fs::path& app_dir) {
  DataPaths p;
  p.app_dir = app_dir;
  p.saved_games_dir = app_dir / "saved_games";
  p.recordings_dir = app_dir / "recordings";
  p.logs_dir = app_dir / "logs";
  p.old_replays_dir = app_dir / "replays";
  p.settings_file = app_dir / "settings.json";
  p.session_file = app_dir / "session.json";
  p.migrated_marker = app_dir / ".migrated";
  p.replay_resume_file = app_dir / "replay_resume.json";
  return p;
}

namespace {

// Treats an empty variable like an unset one, so the caller moves on to its next choice instead of
// building a relative path.
std::optional<fs::path> non_empty(const EnvLookup& env, const char* name) {
  auto value = env(name);
  if (!value || value->empty()) return std::nullopt;
  return path_from_utf8(*value);
}

// Asks the given lookup first; the fallback, home_dir(), reads the real environment even when a
// substitute lookup was passed in.
fs::path home_from(const EnvLookup& env) {
#ifdef _WIN32
  if (auto home = non_empty(env, "USERPROFILE")) return *home;
#else
  if (auto home = non_empty(env, "HOME")) return *home;
#endif
  return home_dir();
}

}  // namespace

DataPaths data_paths_from_env(const EnvLookup& env) {
  if (auto appdata = non_empty(env, "APPDATA")) return data_paths_in(*appdata / APP_FOLDER_NAME);
#ifdef _WIN32
  return data_paths_in(home_from(env) / APP_FOLDER_NAME);
#else
  // A relative XDG_DATA_HOME is invalid by the XDG rules and is ignored.
  if (auto xdg = non_empty(env, "XDG_DATA_HOME"); xdg && xdg->is_absolute()) {
    return data_paths_in(*xdg / APP_FOLDER_NAME);
  }
  return data_paths_in(home_from(env) / ".local" / "share" / APP_FOLDER_NAME);
#endif
}

const DataPaths& data_paths() {
  static const DataPaths paths = data_paths_from_env(get_env);
  return paths;
}

}  // namespace quatrane::common
