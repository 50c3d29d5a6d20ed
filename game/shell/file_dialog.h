// The game's own file dialogs. A dialog runs on a worker thread so the window
// keeps drawing; its answer comes back through the lobby command queue as a
// command line ("SAVE_GAME|/path"), handled by the frame loop like any other.
//
// On Linux the chooser is zenity (or kdialog), started with an argument
// vector. QUATRANE_FILE_CHOOSER names another program to run instead; it gets
// zenity's arguments and prints the chosen path (empty output or a non-zero
// exit status means cancelled).
#pragma once

#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/shell/lobby_commands.h"

namespace quatrane::shell {

inline constexpr const char* FILE_CHOOSER_ENV = "QUATRANE_FILE_CHOOSER";

// Kinds: "save", "load", "replay", "replay_exit", "open_replay", "export";
// any other kind is the load dialog.
struct FileDialogSpec {
  bool save_as = false;
  std::string title;
  std::string folder;
  std::string proposed_name;  // empty for open dialogs
  std::string filter_name;
  std::string filter_pattern = "*.json";
  std::string extension = ".json";  // added to a save-as name without one
  std::string_view command;         // the command word queued with the chosen path
};

struct DialogFolders {
  std::string saved_games;
  std::string recordings;
};

FileDialogSpec file_dialog_spec(std::string_view kind, bool network_game, const std::tm& local_time,
                                const DialogFolders& folders);

// The proposed name itself when no file of that name is in the folder, else
// the first of "{stem}-2{ext}", "{stem}-3{ext}", ... that is free, so two
// saves within one minute are not offered the same file.
std::string untaken_name(const std::string& folder, const std::string& name);

// zenity's arguments for the dialog (without the program name). Save-as
// dialogs ask before replacing a file.
std::vector<std::string> zenity_arguments(const FileDialogSpec& spec);
// kdialog's save dialog asks before replacing a file on its own.
std::vector<std::string> kdialog_arguments(const FileDialogSpec& spec);

// The argument vector to run: QUATRANE_FILE_CHOOSER's program (override) or
// zenity or kdialog found on PATH; nullopt with an error when there is none.
struct ChooserCommand {
  std::vector<std::string> argv;
  std::string error;
};
ChooserCommand chooser_command(const FileDialogSpec& spec,
                               const std::optional<std::string>& override_program);

// The chosen path from the chooser's output: its first line; the extension
// (".json" unless told) added to a save-as name without one; made absolute
// and normalised. nullopt means cancelled.
std::optional<std::string> chosen_path(int exit_code, const std::string& output, bool save_as,
                                       std::string_view extension = ".json");

using ConsoleSink = std::function<void(const std::string& line)>;

// Shared between the frame loop and the dialog worker.
struct FileDialogShared {
  std::atomic<bool> file_dialog_open{false};
  std::shared_ptr<LobbyCommandQueue> queue;
  ConsoleSink console;  // called from the worker thread; must be thread-safe
};

struct FileDialogRequest {
  std::string kind;
  bool network_game = false;
  std::tm local_time{};
  DialogFolders folders;
  std::optional<std::string> override_program;  // the QUATRANE_FILE_CHOOSER value
};

// The worker's body: shows the dialog (a save-as dialog proposes an untaken
// name), queues the command on a chosen path, prints "FILE DIALOG FAILED:
// {error}" on failure, clears file_dialog_open. The chooser ends with the
// game: see run_process_capture.
void run_file_dialog(const FileDialogRequest& request, FileDialogShared& shared);

// Does nothing while a dialog is open; otherwise marks one open and starts
// the worker (detached). Answers whether a dialog was started.
bool start_file_dialog(FileDialogRequest request, const std::shared_ptr<FileDialogShared>& shared);

}  // namespace quatrane::shell
