/*
 * Prepares what saved games, recordings and replays share: the folders, the bot levels from the
 * settings, the command queue and the clock used for file names. Constructing a Records does not
 * touch the shell's hooks; install_records_hooks is a separate call.
 */
#include "game/shell/records.h"

#include <chrono>
#include <cstdio>

#include "common/platform.h"
#include "game/shell/recordings.h"

namespace quatrane::shell {

RecordsPaths records_paths_in(const std::filesystem::path& app_dir) {
  // The order must follow the fields of RecordsPaths; all three have the same type, so a swap
  // would still compile.
  return {app_dir, app_dir / "saved_games", app_dir / "recordings"};
}

RecordsPaths records_paths_of(const common::DataPaths& paths) {
  return {paths.app_dir, paths.saved_games_dir, paths.recordings_dir};
}

NetworkBotLevels network_bot_levels_of(const common::BotLevels& levels) {
  NetworkBotLevels out = NetworkBotLevels::filled(common::BotLevel::Easy);
  for (const auto& [board, level] : levels.entries) {
    // Only one-letter keys can name a board. Other keys and letters without a slot are skipped,
    // and an unreadable level becomes Easy.
    if (board.size() != 1) continue;
    if (common::BotLevel* slot = out.find(board[0])) {
      *slot = common::parse_bot_level(level).value_or(common::BotLevel::Easy);
    }
  }
  return out;
}

Records::Records(GameShell& game_shell, RecordsPaths records_paths)
    : shell(&game_shell), paths(std::move(records_paths)) {
  dialogs->queue = lobby_commands;  // dialog answers arrive like lobby commands
  // The dialog worker prints from its own thread: straight to standard output.
  dialogs->console = [](const std::string& line) {
    // The newline is joined on first so that the whole line goes out in a single write.
    std::string text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  };
}

std::tm records_local_now(const Records& records) {
  if (records.local_time) return records.local_time();
  return common::local_time(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
}

void install_records_hooks(Records& records) {
  records.shell->hooks.save_recording = [&records] { save_recording(records); };
  records.shell->hooks.close_recording = [&records] { start_new_recording(records); };
}

}  // namespace quatrane::shell
