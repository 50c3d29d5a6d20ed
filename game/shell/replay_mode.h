// The replay mode: watching a recording, named replay or saved game move by
// move. The running game is parked in the resume file and brought back on
// exit. The presentation draws the bar from ReplayState and passes a click on
// one of its buttons to handle_replay_button.
#pragma once

#include <optional>
#include <string>

#include "game/shell/records.h"
#include "game/shell/saved_game.h"

namespace quatrane::shell {

// The game metadata of a saved game or named replay (its "game_metadata") or
// of a recording (the file's object itself), with every record read. nullopt
// with the error otherwise.
ReadResult<GameMetadata> read_replay_moves(const std::string& path);

// Reached only outside network games. Notices "That file isn't a recorded
// game.", "That recording has no moves." or "Replay could not be opened."
// on failure, leaving the running game untouched. Answers whether a replay
// is now shown (at position 0, paused).
bool start_replay(Records& records, const std::string& path);

// Rebuilds the board from the start with the first `index` records (clamped).
void show_replay_position(Records& records, int index);

// index + delta; playing stops at the end. Nothing without a replay.
void step_replay(Records& records, int delta);

// Once a frame: while playing, a step every REPLAY_STEP_MS.
void update_replay(Records& records);

// Back to the parked game (its player control, turn and records); the resume
// file is deleted. A failure prints "GAME NOT RESTORED AFTER REPLAY: {error}"
// and keeps the resume file. Answers whether the game came back.
bool exit_replay(Records& records);

// At start: a resume file left by a replay that never ended (the program
// was killed) is loaded as the running game and deleted, with the line
// "GAME RESTORED AFTER REPLAY: {path}" and a notice. Answers whether a game
// was restored; a file that cannot be loaded stays, with its failure line.
bool restore_parked_game(Records& records);

// --- The replay bar ----------------------------------------------------------
// Its buttons; where they lie on the canvas is the presentation's business.
enum class ReplayButton { Prev, PlayPause, Next, Exit };

// "Play" or "Pause" for the second button.
std::string replay_play_label(const ReplayState& replay);

// "Replay: {name}   move {index} of {count}".
std::string replay_title(const ReplayState& replay);
std::string replay_title(std::string_view name, int index, int count);

// A click on a bar button (the presentation plays the "select" sound).
// Nothing without a replay.
void handle_replay_button(Records& records, ReplayButton button);

}  // namespace quatrane::shell
