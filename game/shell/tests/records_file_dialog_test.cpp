/*
 * Covers the file dialog in two layers: the functions that turn a kind, a time and two folders
 * into titles, names, zenity arguments and a chosen path, and the worker that runs a chooser
 * program and hands back its answer. A small shell script stands in for the chooser, so its output
 * and exit status are under the test's control. The answer arrives as "COMMAND|path" on the shared
 * queue, a failure as a console line, and file_dialog_open tells when the dialog is over. A test
 * therefore starts a dialog, waits for that flag to clear, and reads the queue or console
 * afterwards.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <filesystem>

#include "game/shell/file_dialog.h"
#include "game/shell/tests/records_test_util.h"

namespace quatrane::shell {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempFolder;
using testing::wait_until;
using testing::write_text;

// The fixed time behind the expected file names. std::tm counts years from 1900 and months from 0,
// so month 9 is October and the fields read 2026-10-11 14:03:27. Names carry hours and minutes but
// no seconds, as in "game_2026-10-11_1403.json".
std::tm noon() {
  std::tm t{};
  t.tm_year = 2026 - 1900, t.tm_mon = 9, t.tm_mday = 11, t.tm_hour = 14, t.tm_min = 3,
  t.tm_sec = 27;
  return t;
}

TEST(RecordsFileDialog, KindsGiveTitlesFoldersNamesFiltersAndCommands) {
  const DialogFolders folders{"/data/saved_games", "/data/recordings"};
  // The network flag changes the proposed name of a "save" but not that of "replay_exit". An
  // unknown kind such as "whatever" gets the load dialog, and open dialogs propose no name.
  struct Case {
    const char* kind;
    bool network;
    bool save_as;
    const char* title;
    const char* folder;
    const char* proposed;
    const char* filter;
    std::string_view command;
  } cases[] = {
      {"open_replay", false, false, "Replay Game", "/data/recordings", "", "Quatrane recordings",
       common::CMD_REPLAY_GAME},
      {"replay", false, true, "Save Replay", "/data/recordings", "Quatrane 2026-10-11 1403.json",
       "Quatrane replays", common::CMD_SAVE_REPLAY},
      {"replay_exit", true, true, "Save Replay", "/data/recordings",
       "Quatrane 2026-10-11 1403.json", "Quatrane replays", common::CMD_SAVE_REPLAY_EXIT},
      {"save", false, true, "Save Game", "/data/saved_games", "game_2026-10-11_1403.json",
       "Saved games", common::CMD_SAVE_GAME},
      {"save", true, true, "Save Game", "/data/saved_games", "network_game_2026-10-11_1403.json",
       "Saved games", common::CMD_SAVE_GAME},
      {"export", false, true, "Export Game", "/data/saved_games", "game_2026-10-11_1403.pgn",
       "Games as text", common::CMD_EXPORT_GAME},
      {"load", false, false, "Load Game", "/data/saved_games", "", "Saved games",
       common::CMD_LOAD_GAME},
      {"whatever", false, false, "Load Game", "/data/saved_games", "", "Saved games",
       common::CMD_LOAD_GAME},
  };
  for (const auto& c : cases) {
    const FileDialogSpec spec = file_dialog_spec(c.kind, c.network, noon(), folders);
    EXPECT_EQ(spec.save_as, c.save_as) << c.kind;
    EXPECT_EQ(spec.title, c.title) << c.kind;
    EXPECT_EQ(spec.folder, c.folder) << c.kind;
    EXPECT_EQ(spec.proposed_name, c.proposed) << c.kind;
    EXPECT_EQ(spec.filter_name, c.filter) << c.kind;
    EXPECT_EQ(spec.command, c.command) << c.kind;
  }
  // Each element is one whole argument, so the spaces in a title or filter need no quoting. A save
  // dialog adds --save and --confirm-overwrite; an open dialog has no name to propose, so its
  // --filename is the folder with a closing slash.
  EXPECT_EQ(zenity_arguments(file_dialog_spec("save", false, noon(), folders)),
            (std::vector<std::string>{"--file-selection", "--title=Save Game", "--save",
                                      "--confirm-overwrite",
                                      "--filename=/data/saved_games/game_2026-10-11_1403.json",
                                      "--file-filter=Saved games | *.json"}));
  EXPECT_EQ(zenity_arguments(file_dialog_spec("load", false, noon(), folders)),
            (std::vector<std::string>{"--file-selection", "--title=Load Game",
                                      "--filename=/data/saved_games/",
                                      "--file-filter=Saved games | *.json"}));
}

// The arguments are the chooser's exit status, its output, whether this is a save, and the
// extension to add, which is .json unless given.
TEST(RecordsFileDialog, ChosenPathRules) {
  EXPECT_EQ(chosen_path(0, "/a/b/../c.json\n", false), "/a/c.json");
  EXPECT_EQ(chosen_path(0, "/a/game\n", true), "/a/game.json");
  // An extension the player typed is kept, and a carriage return before the newline is dropped
  // with it.
  EXPECT_EQ(chosen_path(0, "/a/game.sav\r\n", true), "/a/game.sav");
  EXPECT_EQ(chosen_path(0, "/a/game\n", false), "/a/game");  // open dialogs add nothing
  EXPECT_EQ(chosen_path(0, "/a/game\n", true, ".pgn"), "/a/game.pgn");
  // Only the first line of the output counts, and the doubled slash is folded into one.
  EXPECT_EQ(chosen_path(0, "/a//x y.json\nsecond line\n", false), "/a/x y.json");
  EXPECT_EQ(chosen_path(0, "", true), std::nullopt);
  EXPECT_EQ(chosen_path(0, "\n", true), std::nullopt);
  EXPECT_EQ(chosen_path(1, "/a/b.json\n", true), std::nullopt);
}

// A chooser script in the temporary folder: it writes its arguments one per
// line to args.txt, waits while a "hold" file exists, then prints `answer`
// and exits with `status`.
class RecordsFileDialogWorker : public ::testing::Test {
 protected:
  void SetUp() override {
    shared_->queue = std::make_shared<LobbyCommandQueue>();
    // The lock lets a line be reported from another thread while a test reads the list through
    // console(). The hook holds this fixture, so a dialog started in this process has to finish
    // before the test ends.
    shared_->console = [this](const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    };
  }
  // The answer is put between single quotes in the script, so it may hold spaces, $ or backticks
  // but no single quote. Because args.txt is written before the wait on "hold", its presence shows
  // that the chooser is already running.
  std::string chooser(const std::string& answer, int status) {
    const std::string script = tmp_ / "chooser.sh";
    write_text(script,
               "#!/bin/sh\n"
               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                   tmp_.path() +
                   "/args.txt'\n"
                   "while [ -e '" +
                   tmp_.path() +
                   "/hold' ]; do sleep 0.02; done\n"
                   "printf '%s\\n' '" +
                   answer +
                   "'\n"
                   "exit " +
                   std::to_string(status) + "\n");
    ::chmod(script.c_str(), 0755);
    return script;
  }
  FileDialogRequest request(const std::string& kind, const std::string& program) {
    FileDialogRequest r;
    r.kind = kind;
    r.local_time = noon();
    r.folders = {tmp_ / "Quatrane/saved_games", tmp_ / "Quatrane/recordings"};
    r.override_program = program;
    return r;
  }
  // Tests look at the queue and console right after this, so the flag may clear only once the
  // answer is queued or the failure reported.
  bool finished() {
    return wait_until([&] { return !shared_->file_dialog_open.load(); });
  }
  std::vector<std::string> console() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

  TempFolder tmp_;
  std::shared_ptr<FileDialogShared> shared_ = std::make_shared<FileDialogShared>();
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

TEST_F(RecordsFileDialogWorker, ChosenPathIsQueuedWithItsCommand) {
  // The space checks that the path stays in one piece, and the missing extension that a save adds
  // .json before queueing.
  const std::string chosen = tmp_ / "picked dir/my game";
  ASSERT_TRUE(start_file_dialog(request("save", chooser(chosen, 0)), shared_));
  ASSERT_TRUE(finished());
  EXPECT_EQ(shared_->queue->try_pop(), "SAVE_GAME|" + chosen + ".json");
  EXPECT_TRUE(shared_->queue->empty());
  EXPECT_TRUE(console().empty());
  EXPECT_TRUE(fs::is_directory(tmp_ / "Quatrane/saved_games"));
  // The chooser got zenity's arguments, each whole (spaces and all).
  EXPECT_EQ(
      read_text(tmp_ / "args.txt"),
      "--file-selection\n--title=Save Game\n--save\n--confirm-overwrite\n--filename=" +
          tmp_.path() +
          "/Quatrane/saved_games/game_2026-10-11_1403.json\n--file-filter=Saved games | *.json\n");
}

// Two saves within one minute: the second dialog proposes "-2", the third
// "-3"; a free name is proposed as it is, and open dialogs propose nothing.
TEST_F(RecordsFileDialogWorker, SaveDialogsProposeAnUntakenName) {
  const std::string games = tmp_ / "Quatrane/saved_games";
  const std::string replays = tmp_ / "Quatrane/recordings";
  auto proposed = [&](const std::string& kind) {
    // Without this, a chooser that failed to start would leave the previous run's arguments to be
    // read as its own.
    fs::remove(tmp_ / "args.txt");
    // Status 1 cancels the dialog, so nothing is queued and only the arguments matter.
    EXPECT_TRUE(start_file_dialog(request(kind, chooser("", 1)), shared_));
    EXPECT_TRUE(finished());
    const std::string args = read_text(tmp_ / "args.txt");
    const auto at = args.find("--filename=");
    // "--filename=" is 11 characters long; the value runs from there to the end of its line.
    return args.substr(at + 11, args.find('\n', at) - at - 11);
  };
  EXPECT_EQ(proposed("save"), games + "/game_2026-10-11_1403.json");
  write_text(games + "/game_2026-10-11_1403.json", "{}");
  EXPECT_EQ(proposed("save"), games + "/game_2026-10-11_1403-2.json");
  write_text(games + "/game_2026-10-11_1403-2.json", "{}");
  EXPECT_EQ(proposed("save"), games + "/game_2026-10-11_1403-3.json");
  write_text(replays + "/Quatrane 2026-10-11 1403.json", "{}");
  EXPECT_EQ(proposed("replay"), replays + "/Quatrane 2026-10-11 1403-2.json");
  EXPECT_EQ(proposed("load"), games + "/");
  EXPECT_EQ(untaken_name(games, ""), "");
}

TEST_F(RecordsFileDialogWorker, CancelQueuesNothing) {
  // Either sign of a cancel is enough: an empty answer with status 0, or status 1 even though a
  // path was printed.
  for (const auto& [answer, status] : {std::pair<std::string, int>{"", 0}, {tmp_ / "x.json", 1}}) {
    ASSERT_TRUE(start_file_dialog(request("open_replay", chooser(answer, status)), shared_));
    ASSERT_TRUE(finished());
    EXPECT_TRUE(shared_->queue->empty()) << answer << " " << status;
  }
  EXPECT_TRUE(console().empty());
}

TEST_F(RecordsFileDialogWorker, ASecondDialogWhileOneIsOpenDoesNothing) {
  write_text(tmp_ / "hold", "");
  ASSERT_TRUE(start_file_dialog(request("replay", chooser(tmp_ / "r.json", 0)), shared_));
  // The first chooser is now surely running and held, so the next call meets an open dialog rather
  // than one still starting.
  ASSERT_TRUE(wait_until([&] { return fs::exists(tmp_ / "args.txt"); }));
  EXPECT_FALSE(start_file_dialog(request("load", chooser(tmp_ / "l.json", 0)), shared_));
  fs::remove(tmp_ / "hold");
  ASSERT_TRUE(finished());
  EXPECT_EQ(shared_->queue->try_pop(), "SAVE_REPLAY|" + tmp_ / "r.json");
  EXPECT_TRUE(shared_->queue->empty());
  // Once closed, another dialog can be opened.
  ASSERT_TRUE(start_file_dialog(request("replay_exit", chooser(tmp_ / "e.json", 0)), shared_));
  ASSERT_TRUE(finished());
  EXPECT_EQ(shared_->queue->try_pop(), "SAVE_REPLAY_EXIT|" + tmp_ / "e.json");
}

TEST_F(RecordsFileDialogWorker, AChooserThatCannotRunIsReportedAndTheFlagClears) {
  // The start itself succeeds; that the program can't be run shows up later, as one console line.
  ASSERT_TRUE(start_file_dialog(request("load", tmp_ / "no-such-chooser"), shared_));
  ASSERT_TRUE(finished());
  EXPECT_TRUE(shared_->queue->empty());
  ASSERT_EQ(console().size(), 1u);
  EXPECT_TRUE(console()[0].starts_with("FILE DIALOG FAILED: ")) << console()[0];
}

TEST_F(RecordsFileDialogWorker, AnswerIsNeverRunThroughAShell) {
  // A path full of shell syntax comes back as plain text.
  const std::string nasty = tmp_ / "a; touch pwned $(id) `x`.json";
  // An open dialog adds no extension, so the queued path must match the name character for
  // character; an expanded $(id) would change it.
  ASSERT_TRUE(start_file_dialog(request("load", chooser(nasty, 0)), shared_));
  ASSERT_TRUE(finished());
  EXPECT_EQ(shared_->queue->try_pop(), "LOAD_GAME|" + nasty);
  EXPECT_FALSE(fs::exists(tmp_ / "pwned"));
}

#ifdef __linux__
// The game goes away, by a crash here (SIGKILL leaves no chance to clean
// up), while its chooser is open: the chooser ends with it.
TEST_F(RecordsFileDialogWorker, TheChooserEndsWhenTheGameEnds) {
  // Orphans are handed to this test process, so it can reap the chooser.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const std::string script = tmp_ / "long_chooser.sh";
  // The shell writes its own process id, and exec then keeps that id for sleep, so the number read
  // below names the process to watch.
  write_text(script, "#!/bin/sh\necho $$ > '" + tmp_ / "chooser.pid" + "'\nexec sleep 60\n");
  ::chmod(script.c_str(), 0755);
  const pid_t game = ::fork();
  if (game == 0) {
    // After fork the child has its own copy of memory, so it builds its own shared state and this
    // process never sees its queue.
    auto shared = std::make_shared<FileDialogShared>();
    shared->queue = std::make_shared<LobbyCommandQueue>();
    start_file_dialog(request("save", script), shared);
    ::pause();  // until killed
    ::_exit(0);
  }
  ASSERT_GT(game, 0);
  std::string text;
  ASSERT_TRUE(wait_until([&] {
    text = read_text(tmp_ / "chooser.pid");
    // The closing newline shows the id was written in full; a partly written number would name
    // another process.
    return !text.empty() && text.back() == '\n';
  }));
  const pid_t chooser_pid = std::stoi(text);
  // The script has become "sleep" under the same process id.
  ASSERT_TRUE(wait_until(
      [&] { return read_text("/proc/" + std::to_string(chooser_pid) + "/comm") == "sleep\n"; }));
  ::kill(game, SIGKILL);
  // Reaping the game first makes sure it is gone before the chooser's end is awaited.
  ASSERT_EQ(::waitpid(game, nullptr, 0), game);
  int status = 0;
  // This wait works because the orphaned chooser has become a child of this process. WNOHANG
  // returns at once while it still runs, which lets wait_until poll with its own time limit.
  EXPECT_TRUE(wait_until([&] { return ::waitpid(chooser_pid, &status, WNOHANG) == chooser_pid; }));
  // Ending by SIGTERM tells a chooser that was stopped from a sleep that ran out by itself, which
  // would exit normally.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  // A reaped chooser no longer exists and the probe with signal 0 fails; one that outlived the
  // wait is killed here so it doesn't linger.
  if (::kill(chooser_pid, 0) == 0) ::kill(chooser_pid, SIGKILL);
}
#endif

}  // namespace
}  // namespace quatrane::shell
