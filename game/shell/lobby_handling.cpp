/*
 * Acts on the queued text commands, turning each into a save, load, replay, notice, level change
 * or window call on the shared Records. It also works out who controls each board of a network
 * game from the board owners and bot levels, and is_spectator reads that result. File dialogs
 * close the circle: they are started here, and their answer returns through the same queue.
 */
#include "game/shell/lobby_handling.h"

#include <chrono>

#include "common/platform.h"
#include "common/protocol.h"
#include "game/shell/platform_process.h"
#include "game/shell/recordings.h"
#include "game/shell/replay_mode.h"
#include "game/shell/saved_games.h"

namespace quatrane::shell {

// try_pop gives up the queue lock before the handler runs, so a command may push a further line
// without deadlocking.
void handle_lobby_commands(Records& records) {
  // Lines a command queues while being handled (none today) wait for the
  // next frame only if they arrive after the queue ran dry.
  while (auto line = records.lobby_commands->try_pop()) handle_lobby_command(records, *line);
}

void handle_lobby_command(Records& records, const std::string& line) {
  const LobbyCommand cmd = parse_lobby_command(line);
  // Saving and loading act on the running game, never on a replay's
  // position: a shown replay is left first.
  switch (cmd.kind) {
    case LobbyCommandKind::SaveGame:
    case LobbyCommandKind::SaveReplay:
    case LobbyCommandKind::SaveReplayExit:
    case LobbyCommandKind::LoadGame:
    case LobbyCommandKind::ExportGame:
      exit_replay(records);
      break;
    default:
      break;
  }
  switch (cmd.kind) {
    case LobbyCommandKind::SaveGame:
      save_game_to_file(records, cmd.argument);
      break;
    case LobbyCommandKind::ReplayGame:
      // In a network game the request is dropped without a message.
      if (!records.network_game()) start_replay(records, cmd.argument);
      break;
    case LobbyCommandKind::SaveReplay:
      save_replay_to_file(records, cmd.argument);
      break;
    case LobbyCommandKind::SaveReplayExit:
      // Exit is requested only after a successful save; a failed one leaves the flag as it was.
      if (save_replay_to_file(records, cmd.argument)) records.exit_requested = true;
      break;
    case LobbyCommandKind::LoadGame:
      load_game_from_file(records, cmd.argument);
      break;
    case LobbyCommandKind::ExportGame:
      export_game_to_file(records, cmd.argument);
      break;
    case LobbyCommandKind::BotLevel:
      // The result is not looked at: a malformed line leaves the levels as they are, and in a
      // network game the player control is still set up again.
      apply_bot_level_line(line, records.network_bot_levels);
      if (records.network_game()) {
        if (records.setup_network_player_control) {
          records.setup_network_player_control();
        } else {
          derive_network_player_control(records);
        }
      }
      break;
    case LobbyCommandKind::Notice:
      records.show_notice(cmd.argument);
      break;
    case LobbyCommandKind::WindowMinimize:
    case LobbyCommandKind::WindowRestore:
      // Without a window hook both window commands fall through and are reported as ignored.
      if (records.window_command) {
        records.window_command(cmd.kind == LobbyCommandKind::WindowMinimize);
        break;
      }
      [[fallthrough]];
    case LobbyCommandKind::Unknown:
      records.console("LOBBY COMMAND IGNORED: " + line);
      break;
  }
}

void derive_network_player_control(Records& records) {
  GameShell& shell = *records.shell;
  const NetworkSettings& net = shell.network.settings;
  std::string summary;
  for (rules::Color color : rules::TURN_ORDER) {
    auto it = net.network_board_owners.find(color);
    // A colour missing from the map is treated as having the empty owner name.
    const std::string owner = it == net.network_board_owners.end() ? std::string() : it->second;
    Device device = Device::Network;
    // On a host whose local name is P1, a board owned by P1 becomes Human, one owned by AI_OWNER
    // gets the device for that board's level, and one owned by P2 stays Network.
    if (net.local_player_name && owner == *net.local_player_name) {
      device = Device::Human;
    } else if (owner == common::AI_OWNER && net.network_is_host) {
      device = bot_device(*records.network_bot_levels.find(color));
    }
    set_input_device(shell.player_control, color, device);
    // Builds text such as 'W': 'human', 'R': 'network', with no comma before the first pair.
    summary += (summary.empty() ? "" : ", ") + std::string("'") + color + "': '" +
               std::string(device_id(device)) + "'";
  }
  records.console("NETWORK PLAYER CONTROL: {" + summary + "}");
}

// The answer rests on player_control, so the devices must have been set from the board owners
// first. A host does not count as a spectator, even when it plays no colour itself.
bool is_spectator(const GameShell& shell) {
  if (!shell.network.network_game() || shell.network.settings.network_is_host) return false;
  for (rules::Color color : rules::TURN_ORDER) {
    if (is_human_player(shell.player_control, color)) return false;
  }
  return true;
}

// The request holds its own copies of the time, folders and network flag, so later changes to
// records do not alter it.
bool open_file_dialog(Records& records, const std::string& kind) {
  FileDialogRequest request;
  request.kind = kind;
  request.network_game = records.network_game();
  request.local_time = records_local_now(records);
  request.folders = {records.paths.saved_games_dir.string(), records.paths.recordings_dir.string()};
  request.override_program = common::get_env(FILE_CHOOSER_ENV);
  return start_file_dialog(std::move(request), records.dialogs);
}

bool file_dialog_open(const Records& records) {
  // Paired with a release store, the acquire load lets a caller that sees the flag cleared also
  // see what was written before it.
  return records.dialogs->file_dialog_open.load(std::memory_order_acquire);
}

}  // namespace quatrane::shell
