#include <filesystem>

#include "game/shell/replay_mode.h"
#include "game/shell/saved_games.h"
#include "game/shell/tests/records_fixture.h"

namespace quatrane::shell {
namespace {

namespace fs = std::filesystem;
using testing::describe;
using testing::read_text;
using testing::write_text;

// A recorded game of eight plies, the position after each ply remembered, and
// a running game (three plies, a bot on Red) that the replay must not disturb.
class RecordsReplay : public testing::RecordsFixture {
 protected:
  void SetUp() override {
    positions.push_back(describe(shell.game()));
    for (auto [from, to] : {std::pair{"B5W", "D5W"},
                            {"B2R", "D2R"},
                            {"B8B", "C8B"},
                            {"B8G", "C8G"},
                            {"D5W", "D4B"},
                            {"B7R", "C7R"},
                            {"B3B", "D3B"},
                            {"B7G", "C7G"}}) {
      play(from, to);
      positions.push_back(describe(shell.game()));
    }
    recording = *records.record_filename;
    start_new_game(shell);
    play("B1W", "D1W");
    play("B1R", "C1R");
    play("B1B", "D1B");
    set_input_device(shell.player_control, 'R', *parse_device("ai_hard"));
    running = describe(shell);
    running_moves = shell.turn.game_metadata.moves;
    running_recording = *records.record_filename;
    running_recording_text = read_text(running_recording);
  }
  std::string resume() { return tmp / "Quatrane/replay_resume.json"; }
  void expect_running_game_back() {
    EXPECT_FALSE(records.replay);
    EXPECT_EQ(describe(shell), running);
    EXPECT_EQ(shell.turn.game_metadata.moves, running_moves);
    EXPECT_EQ(device_id(get_input_device(shell.player_control, 'R')), "ai_hard");
  }

  std::vector<std::string> positions;
  std::string recording, running, running_recording, running_recording_text;
  std::vector<MoveRecord> running_moves;
};

TEST_F(RecordsReplay, StepsThroughARecordingAndRestoresTheGame) {
  ASSERT_TRUE(start_replay(records, recording));
  ASSERT_TRUE(records.replay);
  EXPECT_TRUE(fs::exists(resume()));
  EXPECT_EQ(records.replay->name, fs::path(recording).stem().string());
  EXPECT_EQ(records.replay->count(), 8);
  EXPECT_EQ(describe(shell.game()), positions[0]);
  EXPECT_EQ(replay_title(*records.replay), "Replay: " + records.replay->name + "   move 0 of 8");

  step_replay(records, -1);  // Prev at 0 stays at 0
  EXPECT_EQ(records.replay->index, 0);
  for (int i = 1; i <= 8; ++i) {
    handle_replay_button(records, ReplayButton::Next);
    EXPECT_EQ(records.replay->index, i);
    EXPECT_EQ(describe(shell.game()), positions[i]) << i;
  }
  handle_replay_button(records, ReplayButton::Next);  // past the end: stays
  EXPECT_EQ(records.replay->index, 8);
  handle_replay_button(records, ReplayButton::Prev);
  EXPECT_EQ(describe(shell.game()), positions[7]);
  // The last position keeps its en passant flag as in play.
  EXPECT_NE(positions[7].find("Bpawn@D3Bme"), std::string::npos);

  // Nothing is recorded while watching, not even when the window closes.
  save_recording_at_exit(records);
  EXPECT_EQ(read_text(running_recording), running_recording_text);

  handle_replay_button(records, ReplayButton::Exit);
  expect_running_game_back();
  EXPECT_FALSE(fs::exists(resume()));
  // The running game records on into its own file.
  play("B1G", "C1G");
  EXPECT_EQ(*records.record_filename, running_recording);
  EXPECT_EQ(OrderedJson::parse(read_text(running_recording))["moves"].size(), 4u);
}

// Each step rebuilds the shown position as a load of that many records
// would: the same console line, and the watched file's metadata (with a key
// of its own) cut to the step as the live metadata.
TEST_F(RecordsReplay, EachStepPrintsWhatALoadOfItsRecordsPrints) {
  const std::string crafted = tmp / "Quatrane/recordings/crafted.json";
  OrderedJson meta = OrderedJson::parse(read_text(recording));
  meta["event"] = "club night";
  write_text(crafted, dump_ascii(meta, 2));

  ASSERT_TRUE(start_replay(records, crafted));
  for (int index : {1, 5, 8, 2, 0}) {
    SCOPED_TRACE(index);
    lines.clear();
    show_replay_position(records, index);
    EXPECT_EQ(lines, std::vector<std::string>{"GAME LOADED"});
    EXPECT_EQ(describe(shell.game()), positions[static_cast<std::size_t>(index)]);
    OrderedJson shown = meta;
    shown["moves"].erase(shown["moves"].begin() + index, shown["moves"].end());
    EXPECT_EQ(shell.turn.game_metadata.to_json(), shown);
  }
  handle_replay_button(records, ReplayButton::Exit);
  expect_running_game_back();
}

TEST_F(RecordsReplay, PlayingStepsEvery900MsAndRestartsFromTheEnd) {
  ASSERT_TRUE(start_replay(records, recording));
  clock.set(5000);
  handle_replay_button(records, ReplayButton::PlayPause);
  EXPECT_TRUE(records.replay->playing);
  EXPECT_EQ(replay_play_label(*records.replay), "Pause");
  clock.set(5899);
  update_replay(records);
  EXPECT_EQ(records.replay->index, 0);
  clock.set(5900);
  update_replay(records);
  EXPECT_EQ(records.replay->index, 1);
  clock.set(6700);
  update_replay(records);
  EXPECT_EQ(records.replay->index, 1);
  for (std::int64_t t = 6800; t <= 6800 + 900 * 10; t += 900) {
    clock.set(t);
    update_replay(records);
  }
  EXPECT_EQ(records.replay->index, 8);
  EXPECT_FALSE(records.replay->playing);  // stopped at the last record

  // Play at the end starts again from position 0.
  handle_replay_button(records, ReplayButton::PlayPause);
  EXPECT_EQ(records.replay->index, 0);
  EXPECT_TRUE(records.replay->playing);
  EXPECT_EQ(records.replay->last_step, clock.now_ms());
  EXPECT_EQ(describe(shell.game()), positions[0]);
  // Next stops playing.
  handle_replay_button(records, ReplayButton::Next);
  EXPECT_FALSE(records.replay->playing);
  EXPECT_EQ(records.replay->index, 1);
}

TEST_F(RecordsReplay, SavedGamesAndNamedReplaysAreAcceptedToo) {
  // Load the recorded game, save it as a game, and watch that.
  const std::string saved = tmp / "Quatrane/saved_games/watch me.json";
  fs::create_directories(fs::path(saved).parent_path());
  OrderedJson game = OrderedJson::object();
  game["game_metadata"] = OrderedJson::parse(read_text(recording));
  write_text(saved, dump_ascii(game, 4));
  ASSERT_TRUE(start_replay(records, saved));
  EXPECT_EQ(records.replay->name, "watch me");
  show_replay_position(records, 99);  // clamped
  EXPECT_EQ(records.replay->index, 8);
  EXPECT_EQ(describe(shell.game()), positions[8]);
  exit_replay(records);
  expect_running_game_back();
}

TEST_F(RecordsReplay, FilesThatCannotBeWatchedLeaveTheGameAlone) {
  struct Case {
    const char* name;
    std::string text;
    const char* notice;
  } cases[] = {
      {"not json", "{{{", "That file isn't a recorded game."},
      {"a list", "[]", "That file isn't a recorded game."},
      {"no moves", R"({"version": 1})", "That file isn't a recorded game."},
      {"moves not a list", R"({"moves": 3})", "That file isn't a recorded game."},
      {"inner metadata broken", R"({"game_metadata": {"moves": "x"}})",
       "That file isn't a recorded game."},
      {"broken record", R"({"moves": [{"from": {"file": "Z", "rank": 1, "board": "W"}}]})",
       "That file isn't a recorded game."},
      {"empty recording", R"({"version": 1, "date": "x", "moves": []})",
       "That recording has no moves."},
      // Its first move starts on an empty square: the bar would count moves
      // over a board that never changes.
      {"unplayable record",
       R"({"moves": [{"from": {"file": "C", "rank": 5, "board": "W"},
                      "to": {"file": "D", "rank": 5, "board": "W"}}]})",
       "Replay failed: move 1 cannot be played"},
  };
  for (const auto& c : cases) {
    lines.clear();
    write_text(tmp / "bad.json", c.text);
    EXPECT_FALSE(start_replay(records, tmp / "bad.json")) << c.name;
    EXPECT_EQ(records.notice.game_notice, c.notice) << c.name;
    EXPECT_FALSE(fs::exists(resume())) << c.name;
    expect_running_game_back();
  }
  EXPECT_FALSE(start_replay(records, tmp / "nothing here.json"));
  EXPECT_TRUE(has_line("REPLAY NOT OPENED: "));

  // The resume file cannot be written: nothing starts.
  fs::create_directories(resume());  // a folder in its place
  lines.clear();
  EXPECT_FALSE(start_replay(records, recording));
  EXPECT_TRUE(has_line("REPLAY NOT OPENED: "));
  EXPECT_EQ(records.notice.game_notice, "Replay could not be opened.");
  expect_running_game_back();
}

TEST_F(RecordsReplay, ALostResumeFileIsReportedAndTheReplayPositionStays) {
  ASSERT_TRUE(start_replay(records, recording));
  step_replay(records, 3);
  fs::remove(resume());
  exit_replay(records);
  EXPECT_FALSE(records.replay);
  EXPECT_TRUE(has_line("GAME NOT RESTORED AFTER REPLAY: "));
  EXPECT_EQ(describe(shell.game()), positions[3]);

  // A broken resume file stays in place for the player to rescue.
  ASSERT_TRUE(start_replay(records, recording));
  write_text(resume(), "garbage");
  exit_replay(records);
  EXPECT_TRUE(fs::exists(resume()));
}

// Closing the window while a replay is shown: the parked game comes back,
// is the one the recording gets, and no resume file is left behind.
TEST_F(RecordsReplay, ClosingDuringAReplayRestoresTheParkedGame) {
  ASSERT_TRUE(start_replay(records, recording));
  step_replay(records, 4);
  lines.clear();
  EXPECT_TRUE(save_recording_at_exit(records));
  expect_running_game_back();
  EXPECT_FALSE(fs::exists(resume()));
  EXPECT_TRUE(has_line("Replay closed on exit: the game is restored"));
  EXPECT_EQ(read_text(running_recording), running_recording_text);
}

// A program killed during a replay leaves the resume file: the next start
// brings that game back and removes the file; a broken file stays.
TEST_F(RecordsReplay, TheNextStartRestoresAGameParkedByAnUnfinishedReplay) {
  ASSERT_TRUE(start_replay(records, recording));
  step_replay(records, 2);
  ASSERT_TRUE(fs::exists(resume()));

  testing::CountingEvents events2;
  GameShell next(events2, clock);
  Records next_records(next, records_paths_in(tmp / "Quatrane"));
  std::vector<std::string> next_lines;
  next.hooks.console_line = [&](std::string_view line) { next_lines.emplace_back(line); };
  ASSERT_TRUE(restore_parked_game(next_records));
  EXPECT_EQ(describe(next), running);
  EXPECT_EQ(next.turn.game_metadata.moves, running_moves);
  EXPECT_EQ(device_id(get_input_device(next.player_control, 'R')), "ai_hard");
  EXPECT_FALSE(fs::exists(resume()));
  ASSERT_FALSE(next_lines.empty());
  EXPECT_EQ(next_lines.back(), "GAME RESTORED AFTER REPLAY: " + resume());
  EXPECT_EQ(next_records.notice.game_notice, "Game restored after an unfinished replay");
  EXPECT_FALSE(restore_parked_game(next_records));  // nothing left to restore

  write_text(resume(), "garbage");
  EXPECT_FALSE(restore_parked_game(next_records));
  EXPECT_TRUE(fs::exists(resume()));
}

TEST_F(RecordsReplay, AnotherReplayWhileWatchingKeepsTheParkedGame) {
  ASSERT_TRUE(start_replay(records, recording));
  step_replay(records, 5);
  ASSERT_TRUE(start_replay(records, recording));
  EXPECT_EQ(records.replay->index, 0);
  exit_replay(records);
  expect_running_game_back();
}

TEST_F(RecordsReplay, BarButtons) {
  // Without a replay a button does nothing (no game is rebuilt).
  const std::string before = describe(shell);
  handle_replay_button(records, ReplayButton::Next);
  EXPECT_EQ(describe(shell), before);
  ASSERT_TRUE(start_replay(records, recording));
  events.sounds.clear();
  handle_replay_button(records, ReplayButton::Next);
  EXPECT_EQ(records.replay->index, 1);
  EXPECT_TRUE(events.sounds.empty());  // the sound is the presentation's
  handle_replay_button(records, ReplayButton::Exit);
  expect_running_game_back();
}

}  // namespace
}  // namespace quatrane::shell
