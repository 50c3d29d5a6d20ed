#include <sys/stat.h>

#include <filesystem>

#include "game/shell/lobby_handling.h"
#include "game/shell/recordings.h"
#include "game/shell/replay_mode.h"
#include "game/shell/saved_games.h"
#include "game/shell/tests/records_fixture.h"

namespace quatrane::shell {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::wait_until;
using testing::write_text;

class RecordsLobbyHandling : public testing::RecordsFixture {
 protected:
  void SetUp() override { fs::create_directories(tmp / "Quatrane/saved_games"); }
  void queue(const std::string& line) { records.lobby_commands->push(line); }
  void network(bool host) {
    auto& net = shell.network.settings;
    net.network_game = true;
    net.network_is_host = host;
    net.local_player_name = "Ann";
    net.network_board_owners = {{'W', "Ann"}, {'R', "AI"}, {'B', "Bob"}, {'G', "AI"}};
  }
  std::string devices() {
    std::string out;
    for (rules::Color c : rules::TURN_ORDER)
      out += std::string(device_id(get_input_device(shell.player_control, c))) + " ";
    return out;
  }
};

TEST_F(RecordsLobbyHandling, CommandsOfOneFrameAreAllHandledOldestFirst) {
  play("B2W", "D2W");
  const std::string path = tmp / "Quatrane/saved_games/with space.json";
  queue("SAVE_GAME|" + path);
  queue("NOTICE|first");
  queue("WHAT|ever");
  queue("NOTICE|second");
  handle_lobby_commands(records);
  EXPECT_TRUE(records.lobby_commands->empty());
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(records.notice.game_notice, "second");
  EXPECT_EQ(records.notice.game_notice_until, clock.now_ms() + 4000);
  EXPECT_TRUE(has_line("GAME SAVED: " + path));
  EXPECT_TRUE(has_line("LOBBY COMMAND IGNORED: WHAT|ever"));

  // LOAD_GAME of that file brings the game back after a new one.
  start_new_game(shell);
  queue("LOAD_GAME|" + path);
  handle_lobby_commands(records);
  EXPECT_EQ(shell.turn.move_history.size(), 1u);
  EXPECT_EQ(records.notice.game_notice, "Game loaded: with space.json");
}

TEST_F(RecordsLobbyHandling, NoticeLastsFourSecondsUnlessReplaced) {
  queue("NOTICE|Host paused the game");
  handle_lobby_commands(records);
  EXPECT_TRUE(notice_visible(records.notice, clock.now_ms()));
  clock.advance(3999);
  EXPECT_TRUE(notice_visible(records.notice, clock.now_ms()));
  clock.advance(1);
  EXPECT_FALSE(notice_visible(records.notice, clock.now_ms()));
  queue("NOTICE|again");
  handle_lobby_commands(records);
  clock.advance(2000);
  queue("NOTICE|newer");
  handle_lobby_commands(records);
  clock.advance(3000);  // 5 s after "again", 3 s after "newer"
  EXPECT_TRUE(notice_visible(records.notice, clock.now_ms()));
  EXPECT_EQ(records.notice.game_notice, "newer");
}

TEST_F(RecordsLobbyHandling, ReplayCommandsAndTheExitRequest) {
  play("B2W", "D2W");
  const std::string rec = *records.record_filename;
  const std::string bad = tmp / "no such folder/r.json";
  const std::string good = tmp / "Quatrane/recordings/keep.json";

  queue("SAVE_REPLAY_EXIT|" + bad);
  handle_lobby_commands(records);
  EXPECT_FALSE(records.exit_requested);
  EXPECT_EQ(records.notice.game_notice, "Replay could not be saved.");

  queue("SAVE_REPLAY|" + good);
  handle_lobby_commands(records);
  EXPECT_TRUE(fs::exists(good));
  EXPECT_FALSE(records.exit_requested);
  queue("SAVE_REPLAY_EXIT|" + good);
  handle_lobby_commands(records);
  EXPECT_TRUE(records.exit_requested);

  network(true);
  queue("REPLAY_GAME|" + rec);
  handle_lobby_commands(records);
  EXPECT_FALSE(records.replay);  // ignored in a network game
  shell.network.settings.network_game = false;
  queue("REPLAY_GAME|" + rec);
  handle_lobby_commands(records);
  ASSERT_TRUE(records.replay);

  // A save that arrives while a replay is shown (at position 0, no moves)
  // saves the running game with its move.
  ASSERT_TRUE(shell.turn.game_metadata.moves.empty());
  queue("SAVE_GAME|" + (tmp / "during.json"));
  handle_lobby_commands(records);
  EXPECT_FALSE(records.replay);
  EXPECT_EQ(OrderedJson::parse(read_text(tmp / "during.json"))["game_metadata"]["moves"].size(),
            1u);
}

TEST_F(RecordsLobbyHandling, BotLevelReDerivesNetworkControl) {
  // Local game: levels change, player control does not.
  queue("BOT_LEVEL|hard");
  handle_lobby_commands(records);
  EXPECT_EQ(*records.network_bot_levels.find('G'), common::BotLevel::Hard);
  EXPECT_EQ(devices(), "human human human human ");

  network(true);
  queue("BOT_LEVEL|R|easy");
  handle_lobby_commands(records);
  EXPECT_EQ(devices(), "human ai_easy network ai_hard ");
  EXPECT_TRUE(has_line("NETWORK PLAYER CONTROL: "));
  // A malformed line changes no level but control is derived again anyway.
  set_input_device(shell.player_control, 'W', *parse_device("network"));
  queue("BOT_LEVEL|X|hard");
  handle_lobby_commands(records);
  EXPECT_EQ(devices(), "human ai_easy network ai_hard ");

  // On a client every AI board is played over the network.
  network(false);
  queue("BOT_LEVEL|W|hard");
  handle_lobby_commands(records);
  EXPECT_EQ(devices(), "human network network network ");

  // The network link may bring its own derivation.
  int calls = 0;
  records.setup_network_player_control = [&] { ++calls; };
  queue("BOT_LEVEL|hard");
  handle_lobby_commands(records);
  EXPECT_EQ(calls, 1);
}

TEST_F(RecordsLobbyHandling, SpectatorIsANetworkClientWithoutABoard) {
  struct Case {
    bool network, host;
    const char* w;
    bool spectator;
  } cases[] = {
      {false, false, "network", false},  // local games have no spectators
      {true, true, "network", false},    // nor has the host
      {true, false, "network", true},
      {true, false, "human", false},
  };
  for (const auto& c : cases) {
    shell.network.settings.network_game = c.network;
    shell.network.settings.network_is_host = c.host;
    for (rules::Color color : rules::TURN_ORDER)
      set_input_device(shell.player_control, color, *parse_device("network"));
    set_input_device(shell.player_control, 'W', *parse_device(c.w));
    EXPECT_EQ(is_spectator(shell), c.spectator) << c.network << c.host << c.w;
  }
}

TEST_F(RecordsLobbyHandling, AFileDialogAnswerIsActedOnInALaterFrame) {
  play("B2W", "D2W");
  const std::string script = tmp / "chooser.sh";
  const std::string chosen = tmp / "picked/my save";
  write_text(script, "#!/bin/sh\nprintf '%s\\n' '" + chosen + "'\n");
  ::chmod(script.c_str(), 0755);
  fs::create_directories(tmp / "picked");
  ::setenv(FILE_CHOOSER_ENV, script.c_str(), 1);
  ASSERT_TRUE(open_file_dialog(records, "save"));
  ASSERT_TRUE(wait_until([&] { return !file_dialog_open(records); }));
  ::unsetenv(FILE_CHOOSER_ENV);
  handle_lobby_commands(records);
  ASSERT_TRUE(fs::exists(chosen + ".json"));
  EXPECT_EQ(records.notice.game_notice, "Game saved: my save.json");
  EXPECT_EQ(OrderedJson::parse(read_text(chosen + ".json"))["game_metadata"]["moves"].size(), 1u);
}

TEST_F(RecordsLobbyHandling, ExportGameWritesTheRunningGameAsText) {
  play("B2W", "D2W");
  set_input_device(shell.player_control, 'G', DEVICE_AI_HARD);
  const std::string path = tmp / "Quatrane/saved_games/my game.pgn";
  queue("EXPORT_GAME|" + path);
  handle_lobby_commands(records);
  EXPECT_EQ(records.notice.game_notice, "Game exported: my game.pgn");
  const std::string text = read_text(path);
  EXPECT_NE(text.find("[Green \"Hard Bot\"]\n"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("\n\n1. B2W-D2W\n")) << text;

  // A folder in the way: the failure is told, the game goes on.
  fs::create_directories(tmp / "Quatrane/saved_games/taken.pgn");
  queue("EXPORT_GAME|" + tmp / "Quatrane/saved_games/taken.pgn");
  handle_lobby_commands(records);
  EXPECT_EQ(records.notice.game_notice, "Export failed.");
  EXPECT_TRUE(has_line("EXPORT FAILED: "));
  EXPECT_EQ(shell.turn.move_history.size(), 1u);
}

TEST_F(RecordsLobbyHandling, RecordingSubmenuItems) {
  play("B2W", "D2W");
  const std::string rec = *records.record_filename;
  // A chooser that answers with the recording; an opener that notes its folder.
  const std::string bin = tmp / "bin";
  fs::create_directories(bin);
  write_text(bin + "/chooser", "#!/bin/sh\nprintf '%s\\n' '" + rec + "'\n");
  // Written aside and renamed, so the test never reads a half-written note.
  write_text(bin + "/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + tmp.path() +
                                    "/opening'\nmv '" + tmp.path() + "/opening' '" + tmp.path() +
                                    "/opened'\n");
  ::chmod((bin + "/chooser").c_str(), 0755);
  ::chmod((bin + "/xdg-open").c_str(), 0755);
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  struct RestoreEnv {
    std::string path;
    ~RestoreEnv() {
      ::setenv("PATH", path.c_str(), 1);
      ::unsetenv(FILE_CHOOSER_ENV);
    }
  } restore{old_path};
  ::setenv(FILE_CHOOSER_ENV, (bin + "/chooser").c_str(), 1);
  ::setenv("PATH", (bin + ":" + old_path).c_str(), 1);

  // What the Recording submenu's buttons ask of the records (the buttons
  // themselves, their sounds and the Replay Game button that a network game
  // disables, are the popup tests' business).
  toggle_recording(records);
  EXPECT_FALSE(shell.recording_enabled);
  toggle_recording(records);
  EXPECT_TRUE(shell.recording_enabled);

  // Export Game asks where to write the text; the answer comes back as a line.
  ASSERT_TRUE(open_file_dialog(records, "export"));
  ASSERT_TRUE(wait_until([&] { return !file_dialog_open(records); }));
  EXPECT_EQ(records.lobby_commands->try_pop(), "EXPORT_GAME|" + rec);

  ASSERT_TRUE(open_recordings_folder(records));
  ASSERT_TRUE(wait_until([&] { return fs::exists(tmp / "opened"); }));
  EXPECT_EQ(read_text(tmp / "opened"), (tmp / "Quatrane/recordings"));

  ASSERT_TRUE(open_file_dialog(records, "open_replay"));
  ASSERT_TRUE(wait_until([&] { return !file_dialog_open(records); }));
  handle_lobby_commands(records);
  ASSERT_TRUE(records.replay);
  EXPECT_EQ(records.replay->count(), 1);
  exit_replay(records);

  // No opener at all: the failure line.
  ::setenv("PATH", (tmp / "empty").c_str(), 1);
  lines.clear();
  open_recordings_folder(records);
  EXPECT_TRUE(has_line("RECORDINGS FOLDER NOT OPENED: "));
}

}  // namespace
}  // namespace quatrane::shell
