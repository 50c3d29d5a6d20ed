#include "game/shell/records.h"

#include <cstdio>

#include "game/shell/recordings.h"

namespace quatrane::game {

RecordsPaths records_paths_in(const std::filesystem::path& app_dir) {
  return {app_dir, app_dir / "saved_games", app_dir / "recordings"};
}

RecordsPaths records_paths_of(const common::DataPaths& paths) {
  return {paths.app_dir, paths.saved_games_dir, paths.recordings_dir};
}

NetworkBotLevels network_bot_levels_of(const common::BotLevels& levels) {
  NetworkBotLevels out;
  for (const auto& [board, level] : levels.entries) {
    if (board.size() == 1) {
      if (std::string* slot = out.of(board[0])) *slot = level;
    }
  }
  return out;
}

Records::Records(GameShell& game_shell, RecordsPaths records_paths)
    : shell(&game_shell), paths(std::move(records_paths)) {
  dialogs->queue = lobby_commands;  // dialog answers arrive like lobby commands
  // The dialog worker prints from its own thread: straight to standard output.
  dialogs->console = [](const std::string& line) {
    std::string text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  };
}

void install_records_hooks(Records& records) {
  records.shell->hooks.save_recording = [&records] { save_recording(records); };
  records.shell->hooks.close_recording = [&records] { start_new_recording(records); };
}

}  // namespace quatrane::game
