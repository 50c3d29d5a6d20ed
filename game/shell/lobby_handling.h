// Working off the lobby command queue once a frame, and who is watching.
#pragma once

#include <string>

#include "game/shell/records.h"

namespace quatrane::shell {

// Takes every queued line, oldest first, and acts on it: SAVE_GAME,
// REPLAY_GAME (not in network games), SAVE_REPLAY, SAVE_REPLAY_EXIT,
// LOAD_GAME, BOT_LEVEL, NOTICE; anything else prints
// "LOBBY COMMAND IGNORED: {line}". Runs in local games too (the file
// dialogs fill the queue there).
void handle_lobby_commands(Records& records);

// One line, as handle_lobby_commands treats it.
void handle_lobby_command(Records& records, const std::string& line);

// The player control of a network game from its board owners: the local
// player's boards "human"; "AI" boards on the host "ai_hard"/"ai_easy" by
// their level, on a client "network"; every other board "network". Prints
// "NETWORK PLAYER CONTROL: {...}".
void derive_network_player_control(Records& records);

// A network client that plays no colour here.
bool is_spectator(const GameShell& shell);

// Opens one of the game's file dialogs ("save", "load", "replay",
// "replay_exit", "open_replay") unless one is open; the answer arrives as a
// queued command. QUATRANE_FILE_CHOOSER is read at each call.
bool open_file_dialog(Records& records, const std::string& kind);

bool file_dialog_open(const Records& records);

}  // namespace quatrane::shell
