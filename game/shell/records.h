// Game records around a running shell: saved games, the automatic recording,
// named replays, the replay mode, the lobby command channel, file dialogs and
// the game notice. One Records object sits beside the GameShell in the
// GameSession, which connects the shell's recording hooks and calls the
// functions of saved_games.h, recordings.h, replay_mode.h and
// lobby_handling.h on the main thread; the presentation calls them for the
// menus, the replay bar and the overlays.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/paths.h"
#include "common/settings.h"
#include "game/shell/file_dialog.h"
#include "game/shell/game_shell.h"
#include "game/shell/json_files.h"
#include "game/shell/lobby_commands.h"
#include "game/shell/notice.h"
#include "game/shell/saved_game.h"

namespace quatrane::shell {

inline constexpr std::int64_t REPLAY_STEP_MS = 900;
inline constexpr const char* REPLAY_RESUME_FILE = "replay_resume.json";

// Where the records live; normally the data folder's paths.
struct RecordsPaths {
  std::filesystem::path app_dir;  // holds the replay resume file
  std::filesystem::path saved_games_dir;
  std::filesystem::path recordings_dir;

  std::filesystem::path replay_resume_file() const { return app_dir / REPLAY_RESUME_FILE; }
};

// All paths inside one data folder ("<app_dir>/saved_games", "<app_dir>/recordings").
RecordsPaths records_paths_in(const std::filesystem::path& app_dir);
// The records' share of the program's data folder.
RecordsPaths records_paths_of(const common::DataPaths& paths);

// The bot levels of the settings file, as BOT_LEVEL changes them.
NetworkBotLevels network_bot_levels_of(const common::BotLevels& levels);

// The recording or saved game watched in the replay mode.
struct ReplayState {
  std::string name;       // file name without folder and extension
  GameMetadata metadata;  // its game metadata with the move records
  int index = 0;          // records shown as played, 0 .. the number of records
  bool playing = false;
  std::int64_t last_step = 0;  // frame-clock ms of the last step or Play

  int count() const { return static_cast<int>(metadata.moves.size()); }
};

struct Records {
  Records(GameShell& shell, RecordsPaths paths);
  // The shell's hooks point at this object: it stays where it was made.
  Records(const Records&) = delete;
  Records& operator=(const Records&) = delete;

  GameShell* shell;
  RecordsPaths paths;

  // Full path of the current game's recording, or none before its first write.
  std::optional<std::string> record_filename;
  std::optional<ReplayState> replay;
  NoticeState notice;
  // From the settings at start-up; all easy until then.
  NetworkBotLevels network_bot_levels = NetworkBotLevels::filled(common::BotLevel::Easy);
  // Set by a successful SAVE_REPLAY_EXIT: the frame loop ends after this frame.
  bool exit_requested = false;
  // The last recording write failed (read-only or full data folder); the
  // notice about it is shown once a run.
  bool recording_write_failed = false;
  bool recording_failure_shown = false;

  // Filled by the stdin reader and the dialog worker, emptied by
  // handle_lobby_commands. Shared because the workers may outlive a frame.
  std::shared_ptr<LobbyCommandQueue> lobby_commands = std::make_shared<LobbyCommandQueue>();
  std::shared_ptr<FileDialogShared> dialogs = std::make_shared<FileDialogShared>();

  // --- Injected ------------------------------------------------------------
  // Local wall-clock time for file names (tests pin it).
  std::function<std::tm()> local_time;
  // Called after every completed load (a saved game, a replay position, the
  // restored game): the presentation marks the end-of-game effect as done
  // when the game is over and tips the fallen king (null unless checkmate).
  std::function<void(bool game_over, rules::PiecePtr fallen_king)> game_loaded;
  // Network host: a loaded game handed over as a received "GAME_STATE|{json}"
  // line. Unset, the object is applied here at once (local player control kept).
  std::function<void(const std::string& line)> hand_game_state;
  // Network game: derive the player control from the board owners again.
  // Unset, derive_network_player_control is used.
  std::function<void()> setup_network_player_control;
  // WINDOW|MINIMIZE (true) and WINDOW|RESTORE (false): the presentation
  // minimises, or restores and raises, the game window. Unset, the lines are
  // printed as ignored.
  std::function<void(bool minimize)> window_command;

  std::int64_t now_ms() const { return shell->clock->now_ms(); }
  void console(const std::string& line) const { shell->console(line); }
  void show_notice(std::string text) { show_game_notice(notice, std::move(text), now_ms()); }
  bool network_game() const { return shell->network.network_game(); }
  bool network_host() const { return shell->network.settings.network_is_host; }
};

// Connects the shell's recording hooks (after every move, at a new game) to
// this Records object, which must outlive the shell's use of the hooks.
void install_records_hooks(Records& records);

// The injected local time when set, else the system's.
std::tm records_local_now(const Records& records);

}  // namespace quatrane::shell
