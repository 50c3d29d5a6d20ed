// Saving the running game and loading a saved one. A saved game holds the
// move list; loading plays it again from the start position through the
// shell's perform_move in replay mode, so every derived state comes out as in
// play.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "game/shell/records.h"

namespace quatrane::shell {

// The running game in the saved game layout: "player_control" (left out when
// include_player_control is false), "current_turn", "turn_index",
// "vulnerable_pawn", "game_metadata".
OrderedJson saved_game_object(const GameShell& shell, bool include_player_control);

// Writes the running game to save_path (indent 4, ASCII) and prints
// "GAME SAVED: {path}". Answers the file-system error on failure.
common::Status save_current_game(Records& records, const std::string& save_path,
                                 bool include_player_control = true);

// The player's save (menu dialog or SAVE_GAME): with player control only
// outside network games; notice "Game saved: {file name}" or "Save failed.".
bool save_game_to_file(Records& records, const std::string& save_path);

struct LoadResult {
  enum class Status {
    Loaded,    // the whole game was rebuilt
    Partial,   // a record's start square was empty: rebuilt up to there
    NotFound,  // no file at the path; nothing changed
    Invalid,   // unreadable or not a saved game; nothing changed
  };
  Status status = Status::Invalid;
  std::string error;
  // Invalid because this record (from 1) cannot be played; 0 otherwise.
  int unplayable_move = 0;
  bool changed_game() const { return status == Status::Loaded || status == Status::Partial; }
};

// Replaces the running game by save_data when given, else by the file at
// load_path. The whole object and every record are checked before anything
// changes, so a broken file leaves the running game as it was; so does a
// game one of whose moves cannot be played ("move {n} cannot be played"):
// half a game is never loaded, and no skipped record joins the move list.
LoadResult load_current_game(Records& records, const std::string& load_path,
                             const std::optional<OrderedJson>& save_data = std::nullopt);

// A replay step: the metadata, its move list cut to the first count records,
// becomes the live metadata and the position is rebuilt from the start with
// those records; the player control and the turn the replay left stay. The
// console lines are a load's ("FAILED: ...", "GAME LOADED").
LoadResult show_first_records(Records& records, const GameMetadata& metadata, std::size_t count);

// The player's load (menu dialog or LOAD_GAME) of a saved game or of a
// recording (played on with every colour human), with its console lines and
// notices ("Load failed: move {n} cannot be played" for a game that stops
// part-way); in a network game only the host loads, and hands the game over
// as a received game state.
bool load_game_from_file(Records& records, const std::string& load_path);

// The player's export (menu dialog or EXPORT_GAME): the running game as text
// in the layout of export.h (players named outside network games); notice
// "Game exported: {file name}", or "EXPORT FAILED: {error}" and the notice
// "Export failed.".
bool export_game_to_file(Records& records, const std::string& path);

}  // namespace quatrane::shell
