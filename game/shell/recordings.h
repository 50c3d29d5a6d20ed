// The automatic recording of the running game and named replays.
#pragma once

#include <string>

#include "game/shell/recording_files.h"
#include "game/shell/records.h"

namespace quatrane::shell {

// The largest recording file written; a bigger one is refused.
inline constexpr std::size_t MAX_RECORDING_BYTES = 16u * 1024u * 1024u;

// Writes the game metadata (indent 2) to the current recording file, starting
// a new file (and pruning) when there is none. Does nothing while recording
// is off, with no moves, or while a replay is shown. Answers whether a file
// was written; a failure (MAX_RECORDING_BYTES passed included) prints
// "RECORDING NOT SAVED: {reason}" and keeps the file as it was.
bool save_recording(Records& records);

// save_recording, then forget the file so that the next write starts another.
void start_new_recording(Records& records);

// The window is closing (or the result popup's Exit): a shown replay is
// left first, bringing back the parked game; then a last write when the
// switch is on and a recording file exists. Answers whether it was written.
bool save_recording_at_exit(Records& records);

// Saves the running game as a named replay (saved game layout; player control
// only outside network games). An automatic recording name gets "Saved " in
// front so it is never pruned. Notices "Replay saved: {name}" or
// "Replay could not be saved."; answers whether it was written.
bool save_replay_to_file(Records& records, const std::string& save_path);

// The path a named replay is written to for the given choice.
std::string replay_save_path(const std::string& save_path);

// The Recording submenu's "Open Recordings": the folder in the desktop's file
// browser; a failure prints "RECORDINGS FOLDER NOT OPENED: {error}".
bool open_recordings_folder(Records& records);

// The Recording submenu's toggle.
void toggle_recording(Records& records);

}  // namespace quatrane::shell
