#include <filesystem>
#include <set>

#include "game/shell/saved_games.h"
#include "game/shell/tests/records_fixture.h"

namespace quatrane::shell {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::write_text;

class RecordsRecording : public testing::RecordsFixture {
 protected:
  std::string rec_dir() { return tmp / "Quatrane/recordings"; }
  std::set<std::string> files() {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(rec_dir(), ec))
      out.insert(e.path().filename().string());
    return out;
  }
};

TEST_F(RecordsRecording, EveryMoveRewritesOneFileWithTheMetadata) {
  // No moves, no file.
  start_new_game(shell);
  save_recording_at_exit(records);
  EXPECT_TRUE(files().empty());

  play("B2W", "D2W");
  ASSERT_TRUE(records.record_filename);
  EXPECT_EQ(fs::path(*records.record_filename).filename(), "Auto 2026-10-11 140327.json");
  play("B2R", "D2R");
  EXPECT_EQ(files(), (std::set<std::string>{"Auto 2026-10-11 140327.json"}));
  // The metadata itself, indented by 2.
  EXPECT_EQ(read_text(*records.record_filename), dump_ascii(shell.turn.game_metadata.to_json(), 2));
  EXPECT_TRUE(
      read_text(*records.record_filename).starts_with("{\n  \"version\": 1,\n  \"date\": "));

  // The next game, started in the same second, gets a file of its own.
  start_new_game(shell);
  EXPECT_FALSE(records.record_filename);
  play("B3W", "D3W");
  EXPECT_EQ(fs::path(*records.record_filename).filename(), "Auto 2026-10-11 140327_1.json");
  EXPECT_EQ(
      OrderedJson::parse(read_text(rec_dir() + "/Auto 2026-10-11 140327.json"))["moves"].size(),
      2u);
}

TEST_F(RecordsRecording, TheSwitchStopsWritesAndResumesInTheSameFile) {
  play("B2W", "D2W");
  const std::string file = *records.record_filename;
  toggle_recording(records);
  play("B2R", "D2R");
  EXPECT_EQ(OrderedJson::parse(read_text(file))["moves"].size(), 1u);
  save_recording_at_exit(records);  // closing the window while off writes nothing
  EXPECT_EQ(OrderedJson::parse(read_text(file))["moves"].size(), 1u);
  toggle_recording(records);
  play("B2B", "D2B");
  EXPECT_EQ(*records.record_filename, file);
  EXPECT_EQ(OrderedJson::parse(read_text(file))["moves"].size(), 3u);
}

TEST_F(RecordsRecording, StartingTheFiftyFirstDeletesTheOldestButNoOtherFile) {
  for (int i = 0; i < 50; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "Auto 2025-01-01 %06d.json", i);
    write_text(rec_dir() + "/" + name, "{}");
    fs::last_write_time(rec_dir() + "/" + name,
                        fs::file_time_type::clock::now() - std::chrono::hours(100 - i));
  }
  write_text(rec_dir() + "/Saved Auto 2020-01-01 000000.json", "{}");
  fs::last_write_time(rec_dir() + "/Saved Auto 2020-01-01 000000.json",
                      fs::file_time_type::clock::now() - std::chrono::hours(1000));
  play("B2W", "D2W");
  const auto left = files();
  EXPECT_EQ(left.size(), 51u);
  EXPECT_FALSE(left.count("Auto 2025-01-01 000000.json"));  // the oldest
  EXPECT_TRUE(left.count("Auto 2025-01-01 000001.json"));
  EXPECT_TRUE(left.count("Saved Auto 2020-01-01 000000.json"));
  EXPECT_TRUE(left.count("Auto 2026-10-11 140327.json"));
  // Later writes to the same file do not prune again.
  write_text(rec_dir() + "/Auto 2019-01-01 000000.json", "{}");
  fs::last_write_time(rec_dir() + "/Auto 2019-01-01 000000.json",
                      fs::file_time_type::clock::now() - std::chrono::hours(2000));
  play("B2R", "D2R");
  EXPECT_TRUE(files().count("Auto 2019-01-01 000000.json"));
}

TEST_F(RecordsRecording, AFailedWriteIsReportedAndLosesOnlyThatWrite) {
  fs::create_directories(tmp / "Quatrane");
  write_text(rec_dir(), "a file where the folder should be");
  play("B2W", "D2W");
  EXPECT_TRUE(has_line("RECORDING NOT SAVED: "));
  EXPECT_EQ(shell.turn.game_metadata.moves.size(), 1u);  // the game goes on
  fs::remove(rec_dir());
  play("B2R", "D2R");
  ASSERT_TRUE(records.record_filename);
  EXPECT_EQ(OrderedJson::parse(read_text(*records.record_filename))["moves"].size(), 2u);
}

// A data folder that cannot be written (here a file stands where the
// recordings folder should be): one notice and one console line for the
// whole run of failures, not one per move; play goes on.
TEST_F(RecordsRecording, AnUnwritableFolderIsShownOnceAndPlayGoesOn) {
  fs::create_directories(tmp / "Quatrane");
  write_text(rec_dir(), "a file where the folder should be");
  const std::string notice = "Can't write to " + rec_dir() + ": recordings are off";
  auto failures = [&] {
    int n = 0;
    for (const auto& l : lines) n += l.starts_with("RECORDING NOT SAVED: ");
    return n;
  };
  play("B2W", "D2W");
  EXPECT_EQ(records.notice.game_notice, notice);
  records.notice.game_notice.clear();
  play("B2R", "D2R");
  play("B2B", "D2B");
  EXPECT_EQ(failures(), 1);
  EXPECT_EQ(records.notice.game_notice, "");
  EXPECT_EQ(shell.turn.game_metadata.moves.size(), 3u);
  EXPECT_TRUE(shell.recording_enabled);  // promotions still go into the move list

  // Writable again: the next move writes the whole game. A later failure
  // (a folder now stands where the file was) is reported on the console
  // again; the notice is not repeated.
  fs::remove(rec_dir());
  play("B2G", "D2G");
  ASSERT_TRUE(records.record_filename);
  EXPECT_EQ(OrderedJson::parse(read_text(*records.record_filename))["moves"].size(), 4u);
  fs::remove(*records.record_filename);
  fs::create_directories(*records.record_filename);
  play("B3W", "D3W");
  play("B3R", "D3R");
  EXPECT_EQ(failures(), 2);
  EXPECT_EQ(records.notice.game_notice, "");
}

TEST_F(RecordsRecording, NamedReplays) {
  play("B2W", "D2W");
  fs::create_directories(rec_dir());
  struct Case {
    std::string chosen, written, notice;
  } cases[] = {
      {rec_dir() + "/Final.json", rec_dir() + "/Final.json", "Replay saved: Final"},
      {rec_dir() + "/Auto 2026-10-11 140327_4.json",
       rec_dir() + "/Saved Auto 2026-10-11 140327_4.json",
       "Replay saved: Saved Auto 2026-10-11 140327_4"},
      {rec_dir() + "/move_history_20261011_140327.json",
       rec_dir() + "/Saved move_history_20261011_140327.json",
       "Replay saved: Saved move_history_20261011_140327"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(save_replay_to_file(records, c.chosen)) << c.chosen;
    EXPECT_EQ(records.notice.game_notice, c.notice);
    ASSERT_TRUE(fs::exists(c.written)) << c.written;
    const OrderedJson j = OrderedJson::parse(read_text(c.written));
    EXPECT_TRUE(j.contains("player_control"));
    EXPECT_EQ(j["game_metadata"], shell.turn.game_metadata.to_json());
  }
  EXPECT_FALSE(fs::exists(rec_dir() + "/Auto 2026-10-11 140327_4.json"));

  EXPECT_FALSE(save_replay_to_file(records, tmp / "missing folder/r.json"));
  EXPECT_TRUE(has_line("REPLAY NOT SAVED: "));
  EXPECT_EQ(records.notice.game_notice, "Replay could not be saved.");
}

}  // namespace
}  // namespace quatrane::shell
