// The program itself, started as a child process under the dummy drivers
// with its own data folder: start-up lines in their order, the console log
// file, bad network arguments falling back to a local game, and a clean end
// when the process is asked to quit (SDL turns SIGTERM into a quit event).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
  const std::string game = std::string(QUATRANE_BIN_DIR) + "/QuatraneGame";
  std::ostringstream cmd;
  cmd << "APPDATA='" << dir.string() << "' QUATRANE_USE_OWN_CONSOLE=1 QUATRANE_FRAME_STATS=1"
      << " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -s TERM 2 '" << game
      << "' --network Ann '{\"W\": \"Ann\"}' >/dev/null 2>&1";
  std::system(cmd.str().c_str());

  const auto lines = read_lines(dir / "Quatrane" / "logs" / "game_output.log");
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
