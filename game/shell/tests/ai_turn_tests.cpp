// Bot turns through the real shell, with a stand-in engine so each test
// decides what the worker answers and when.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "game/shell/ai_turn.h"
#include "game/shell/tests/shell_fixtures.h"

namespace quatrane::shell {
namespace {

using namespace std::chrono_literals;
using testing::sq;
using PT = rules::PieceType;

// An engine whose answers the test sets; it counts its calls and can be held
// until the test releases it.
struct FakeEngine {
  // Guards held, and the chooser reads the answers and throws under it. The tests set those
  // without the lock, so they must do it before the frame that starts the job.
  std::mutex m;
  std::condition_variable cv;
  bool held = false;
  // Atomic because the chooser raises it before taking the lock and the test reads it without one.
  std::atomic<int> calls{0};
  std::optional<SquarePair> easy_answer, hard_answer;
  bool throws = false;

  // The returned function keeps a pointer to this engine, so the engine must outlive every job
  // that uses it. It ignores the stop flag: a held call ends only through release(), not when its
  // job is told to stop. Any level other than Hard gets easy_answer.
  AiChooser chooser() {
    return
        [this](rules::Color, rules::GameState&, common::BotLevel level, const std::atomic<bool>&) {
          ++calls;
          std::unique_lock lock(m);
          cv.wait(lock, [&] { return !held; });
          if (throws) throw std::runtime_error("search exploded");
          return level == common::BotLevel::Hard ? hard_answer : easy_answer;
        };
  }
  void release() {
    {
      std::lock_guard lock(m);
      held = false;
    }
    // More than one job can be waiting here, an old one and the one that replaced it, so all are
    // woken. The lock is already given up, so a woken thread need not wait for it.
    cv.notify_all();
  }
};

class AiTurnTest : public testing::ShellTest {
 protected:
  void SetUp() override {
    bots.choose = engine.chooser();
    bots.crash_log = [this](std::string_view text) {
      // The log may be written from the worker's thread while the test reads crashes.
      std::lock_guard lock(crash_mutex);
      crashes.emplace_back(text);
    };
    shell.hooks.console_line = [this](std::string_view line) { console.emplace_back(line); };
  }
  void TearDown() override {
    // The release must come first: a held engine would never answer and wait_done would run into
    // its limit. Only the current job is waited for here, so a test that has a job replaced or
    // dropped waits for that one itself.
    engine.release();
    if (bots.ai_job) wait_done(*bots.ai_job);
  }

  // Polls in real time, up to 5000 sleeps of 1 ms, so at least five seconds before it fails; the
  // manual clock plays no part. A failed ASSERT leaves only this function, and the calling test
  // runs on.
  static void wait_done(const AiJob& job) {
    for (int i = 0; i < 5000 && !job.is_done(); ++i) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(job.is_done());
  }

  // One frame's bot step.
  bool frame(BotTurnGate gate = {}) { return run_bot_turn(shell, bots, gate); }

  bool logged(std::string_view line) const {
    return std::find(console.begin(), console.end(), line) != console.end();
  }

  // Declared before bots and so destroyed after it, because bots.choose points into this engine.
  FakeEngine engine;
  BotContext bots;
  std::vector<std::string> console;
  std::mutex crash_mutex;
  std::vector<std::string> crashes;
};

TEST_F(AiTurnTest, FastAnswerIsPlayedOnlyAfterTheMinimumThinkingTime) {
  set_input_device(shell.player_control, 'W', DEVICE_AI_EASY);
  engine.easy_answer = SquarePair{sq("B2W"), sq("C2W")};
  const auto start = clock.now_ms();
  EXPECT_FALSE(frame());  // starts the job
  ASSERT_TRUE(bots.ai_job);
  // The start time comes from the manual clock, so the test decides exactly how long the bot has
  // been thinking.
  EXPECT_EQ(bots.ai_job->start_ms, start);
  EXPECT_EQ(common::bot_level_name(bots.ai_job->level), "easy");
  wait_done(*bots.ai_job);
  clock.advance(50);
  EXPECT_FALSE(frame());
  // The limit is inclusive: one millisecond short still waits, and exactly AI_MIN_THINK_MS plays
  // the move.
  clock.set(start + AI_MIN_THINK_MS - 1);
  EXPECT_FALSE(frame());
  clock.set(start + AI_MIN_THINK_MS);
  EXPECT_TRUE(frame());
  EXPECT_EQ(at("C2W")->type, PT::Pawn);
  EXPECT_EQ(shell.current_turn(), 'R');
  EXPECT_FALSE(bots.ai_job);
  EXPECT_EQ(moves().size(), 1u);
  EXPECT_EQ(engine.calls, 1);
}

TEST_F(AiTurnTest, ChangedLevelRestartsAndTheOldAnswerIsNeverUsed) {
  set_input_device(shell.player_control, 'W', DEVICE_AI_EASY);
  engine.easy_answer = SquarePair{sq("B2W"), sq("C2W")};
  engine.hard_answer = SquarePair{sq("B7W"), sq("D7W")};
  EXPECT_FALSE(frame());
  // This copy lets the test recognise the old job after bots.ai_job has moved on.
  auto easy_job = bots.ai_job;
  wait_done(*easy_job);
  set_input_device(shell.player_control, 'W', DEVICE_AI_HARD);
  // The easy answer B2W-C2W lies finished, yet the next frame must start a new job instead of
  // playing it.
  clock.advance(1000);
  EXPECT_FALSE(frame());  // restarted at the hard level
  ASSERT_NE(bots.ai_job, easy_job);
  EXPECT_EQ(common::bot_level_name(bots.ai_job->level), "hard");
  wait_done(*bots.ai_job);
  // The thinking time counts from the restart, so the hard answer needs a full wait of its own.
  clock.advance(AI_MIN_THINK_MS);
  EXPECT_TRUE(frame());
  EXPECT_TRUE(at("D7W"));
  EXPECT_FALSE(at("C2W"));
}

TEST_F(AiTurnTest, ChangedPositionOrGameRestartsTheJob) {
  set_input_device(shell.player_control, 'W', DEVICE_AI_EASY);
  engine.easy_answer = SquarePair{sq("B2W"), sq("C2W")};
  frame();
  auto first = bots.ai_job;
  wait_done(*first);
  // The position changes under the bot (as a sync would): a new job.
  at("B8W")->position = sq("C8W");
  clock.advance(AI_MIN_THINK_MS);
  EXPECT_FALSE(frame());
  auto second = bots.ai_job;
  EXPECT_NE(second, first);
  // The fake engine does not look at the flag, so this checks only that the request to stop was
  // made.
  EXPECT_TRUE(first->stop.load());
  wait_done(*second);
  // A new game object, same position as before: a new job again.
  start_new_game(shell);
  clock.advance(AI_MIN_THINK_MS);
  EXPECT_FALSE(frame());
  EXPECT_NE(bots.ai_job, second);
  wait_done(*bots.ai_job);
  // One call for each job: the start position, the moved pawn and the new game.
  EXPECT_EQ(engine.calls, 3);
}

TEST_F(AiTurnTest, HumanControlOrPauseStopsTheBot) {
  set_input_device(shell.player_control, 'W', DEVICE_AI_HARD);
  engine.hard_answer = SquarePair{sq("B2W"), sq("C2W")};
  // The gate's first field is the shown replay, the second the pause. Either one, like the network
  // pause below, keeps a job from starting.
  EXPECT_FALSE(frame(BotTurnGate{false, true}));  // SPACE pause: not even a job
  EXPECT_FALSE(bots.ai_job);
  shell.network.paused = true;
  EXPECT_FALSE(frame());
  shell.network.paused = false;
  EXPECT_FALSE(frame(BotTurnGate{true, false}));  // replay shown
  EXPECT_FALSE(bots.ai_job);

  // With every gate open the same call starts the job, which shows that the gates alone held it
  // back.
  EXPECT_FALSE(frame());
  wait_done(*bots.ai_job);
  const auto job = bots.ai_job;
  set_input_device(shell.player_control, 'W', DEVICE_HUMAN);
  clock.advance(AI_MIN_THINK_MS);
  EXPECT_FALSE(frame());
  EXPECT_TRUE(at("B2W"));
  EXPECT_TRUE(job->stop.load());  // its search is told to end
  EXPECT_FALSE(bots.ai_job);
  // The human may move at once.
  play("B2W", "C2W");
}

TEST_F(AiTurnTest, AnswerThatNoLongerFitsIsRejectedAndTheFallbackPlays) {
  set_input_device(shell.player_control, 'W', DEVICE_AI_EASY);
  // From an empty square.
  engine.easy_answer = SquarePair{sq("C3W"), sq("C4W")};
  frame();
  wait_done(*bots.ai_job);
  clock.advance(AI_MIN_THINK_MS);
  EXPECT_TRUE(frame());
  EXPECT_TRUE(logged("AI MOVE REJECTED: C3W -> C4W"));
  // The rejected answer and the fallback's move fall into the same frame: the turn has passed to
  // Red, and the history holds one move, not two.
  EXPECT_EQ(shell.current_turn(), 'R');
  EXPECT_EQ(shell.turn.move_history.size(), 1u);

  // A target the piece cannot reach (Red's knight jumping like a rook).
  set_input_device(shell.player_control, 'R', DEVICE_AI_EASY);
  engine.easy_answer = SquarePair{sq("A2R"), sq("A5R")};
  console.clear();
  frame();
  wait_done(*bots.ai_job);
  clock.advance(AI_MIN_THINK_MS);
  EXPECT_TRUE(frame());
  EXPECT_TRUE(logged("AI MOVE REJECTED: A2R -> A5R"));
  EXPECT_EQ(shell.current_turn(), 'B');
}

TEST_F(AiTurnTest, EngineErrorIsCrashLoggedAndTheFallbackAnswers) {
  set_input_device(shell.player_control, 'W', DEVICE_AI_HARD);
  engine.throws = true;
  frame();
  wait_done(*bots.ai_job);
  // The result is there before another frame runs, so the fallback answered inside the job and the
  // exception never left it.
  ASSERT_TRUE(bots.ai_job->result);
  {
    std::lock_guard lock(crash_mutex);
    ASSERT_EQ(crashes.size(), 1u);
    EXPECT_NE(crashes[0].find("search exploded"), std::string::npos);
  }
  clock.advance(AI_MIN_THINK_MS);
  EXPECT_TRUE(frame());
  EXPECT_EQ(shell.current_turn(), 'R');
}

TEST_F(AiTurnTest, NoMoveLeavesTheDoneJobInPlace) {
  set_input_device(shell.player_control, 'W', DEVICE_AI_EASY);
  engine.easy_answer = std::nullopt;
  frame();
  auto job = bots.ai_job;
  wait_done(*job);
  // The done job without a result is what keeps a new search from starting on each frame: after
  // five more waits the engine has still been called once.
  for (int i = 0; i < 5; ++i) {
    clock.advance(AI_MIN_THINK_MS);
    EXPECT_FALSE(frame());
  }
  EXPECT_EQ(bots.ai_job, job);
  EXPECT_EQ(engine.calls, 1);
}

TEST_F(AiTurnTest, BotPromotesToAQueenWithAPromotionOnlyRecord) {
  for (bool recording : {true, false}) {
    SCOPED_TRACE(recording);
    start_new_game(shell);
    shell.recording_enabled = recording;
    // Red's king stands on A8R with A5R to A7R empty, so a queen arriving on A4R attacks it.
    set_position({{PT::King, 'W', "A5W"},
                  {PT::Pawn, 'W', "B4R", true},
                  {PT::King, 'R', "A8R"},
                  {PT::King, 'B', "A5B"},
                  {PT::King, 'G', "A4G"}});
    set_input_device(shell.player_control, 'W', DEVICE_AI_HARD);
    engine.hard_answer = SquarePair{sq("B4R"), sq("A4R")};
    console.clear();
    frame();
    wait_done(*bots.ai_job);
    clock.advance(AI_MIN_THINK_MS);
    ASSERT_TRUE(frame());
    EXPECT_EQ(at("A4R")->type, PT::Queen);
    EXPECT_TRUE(logged("AI PROMOTION"));
    EXPECT_TRUE(logged("AI PROMOTED TO: queen"));
    // The new queen gives check along file A of Red's board.
    ASSERT_FALSE(shell.turn.check_notifications.empty());
    // The colour in check comes first, then the colour giving check.
    EXPECT_EQ(shell.turn.check_notifications[0], (CheckNotice{'R', 'W'}));
    const auto& list = moves();
    // With recording on, the promotion adds a second record and leaves the pawn's own record with
    // a null promotion. With it off, the pawn's record stands alone.
    if (recording) {
      ASSERT_EQ(list.size(), 2u);
      EXPECT_EQ(list[0]["piece"], "pawn");
      EXPECT_TRUE(list[0]["promotion"].is_null());
      EXPECT_EQ(list[1]["promotion_only"], true);
      EXPECT_EQ(list[1]["move_number"], 2);
      EXPECT_EQ(list[1]["color"], "W");
      EXPECT_EQ(list[1]["promotion"], "queen");
    } else {
      EXPECT_EQ(list.size(), 1u);
    }
  }
}

// Four easy bots with the real engine play through the shell until the game
// ends, frame by frame, each move at least AI_MIN_THINK_MS after its job began.
TEST_F(AiTurnTest, FourRealBotsPlayAGameToItsEnd) {
  bots.choose = default_ai_chooser;
  for (char c : {'W', 'R', 'B', 'G'}) set_input_device(shell.player_control, c, DEVICE_AI_EASY);
  int moves_played = 0;
  // A move takes two frames, one to start the job and one to play its answer, so 4000 frames allow
  // about 2000 moves.
  for (int frames = 0; frames < 4000 && !shell.turn.game_over; ++frames) {
    if (frame()) {
      ++moves_played;
      continue;
    }
    if (bots.ai_job) wait_done(*bots.ai_job);
    // A finished job without an answer would stay in place and the loop would only spin to its
    // limit; the check for the end of the game then reports it.
    if (bots.ai_job && bots.ai_job->is_done() && !bots.ai_job->result) break;  // no move
    clock.advance(AI_MIN_THINK_MS);
  }
  EXPECT_TRUE(shell.turn.game_over);
  EXPECT_GT(moves_played, 4);
  const auto& records = shell.turn.game_metadata.moves;
  // A bot's promotion adds a record but no history entry, so 80 moves with one promotion give 81
  // records.
  EXPECT_EQ(records.size(),
            shell.turn.move_history.size() +
                std::count_if(records.begin(), records.end(),
                              [](const MoveRecord& r) { return r.promotion_only; }));
  // rfind from position 0 can match only at the start of the line, so this is a prefix test.
  for (const auto& line : console) EXPECT_EQ(line.rfind("AI MOVE REJECTED", 0), std::string::npos);
}

TEST_F(AiTurnTest, FingerprintIgnoresMovedFlagsButNotFlagsOrTurn) {
  const std::string start = position_fingerprint(shell);
  at("A1W")->has_moved = true;
  EXPECT_EQ(position_fingerprint(shell), start);
  at("B2W")->en_passant_vulnerable = true;
  EXPECT_NE(position_fingerprint(shell), start);
  // Each change is undone before the next, so every comparison has one cause. The king's has_moved
  // stays set, since it was just shown not to count.
  at("B2W")->en_passant_vulnerable = false;
  shell.turn.turn_index = 1;
  EXPECT_NE(position_fingerprint(shell), start);
  shell.turn.turn_index = 0;
  // Piece order does not matter.
  std::reverse(shell.game().pieces.begin(), shell.game().pieces.end());
  EXPECT_EQ(position_fingerprint(shell), start);
}

}  // namespace
}  // namespace quatrane::shell
