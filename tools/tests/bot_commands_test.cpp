// The bot commands of quatrane-tool, run as real child processes: output
// formats, determinism and argument errors.
#include <gtest/gtest.h>

// The child-process helpers of this test; the only platform difference.
#ifdef _WIN32
#include <process.h>
#define popen _popen
#define pclose _pclose
#define getpid _getpid
static int exit_status(int st) {
  return st;
}
static const char* const DROP_STDERR = " 2>nul";
#else
#include <sys/wait.h>
#include <unistd.h>
static int exit_status(int st) {
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}
static const char* const DROP_STDERR = " 2>/dev/null";
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct ToolRun {
  int status = -1;
  std::vector<std::string> lines;
};

ToolRun run_tool(const std::string& args) {
  ToolRun r;
  const std::string cmd = std::string("\"") + QUATRANE_TOOL + "\" " + args + DROP_STDERR;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return r;
  std::string out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  const int st = pclose(pipe);
  r.status = exit_status(st);
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) r.lines.push_back(line);
  return r;
}

// A saved game of four moves: every colour's first pawn double step.
std::filesystem::path write_saved_game() {
  auto dir =
      std::filesystem::temp_directory_path() / ("quatrane_bot_tool_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto path = dir / "four_moves.json";
  std::ofstream f(path);
  f << R"({"game_metadata": {"version": 1, "moves": [)";
  const char* boards = "WRBG";
  for (int i = 0; i < 4; ++i) {
    if (i) f << ",";
    f << R"({"move_number": )" << i + 1
      << R"(, "promotion": null, "castling": false, "en_passant": false, "piece": "pawn", "color": ")"
      << boards[i] << R"(", "from": {"file": "B", "rank": 4, "board": ")" << boards[i]
      << R"("}, "to": {"file": "D", "rank": 4, "board": ")" << boards[i]
      << R"("}, "capture": null})";
  }
  f << "]}}";
  return path;
}

TEST(ToolPerft, SearchBoardAgreesWithTheRules) {
  const auto saved = write_saved_game();
  std::vector<std::string> counts;
  for (const std::string& where : {std::string(), " --game \"" + saved.string() + "\""}) {
    const ToolRun rules = run_tool("perft 3" + where);
    const ToolRun search = run_tool("perft 3 --board search" + where);
    ASSERT_EQ(rules.status, 0) << where;
    ASSERT_EQ(search.status, 0) << where;
    ASSERT_EQ(search.lines.size(), 1u);
    EXPECT_EQ(search.lines, rules.lines) << where;
    counts.push_back(search.lines[0]);
  }
  EXPECT_EQ(counts[0], "8000");
  EXPECT_NE(counts[1], counts[0]);  // the saved game's position was used
  EXPECT_EQ(run_tool("perft 2 --board nonsense").status, 2);
  // The sweep compares both boards along seeded games, from the start or
  // from the saved game's position, and ends with one summary line.
  const std::regex summary(
      R"(^sweep: 2 playouts, \d+ positions compared \(two windows \d+, .*\), \d+ leaves, 0 mismatches$)");
  for (const std::string& where : {std::string(), " --game \"" + saved.string() + "\""}) {
    const ToolRun sweep = run_tool("perft 2 --sweep 2 --seed 3 --plies 24" + where);
    EXPECT_EQ(sweep.status, 0) << where;
    ASSERT_EQ(sweep.lines.size(), 1u) << where;
    EXPECT_TRUE(std::regex_match(sweep.lines[0], summary)) << sweep.lines[0];
  }
  std::filesystem::remove_all(saved.parent_path());
}

TEST(ToolBench, OneLinePerPositionAndADeterministicTotal) {
  const ToolRun first = run_tool("bench --depth 3");
  ASSERT_EQ(first.status, 0);
  ASSERT_GE(first.lines.size(), 13u);  // at least 12 positions and the total
  const std::regex total(R"(^bench: (\d+) nodes \d+ ms \d+ nps$)");
  std::smatch m1, m2;
  ASSERT_TRUE(std::regex_match(first.lines.back(), m1, total)) << first.lines.back();
  const ToolRun second = run_tool("bench --depth 3");
  ASSERT_TRUE(std::regex_match(second.lines.back(), m2, total));
  EXPECT_EQ(m1[1], m2[1]);
  EXPECT_GT(std::stoll(m1[1]), 0);
  EXPECT_EQ(run_tool("bench --depth zero").status, 2);
}

TEST(ToolBestmove, PrintsTheMoveAndTheSearchFigures) {
  const ToolRun hard = run_tool("bestmove --level hard --depth 3 --seed 7");
  ASSERT_EQ(hard.status, 0);
  ASSERT_EQ(hard.lines.size(), 2u);
  const std::regex move(R"(^[A-D][1-8][WRBG] [A-D][1-8][WRBG]$)");
  EXPECT_TRUE(std::regex_match(hard.lines[0], move)) << hard.lines[0];
  std::smatch m;
  ASSERT_TRUE(
      std::regex_match(hard.lines[1], m, std::regex(R"(^depth 3 nodes (\d+) seconds \d+\.\d+$)")))
      << hard.lines[1];
  const ToolRun again = run_tool("bestmove --level hard --depth 3 --seed 7");
  EXPECT_EQ(again.lines[0], hard.lines[0]);
  EXPECT_EQ(again.lines[1].substr(0, again.lines[1].find(" seconds")),
            hard.lines[1].substr(0, hard.lines[1].find(" seconds")));

  const auto saved = write_saved_game();
  const ToolRun easy = run_tool("bestmove --game \"" + saved.string() + "\" --level easy --seed 1");
  ASSERT_EQ(easy.status, 0);
  ASSERT_EQ(easy.lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(easy.lines[0], move));
  EXPECT_EQ(easy.lines[0][2], 'W');  // White is to move again after four moves
  EXPECT_EQ(easy.lines[1].rfind("depth 0 nodes 0 seconds ", 0), 0u);
  std::filesystem::remove_all(saved.parent_path());

  for (const char* bad : {"bestmove --level medium", "bestmove", "bestmove --level hard --time x",
                          "bestmove --level hard --game /nonexistent/file.json"})
    EXPECT_EQ(run_tool(bad).status, 2) << bad;
}

TEST(ToolMatch, PlaysWholeGamesAndCountsTheResults) {
  const ToolRun r =
      run_tool("match --a hard:nodes=3000 --b random --games 3 --max-plies 60 --jobs 2");
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.lines.size(), 4u);
  EXPECT_NE(r.lines[0].find("plays R+G"),
            std::string::npos);  // game 1 is odd: A plays Red and Green
  std::smatch m;
  ASSERT_TRUE(std::regex_match(r.lines.back(), m, std::regex(R"(^result: (\d+) (\d+) (\d+)$)")));
  EXPECT_EQ(std::stoi(m[1]) + std::stoi(m[2]) + std::stoi(m[3]), 3);
  // Node budgets and the seed make the games reproducible, whatever the jobs.
  const ToolRun again =
      run_tool("match --a hard:nodes=3000 --b random --games 3 --max-plies 60 --jobs 1");
  EXPECT_EQ(again.lines, r.lines);
  for (const char* bad : {"match --a hard:time=-1 --b easy --games 1", "match --a easy --games 2",
                          "match --a easy --b easy --games 0"})
    EXPECT_EQ(run_tool(bad).status, 2) << bad;
}

// Seed 3's game 62 reaches a position where Green is to move with no legal
// move while another colour's checkmate waits; the game must end there
// instead of stopping with nobody able to move.
TEST(ToolMatch, NoGameStopsWithoutAResult) {
  const ToolRun r = run_tool("match --a easy --b random --games 62 --seed 3 --jobs 4");
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.lines.size(), 63u);
  for (const auto& line : r.lines) EXPECT_EQ(line.find("no legal move"), std::string::npos) << line;
  EXPECT_NE(r.lines[61].find("Green checkmated"), std::string::npos) << r.lines[61];
}

}  // namespace
