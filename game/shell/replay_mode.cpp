/*
 * Shows a recorded game move by move on the running game's own board. start_replay reads and
 * checks the records, parks the running game in the resume file and only then fills
 * records.replay, whose presence is what marks a replay as shown. Each step, by button or by
 * timer, goes through show_replay_position, which rebuilds the board from the start position.
 * exit_replay empties records.replay and loads the resume file, and restore_parked_game does that
 * load when the file is found with no replay shown.
 */
#include "game/shell/replay_mode.h"

#include <algorithm>
#include <filesystem>

#include "game/shell/replay.h"
#include "game/shell/saved_game.h"
#include "game/shell/saved_games.h"

namespace quatrane::shell {

ReadResult<GameMetadata> read_replay_moves(const std::string& path) {
  ReadResult<GameMetadata> out;
  auto read = read_json_file(path);
  if (!read) {
    out.error = read.error();
    return out;
  }
  if (!read->is_object()) {
    out.error = "not a JSON object";
    return out;
  }
  // Both branches are lvalues, so meta refers into *read without a copy and is valid as long as
  // read is.
  const OrderedJson& meta = read->contains("game_metadata") ? (*read)["game_metadata"] : *read;
  if (!meta.is_object()) {
    out.error = "\"game_metadata\" is not an object";
    return out;
  }
  // Every step rebuilds the board from these records, so they are read and
  // checked once here rather than failing half-way through watching.
  return GameMetadata::from_json(meta);
}

// The steps that can refuse the file all come before records.replay is set, so a false answer
// leaves both the board and a replay already shown as they were.
bool start_replay(Records& records, const std::string& path) {
  auto read = read_replay_moves(path);
  if (!read) {
    records.console("REPLAY NOT OPENED: " + read.error);
    records.show_notice("That file isn't a recorded game.");
    return false;
  }
  if (read.value->moves.empty()) {
    records.show_notice("That recording has no moves.");
    return false;
  }
  // Every step shows a prefix of the records: all of them must play, or the
  // bar would count moves over a board that never changes.
  if (const int n = first_unplayable_record(read.value->moves); n != 0) {
    const std::string error = "move " + std::to_string(n) + " cannot be played";
    records.console("REPLAY NOT OPENED: " + error);
    records.show_notice("Replay failed: " + error);
    return false;
  }
  // While a replay is shown the running game is parked already; parking the
  // shown position over it would lose the game.
  common::Status parked = common::Status::success();
  if (!records.replay) {
    // The error code is not looked at; the status of the save below decides whether parking
    // worked.
    std::error_code ec;
    std::filesystem::create_directories(records.paths.app_dir, ec);
    // Player control is included so that leaving the replay also brings back who plays each
    // colour.
    parked = save_current_game(records, records.paths.replay_resume_file().string(), true);
  }
  if (!parked) {
    records.console("REPLAY NOT OPENED: " + parked.error());
    records.show_notice("Replay could not be opened.");
    return false;
  }
  ReplayState state;
  state.name = file_stem_of(path);
  state.metadata = std::move(*read.value);
  // Must be set before the call below, which returns at once when there is no replay.
  records.replay = std::move(state);
  show_replay_position(records, 0);
  return true;
}

void show_replay_position(Records& records, int index) {
  if (!records.replay) return;
  ReplayState& replay = *records.replay;
  // With 40 records the index runs from 0, the start position, to 40; a step to 41 or -1 stays at
  // the nearer end.
  index = std::clamp(index, 0, replay.count());
  show_first_records(records, replay.metadata, static_cast<std::size_t>(index));
  replay.index = index;
}

void step_replay(Records& records, int delta) {
  if (!records.replay) return;
  show_replay_position(records, records.replay->index + delta);
  // Stopping here keeps update_replay from rebuilding the last position again and again.
  if (records.replay->index >= records.replay->count()) records.replay->playing = false;
}

void update_replay(Records& records) {
  if (!records.replay || !records.replay->playing) return;
  const std::int64_t now = records.now_ms();
  if (now - records.replay->last_step < REPLAY_STEP_MS) return;
  // Taken from now and not from the previous due time, so a long frame leads to one step and not
  // to a burst of them.
  records.replay->last_step = now;
  step_replay(records, 1);
}

namespace {

bool load_resume_file(Records& records) {
  const std::string resume = records.paths.replay_resume_file().string();
  const LoadResult restored = load_current_game(records, resume);
  if (restored.status != LoadResult::Status::Loaded) {
    // A rebuild that stops part-way reports no error text, so it gets a general one here.
    const std::string error =
        restored.error.empty() ? "the game could not be rebuilt" : restored.error;
    records.console("GAME NOT RESTORED AFTER REPLAY: " + error);
    return false;
  }
  std::error_code ec;
  // Reached only after a full load: until then this file holds the parked game.
  std::filesystem::remove(std::filesystem::path(resume), ec);
  return true;
}

}  // namespace

bool exit_replay(Records& records) {
  if (!records.replay) return false;
  // The replay ends even if the load then fails; in that case the answer is false and the resume
  // file remains.
  records.replay.reset();
  return load_resume_file(records);
}

bool restore_parked_game(Records& records) {
  std::error_code ec;
  // While a replay is shown the file belongs to it, and exit_replay will load it.
  if (records.replay || !std::filesystem::exists(records.paths.replay_resume_file(), ec)) {
    return false;
  }
  if (!load_resume_file(records)) return false;
  records.console("GAME RESTORED AFTER REPLAY: " + records.paths.replay_resume_file().string());
  records.show_notice("Game restored after an unfinished replay");
  return true;
}

std::string replay_play_label(const ReplayState& replay) {
  return replay.playing ? "Pause" : "Play";
}

std::string replay_title(const ReplayState& replay) {
  return replay_title(replay.name, replay.index, replay.count());
}

std::string replay_title(std::string_view name, int index, int count) {
  return "Replay: " + std::string(name) + "   move " + std::to_string(index) + " of " +
         std::to_string(count);
}

void handle_replay_button(Records& records, ReplayButton button) {
  if (!records.replay) return;
  switch (button) {
    case ReplayButton::Prev:
      // A step by hand ends automatic play, so the timer does not move the board on from the
      // chosen position.
      records.replay->playing = false;
      step_replay(records, -1);
      break;
    case ReplayButton::Next:
      records.replay->playing = false;
      step_replay(records, 1);
      break;
    case ReplayButton::PlayPause:
      // Play at the end starts over: at 40 of 40, where playing is already off, the board goes to
      // 0 and the toggle turns playing on.
      if (records.replay->index >= records.replay->count()) show_replay_position(records, 0);
      records.replay->playing = !records.replay->playing;
      // Counting from the click gives the shown position a full REPLAY_STEP_MS before the first
      // automatic step.
      records.replay->last_step = records.now_ms();
      break;
    case ReplayButton::Exit:
      exit_replay(records);
      break;
  }
}

}  // namespace quatrane::shell
