/*
 * Checks the rules for recording files on disk: which names count as automatic, how a new name
 * avoids a taken one, which files pruning deletes and how contents are written. Naming and pruning
 * depend on each other, because a file is open to deletion only if its name has the automatic
 * pattern. Age comes from the modification time, not from the date in the name. Tests that touch
 * the disk each work in a TempFolder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "game/shell/json_files.h"
#include "game/shell/recording_files.h"
#include "game/shell/tests/records_test_util.h"

namespace quatrane::shell {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::write_text;

// std::tm counts years from 1900 and months from 0, so March 2026 is stored as 126 and 2.
std::tm local(int y, int mo, int d, int h, int mi, int s) {
  std::tm t{};
  t.tm_year = y - 1900, t.tm_mon = mo - 1, t.tm_mday = d, t.tm_hour = h, t.tm_min = mi,
  t.tm_sec = s;
  return t;
}

// The whole name must match, ignoring letter case, with an optional underscore and digits before
// the extension. A prefix such as "Saved " therefore takes a file out of pruning's reach.
TEST(RecordsRecordingNames, AutomaticNamePattern) {
  struct Case {
    const char* name;
    bool automatic;
  } cases[] = {
      {"Auto 2026-10-11 140327.json", true},
      {"auto 2026-10-11 140327.JSON", true},
      {"Auto 2026-10-11 140327_1.json", true},
      {"Auto 2026-10-11 140327_123.json", true},
      {"move_history_20261011_140327.json", true},
      {"MOVE_HISTORY_20261011_140327_7.json", true},
      {"Saved Auto 2026-10-11 140327.json", false},
      {"Auto 2026-10-11 140327_.json", false},
      {"Auto 2026-10-11 140327_x.json", false},
      {"Auto 2026-10-11 14032.json", false},
      {"Auto 2026-10-11_140327.json", false},
      {"Auto 2026-10-11 140327.json.bak", false},
      {"Auto 2026-10-11 140327", false},
      {"move_history_2026101_140327.json", false},
      {"Quatrane 2026-10-11 1403.json", false},
      {"game_2026-10-11_1403.json", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_auto_recording(c.name), c.automatic) << c.name;
}

TEST(RecordsRecordingNames, SameSecondGetsACounterAndTheFolderIsMade) {
  TempFolder tmp;
  const std::string folder = tmp / "recordings";  // not there yet
  const std::tm t = local(2026, 3, 4, 5, 6, 7);

  const auto first = make_record_filename(folder, t);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(fs::path(*first).filename(), "Auto 2026-03-04 050607.json");
  // The name counts as taken once a file has it, so each one is written before the next is asked
  // for.
  write_text(*first, "{}");

  const auto second = make_record_filename(folder, t);
  ASSERT_TRUE(second);
  EXPECT_EQ(fs::path(*second).filename(), "Auto 2026-03-04 050607_1.json");
  write_text(*second, "{}");
  EXPECT_EQ(fs::path(*make_record_filename(folder, t)).filename(), "Auto 2026-03-04 050607_2.json");
  EXPECT_TRUE(is_auto_recording(fs::path(*second).filename().string()));
}

class RecordsPruning : public ::testing::Test {
 protected:
  // A file whose modification time is `age` minutes in the past.
  std::string make(const std::string& name, int age) {
    const std::string path = tmp_ / ("recordings/" + name);
    write_text(path, "{}");
    // Set after the write, since writing stamps the file with the current time.
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(age));
    return path;
  }
  std::set<std::string> names() {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(tmp_ / "recordings"))
      out.insert(e.path().filename().string());
    return out;
  }
  static std::string auto_name(int i) {
    char buffer[64];
    // Padding to six digits, as in 000007 for 7, gives the time part the length the automatic
    // pattern demands.
    std::snprintf(buffer, sizeof buffer, "Auto 2026-01-01 %06d.json", i);
    return buffer;
  }
  TempFolder tmp_;
};

TEST_F(RecordsPruning, KeepsTheNewestFiftyAndNeverTouchesOtherFiles) {
  // 55 automatic recordings; i = 0 is the newest.
  for (int i = 0; i < 55; ++i) make(auto_name(i), i + 1);
  // This makes 56 automatic files, so six must go: numbers 50 to 54 and this one.
  make("move_history_20200101_000000.json", 500);  // old-style name, oldest of all
  make("Saved Auto 2020-01-01 000000.json", 1000);
  make("my game.json", 1000);
  make("notes.txt", 1000);

  ASSERT_TRUE(prune_recordings(tmp_ / "recordings", ""));
  const auto left = names();
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(left.count(auto_name(i))) << i;
  for (int i = 50; i < 55; ++i) EXPECT_FALSE(left.count(auto_name(i))) << i;
  EXPECT_FALSE(left.count("move_history_20200101_000000.json"));
  EXPECT_TRUE(left.count("Saved Auto 2020-01-01 000000.json"));
  EXPECT_TRUE(left.count("my game.json"));
  EXPECT_TRUE(left.count("notes.txt"));
  // Fifty automatic recordings plus the three files with other names.
  EXPECT_EQ(left.size(), 53u);
}

TEST_F(RecordsPruning, TheCurrentRecordingSurvivesEvenWhenOldest) {
  for (int i = 0; i < 50; ++i) make(auto_name(i), i + 1);
  const std::string current = make("Auto 2019-01-01 000000.json", 10000);
  // The same file named with a different letter case and a redundant part.
  std::string spelled = tmp_ / "Recordings/./AUTO 2019-01-01 000000.json";
  // The current recording is spared on top of the fifty newest, so 51 files remain. Its path must
  // be recognised despite the different spelling, or it would be deleted as the oldest.
  ASSERT_TRUE(prune_recordings(tmp_ / "recordings", spelled));
  EXPECT_TRUE(fs::exists(current));
  EXPECT_EQ(names().size(), 51u);

  // With no current recording named, the same file is merely the 51st by age and goes.
  ASSERT_TRUE(prune_recordings(tmp_ / "recordings", ""));
  EXPECT_FALSE(fs::exists(current));
}

TEST_F(RecordsPruning, MissingFolderIsReported) {
  EXPECT_FALSE(prune_recordings(tmp_ / "nowhere", ""));
}

TEST(RecordsJsonFiles, AtomicWriteReplacesAndLeavesNoTempFile) {
  TempFolder tmp;
  const std::string path = tmp / "a.json";
  ASSERT_TRUE(write_file_atomically(path, "one"));
  ASSERT_TRUE(write_file_atomically(path, "two"));
  EXPECT_EQ(testing::read_text(path), "two");
  // A temporary file left beside a.json would raise this count to two.
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(tmp.path())) ++files;
  EXPECT_EQ(files, 1);
}

TEST(RecordsJsonFiles, FailedWriteKeepsTheEarlierFile) {
  TempFolder tmp;
  const std::string path = tmp / "a.json";
  ASSERT_TRUE(write_file_atomically(path, "old"));
  // A folder where the file should go cannot be replaced by a file.
  fs::create_directory(tmp / "dir.json");
  EXPECT_FALSE(write_file_atomically(tmp / "dir.json", "x"));
  // Unlike make_record_filename, the writer does not create a missing folder; it fails.
  EXPECT_FALSE(write_file_atomically(tmp / "missing/a.json", "x"));
  EXPECT_EQ(testing::read_text(path), "old");
}

TEST(RecordsJsonFiles, DumpIsPlainAscii) {
  OrderedJson j = OrderedJson::object();
  j["name"] = "caf\xC3\xA9 \xFF";
  j["n"] = 1;
  EXPECT_EQ(dump_ascii(j, 2), "{\n  \"name\": \"caf\\u00e9 \\ufffd\",\n  \"n\": 1\n}");
}

}  // namespace
}  // namespace quatrane::shell
