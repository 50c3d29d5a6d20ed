#include "game/shell/recordings.h"

#include <chrono>
#include <filesystem>

#include "game/shell/lobby_handling.h"
#include "game/shell/move_records.h"
#include "game/shell/platform_process.h"
#include "game/shell/saved_games.h"

namespace quatrane::shell {

namespace fs = std::filesystem;

bool save_recording(Records& records) {
  GameShell& shell = *records.shell;
  if (!shell.recording_enabled || records.replay) return false;
  if (shell.turn.game_metadata.moves.empty()) return false;

  bool started = false;
  if (!records.record_filename) {
    auto name =
        make_record_filename(records.paths.recordings_dir.string(), records_local_now(records));
    if (!name) {
      records.console("RECORDING NOT SAVED: " + name.error());
      return false;
    }
    records.record_filename = *name;
    started = true;
  }
  const std::string text = dump_ascii(shell.turn.game_metadata.to_json(), 2);
  // No real game comes near this; a crafted game could fill the disk.
  const common::Status written =
      text.size() > MAX_RECORDING_BYTES
          ? common::Status::failure("recording would be " + std::to_string(text.size()) +
                                    " bytes, more than the limit of " +
                                    std::to_string(MAX_RECORDING_BYTES))
          : write_file_atomically(*records.record_filename, text);
  if (!written) {
    records.console("RECORDING NOT SAVED: " + written.error());
    return false;
  }
  if (started) {
    const common::Status pruned =
        prune_recordings(records.paths.recordings_dir.string(), *records.record_filename);
    if (!pruned) records.console("RECORDINGS NOT PRUNED: " + pruned.error());
  }
  return true;
}

void start_new_recording(Records& records) {
  save_recording(records);
  records.record_filename.reset();
}

void save_recording_at_exit(Records& records) {
  if (records.shell->recording_enabled && records.record_filename) save_recording(records);
}

std::string replay_save_path(const std::string& save_path) {
  fs::path path(save_path);
  const std::string name = path.filename().string();
  if (!is_auto_recording(name)) return save_path;
  return (path.parent_path() / ("Saved " + name)).string();
}

bool save_replay_to_file(Records& records, const std::string& save_path) {
  const std::string path = replay_save_path(save_path);
  const common::Status saved = save_current_game(records, path, !records.network_game());
  if (!saved) {
    records.console("REPLAY NOT SAVED: " + saved.error());
    records.show_notice("Replay could not be saved.");
    return false;
  }
  records.show_notice("Replay saved: " + file_stem_of(path));
  return true;
}

bool open_recordings_folder(Records& records) {
  std::error_code ec;
  fs::create_directories(records.paths.recordings_dir, ec);
  const common::Status opened = open_folder_in_browser(records.paths.recordings_dir.string());
  if (!opened) {
    records.console("RECORDINGS FOLDER NOT OPENED: " + opened.error());
    return false;
  }
  return true;
}

void toggle_recording(Records& records) {
  records.shell->recording_enabled = !records.shell->recording_enabled;
}

}  // namespace quatrane::shell
