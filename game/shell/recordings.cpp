#include "game/shell/recordings.h"

#include <chrono>
#include <filesystem>

#include "game/shell/lobby_handling.h"
#include "game/shell/move_records.h"
#include "game/shell/platform_process.h"
#include "game/shell/replay_mode.h"
#include "game/shell/saved_games.h"

namespace quatrane::shell {

namespace fs = std::filesystem;

namespace {

// A read-only or full data folder fails every write: the console hears of
// the first failure of a run of failures, the player once in the program's
// run; the game goes on, and each later move tries again.
void recording_failed(Records& records, const std::string& error) {
  if (!records.recording_write_failed) records.console("RECORDING NOT SAVED: " + error);
  records.recording_write_failed = true;
  if (records.recording_failure_shown) return;
  records.recording_failure_shown = true;
  records.show_notice("Can't write to " + records.paths.recordings_dir.string() +
                      ": recordings are off");
}

}  // namespace

bool save_recording(Records& records) {
  GameShell& shell = *records.shell;
  if (!shell.recording_enabled || records.replay) return false;
  if (shell.turn.game_metadata.moves.empty()) return false;

  bool started = false;
  if (!records.record_filename) {
    auto name =
        make_record_filename(records.paths.recordings_dir.string(), records_local_now(records));
    if (!name) {
      recording_failed(records, name.error());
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
    recording_failed(records, written.error());
    return false;
  }
  records.recording_write_failed = false;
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

bool save_recording_at_exit(Records& records) {
  // A replay on screen: the parked game comes back first, so it is the one
  // that is saved and no resume file is left behind.
  if (records.replay && exit_replay(records)) {
    records.console("Replay closed on exit: the game is restored");
  }
  if (!records.shell->recording_enabled || !records.record_filename) return false;
  return save_recording(records);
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
