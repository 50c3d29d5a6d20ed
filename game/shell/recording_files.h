// Automatic recording files: their names, fresh names, and pruning to the
// newest MAX_RECORDINGS. Pure file-system helpers over a given folder.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "common/result.h"

namespace quatrane::shell {

inline constexpr int MAX_RECORDINGS = 50;

// "Auto 2026-10-11 140327[_n].json" or "move_history_20261011_140327[_n].json",
// letters in any case.
bool is_auto_recording(std::string_view file_name);

// "Auto " + year-month-day + " " + hhmmss.
std::string auto_recording_base(const std::tm& local_time);

// A fresh path in the folder (created when missing): base + ".json", or
// base + "_1.json", "_2.json", ... when taken. A failure when the folder
// cannot be made.
common::Result<std::string> make_record_filename(const std::string& folder,
                                                 const std::tm& local_time);

// Deletes the oldest automatic recordings beyond `keep`, newest first by
// modification time, never `current` (compared normalised, ignoring case),
// never any other file. A failure names what stopped it (what was deleted
// stays deleted).
common::Status prune_recordings(const std::string& folder, const std::string& current,
                                int keep = MAX_RECORDINGS);

// Whether two paths name the same file once normalised, ignoring case.
bool same_path_ignoring_case(const std::string& a, const std::string& b);

}  // namespace quatrane::shell
