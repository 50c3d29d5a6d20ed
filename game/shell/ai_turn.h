// Bot turns: a bot's decision runs on a worker thread over a private copy of
// the game; the frame loop polls it once a frame and plays the answer
// through perform_move, promoting a bot's pawn to a queen on its own.
//
// The frame loop calls run_bot_turn once per frame (its bot step). The rest
// is exposed for tests and for the network link.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/bot_level.h"
#include "game/shell/game_shell.h"
#include "rules/types.h"

namespace quatrane::shell {

// The shortest time between starting a bot's job and playing its move.
inline constexpr std::int64_t AI_MIN_THINK_MS = 300;

using SquarePair = std::pair<rules::Position, rules::Position>;

// One bot decision, shared by the frame loop and its worker. The worker
// writes result and then sets done with release ordering; the frame loop
// reads result only after seeing done with acquire ordering.
struct AiJob {
  rules::Color color = 'W';
  common::BotLevel level = common::BotLevel::Easy;
  std::uint64_t game_generation = 0;  // which game state object it was started for
  std::string fingerprint;
  std::int64_t start_ms = 0;
  std::optional<SquarePair> result;
  std::atomic<bool> done{false};
  // Set by the frame loop when a newer job replaces this one: the search
  // stops at its next clock check instead of running to its time limit.
  std::atomic<bool> stop{false};

  bool is_done() const { return done.load(std::memory_order_acquire); }
};

// The bot engine as the shell asks it: (colour, private copy, level, stop
// flag) -> the chosen squares, or nullopt without a legal move. May throw.
// Once the flag is set the answer is not wanted any more.
using AiChooser = std::function<std::optional<SquarePair>(
    rules::Color, rules::GameState&, common::BotLevel, const std::atomic<bool>& stop)>;

// bots::choose_ai_move with the default time limit, ending early on stop.
std::optional<SquarePair> default_ai_chooser(rules::Color color, rules::GameState& game,
                                             common::BotLevel level, const std::atomic<bool>& stop);

// What the bot step keeps between frames. Owned by the program (one per
// window), passed to run_bot_turn each frame.
struct BotContext {
  std::shared_ptr<AiJob> ai_job;
  AiChooser choose = default_ai_chooser;
  // Records an error of the engine; the program installs write_crash_log.
  // Called on the worker thread, so it must not touch game or window state.
  std::function<void(std::string_view error_text)> crash_log;
};

// The frame loop's own conditions for the bot step.
struct BotTurnGate {
  bool replay_shown = false;
  bool simulation_paused = false;
};

// The colour to move and the sorted (type, colour, square, en passant flag)
// of every piece in play, as one text.
std::string position_fingerprint(const GameShell& shell);

// Starts a worker for this colour at its current level and makes it the job.
// An older job is told to stop; its answer is never used.
std::shared_ptr<AiJob> start_ai_job(GameShell& shell, BotContext& bots, rules::Color color);

// The bot's move when its job is done, fits the live game and has thought for
// AI_MIN_THINK_MS; otherwise nullopt (starting a new job when there is none
// for this colour, level, game and position). An answer that no longer fits
// is logged ("AI MOVE REJECTED: ...") and replaced by the fallback chooser's.
std::optional<rules::Move> take_ai_move(GameShell& shell, BotContext& bots, rules::Color color);

// Checks the engine's answer against the live game and builds the full move;
// the fallback chooser answers when it does not fit. Shared with tools.
std::optional<rules::Move> resolve_ai_answer(GameShell& shell, rules::Color color,
                                             const SquarePair& answer);

// Plays a bot's move: perform_move, the network send, and the queen
// promotion with its promotion-only record when the pawn reached file A.
void play_bot_move(GameShell& shell, const rules::Move& move);

// Whether a bot may move this frame: no replay shown, play not paused (SPACE
// or the network), no promotion choice open, the game not over and the
// colour to move played by a bot.
bool bot_may_move(const GameShell& shell, const BotTurnGate& gate);

// The bot step of a frame: a job that no longer fits the live game is told to
// stop and dropped; then nothing unless bot_may_move. Answers whether a move
// was played.
bool run_bot_turn(GameShell& shell, BotContext& bots, const BotTurnGate& gate = {});

}  // namespace quatrane::shell
