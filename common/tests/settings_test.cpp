/*
 * Checks how the player name and the bot levels are read from and written to a JSON settings file.
 * Each test works in its own TempFolder and passes the path along. Reading has no error result: an
 * absent or broken file gives the defaults. Writing returns a std::error_code, so a false value
 * means success. Two parameterised suites run one body over a table of cases, one for reading
 * levels and one for setting them.
 */
#include "common/settings.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "common/tests/temp_folder.h"

namespace quatrane::common {
namespace {

using testing::read_text;
using testing::TempFolder;
using testing::write_text;

// Flattens the levels to W, R, B, G after checking that the entries come in that order. The
// protocol's board message uses W, B, R, G instead, so the two orders must not be mixed.
std::array<std::string, 4> levels_in_order(const BotLevels& levels) {
  std::array<std::string, 4> out;
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(levels.entries[i].first, std::string(BOT_LEVEL_BOARDS[i]));
    out[i] = levels.entries[i].second;
  }
  return out;
}

struct LevelsCase {
  const char* name;
  const char* file_text;                // nullptr: no settings file
  std::array<std::string, 4> expected;  // W, R, B, G
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes.
void PrintTo(const LevelsCase& c, std::ostream* os) {
  *os << c.name;
}

class BotLevelsRead : public ::testing::TestWithParam<LevelsCase> {};

// A board takes its own entry if that is a known level, else "bot_level", else easy. In
// BadValuesFallBack the default "medium" is unknown, so B with "expert" and G with 5 end at easy;
// R keeps its "hard", and the "w" entry does not count for W.
TEST_P(BotLevelsRead, FallsBackPerBoard) {
  TempFolder dir;
  const auto file = dir.path() / "settings.json";
  if (GetParam().file_text) write_text(file, GetParam().file_text);
  EXPECT_EQ(levels_in_order(get_bot_levels(file)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BotLevelsRead,
    ::testing::Values(
        LevelsCase{"NoFile", nullptr, {"easy", "easy", "easy", "easy"}},
        LevelsCase{"OneBoardOverridesDefault",
                   R"({"bot_level": "hard", "bot_levels": {"W": "easy"}})",
                   {"easy", "hard", "hard", "hard"}},
        LevelsCase{"LevelsNotAnObject",
                   R"({"bot_level": "hard", "bot_levels": ["easy"]})",
                   {"hard", "hard", "hard", "hard"}},
        LevelsCase{
            "BadValuesFallBack",
            R"({"bot_level": "medium", "bot_levels": {"R": "hard", "B": "expert", "G": 5, "w": "hard"}})",
            {"easy", "hard", "easy", "easy"}},
        LevelsCase{"DefaultNotAString",
                   R"({"bot_level": 1, "bot_levels": {"G": "hard"}})",
                   {"easy", "easy", "easy", "hard"}},
        LevelsCase{"InvalidJson", R"({"bot_level": "hard")", {"easy", "easy", "easy", "easy"}},
        LevelsCase{"NotAnObject", R"(["hard"])", {"easy", "easy", "easy", "easy"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Settings, UnusableFileReadsAsDefaultsAndIsLeftAlone) {
  TempFolder dir;
  const auto file = dir.path() / "settings.json";
  for (const std::string text : {"", "{not json", "[1, 2]", "\"name\"", "null"}) {
    write_text(file, text);
    EXPECT_EQ(load_settings(file), DEFAULT_SETTINGS) << text;
    EXPECT_EQ(read_text(file), text) << "reading must not repair the file";
  }
  // A value nested far too deep, then a second key: the defaults, the file
  // as it was, and no crash however deep.
  const std::string deep = R"({"x": )" + std::string(100000, '[') + std::string(100000, ']') +
                           R"(, "player_name": "Ann", "bot_level": "hard"})";
  // The keys after the deep value are well formed, yet neither is used: a file that cannot be
  // parsed is dropped whole.
  write_text(file, deep);
  EXPECT_EQ(load_settings(file), DEFAULT_SETTINGS);
  EXPECT_EQ(get_player_name(file), "");
  EXPECT_EQ(get_bot_levels(file).level("W"), "easy");
  EXPECT_EQ(read_text(file), deep);
  // A name that is not text reads as no name.
  write_text(file, R"({"player_name": 5})");
  EXPECT_EQ(get_player_name(file), "");
  // A folder where the file should be reads as the defaults too.
  std::filesystem::remove(file);
  std::filesystem::create_directories(file);
  EXPECT_EQ(load_settings(file), DEFAULT_SETTINGS);
}

TEST(Settings, PlayerNameIsTrimmedAndOtherKeysSurviveInOrder) {
  TempFolder dir;
  const auto file = dir.path() / "settings.json";
  write_text(file, R"({"window": {"x": 3}, "player_name": "old", "bot_level": "hard"})");

  ASSERT_FALSE(set_player_name("  \tZo\xc3\xab Smith \n", file));

  EXPECT_EQ(get_player_name(file), "Zo\xc3\xab Smith");
  // Indent of 4, non-ASCII escaped, keys in their old order.
  EXPECT_EQ(read_text(file),
            "{\n"
            "    \"window\": {\n"
            "        \"x\": 3\n"
            "    },\n"
            "    \"player_name\": \"Zo\\u00eb Smith\",\n"
            "    \"bot_level\": \"hard\"\n"
            "}");
  EXPECT_EQ(levels_in_order(get_bot_levels(file))[0], "hard");

  // A blank name trims to nothing and is accepted without error, which clears the name.
  ASSERT_FALSE(set_player_name("   ", file));
  EXPECT_EQ(get_player_name(file), "");
}

TEST(Settings, FirstSaveCreatesTheFileFromDefaults) {
  TempFolder dir;
  // The Quatrane folder does not exist yet, so the save has to create it as well.
  const auto file = dir.path() / "Quatrane" / "settings.json";
  EXPECT_EQ(get_player_name(file), "");
  ASSERT_FALSE(set_player_name("Ann", file));
  // The file ends up with the name alone; the fallback level easy is not written into it.
  EXPECT_EQ(load_settings(file), Settings({{"player_name", "Ann"}}));
}

TEST(Settings, InvalidUtf8InANameIsStillWritten) {
  TempFolder dir;
  const auto file = dir.path() / "settings.json";
  ASSERT_FALSE(
      set_player_name("Bad\xff"
                      "Name",
                      file));
  const std::string text = read_text(file);
  for (unsigned char c : text) EXPECT_LT(c, 0x80);
  EXPECT_EQ(get_player_name(file), "Bad\xef\xbf\xbdName");  // U+FFFD in place of the bad byte
}

struct SetLevelCase {
  const char* name;
  const char* level;
  // std::nullopt means the level is for the four boards and for "bot_level" too.
  std::optional<std::string_view> board;
  bool written;
  std::array<std::string, 4> expected;  // levels read back afterwards
  const char* bot_level;                // "bot_level" in the file afterwards
};

void PrintTo(const SetLevelCase& c, std::ostream* os) {
  *os << c.name;
}

class SetBotLevel : public ::testing::TestWithParam<SetLevelCase> {};

// A file with B at hard is changed once and read back. Setting R to hard gives easy, hard, hard,
// easy: B keeps its entry, W and G take the default, and "bot_level" stays easy. Without a board,
// the four entries and "bot_level" become hard together. A refused level or board leaves the file
// byte for byte as it was.
TEST_P(SetBotLevel, AppliesEveryRule) {
  const SetLevelCase& c = GetParam();
  TempFolder dir;
  const auto file = dir.path() / "settings.json";
  const std::string before =
      R"({"player_name": "Ann", "bot_level": "easy", "bot_levels": {"B": "hard"}, "extra": [1]})";
  write_text(file, before);

  const std::error_code ec = set_bot_level(c.level, c.board, file);

  EXPECT_EQ(!ec, c.written);
  if (!c.written) {
    EXPECT_EQ(ec, std::errc::invalid_argument);
    EXPECT_EQ(read_text(file), before);
    return;
  }
  EXPECT_EQ(levels_in_order(get_bot_levels(file)), c.expected);
  const Settings saved = load_settings(file);
  EXPECT_EQ(saved["bot_level"], c.bot_level);
  EXPECT_EQ(saved["player_name"], "Ann");
  EXPECT_EQ(saved["extra"], Settings::array({1}));
  // The full map of four is stored, in board order.
  ASSERT_TRUE(saved["bot_levels"].is_object());
  // The order matters as well as the set, so the keys are joined in the order they are stored.
  std::string keys;
  for (const auto& [key, value] : saved["bot_levels"].items()) keys += key;
  EXPECT_EQ(keys, "WRBG");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetBotLevel,
    ::testing::Values(
        SetLevelCase{
            "AllBoards", "hard", std::nullopt, true, {"hard", "hard", "hard", "hard"}, "hard"},
        SetLevelCase{"OneBoard", "hard", "R", true, {"easy", "hard", "hard", "easy"}, "easy"},
        SetLevelCase{
            "OneBoardBackToEasy", "easy", "B", true, {"easy", "easy", "easy", "easy"}, "easy"},
        SetLevelCase{"UnknownBoard", "hard", "X", false, {}, ""},
        SetLevelCase{"LowerCaseBoard", "hard", "w", false, {}, ""},
        SetLevelCase{"UnknownLevel", "medium", std::nullopt, false, {}, ""},
        SetLevelCase{"LevelIsCaseSensitive", "Hard", "W", false, {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Settings, FailedWriteIsReportedAndLeavesNoTemporaryFile) {
  TempFolder dir;
  // The file's place is taken by a folder: the rename cannot replace it.
  const auto blocked = dir.path() / "settings.json";
  // The inner folder shows afterwards that the failed saves did not clear the blocker away.
  std::filesystem::create_directories(blocked / "keep");
  EXPECT_TRUE(save_settings(DEFAULT_SETTINGS, blocked));
  EXPECT_TRUE(set_player_name("Ann", blocked));
  EXPECT_TRUE(std::filesystem::exists(blocked / "keep"));

  // A parent that is a file cannot be created.
  write_text(dir.path() / "plain", "x");
  EXPECT_TRUE(save_settings(DEFAULT_SETTINGS, dir.path() / "plain" / "settings.json"));

  std::size_t entries = 0;
  // A failed save could have left a temporary file in this folder, which would raise the count
  // above two.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 2u) << "only the blocking folder and the plain file remain";

  // An array at the top level is refused, and no file appears for it.
  EXPECT_EQ(save_settings(Settings::array(), dir.path() / "other.json"),
            std::errc::invalid_argument);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "other.json"));
}

TEST(Settings, SaveReplacesAnExistingFileWhole) {
  TempFolder dir;
  const auto file = dir.path() / "settings.json";
  // The old file is far longer than the new text, so writing over it without truncation would
  // leave old bytes at the end and fail the comparison.
  write_text(file, std::string(4096, ' ') + R"({"player_name": "a very long old name"})");
  ASSERT_FALSE(save_settings(Settings({{"player_name", "B"}}), file));
  EXPECT_EQ(read_text(file), "{\n    \"player_name\": \"B\"\n}");
}

}  // namespace
}  // namespace quatrane::common
