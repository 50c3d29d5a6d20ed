// quatrane-tool perft and moves, run as a real child process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Outcome of one child run. The status stays -1 when fork or waitpid fails or when a signal ends
// the child, so a crash cannot be mistaken for an exit code, which is 0 or more.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Reads in binary so that the tests compare the exact bytes, newlines included. A file that cannot
// be opened gives an empty string, not an error.
std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random suffix keeps test processes that run at the same time apart, since the file names
    // inside the directory are fixed.
    dir_ = std::filesystem::temp_directory_path() /
           ("quatrane_tool_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Runs the tool with its output in two files (no shell in between).
  ToolRun run(const std::vector<std::string>& args) {
    // Every run in a test reuses these two files, so a ToolRun holds copies of the text, and the
    // O_TRUNC below clears what the previous run left.
    const std::string out = (dir_ / "out").string();
    const std::string err = (dir_ / "err").string();
    // Owns the characters that argv points into. It must be complete before the pointers are taken
    // and stay unchanged until execv, as growing the vector could move the strings.
    std::vector<std::string> argv_text = {QUATRANE_TOOL};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    // execv finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);

    ToolRun r;
    const pid_t pid = fork();
    // The child leaves only through execv or _exit. Returning or calling exit here would carry on
    // the test program in a second process and could flush its buffered output twice. Code 127
    // matches neither 0 nor 2, the statuses the tests expect.
    if (pid == 0) {
      const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out_fd < 0 || err_fd < 0) _exit(127);
      // Descriptors 1 and 2 stay open across execv, so the tool writes to the files without
      // knowing it.
      dup2(out_fd, 1);
      dup2(err_fd, 2);
      execv(argv[0], argv.data());
      _exit(127);
    }
    int raw = 0;
    // Waiting comes before reading: only once the child has ended are both files complete.
    if (pid < 0 || waitpid(pid, &raw, 0) != pid) return r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_all(out);
    r.err = read_all(err);
    return r;
  }
  std::string game(const std::string& name) const {
    return (std::filesystem::path(QUATRANE_SOURCE_DIR) / "tools" / "tests" / "games" / name)
        .string();
  }
  std::filesystem::path write(const std::string& name, const std::string& text) const {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a child can open it.
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return dir_ / name;
  }

  std::filesystem::path dir_;
};

// A final newline adds no extra entry: "a\nb\n" gives two lines and "" gives none. Blank lines in
// the middle do count, which matters for fixed indexes into the result.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(ToolTest, PerftFromTheStart) {
  const std::pair<const char*, const char*> cases[] = {{"0", "1\n"}, {"1", "20\n"}, {"2", "400\n"}};
  for (const auto& [depth, expected] : cases) {
    const ToolRun r = run({"perft", depth});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
  }
  // Here the option comes before the depth, and the rules board must give the same 20 as the
  // default one.
  EXPECT_EQ(run({"perft", "--board", "rules", "1"}).out, "20\n");
}

TEST_F(ToolTest, MovesFromTheStart) {
  const ToolRun r = run({"moves"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = lines_of(r.out);
  // Must be an ASSERT: front and back on an empty vector are undefined.
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines.front(), "A2W C1W");
  EXPECT_EQ(lines.back(), "B8W D8W");
  EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "B2W D2W"), lines.end());
}

// Saved positions: the move that the file sets up is offered, and perft 1
// agrees with the move list.
TEST_F(ToolTest, SavedGames) {
  struct Case {
    const char* file;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  // Empty lists are still useful, because each file also goes through the comparison of perft with
  // the number of listed moves.
  const std::vector<Case> cases = {
      {"castling_ready.json", {"A5W A7W", "A5W A6W"}, {"A5W A3W"}},
      {"castled.json", {"A1R B1R"}, {}},
      {"en_passant_ready.json", {"D4B C3B", "D4B C4B"}, {}},
      {"en_passant_taken.json", {}, {}},
      {"captured_king.json", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const ToolRun moves = run({"moves", "--game", game(c.file)});
    ASSERT_EQ(moves.status, 0) << moves.err;
    EXPECT_EQ(moves.err, "");
    const auto lines = lines_of(moves.out);
    for (const auto& m : c.present)
      EXPECT_NE(std::find(lines.begin(), lines.end(), m), lines.end()) << m;
    for (const auto& m : c.absent)
      EXPECT_EQ(std::find(lines.begin(), lines.end(), m), lines.end()) << m;
    const ToolRun perft = run({"perft", "1", "--game", game(c.file)});
    // One move per line, so 20 lines must give "20\n", and an empty list "0\n".
    EXPECT_EQ(perft.out, std::to_string(lines.size()) + "\n");
  }

  // The promoted queen checks the Red king from A3R, next to it: the king
  // or the rook on A1R takes it, nothing else is legal.
  for (const char* file : {"promotion_in_record.json", "promotion_only.json"}) {
    SCOPED_TRACE(file);
    // Comparing the whole output also catches an extra move or a changed order.
    EXPECT_EQ(run({"moves", "--game", game(file)}).out, "A1R A3R\nA4R A3R\n");
    EXPECT_EQ(run({"perft", "1", "--game", game(file)}).out, "2\n");
  }
}

TEST_F(ToolTest, ReplayLinesGoToStandardError) {
  // Neither record can be played from the start: the first move is refused and the second starts
  // on an empty square. Both are skipped, so the position is still the initial one with its 20
  // moves, and the status stays 0.
  const auto path = write("skips.json", R"({"game_metadata": {"moves": [
      {"from": {"file": "B", "rank": 2, "board": "W"}, "to": {"file": "C", "rank": 3, "board": "W"}},
      {"from": {"file": "C", "rank": 5, "board": "W"}, "to": {"file": "D", "rank": 5, "board": "W"}}
  ]}})");
  const ToolRun r = run({"perft", "1", "--game", path.string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "20\n");
  const auto err = lines_of(r.err);
  ASSERT_EQ(err.size(), 2u) << r.err;
  // rfind with position 0 can match only at the very beginning, so this is a prefix test.
  EXPECT_EQ(err[0].rfind("FAILED: ", 0), 0u);
  EXPECT_EQ(err[1].rfind("MISSING PIECE ", 0), 0u);
}

TEST_F(ToolTest, BadInputExitsWithStatusTwo) {
  const auto not_json = write("not.json", "this is not json");
  const auto no_moves = write("nomoves.json", R"({"game_metadata": {}})");
  const auto bad_record = write("bad.json", R"({"game_metadata": {"moves": [{"to": 1}]}})");
  // Nested far past anything our files hold: refused, not a stack overflow.
  const auto deep =
      write("deep.json", R"({"game_metadata": {"moves": [{"x": )" + std::string(100000, '[') +
                             std::string(100000, ']') + "}]}}");
  // Covers missing, malformed and surplus arguments, options that do not go together, such as a
  // seed without a sweep, and unusable files. The brackets in the deep file are balanced, so its
  // nesting is the only thing extreme about its syntax.
  const std::vector<std::vector<std::string>> cases = {
      {"perft"},
      {"perft", "-1"},
      {"perft", "two"},
      {"perft", "3x"},
      {"perft", "1", "2"},
      {"perft", "1", "--board", "mailbox"},
      {"perft", "1", "--board"},
      {"perft", "1", "--frobnicate"},
      {"perft", "2", "--sweep"},
      {"perft", "2", "--sweep", "0"},
      {"perft", "2", "--sweep", "many"},
      {"perft", "2", "--sweep", "3", "--plies", "-4"},
      {"perft", "2", "--sweep", "3", "--board", "search"},
      {"perft", "2", "--seed", "4"},
      {"perft", "1", "--game", (dir_ / "missing.json").string()},
      {"perft", "1", "--game", not_json.string()},
      {"perft", "1", "--game", no_moves.string()},
      {"perft", "1", "--game", bad_record.string()},
      {"moves", "--game", not_json.string()},
      {"perft", "1", "--game", deep.string()},
      {"moves", "--game", deep.string()},
      {"bestmove", "--game", deep.string()},
      {"moves", "--game"},
      {"moves", "extra"},
  };
  for (const auto& args : cases) {
    std::string label;
    for (const auto& a : args) label += a + " ";
    SCOPED_TRACE(label);
    const ToolRun r = run(args);
    // A tool killed by a signal shows up as -1 and one that failed to start as 127, so neither
    // passes for a proper refusal.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(r.err.empty());
  }
  // A file problem is one clear line.
  const ToolRun r = run({"moves", "--game", not_json.string()});
  EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
  EXPECT_NE(r.err.find("not.json"), std::string::npos);
}

// export: a saved game and a recording as text, on standard output or into
// a file; bad input is one clear line and status 2, and writes nothing.
TEST_F(ToolTest, ExportWritesTheGameAsText) {
  const ToolRun saved = run({"export", game("en_passant_taken.json")});
  ASSERT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(saved.err, "");
  const auto lines = lines_of(saved.out);
  // Guards the fixed indexes below, the last of which is 10.
  ASSERT_EQ(lines.size(), 11u) << saved.out;
  EXPECT_EQ(lines[0], "[Event \"Quatrane game\"]");
  EXPECT_EQ(lines[6], "[Result \"*\"]");
  // Each number covers one turn of all four players. In round 2 the pawn going from B3B to D3B
  // passes C3B, which is where the capture on the next line lands.
  EXPECT_EQ(lines[9], "1. B5W-D5W B1R-D1R B1B-D1B B1G-D1G 2. D5W-D4B B2R-D2R B3B-D3B B2G-D2G");
  EXPECT_EQ(lines[10], "3. D4BxC3B/ep");

  // A recording is the game metadata alone.
  const auto recording = write("Auto 2026-10-11 140327.json", R"({"version": 1,
      "date": "2026-10-11 14:03:27", "moves": [{"move_number": 1, "promotion": null,
      "castling": false, "en_passant": false, "piece": "pawn", "color": "W",
      "from": {"file": "B", "rank": 2, "board": "W"}, "to": {"file": "D", "rank": 2, "board": "W"},
      "capture": null}]})");
  const auto out = dir_ / "game.pgn";
  // The recording's name contains spaces and still arrives as one argument, because execv takes
  // the list as it is.
  const ToolRun written = run({"export", recording.string(), "--output", out.string()});
  ASSERT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(written.out, "");
  const std::string text = read_all(out);
  // The tag takes only the day from "2026-10-11 14:03:27" and writes it with dots.
  EXPECT_NE(text.find("[Date \"2026.10.11\"]\n"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("\n\n1. B2W-D2W\n")) << text;

  // Well-formed JSON whose only move starts on an empty square. Perft skips such a record and goes
  // on, while export must refuse the whole game.
  const auto unplayable = write("unplayable.json", R"({"game_metadata": {"moves": [
      {"from": {"file": "C", "rank": 5, "board": "W"}, "to": {"file": "D", "rank": 5, "board": "W"}}
  ]}})");
  const std::vector<std::vector<std::string>> bad = {
      {"export"},
      {"export", game("castled.json"), game("castled.json")},
      {"export", game("castled.json"), "--frobnicate"},
      {"export", game("castled.json"), "--output"},
      {"export", (dir_ / "missing.json").string()},
      {"export", write("not.json", "[1, 2").string()},
      {"export", unplayable.string(), "--output", (dir_ / "never.pgn").string()},
  };
  for (const auto& args : bad) {
    // The first case has no second argument, so args[1] would be out of range there.
    SCOPED_TRACE(args.size() > 1 ? args[1] : "no file");
    const ToolRun r = run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(r.err.empty());
  }
  // Moves are counted from 1 in the message.
  EXPECT_NE(run({"export", unplayable.string()}).err.find("move 1 cannot be played"),
            std::string::npos);
  // The last case in the loop named this file as its output, so it must not exist even as an empty
  // file.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "never.pgn"));
}

}  // namespace
