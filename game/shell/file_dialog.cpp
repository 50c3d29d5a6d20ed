/*
 * Describes a save, load, replay or export dialog, turns that description into the arguments of a
 * chooser program and runs the program on a detached worker thread. start_file_dialog claims the
 * file_dialog_open flag and hands the request to run_file_dialog, which prepares the folders and
 * the proposed name, waits for the chooser and queues the command with the chosen path. From then
 * on the flag belongs to the worker, and another dialog can start once the worker has cleared it.
 */
#include "game/shell/file_dialog.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

#include "game/shell/platform_process.h"

namespace quatrane::shell {

namespace fs = std::filesystem;

namespace {

// The five values are passed whatever the format, which has to take ints in the order year, month,
// day, hour, minute. tm counts years from 1900 and months from 0, so tm_year 126 and tm_mon 9
// print as 2026 and 10. The buffer holds 63 characters, and longer output is cut.
std::string stamp(const std::tm& t, const char* format) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min);
  return buffer;
}

// "game_2026-10-11_1403.json" ("network_game_..." in a network game).
std::string game_file_name(bool network_game, const std::tm& t, const char* extension) {
  return (network_game ? "network_game_" : "game_") + stamp(t, "%04d-%02d-%02d_%02d%02d") +
         extension;
}

std::string join(const std::string& folder, const std::string& name) {
  return (fs::path(folder) / name).string();
}

}  // namespace

FileDialogSpec file_dialog_spec(std::string_view kind, bool network_game, const std::tm& t,
                                const DialogFolders& folders) {
  FileDialogSpec spec;
  if (kind == "open_replay") {
    spec.title = "Replay Game";
    spec.folder = folders.recordings;
    spec.filter_name = "Quatrane recordings";
    spec.command = common::CMD_REPLAY_GAME;
  } else if (kind == "replay" || kind == "replay_exit") {
    spec.save_as = true;
    spec.title = "Save Replay";
    spec.folder = folders.recordings;
    spec.proposed_name = stamp(t, "Quatrane %04d-%02d-%02d %02d%02d.json");
    spec.filter_name = "Quatrane replays";
    spec.command = kind == "replay_exit" ? common::CMD_SAVE_REPLAY_EXIT : common::CMD_SAVE_REPLAY;
  } else if (kind == "save") {
    spec.save_as = true;
    spec.title = "Save Game";
    spec.folder = folders.saved_games;
    spec.proposed_name = game_file_name(network_game, t, ".json");
    spec.filter_name = "Saved games";
    spec.command = common::CMD_SAVE_GAME;
  } else if (kind == "export") {
    spec.save_as = true;
    spec.title = "Export Game";
    spec.folder = folders.saved_games;
    spec.proposed_name = game_file_name(network_game, t, ".pgn");
    spec.filter_name = "Games as text";
    spec.filter_pattern = "*.pgn";
    spec.extension = ".pgn";
    spec.command = common::CMD_EXPORT_GAME;
  } else {
    spec.title = "Load Game";
    spec.folder = folders.saved_games;
    spec.filter_name = "Saved games";
    spec.command = common::CMD_LOAD_GAME;
  }
  return spec;
}

std::string untaken_name(const std::string& folder, const std::string& name) {
  std::error_code ec;
  auto taken = [&](const std::string& candidate) {
    return fs::exists(fs::path(folder) / candidate, ec);
  };
  // An empty name, as open dialogs have, is handed back at once; joined to the folder it would
  // test the folder itself. A failed existence test counts as free, because exists then answers
  // false and ec is not looked at.
  if (name.empty() || !taken(name)) return name;
  const fs::path path(name);
  const std::string stem = path.stem().string();
  const std::string ext = path.extension().string();
  // The number goes between stem and extension: with "game_2026-10-11_1403.json" taken, the first
  // try is "game_2026-10-11_1403-2.json". The search gives up after -9999.
  for (int n = 2; n < 10000; ++n) {
    std::string candidate = stem + "-" + std::to_string(n) + ext;
    if (!taken(candidate)) return candidate;
  }
  return name;  // the chooser still asks before replacing
}

std::vector<std::string> zenity_arguments(const FileDialogSpec& spec) {
  std::vector<std::string> args{"--file-selection", "--title=" + spec.title};
  if (spec.save_as) {
    args.push_back("--save");
    args.push_back("--confirm-overwrite");
    args.push_back("--filename=" + join(spec.folder, spec.proposed_name));
  } else {
    // A trailing separator makes zenity open the folder itself.
    args.push_back("--filename=" + join(spec.folder, ""));
  }
  args.push_back("--file-filter=" + spec.filter_name + " | " + spec.filter_pattern);
  return args;
}

std::vector<std::string> kdialog_arguments(const FileDialogSpec& spec) {
  std::vector<std::string> args{"--title", spec.title};
  // kdialog reads the start path and the filter as positional values after the mode option, so
  // these three pushes must keep their order.
  args.push_back(spec.save_as ? "--getsavefilename" : "--getopenfilename");
  args.push_back(spec.save_as ? join(spec.folder, spec.proposed_name) : spec.folder);
  args.push_back(spec.filter_name + " (" + spec.filter_pattern + ")");
  return args;
}

ChooserCommand chooser_command(const FileDialogSpec& spec,
                               const std::optional<std::string>& override_program) {
  ChooserCommand cmd;
  std::vector<std::string> args;
  // An override that is set but empty counts as unset and falls through to the search for zenity,
  // then kdialog.
  if (override_program && !override_program->empty()) {
    cmd.argv.push_back(*override_program);
    args = zenity_arguments(spec);
  } else if (std::string zenity = find_program("zenity"); !zenity.empty()) {
    cmd.argv.push_back(zenity);
    args = zenity_arguments(spec);
  } else if (std::string kdialog = find_program("kdialog"); !kdialog.empty()) {
    cmd.argv.push_back(kdialog);
    args = kdialog_arguments(spec);
  } else {
    // argv stays empty here, so a caller must look at error before running the command.
    cmd.error = "no file chooser found (install zenity or kdialog, or set QUATRANE_FILE_CHOOSER)";
    return cmd;
  }
  cmd.argv.insert(cmd.argv.end(), args.begin(), args.end());
  return cmd;
}

std::optional<std::string> chosen_path(int exit_code, const std::string& output, bool save_as,
                                       std::string_view extension) {
  if (exit_code != 0) return std::nullopt;
  // Without a line break find answers npos, and substr then takes the whole output.
  std::string line = output.substr(0, output.find('\n'));
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
    line.pop_back();
  }
  if (line.empty()) return std::nullopt;
  fs::path path(line);
  // An extension the user typed is kept: with ".json" to add, "/tmp/a" becomes "/tmp/a.json" but
  // "/tmp/a.txt" stays as it is.
  if (save_as && !path.has_extension()) path += std::string(extension);
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  // Normalising works on the text alone, so "/a/../b" becomes "/b" without a look at the disk.
  // When no absolute path can be formed, the path is normalised as it came.
  return (ec ? path : absolute).lexically_normal().string();
}

void run_file_dialog(const FileDialogRequest& request, FileDialogShared& shared) {
  auto fail = [&](const std::string& error) {
    if (shared.console) shared.console("FILE DIALOG FAILED: " + error);
  };
  FileDialogSpec spec =
      file_dialog_spec(request.kind, request.network_game, request.local_time, request.folders);
  std::error_code ec;
  fs::create_directories(fs::path(request.folders.saved_games), ec);
  // A folder that cannot be created does not stop the dialog; the chooser is still started.
  if (!ec) fs::create_directories(fs::path(spec.folder), ec);
  spec.proposed_name = untaken_name(spec.folder, spec.proposed_name);
  const ChooserCommand cmd = chooser_command(spec, request.override_program);
  if (!cmd.error.empty()) {
    fail(cmd.error);
  } else {
    const ProcessResult run = run_process_capture(cmd.argv);
    if (!run.output) {
      fail(run.error);
    } else if (auto path = chosen_path(run.output->exit_code, run.output->stdout_text, spec.save_as,
                                       spec.extension)) {
      // Nothing is put between command and path, so the command constant has to bring its own "|".
      // A cancelled dialog gives no path and queues nothing.
      if (shared.queue) shared.queue->push(std::string(spec.command) + *path);
    }
  }
  // This comes last, after the push, and is reached after failure and cancelling too; an early
  // return above would leave the flag set and block later dialogs.
  shared.file_dialog_open.store(false, std::memory_order_release);
}

bool start_file_dialog(FileDialogRequest request, const std::shared_ptr<FileDialogShared>& shared) {
  bool expected = false;
  // Test and set are one atomic step, so two callers cannot both start a dialog.
  if (!shared->file_dialog_open.compare_exchange_strong(expected, true)) return false;
  try {
    // The detached thread can outlive this call, so it owns the request and shares ownership of
    // the shared state.
    std::thread([request = std::move(request), shared] {
      run_file_dialog(request, *shared);
    }).detach();
  } catch (const std::system_error& e) {
    // No worker exists to clear the flag when the thread could not be created, so it is given back
    // here.
    shared->file_dialog_open.store(false);
    if (shared->console) shared->console(std::string("FILE DIALOG FAILED: ") + e.what());
    return false;
  }
  return true;
}

}  // namespace quatrane::shell
