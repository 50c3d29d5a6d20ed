/*
 * Follows a lobby command from raw bytes to its effect: the reader trims and decodes lines into a
 * LobbyCommandQueue, parse_lobby_command splits a line into kind and argument, and
 * apply_bot_level_line turns one kind of line into new levels. The reader loop runs once inside
 * this process on a plain pipe, then as a started thread on the real standard input of a child
 * process. That child is this same program, launched by run_reader_child with an environment
 * variable that enables an otherwise skipped test. The other tests are case tables, plus one that
 * fills the queue from four threads.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

// POSIX leaves this declaration to the program; posix_spawn gets it below so that the child
// inherits the variable set just before.
extern char** environ;

#include "game/shell/lobby_commands.h"

namespace quatrane::shell {
namespace {

// Stops at the first empty answer without waiting, so call it once the producers are done or later
// lines are missed.
std::vector<std::string> drain(LobbyCommandQueue& queue) {
  std::vector<std::string> out;
  while (auto line = queue.try_pop()) out.push_back(*line);
  return out;
}

TEST(RecordsLobbyReader, ReadsLinesFromAPipeTrimmedAndDecoded) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The stream takes over fds[0], so the fclose below also closes the read end.
  std::FILE* in = ::fdopen(fds[0], "rb");
  ASSERT_NE(in, nullptr);
  LobbyCommandQueue queue;
  std::thread reader([&] { read_lobby_commands(in, queue); });

  const std::string bytes =
      "  SAVE_GAME|/tmp/my games/a.json \r\n"
      "\n"
      "   \r\n"
      "NOTICE|caf\xC3\xA9 \xFF ok\n"
      "\tBOT_LEVEL|R|hard\t\n"
      "LOAD_GAME|/x.json";  // no line feed before the end of input
  // Closing the write end straight after this gives the reader its end of input; without that the
  // join would never return.
  ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fds[1]);
  reader.join();  // the reader ends with its input
  std::fclose(in);

  // Six lines go in and four come out: the two blank ones are dropped, inner spaces stay, and the
  // last line counts without its line feed.
  EXPECT_EQ(drain(queue), (std::vector<std::string>{
                              "SAVE_GAME|/tmp/my games/a.json",
                              "NOTICE|caf\xC3\xA9 \xEF\xBF\xBD ok",
                              "BOT_LEVEL|R|hard",
                              "LOAD_GAME|/x.json",
                          }));
}

// The child half of ReaderThreadInAChildProcess: runs only when started by it.
TEST(RecordsLobbyReaderChild, EchoesWhatTheReaderQueues) {
  const char* mode = std::getenv("QUATRANE_READER_CHILD");
  if (mode == nullptr) GTEST_SKIP() << "started as a child of the reader tests only";
  auto queue = std::make_shared<LobbyCommandQueue>();
  const bool started = start_lobby_command_reader(queue);
  std::printf("started=%d\n", started ? 1 : 0);
  if (!started) return;
  // At most 500 rounds of 10 ms, about five seconds, so a missing end line makes the parent's text
  // comparison fail instead of hanging it.
  for (int i = 0; i < 500; ++i) {
    while (auto line = queue->try_pop()) {
      std::printf("LINE:%s\n", line->c_str());
      if (*line == "NOTICE|end") {
        std::fflush(stdout);
        return;  // the reader still waits on stdin; it must not keep the process alive
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Runs this test program again as a child with its standard input on a pipe
// (or closed) and answers what it printed and its exit status.
std::pair<std::string, int> run_reader_child(const std::string& input, bool close_stdin) {
  // The child reads from in[0] and writes to out[1]; the parent keeps in[1] and out[0].
  int in[2], out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) return {"pipe failed", -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (close_stdin) {
    posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  }
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  ::setenv("QUATRANE_READER_CHILD", "1", 1);
  // On Linux this path names the running program. The filter limits the child to the echo test, so
  // it cannot start children of its own.
  std::string exe = "/proc/self/exe", filter = "--gtest_filter=RecordsLobbyReaderChild.*";
  char* argv[] = {exe.data(), filter.data(), nullptr};
  pid_t pid = -1;
  // The environment is read during this call, so the variable is set before it and removed right
  // after, which keeps the echo test skipped in this process.
  const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ);
  ::unsetenv("QUATRANE_READER_CHILD");
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (rc != 0) return {"spawn failed", -1};
  if (!close_stdin) {
    (void)!::write(in[1], input.data(), input.size());  // stdin stays open until the child is gone
  }
  std::string text;
  char buffer[4096];
  // Ends when no process holds the write end any more, which is why the parent closed its own
  // out[1] first. Reading before waitpid also keeps the child from blocking on a full pipe.
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(in[1]);
  ::close(out[0]);
  // The child's output also holds GoogleTest's own progress lines, so just the two known prefixes
  // are kept.
  std::string ours;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line.starts_with("LINE:") || line.starts_with("started=")) ours += line + "\n";
    at = end + 1;
  }
  // A child ended by a signal has no exit status and is reported as -1.
  return {ours, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(RecordsLobbyReader, ReaderThreadInAChildProcess) {
  auto [text, status] =
      run_reader_child(" SAVE_GAME|/a b.json\r\n\nBOT_LEVEL|hard\nNOTICE|end\n", false);
  // The parent still held the pipe open when the child ended, so status 0 also shows that a reader
  // waiting on stdin does not block a normal exit.
  EXPECT_EQ(status, 0);
  EXPECT_EQ(text, "started=1\nLINE:SAVE_GAME|/a b.json\nLINE:BOT_LEVEL|hard\nLINE:NOTICE|end\n");

  // Without a standard input nothing is started.
  std::tie(text, status) = run_reader_child("", true);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(text, "started=0\n");
}

// A sequence cut short becomes one replacement character for all its bytes, as E2 82 does, while
// overlong and surrogate forms get one per byte: two for C0 AF, three for ED A0 80.
TEST(RecordsLobbyReader, Utf8DecodingReplacesOnlyBadBytes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},          // euro sign, valid
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // four-byte sequence
      {"a\x80"
       "b",
       "a\xEF\xBF\xBD"
       "b"},                                                     // lone continuation byte
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong form
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"x\xE2\x82", "x\xEF\xBF\xBD"},
      {"\xE2\x82"
       "A",
       "\xEF\xBF\xBD"
       "A"},  // cut short by a plain letter                // cut short at the end
  };
  for (const auto& c : cases) EXPECT_EQ(decode_utf8_lossy(c.in), c.out) << c.in;
}

// The split is at the first "|", so later bars belong to the argument. An unknown command keeps
// its whole line as the argument, leaving the full text available for a message.
TEST(RecordsLobbyCommands, ParsesTheCommandWordAndKeepsTheWholeArgument) {
  struct Case {
    std::string line;
    LobbyCommandKind kind;
    std::string argument;
  } cases[] = {
      {"SAVE_GAME|C:/a b|c.json", LobbyCommandKind::SaveGame, "C:/a b|c.json"},
      {"SAVE_REPLAY|r.json", LobbyCommandKind::SaveReplay, "r.json"},
      {"SAVE_REPLAY_EXIT|r.json", LobbyCommandKind::SaveReplayExit, "r.json"},
      {"REPLAY_GAME|x", LobbyCommandKind::ReplayGame, "x"},
      {"LOAD_GAME|", LobbyCommandKind::LoadGame, ""},
      {"BOT_LEVEL|W|easy", LobbyCommandKind::BotLevel, "W|easy"},
      {"NOTICE|Host paused | back soon", LobbyCommandKind::Notice, "Host paused | back soon"},
      {"save_game|x", LobbyCommandKind::Unknown, "save_game|x"},  // letter case is exact
      {"SAVE_GAME x", LobbyCommandKind::Unknown, "SAVE_GAME x"},  // the "|" is part of the word
      {"HELLO", LobbyCommandKind::Unknown, "HELLO"},
  };
  for (const auto& c : cases) {
    const LobbyCommand cmd = parse_lobby_command(c.line);
    EXPECT_EQ(cmd.kind, c.kind) << c.line;
    EXPECT_EQ(cmd.argument, c.argument) << c.line;
  }
}

// Accepted lines have a level alone, for all boards, or one capital colour letter and then a
// level. A rejected line must leave the levels as they were.
TEST(RecordsLobbyCommands, BotLevelShapes) {
  constexpr auto E = common::BotLevel::Easy;
  constexpr auto H = common::BotLevel::Hard;
  struct Case {
    std::string line;
    bool accepted;
    NetworkBotLevels after;  // starting from all easy; W, R, B, G
  } cases[] = {
      {"BOT_LEVEL|hard", true, {{H, H, H, H}}},
      {"BOT_LEVEL|R|hard", true, {{E, H, E, E}}},
      {"BOT_LEVEL|G|easy", true, {{E, E, E, E}}},
      {"BOT_LEVEL|X|hard", false, {}},
      {"BOT_LEVEL|r|hard", false, {}},
      {"BOT_LEVEL|RG|hard", false, {}},
      {"BOT_LEVEL|R|medium", false, {}},
      {"BOT_LEVEL|Hard", false, {}},
      {"BOT_LEVEL|", false, {}},
      {"BOT_LEVEL|R|B|hard", false, {}},
      {"BOT_LEVEL|hard|R", false, {}},
  };
  for (const auto& c : cases) {
    // Fresh levels for each case; the rejected rows expect {}, which equals this untouched start.
    NetworkBotLevels levels;
    EXPECT_EQ(apply_bot_level_line(c.line, levels), c.accepted) << c.line;
    EXPECT_EQ(levels, c.after) << c.line;
  }
}

TEST(RecordsLobbyCommands, QueueKeepsOrderAcrossProducerThreads) {
  LobbyCommandQueue queue;
  std::vector<std::thread> producers;
  for (int t = 0; t < 4; ++t) {
    producers.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) queue.push(std::to_string(t) + ":" + std::to_string(i));
    });
  }
  // An empty queue ends the loop below, so all lines must be in before it starts.
  for (auto& p : producers) p.join();
  // Each producer's lines come out in the order it put them in.
  int next[4] = {0, 0, 0, 0};
  int total = 0;
  while (auto line = queue.try_pop()) {
    // A line such as "2:37" has a one-digit producer number, so the count starts at index 2.
    const int t = (*line)[0] - '0';
    EXPECT_EQ(line->substr(2), std::to_string(next[t]));
    ++next[t];
    ++total;
  }
  EXPECT_EQ(total, 2000);
  EXPECT_TRUE(queue.empty());
}

}  // namespace
}  // namespace quatrane::shell
