// The game session headless: its frame steps in order, the events it passes
// on to the presentation, the network link's place and the bot job's stop.
#include "game/shell/game_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "game/shell/tests/records_test_util.h"
#include "game/shell/turns.h"

namespace quatrane::shell {
namespace {

using namespace std::chrono_literals;

struct Presentation final : ShellEvents {
  void play_sound(Sound sound) override { sounds.push_back(sound); }
  void move_performed(const rules::Move&, bool replay) override { moves += replay ? 0 : 1; }
  void new_game_started() override { ++new_games; }
  void game_loaded(bool over, rules::PiecePtr) override { loads.push_back(over); }
  std::vector<Sound> sounds;
  int moves = 0;
  int new_games = 0;
  std::vector<bool> loads;
};

// Records each call with the pause flag it saw.
struct ScriptedLink final : NetworkLink {
  std::vector<std::string>* calls;
  bool ended = false;
  explicit ScriptedLink(std::vector<std::string>* c) : calls(c) {}
  bool server_ended_game() override {
    calls->push_back("ended?");
    return ended;
  }
  void send_requested_game_state(GameSession&) override { calls->push_back("send state"); }
  void run_frame(GameSession&, bool paused) override {
    calls->push_back(paused ? "network paused" : "network");
  }
};

class GameSessionTest : public ::testing::Test {
 protected:
  GameSessionTest()
      : session(clock, records_paths_in(std::filesystem::path(dir.path()) / "Quatrane"),
                &presentation) {
    session.shell().hooks.console_line = [this](std::string_view l) { lines.emplace_back(l); };
  }

  testing::TempFolder dir;
  ManualClock clock;
  Presentation presentation;
  GameSession session;
  std::vector<std::string> lines;
};

TEST_F(GameSessionTest, PassesTheShellsEventsOnAndRecordsItsMoves) {
  GameShell& shell = session.shell();
  handle_board_click(shell, *rules::parse_square("B2W"));
  handle_board_click(shell, *rules::parse_square("D2W"));
  EXPECT_EQ(presentation.moves, 1);
  EXPECT_EQ(presentation.sounds, (std::vector<Sound>{Sound::Select, Sound::PawnMove}));
  // The session's records wrote the recording of that move.
  ASSERT_TRUE(session.records().record_filename);
  EXPECT_TRUE(std::filesystem::exists(*session.records().record_filename));
  session.save_recording_on_exit();
  EXPECT_EQ(lines.back(), "Recording saved on exit: " + *session.records().record_filename);
  start_new_game(shell);
  EXPECT_EQ(presentation.new_games, 1);
}

TEST_F(GameSessionTest, LobbyCommandsRunAndAskToEnd) {
  session.records().lobby_commands->push("NOTICE|Host paused");
  EXPECT_FALSE(session.run_lobby_commands());
  EXPECT_EQ(session.records().notice.game_notice, "Host paused");
  handle_board_click(session.shell(), *rules::parse_square("B2W"));
  handle_board_click(session.shell(), *rules::parse_square("D2W"));
  const auto replay = std::filesystem::path(dir.path()) / "r.json";
  session.records().lobby_commands->push("SAVE_REPLAY_EXIT|" + replay.string());
  EXPECT_TRUE(session.run_lobby_commands());
  EXPECT_TRUE(std::filesystem::exists(replay));
}

TEST_F(GameSessionTest, NetworkLinkStepsComeInFrameOrder) {
  std::vector<std::string> calls;
  EXPECT_FALSE(session.session_ended());  // no link: a local game
  session.send_requested_game_state();
  session.run_network(false);
  auto link = std::make_unique<ScriptedLink>(&calls);
  ScriptedLink* raw = link.get();
  session.set_network_link(std::move(link));
  for (bool paused : {false, true}) {
    EXPECT_FALSE(session.session_ended());
    session.send_requested_game_state();
    session.run_network(paused);
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"ended?", "send state", "network", "ended?",
                                             "send state", "network paused"}));
  raw->ended = true;
  EXPECT_TRUE(session.session_ended());
  EXPECT_EQ(lines.back(), "NETWORK GAME: Server ended the game.");
}

// A job superseded by a level change is told to stop, and the real engine's
// search ends.
TEST_F(GameSessionTest, SupersededBotJobIsStopped) {
  GameShell& shell = session.shell();
  set_input_device(shell.player_control, 'W', DEVICE_AI_HARD);
  EXPECT_FALSE(session.run_bot_turn(false));
  const std::shared_ptr<AiJob> hard = session.bots().ai_job;
  ASSERT_TRUE(hard);
  EXPECT_FALSE(hard->stop.load());
  set_input_device(shell.player_control, 'W', DEVICE_AI_EASY);
  EXPECT_FALSE(session.run_bot_turn(false));
  ASSERT_NE(session.bots().ai_job, hard);
  EXPECT_TRUE(hard->stop.load());
  EXPECT_FALSE(session.bots().ai_job->stop.load());
  // The worker hands the flag to the engine, whose search checks it where it
  // checks its clock (Searcher.StopFlagEndsASearchWithoutALimit): it ends.
  while (!hard->is_done()) std::this_thread::sleep_for(1ms);
  // The bot gate: paused play or a replay keeps the bot from moving.
  EXPECT_FALSE(session.bot_may_move(true));
  EXPECT_TRUE(session.bot_may_move(false));
}

}  // namespace
}  // namespace quatrane::shell
