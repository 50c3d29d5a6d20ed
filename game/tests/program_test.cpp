// The program itself, started as a child process under the dummy drivers
// with its own data folder: start-up lines in their order, the console log
// file, bad network arguments falling back to a local game, and a clean end
// when the process is asked to quit (SDL turns SIGTERM into a quit event).
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
extern char** environ;
#endif

namespace {

#ifndef _WIN32

std::vector<std::string> read_lines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

int index_of_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
  }
  return -1;
}

TEST(Program, BadNetworkArgumentsGiveALocalGameAndAnOrderlyEnd) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("quatrane_program_" +
                    std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::filesystem::create_directories(dir);
  std::string game = std::string(QUATRANE_BIN_DIR) + "/QuatraneGame";
  const auto log_file = dir / "Quatrane" / "logs" / "game_output.log";
  std::vector<std::string> env = {"APPDATA=" + dir.string(), "QUATRANE_USE_OWN_CONSOLE=1",
                                  "QUATRANE_FRAME_STATS=1", "SDL_VIDEODRIVER=dummy",
                                  "SDL_AUDIODRIVER=dummy"};
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name != "APPDATA" && name != "QUATRANE_USE_OWN_CONSOLE" && name != "QUATRANE_FRAME_STATS" &&
        name != "SDL_VIDEODRIVER" && name != "SDL_AUDIODRIVER") {
      env.push_back(entry);
    }
  }
  std::vector<std::string> args = {game, "--network", "Ann", R"({"W": "Ann"})"};
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, game.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);

  // Asked to quit once its window is up: SDL's quit signal handler is in
  // place from then on, so the end is orderly however long start-up took.
  const auto started = [&] {
    for (const auto& line : read_lines(log_file)) {
      if (line.rfind("DISPLAY: work area ", 0) == 0) return true;
    }
    return false;
  };
  int status = 0;
  bool exited = false;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!started() && std::chrono::steady_clock::now() < give_up) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!exited) {
    kill(pid, started() ? SIGTERM : SIGKILL);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  const auto lines = read_lines(log_file);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(),
            "ERROR reading network startup data: expected 4 arguments after "
            "--network, got 2");
  const int display = index_of_prefix(lines, "DISPLAY: work area ");
  const int closed = index_of_prefix(lines, "Window closed: shutting down.");
  EXPECT_GT(display, 0);
  EXPECT_GT(closed, display);
  EXPECT_EQ(index_of_prefix(lines, "NETWORK GAME STARTED"), -1);
  EXPECT_EQ(index_of_prefix(lines, "Missing: "), -1);
  std::filesystem::remove_all(dir);
}

#endif

}  // namespace
