// quatrane-tool lan-server as a real child process, spoken to over loopback.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "common/line_splitter.h"
#include "common/transport.h"

// POSIX leaves it to the program to declare this. It is passed to posix_spawn so that the child
// gets the test's environment.
extern char** environ;

namespace {

// The test that receives a Child must reap pid with waitpid and close out with fclose; there is no
// destructor to do it.
struct Child {
  pid_t pid = -1;
  FILE* out = nullptr;
};

// Starts the tool with its stdout on a pipe that the test reads through Child::out. Its stderr is
// not redirected and shows up with the test's own.
Child spawn_tool(const std::vector<std::string>& args) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv;
  std::string tool = QUATRANE_TOOL;
  argv.push_back(tool.data());
  // argv wants mutable, null-terminated strings, so it points into tool and copy, which must stay
  // unchanged until posix_spawn returns.
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  Child child;
  EXPECT_EQ(posix_spawn(&child.pid, tool.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to give up its write end, or reading would never reach end of file after the
  // child exits.
  close(fds[1]);
  child.out = fdopen(fds[0], "r");
  return child;
}

// An empty result means end of file or a read error. A blank line still has its newline, so it
// comes back as "\n".
std::string read_line(FILE* in) {
  char buffer[512];
  if (!std::fgets(buffer, sizeof buffer, in)) return {};
  return buffer;
}

}  // namespace

TEST(LanServerTool, ServesAClientAndStopsOnInterrupt) {
  // Port 0 lets the system pick a free port, so the real number has to be read from the tool's
  // output.
  Child child = spawn_tool({"lan-server", "--port", "0"});
  ASSERT_NE(child.out, nullptr);
  // "SERVER  Server listening on 0.0.0.0:{port}.   hh:mm:ss"
  int port = 0;
  for (int i = 0; i < 5 && port == 0; ++i) {
    const std::string line = read_line(child.out);
    ASSERT_EQ(line.rfind("SERVER  ", 0), 0u) << line;
    const auto at = line.find("listening on 0.0.0.0:");
    // The searched text is 21 characters long, so the number starts at at + 21; stoi stops at the
    // full stop after it.
    if (at != std::string::npos) port = std::stoi(line.substr(at + 21));
  }
  ASSERT_GT(port, 0);

  // The host comes from another address than 127.0.0.1: unlike the server
  // inside a lobby, the dedicated one takes the first HOST from anywhere.
  quatrane::common::TcpOptions from_elsewhere;
  from_elsewhere.local_address = "127.0.0.2";
  auto result =
      quatrane::common::connect_tcp("127.0.0.1", static_cast<std::uint16_t>(port), from_elsewhere);
  ASSERT_TRUE(result.transport) << result.error;
  auto& link = *result.transport;
  // A terminal sends CR LF; that is fine too.
  ASSERT_FALSE(link.send("HOST|Hana||PRIVATE\r"));
  ASSERT_FALSE(link.send("ASSIGN_BOARD|B|AI"));
  quatrane::common::LineSplitter splitter;
  std::vector<std::string> lines;
  // TCP keeps no message boundaries: one receive may bring several lines or part of one, so the
  // splitter is kept across calls. A closed connection fails the assertion instead of looping on.
  while (lines.size() < 6) {
    const auto r = link.receive();
    ASSERT_EQ(r.kind, quatrane::common::Received::Kind::DATA);
    splitter.feed(r.data, lines);
  }
  EXPECT_EQ(lines[0], "REQUEST_NAME");
  EXPECT_EQ(lines[1].rfind("WELCOME|Hana|HOST|", 0), 0u);
  // Colour and holder alternate: W is Hana, B the AI, R and G are empty.
  EXPECT_EQ(lines[5], "BOARD_ASSIGNMENTS|W|Hana|B|AI|R||G|");

  kill(child.pid, SIGINT);
  int status = 0;
  // Nothing reads the pipe during this wait, so the closing output has to fit its buffer. It stays
  // readable after the child has exited.
  ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string rest;
  while (true) {
    const std::string line = read_line(child.out);
    if (line.empty()) break;
    rest += line;
  }
  EXPECT_NE(rest.find("Host has left the server."), std::string::npos) << rest;
  EXPECT_NE(rest.find("Server stopped."), std::string::npos) << rest;
  fclose(child.out);
}

// An interrupt sent the moment the port is announced still stops the server
// cleanly: the handlers are in place before that line is written.
TEST(LanServerTool, StopsCleanlyOnInterruptRightAfterAnnouncingItsPort) {
  // Whether the signal lands in a gap depends on timing, so one pass would prove little.
  for (int round = 0; round < 20; ++round) {
    Child child = spawn_tool({"lan-server", "--port", "0"});
    ASSERT_NE(child.out, nullptr);
    std::string line;
    while (line.find("listening on") == std::string::npos) {
      line = read_line(child.out);
      // An empty line here means the tool ended before announcing a port; without this check the
      // loop would spin forever.
      ASSERT_FALSE(line.empty()) << "round " << round;
    }
    kill(child.pid, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
    // With no handler installed, SIGINT would kill the process and WIFEXITED would be false.
    ASSERT_TRUE(WIFEXITED(status)) << "round " << round << ": killed by signal "
                                   << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    fclose(child.out);
  }
}

TEST(LanServerTool, RefusesBadArguments) {
  // The cases cover text, out-of-range numbers and, last, an option without its value.
  const std::vector<std::vector<std::string>> bad = {
      {"--port", "x"},          {"--port", "70000"},      {"--port", "-1"},
      {"--message-rate", "-5"}, {"--message-burst", "0"}, {"--message-rate"}};
  for (const auto& args : bad) {
    std::vector<std::string> all = {"lan-server"};
    all.insert(all.end(), args.begin(), args.end());
    Child child = spawn_tool(all);
    int status = 0;
    // This returns only because the tool gives up by itself: a server that accepted the argument
    // would keep running and block the test here.
    ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
    EXPECT_EQ(WEXITSTATUS(status), 2) << args[0];
    fclose(child.out);
  }
}

#endif  // _WIN32
