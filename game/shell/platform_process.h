// Child processes for the file chooser and the desktop's folder browser.
// Programs are always started with an argument vector, never through a shell,
// so a path or title can never turn into a command.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace quatrane::shell {

struct ProcessOutput {
  int exit_code = -1;       // the child's exit status; -1 when it died by a signal
  std::string stdout_text;  // everything the child wrote to its standard output
};

struct ProcessResult {
  std::optional<ProcessOutput> output;  // set when the program ran to its end
  std::string error;                    // why it could not be run otherwise
};

// Runs argv[0] (looked up on PATH when it has no folder part) with the given
// arguments, its standard input on the null device, and waits for it. Blocks
// the calling thread, so callers run it on a worker. On Linux the child gets
// SIGTERM when the calling thread ends, so it cannot outlive the game.
ProcessResult run_process_capture(const std::vector<std::string>& argv);

// Opens a folder in the desktop's file browser without waiting for the
// browser: success once it was started.
common::Status open_folder_in_browser(const std::string& folder);

// The program's path when it is on PATH (or is itself a path to an
// executable file), else empty.
std::string find_program(const std::string& name);

// Whether the process has a standard input worth reading (not closed).
bool has_standard_input();

}  // namespace quatrane::shell
