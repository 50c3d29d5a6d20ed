/*
 * Saves, exports and loads the running game, and rebuilds its board for the replay bar. Loading
 * has two halves: check_object parses the object and tries its records on a scratch position, and
 * apply_checked_game then changes the shell. The running game is therefore untouched when a check
 * fails. load_current_game and load_game_from_file share both halves; the second also accepts bare
 * recordings, starts a new recording and deals with network games. show_first_records uses the
 * same replay and ending for a prefix of the records.
 */
#include "game/shell/saved_games.h"

#include <algorithm>
#include <filesystem>

#include "game/shell/export.h"
#include "game/shell/move_records.h"
#include "game/shell/recordings.h"
#include "game/shell/replay.h"
#include "game/shell/saved_game.h"
#include "game/shell/shell_replay_host.h"
#include "game/shell/turns.h"

namespace quatrane::shell {

namespace {

// The saved format has room for one square, so the first flagged pawn in list order is taken.
// Empty entries in the list are passed over.
std::optional<rules::Position> vulnerable_pawn_square(const rules::GameState& game) {
  for (const auto& piece : game.pieces) {
    if (piece && piece->type == rules::PieceType::Pawn && piece->en_passant_vulnerable) {
      return piece->position;
    }
  }
  return std::nullopt;
}

// A "player_control" object: W, R, B, G each a known device id. A colour
// left out is played by a human.
common::Status parse_player_control(const OrderedJson& value, PlayerControl& out) {
  if (!value.is_object()) return common::Status::failure("\"player_control\" is not an object");
  // Filled apart from out, so a bad entry for the last colour does not leave the first ones
  // changed in the caller's value.
  PlayerControl control;
  for (rules::Color color : rules::TURN_ORDER) {
    const std::string key(1, color);
    if (!value.contains(key)) continue;
    const auto& id = value[key];
    // An id that is not a string ends up as no device, and so fails in the same way as an unknown
    // word.
    const std::optional<Device> device =
        id.is_string() ? parse_device(id.get<std::string>()) : std::nullopt;
    if (!device) {
      return common::Status::failure("\"player_control\" of " + key + " is not a known player");
    }
    set_input_device(control, color, *device);
  }
  // Whether the menu is open is not part of the object, so the caller's value is carried over.
  control.player_menu_open = out.player_menu_open;
  out = control;
  return common::Status::success();
}

// The result of the checks, ready for apply_checked_game. has_control tells a control read from
// the file apart from the current one copied in as a starting value.
struct CheckedGame {
  SavedGame saved;
  PlayerControl control;
  bool has_control = false;
  // The place (from 1) of the first record that cannot be played, or 0: a
  // game that stops part-way is not loaded.
  int unplayable_move = 0;
};

// Declared ahead because load_current_game calls it before its definition further down.
LoadResult apply_checked_game(Records& records, const CheckedGame& checked);

// Has no access to the shell: current is only read, and the trial replay runs on a scratch
// position.
ReadResult<CheckedGame> check_object(const OrderedJson& object, const PlayerControl& current) {
  ReadResult<CheckedGame> out;
  auto saved = parse_saved_game(object);
  if (!saved) {
    out.error = saved.error;
    return out;
  }
  CheckedGame checked{std::move(*saved.value), current, false};
  if (checked.saved.player_control) {
    const common::Status control =
        parse_player_control(*checked.saved.player_control, checked.control);
    if (!control) {
      out.error = control.error();
      return out;
    }
    checked.has_control = true;
  }
  // An unplayable record is not an error here. The result still holds a value, so callers must
  // test unplayable_move before applying it.
  checked.unplayable_move = first_unplayable_record(checked.saved.game_metadata.moves);
  out.value = std::move(checked);
  return out;
}

// A recording is the game metadata alone; it loads as a saved game in which
// every colour is played by a human, so an automatic recording (after a
// crash or a quit without saving) can be played on.
OrderedJson as_saved_game(OrderedJson file) {
  // Whatever is not a bare recording passes through unchanged, and check_object then accepts it or
  // names what is wrong.
  if (!file.is_object() || file.contains("game_metadata") || !file.contains("moves")) return file;
  OrderedJson out = OrderedJson::object();
  OrderedJson control = OrderedJson::object();
  for (rules::Color color : rules::TURN_ORDER) {
    control[std::string(1, color)] = device_id(Device::Human);
  }
  out["player_control"] = std::move(control);
  out["game_metadata"] = std::move(file);
  return out;
}

void report_loaded(Records& records) {
  const auto& t = records.shell->turn;
  // Stays empty unless the loaded position is a checkmate with a known loser; the callback then
  // gets that side's king.
  rules::PiecePtr fallen;
  if (t.game_over && t.game_over_title == "CHECKMATE" && t.game_over_mated) {
    fallen = find_king(t.game, *t.game_over_mated);
  }
  if (records.game_loaded) records.game_loaded(t.game_over, fallen);
}

}  // namespace

// Takes its key order from the order of assignment, with "player_control" first when it is asked
// for. "vulnerable_pawn" is written as null when no pawn is flagged, so the key is present either
// way.
OrderedJson saved_game_object(const GameShell& shell, bool include_player_control) {
  OrderedJson out = OrderedJson::object();
  if (include_player_control) {
    OrderedJson control = OrderedJson::object();
    for (rules::Color color : rules::TURN_ORDER) {
      control[std::string(1, color)] = device_id(get_input_device(shell.player_control, color));
    }
    out["player_control"] = control;
  }
  out["current_turn"] = std::string(1, shell.turn.current_turn());
  out["turn_index"] = shell.turn.turn_index;
  if (auto square = vulnerable_pawn_square(shell.turn.game)) {
    out["vulnerable_pawn"] = position_json(*square);
  } else {
    out["vulnerable_pawn"] = nullptr;
  }
  out["game_metadata"] = shell.turn.game_metadata.to_json();
  return out;
}

// Prints the console line on success but shows no notice, as start_replay also uses it to park a
// game; messages about a failure are left to the caller.
common::Status save_current_game(Records& records, const std::string& save_path,
                                 bool include_player_control) {
  const OrderedJson object = saved_game_object(*records.shell, include_player_control);
  common::Status written = write_file_atomically(save_path, dump_ascii(object, 4));
  if (written) records.console("GAME SAVED: " + save_path);
  return written;
}

bool save_game_to_file(Records& records, const std::string& save_path) {
  // In a network game the player control is left out, so the file does not carry this machine's
  // settings for who plays.
  const common::Status saved = save_current_game(records, save_path, !records.network_game());
  if (!saved) {
    records.console("SAVE FAILED: " + saved.error());
    records.show_notice("Save failed.");
    return false;
  }
  records.show_notice("Game saved: " + file_name_of(save_path));
  return true;
}

bool export_game_to_file(Records& records, const std::string& path) {
  auto game = export_game(saved_game_object(*records.shell, !records.network_game()));
  // A failed export and a failed write are brought into one Status, so both get the same messages
  // below.
  const common::Status written = game ? write_file_atomically(path, export_text(*game.value))
                                      : common::Status::failure(game.error);
  if (!written) {
    records.console("EXPORT FAILED: " + written.error());
    records.show_notice("Export failed.");
    return false;
  }
  records.console("GAME EXPORTED: " + path);
  records.show_notice("Game exported: " + file_name_of(path));
  return true;
}

LoadResult load_current_game(Records& records, const std::string& load_path,
                             const std::optional<OrderedJson>& save_data) {
  LoadResult result;
  OrderedJson object;
  // Given data takes the place of the file, and load_path is then not looked at.
  if (save_data) {
    object = *save_data;
  } else {
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::path(load_path), ec)) {
      records.console("NO SAVED GAME FOUND");
      result.status = LoadResult::Status::NotFound;
      result.error = "no such file: " + load_path;
      return result;
    }
    auto read = read_json_file(load_path);
    if (!read) {
      result.error = read.error();
      return result;
    }
    object = std::move(*read);
  }

  // The current control goes in as the fallback for a file without "player_control".
  auto checked = check_object(object, records.shell->player_control);
  if (!checked) {
    result.error = checked.error;
    return result;
  }
  // Refused before anything changes, where a direct replay would skip the record or stop with the
  // board half built.
  if (checked.value->unplayable_move != 0) {
    result.unplayable_move = checked.value->unplayable_move;
    result.error = "move " + std::to_string(result.unplayable_move) + " cannot be played";
    return result;
  }
  return apply_checked_game(records, *checked.value);
}

namespace {

// The end of a rebuild: with every record looked at, the game-over effect is
// settled and "GAME LOADED" printed; a replay that stopped early leaves the
// game as far as it got.
LoadResult finish_rebuild(Records& records, const ReplayOutcome& outcome) {
  LoadResult result;
  // Complete means the replay was not stopped early; it may still have skipped records with
  // "FAILED:".
  if (outcome.status == ReplayOutcome::Status::Complete) {
    report_loaded(records);
    records.console("GAME LOADED");
    result.status = LoadResult::Status::Loaded;
  } else {
    result.status = LoadResult::Status::Partial;
  }
  return result;
}

ReplayLineSink console_sink(Records& records) {
  // Holds records by reference, so the sink must not outlive it; here it lives for a single replay
  // call.
  return [&records](std::string_view line) { records.console(std::string(line)); };
}

// Replaces the running game by one that check_object accepted.
LoadResult apply_checked_game(Records& records, const CheckedGame& checked) {
  GameShell& shell = *records.shell;
  // A file without player control leaves the shell's as it is.
  if (checked.has_control) shell.player_control = checked.control;
  // The list is set directly because replayed moves are not recorded again.
  shell.turn.game_metadata = checked.saved.game_metadata;
  ShellReplayHost host(shell);
  return finish_rebuild(records, load_saved_game(checked.saved, host, console_sink(records)));
}

}  // namespace

LoadResult show_first_records(Records& records, const GameMetadata& metadata, std::size_t count) {
  GameShell& shell = *records.shell;
  count = std::min(count, metadata.moves.size());
  GameMetadata shown = metadata;
  // The shell gets a shortened copy while metadata keeps the full list, which is what lets a later
  // step go forward. At 5 of 40 the shell's game holds 5 records.
  shown.moves.resize(count);
  shell.turn.game_metadata = std::move(shown);
  ShellReplayHost host(shell);
  // No saved turn is applied: the side to move is the one the prefix leads to.
  return finish_rebuild(records,
                        replay_from_start(metadata.moves, count, host, console_sink(records)));
}

bool load_game_from_file(Records& records, const std::string& load_path) {
  // The console gets the exact error. The notice names the move when one is given and otherwise
  // says only that the file is not a saved game.
  auto failed = [&](const std::string& error, int unplayable_move = 0) {
    records.console("LOAD FAILED: " + error);
    records.show_notice(unplayable_move != 0
                            ? "Load failed: move " + std::to_string(unplayable_move) +
                                  " cannot be played"
                            : std::string("Load failed: not a saved game file."));
    return false;
  };
  // Tested before the file is read, so a guest's attempt changes nothing and shows no notice.
  if (records.network_game() && !records.network_host()) {
    records.console("LOAD: Only the host can load.");
    return false;
  }
  // Read and checked once; nothing changes when either fails. A recording
  // (the metadata alone) loads with every colour human.
  auto read = read_json_file(load_path);
  if (!read) return failed(read.error());
  *read = as_saved_game(std::move(*read));
  auto checked = check_object(*read, records.shell->player_control);
  if (!checked) return failed(checked.error);
  if (const int n = checked.value->unplayable_move; n != 0) {
    return failed("move " + std::to_string(n) + " cannot be played", n);
  }

  // The loaded game is recorded in a file of its own.
  start_new_recording(records);

  if (records.network_game()) {
    // With a link the state is handed over as text and the board is not rebuilt in this function.
    if (records.hand_game_state) {
      // The game as the loader read it: every record with its own fields only.
      const OrderedJson state = game_state_json(checked.value->saved);
      records.hand_game_state("GAME_STATE|" + dump_ascii(state, -1));
    } else {
      // No link to hand it to: apply it here, keeping the local player control.
      CheckedGame local = *checked.value;
      // Cleared on a copy, so apply_checked_game skips the control that came with the file.
      local.has_control = false;
      const LoadResult applied = apply_checked_game(records, local);
      if (!applied.changed_game()) return failed(applied.error);
    }
    records.console("LOAD: " + load_path);
    records.show_notice("Game loaded. Press Sync in the waiting room to send it to all players.");
    return true;
  }

  // Outside network games the file's player control takes effect, which for a bare recording means
  // a human for every colour.
  const LoadResult loaded = apply_checked_game(records, *checked.value);
  if (!loaded.changed_game()) return failed(loaded.error);
  records.show_notice("Game loaded: " + file_name_of(load_path));
  return true;
}

}  // namespace quatrane::shell
