// Command line, crash log and console redirection of the game program.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "game/shell/command_line.h"
#include "game/shell/console_log.h"
#include "game/shell/crash_log.h"
#include "game/shell/game_shell.h"

namespace quatrane::shell {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards.
class TempDir {
 public:
  // The folder name joins the test suite, the test name and a steady clock count, so repeated runs
  // do not meet in one folder. Construct it only inside a running test: current_test_info() is
  // null anywhere else.
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = fs::temp_directory_path() /
            ("quatrane_shell_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" +
             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(path_);
  }
  ~TempDir() {
    // The error_code overload keeps remove_all from throwing on a file it cannot delete. A
    // destructor is noexcept by default, so an exception here would end the whole test program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Binary mode keeps line ends as they are on disk, so the tests can compare exact bytes. A file
// that cannot be opened reads as an empty string, not as an error.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The colours are out of alphabetical order and the text has no spaces, so comparing it with a
// compact dump() shows whether the parser kept the key order.
const std::string ASSIGNMENTS = R"({"W":"Ann","B":"AI","R":"Bob","G":""})";

TEST(CommandLine, NoNetworkFlagIsALocalGame) {
  // The third case carries a name, assignments, an address and a role but lacks "--network", which
  // shows that the flag alone makes a network game.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"--host"}, {"Ann", ASSIGNMENTS, "127.0.0.1", "--host"}}) {
    const auto r = parse_command_line(args);
    EXPECT_FALSE(r.error);
    EXPECT_FALSE(r.network.network_game);
    EXPECT_TRUE(r.log_lines.empty());
  }
}

TEST(CommandLine, NetworkArgumentsAreReadAndLogged) {
  // Arguments before "--network" are ignored; the session id is not read.
  const auto r = parse_command_line(
      {"ignored", "--network", "Ann", ASSIGNMENTS, "SESSION:ABCD1234", "--host", "ABCD1234"});
  ASSERT_FALSE(r.error);
  EXPECT_TRUE(r.network.network_game);
  EXPECT_EQ(r.network.local_player_name, "Ann");
  EXPECT_EQ(r.network.server_address, "SESSION:ABCD1234");
  EXPECT_TRUE(r.network.network_is_host);
  // A std::map sorts by colour, so this comparison says nothing about order; the dump() check
  // below covers that.
  const std::map<rules::Color, std::string> owners{
      {'W', "Ann"}, {'B', "AI"}, {'R', "Bob"}, {'G', ""}};
  EXPECT_EQ(r.network.network_board_owners, owners);
  EXPECT_EQ(r.network.board_assignments.dump(), ASSIGNMENTS);  // order kept
  // Comparing the whole vector fixes the number, order and wording of the lines, and shows that
  // the trailing "ABCD1234" is not logged.
  EXPECT_EQ(r.log_lines,
            (std::vector<std::string>{"NETWORK GAME STARTED", "Local player: Ann",
                                      "Board owners: " + ASSIGNMENTS,
                                      "Server address: SESSION:ABCD1234", "Host: true"}));
}

TEST(CommandLine, AnyOtherRoleIsAClient) {
  const auto r = parse_command_line({"--network", "Bob", ASSIGNMENTS, "10.0.0.2", "--client"});
  ASSERT_FALSE(r.error);
  EXPECT_FALSE(r.network.network_is_host);
  EXPECT_EQ(r.log_lines.back(), "Host: false");
}

// Each bad command line must leave the settings of a local game and exactly one error line that
// gives the reason.
TEST(CommandLine, BadNetworkArgumentsFallBackToALocalGame) {
  struct Case {
    std::vector<std::string> args;
    std::string reason_part;
  };
  // The "got" numbers count what follows the flag: "--network", a name and the assignments give 2.
  // Three is still too few. The last three cases have all four arguments and fail in turn on the
  // JSON syntax, on an array where an object belongs, and on a number where a name belongs.
  const std::vector<Case> cases{
      {{"--network"}, "got 0"},
      {{"--network", "Ann", ASSIGNMENTS}, "got 2"},
      {{"--network", "Ann", ASSIGNMENTS, "127.0.0.1"}, "got 3"},
      {{"--network", "Ann", "{W: Ann", "127.0.0.1", "--host"}, "not valid JSON"},
      {{"--network", "Ann", "[\"Ann\"]", "127.0.0.1", "--host"}, "not a JSON object"},
      {{"--network", "Ann", R"({"W": 3})", "127.0.0.1", "--host"}, "not a name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason_part);
    const auto r = parse_command_line(c.args);
    EXPECT_TRUE(r.error);
    EXPECT_FALSE(r.network.network_game);
    EXPECT_FALSE(r.network.network_is_host);
    // "Ann" was readable in most of these cases, yet nothing may be kept from a command line that
    // is refused as a whole.
    EXPECT_FALSE(r.network.local_player_name.has_value());
    EXPECT_TRUE(r.network.network_board_owners.empty());
    // This has to be an ASSERT, because the checks below index log_lines[0].
    ASSERT_EQ(r.log_lines.size(), 1u);
    EXPECT_TRUE(r.log_lines[0].starts_with("ERROR reading network startup data: "))
        << r.log_lines[0];
    EXPECT_NE(r.log_lines[0].find(c.reason_part), std::string::npos) << r.log_lines[0];
  }
}

TEST(CommandLine, ShellTakesTheSettingsAndPrintsTheLines) {
  NullShellEvents events;
  ManualClock clock;
  GameShell shell(events, clock);
  std::vector<std::string> lines;
  shell.hooks.console_line = [&](std::string_view l) { lines.emplace_back(l); };
  // An empty object is accepted as assignments. The good command line prints five lines; the
  // refused one below adds its single error line, making six, and also switches the network game
  // off again.
  apply_command_line(shell, parse_command_line({"--network", "Ann", "{}", "host", "--host"}));
  EXPECT_TRUE(shell.network.network_game());
  EXPECT_EQ(lines.size(), 5u);
  apply_command_line(shell, parse_command_line({"--network", "Ann"}));
  EXPECT_FALSE(shell.network.network_game());
  EXPECT_EQ(lines.size(), 6u);
}

TEST(CrashLog, AppendsEntriesInItsLayoutAndCreatesTheFolder) {
  TempDir dir;
  const fs::path logs = dir.path() / "Quatrane" / "logs";  // does not exist yet
  // Forty-two microseconds need leading zeros to fill six digits, so a missing pad would show up
  // as ".42".
  const auto when =
      std::chrono::system_clock::from_time_t(1700000000) + std::chrono::microseconds(42);
  ASSERT_TRUE(write_crash_log(logs, {"--network", "O'Neil"}, "boom\nat frame 3", when));
  ASSERT_TRUE(write_crash_log(logs, {}, "second\n", when));

  const std::string stamp = format_crash_time(when);
  // Only the length and the fraction are compared, which keeps the test independent of the
  // machine's time zone.
  EXPECT_EQ(stamp.size(), std::string("2023-11-14 22:13:20.000042").size());
  EXPECT_TRUE(stamp.ends_with(".000042"));
  // The first text ends without a newline and the second with one, yet each entry ends in exactly
  // one. Both entries being present shows that the second call appended.
  EXPECT_EQ(read_all(logs / "game_crash.log"),
            "\n==== " + stamp + " ====\nArguments: ['--network', 'O\\'Neil']\nboom\nat frame 3\n" +
                "\n==== " + stamp + " ====\nArguments: []\nsecond\n");
}

TEST(CrashLog, UnwritableLogIsReportedNotThrown) {
  TempDir dir;
  const fs::path blocker = dir.path() / "logs";
  // The temporary stream closes at the end of this statement, so a regular file already occupies
  // the folder's name when the log is written.
  std::ofstream(blocker) << "a file where the folder should be";
  EXPECT_FALSE(write_crash_log(blocker, {}, "lost"));
}

#ifndef _WIN32
// Runs body in a child process (the redirection rebinds the process's own
// streams) and answers its exit status.
template <typename Body>
int in_child(Body body) {
  // Text still buffered at the fork would be copied into the child and could be printed twice, so
  // both streams are emptied first.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  // _exit skips exit handlers and stream flushing that belong to the parent. A failed EXPECT
  // inside body would be recorded only in the child's memory, so body reports through its return
  // value instead.
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal gives -1, which matches no expected status.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ConsoleLog, BothStreamsGoToTheEmptiedLogFileLineByLine) {
  TempDir dir;
  const fs::path logs = dir.path() / "logs";
  fs::create_directories(logs);
  std::ofstream(logs / "game_output.log") << "old run\n";
  // Status 3 means the redirection was refused and 4 that the file content was wrong, so a failure
  // tells which step broke.
  const int status = in_child([&] {
    if (!redirect_console(logs)) return 3;
    std::printf("out line\n");
    std::fprintf(stderr, "err line\n");
    // Without a newline this stays in the buffer, so the read below must find two whole lines and
    // no "partial".
    std::printf("partial");
    // Line buffering: the whole lines are in the file before any flush.
    const std::string now = read_all(logs / "game_output.log");
    std::fflush(stdout);  // _exit below skips the normal flush at exit
    return now == "out line\nerr line\n" ? 0 : 4;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_all(logs / "game_output.log"), "out line\nerr line\npartial");
}

TEST(ConsoleLog, UnopenableFileSendsOutputToTheNullDevice) {
  TempDir dir;
  const fs::path logs = dir.path() / "logs";
  fs::create_directories(logs / "game_output.log");  // a folder: cannot be opened as a file
  const int status = in_child([&] {
    // A false answer is expected here, yet printing must still work: printf returns the character
    // count, or a negative number on error.
    if (redirect_console(logs)) return 3;
    return std::printf("into nothing\n") > 0 ? 0 : 4;
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(fs::is_directory(logs / "game_output.log"));
}

TEST(ConsoleLog, OnlyTheValueOneAsksForRedirection) {
  const char* old = std::getenv("QUATRANE_USE_OWN_CONSOLE");
  // The text is copied because later setenv calls may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  for (const auto& [value, expected] : std::vector<std::pair<const char*, bool>>{
           {"1", true}, {"0", false}, {"true", false}, {"", false}, {nullptr, false}}) {
    if (value) {
      setenv("QUATRANE_USE_OWN_CONSOLE", value, 1);
    } else {
      // A null value stands for the variable being absent, a different case from being set to an
      // empty text.
      unsetenv("QUATRANE_USE_OWN_CONSOLE");
    }
    EXPECT_EQ(console_redirect_requested(), expected) << (value ? value : "(unset)");
  }
  // The environment belongs to the whole process, so the state from before the test is put back
  // for the tests that follow. The old pointer only tells whether the variable was set.
  if (old) {
    setenv("QUATRANE_USE_OWN_CONSOLE", saved.c_str(), 1);
  } else {
    unsetenv("QUATRANE_USE_OWN_CONSOLE");
  }
}
#endif

}  // namespace
}  // namespace quatrane::shell
