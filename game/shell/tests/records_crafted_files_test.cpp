// Saved games made to hurt: values nested far deeper than any of our formats,
// unknown keys inside move records, a recording that would pass its size
// limit. Each is a real file in the test's data folder, loaded the way the
// menu or the lobby loads it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/shell/lobby_handling.h"
#include "game/shell/recordings.h"
#include "game/shell/replay_mode.h"
#include "game/shell/saved_games.h"
#include "game/shell/tests/records_fixture.h"

namespace quatrane::shell::testing {
namespace {

namespace fs = std::filesystem;

// White's first move as a file holds it, with extra text spliced into the record.
std::string first_move_record(const std::string& extra) {
  return R"({"move_number": 1, "promotion": null, "castling": false, "en_passant": false, )"
         R"("piece": "pawn", "color": "W", "from": {"file": "B", "rank": 2, "board": "W"}, )"
         R"("to": {"file": "D", "rank": 2, "board": "W"}, "capture": null)" +
         extra + "}";
}

std::string saved_game_text(const std::string& record, const std::string& metadata_extra = "") {
  return R"({"current_turn": "R", "turn_index": 1, "vulnerable_pawn": null, )"
         R"("game_metadata": {"version": 1, "date": "2026-10-11 14:03:27", )" +
         metadata_extra + R"("moves": [)" + record + "]}}";
}

class CraftedFilesTest : public RecordsFixture {
 protected:
  std::string saved(const std::string& name) { return tmp / ("Quatrane/saved_games/" + name); }
  void SetUp() override { fs::create_directories(tmp / "Quatrane/saved_games"); }
};

TEST_F(CraftedFilesTest, DeeplyNestedValuesAreRefusedLikeAnyUnreadableFile) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"deep_record.json", saved_game_text(first_move_record(R"(, "note": )" + deep))},
      {"deep_metadata.json", saved_game_text(first_move_record(""), R"("x": )" + deep + ", ")},
      {"deep_top.json", "{\"player_control\": " + deep + "}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    play("B2W", "D2W");
    const std::string before = describe(shell.game());
    write_text(saved(c.name), c.text);
    records.lobby_commands->push("LOAD_GAME|" + saved(c.name));
    handle_lobby_commands(records);
    EXPECT_EQ(describe(shell.game()), before);  // the running game is untouched
    EXPECT_EQ(records.notice.game_notice, "Load failed: not a saved game file.");
    EXPECT_TRUE(has_line("LOAD FAILED: ")) << lines.back();
    EXPECT_NE(lines.back().find("nesting deeper than 64 levels"), std::string::npos)
        << lines.back();
    // A replay of the file is refused the same way.
    start_new_game(shell);
    EXPECT_FALSE(start_replay(records, saved(c.name)));
    EXPECT_FALSE(records.replay);
  }
}

TEST_F(CraftedFilesTest, UnknownKeysOfAMoveRecordAreDroppedOnLoad) {
  // Nested junk inside the record, under a key no record has.
  std::string junk = "0";
  for (int i = 0; i < 25; ++i) junk = R"({"a": [)" + junk + R"(, "padding padding padding"]})";
  const std::string text = saved_game_text(first_move_record(R"(, "junk": )" + junk));
  write_text(saved("junk.json"), text);
  ASSERT_TRUE(load_game_from_file(records, saved("junk.json")));
  const OrderedJson moves = shell.turn.game_metadata.to_json()["moves"];
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_FALSE(moves[0].contains("junk"));
  // The record is the one the game itself writes for that move.
  const OrderedJson loaded = moves[0];
  start_new_game(shell);
  play("B2W", "D2W");
  EXPECT_EQ(shell.turn.game_metadata.to_json()["moves"][0].dump(), loaded.dump());

  // The recording written after the next move holds no trace of it, and
  // stays the size of a two-move game.
  ASSERT_TRUE(load_game_from_file(records, saved("junk.json")));
  play("B7R", "C7R");
  ASSERT_TRUE(records.record_filename);
  const std::string recording = read_text(*records.record_filename);
  EXPECT_EQ(recording.find("junk"), std::string::npos);
  EXPECT_EQ(recording.find("padding"), std::string::npos);
  EXPECT_LT(recording.size(), 2000u);
}

TEST_F(CraftedFilesTest, ARecordingPastItsSizeLimitIsRefused) {
  // The game metadata carries a key of its own that is bigger than the limit.
  const std::string big(MAX_RECORDING_BYTES, 'x');
  write_text(saved("big.json"),
             saved_game_text(first_move_record(""), R"("note": ")" + big + "\", "));
  play("B2W", "D2W");  // the running game's recording
  ASSERT_TRUE(records.record_filename);
  const std::string earlier = *records.record_filename;
  ASSERT_TRUE(load_game_from_file(records, saved("big.json")));
  const std::string earlier_text = read_text(earlier);
  lines.clear();
  play("B7R", "C7R");
  EXPECT_TRUE(has_line("RECORDING NOT SAVED: recording would be ")) << lines.back();
  // Nothing of the refused write reached the disk; the earlier recording stays.
  ASSERT_TRUE(records.record_filename);
  EXPECT_NE(*records.record_filename, earlier);
  EXPECT_FALSE(fs::exists(*records.record_filename));
  EXPECT_EQ(read_text(earlier), earlier_text);
}

}  // namespace
}  // namespace quatrane::shell::testing
