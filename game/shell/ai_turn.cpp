/*
 * Carries a bot's turn from search to played move without blocking the caller. run_bot_turn drops
 * a stale job, checks the gate and asks take_ai_move, which starts a worker through start_ai_job
 * on one call and collects its answer on a later one. resolve_ai_answer then turns the two squares
 * into a full move, and play_bot_move plays it. Both threads share one AiJob, whose generation and
 * fingerprint tie the answer to the position it was computed for.
 */
#include "game/shell/ai_turn.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <tuple>
#include <vector>

#include "bots/ai_engine.h"
#include "bots/random_move.h"
#include "game/shell/move_records.h"
#include "game/shell/turns.h"
#include "rules/legality.h"
#include "rules/movegen.h"

namespace quatrane::shell {

std::optional<SquarePair> default_ai_chooser(rules::Color color, rules::GameState& game,
                                             common::BotLevel level,
                                             const std::atomic<bool>& stop) {
  bots::AiLimits limits;
  // The engine gets the flag's address, so a stop set in the middle of a search is seen. The flag
  // must outlive the call; the worker sees to that by holding the job.
  limits.stop = &stop;
  return bots::choose_ai_move(color, game, common::bot_level_name(level), std::nullopt, nullptr,
                              nullptr, limits);
}

std::string position_fingerprint(const GameShell& shell) {
  using Entry = std::tuple<std::string_view, rules::Color, std::string, bool>;
  std::vector<Entry> entries;
  entries.reserve(shell.game().pieces.size());
  for (const auto& p : shell.game().pieces)
    entries.emplace_back(rules::piece_type_name(p->type), p->color, rules::square_text(p->position),
                         p->en_passant_vulnerable);
  // Sorting makes the text independent of the order of the piece list, so equal positions give
  // equal texts.
  std::sort(entries.begin(), entries.end());
  std::string out(1, shell.current_turn());
  for (const auto& [type, color, square, ep] : entries) {
    // A white piece on B2W without the en passant flag adds "|", its type name and then
    // ",W,B2W,0".
    out += '|';
    out += type;
    out += ',';
    out += color;
    out += ',';
    out += square;
    out += ep ? ",1" : ",0";
  }
  return out;
}

std::shared_ptr<AiJob> start_ai_job(GameShell& shell, BotContext& bots, rules::Color color) {
  auto job = std::make_shared<AiJob>();
  // These fields are filled before the thread exists and not written afterwards, so the worker can
  // read them without a lock.
  job->color = color;
  job->level = ai_level(shell.player_control, color);
  job->game_generation = shell.turn.game_generation;
  job->fingerprint = position_fingerprint(shell);
  job->start_ms = shell.clock->now_ms();

  // Everything the worker needs is its own: the job (shared), a deep copy of
  // the game, and copies of the engine and the crash log function.
  auto copy = std::make_shared<rules::GameState>(shell.game().deep_copy());
  std::thread([job, copy, choose = bots.choose, crash_log = bots.crash_log] {
    try {
      job->result = choose(job->color, *copy, job->level, job->stop);
    } catch (...) {
      std::string text = "unknown error";
      try {
        // Rethrowing inside the handler lets the outer catch take any type and still read what()
        // from standard exceptions.
        throw;
      } catch (const std::exception& e) {
        text = e.what();
      } catch (...) {
      }
      if (crash_log)
        crash_log("Bot engine error (" + std::string(common::bot_level_name(job->level)) + ", " +
                  job->color + "): " + text);
      try {
        if (auto fallback = bots::choose_random_move(job->color, *copy))
          job->result = SquarePair{fallback->from_pos, fallback->to_pos};
      } catch (...) {
        // Nothing more to try: the job ends without a move.
      }
    }
    // Reached on the failure paths too: a job never marked done would keep take_ai_move waiting
    // for as long as it fits the position.
    job->done.store(true, std::memory_order_release);
  }).detach();  // never keeps the program alive

  if (bots.ai_job) bots.ai_job->stop.store(true, std::memory_order_relaxed);
  bots.ai_job = job;
  return job;
}

std::optional<rules::Move> resolve_ai_answer(GameShell& shell, rules::Color color,
                                             const SquarePair& answer) {
  auto& game = shell.game();
  rules::PiecePtr piece = game.piece_ptr_at(answer.first);
  rules::Position target = answer.second;
  // The null test has to come first, as the answer may name an empty square.
  const bool fits = piece && piece->color == color && rules::is_legal_target(*piece, target, game);
  if (!fits) {
    shell.console("AI MOVE REJECTED: " + rules::square_text(answer.first) + " -> " +
                  rules::square_text(answer.second));
    auto fallback = bots::choose_random_move(color, game);
    if (!fallback) return std::nullopt;
    piece = fallback->piece;
    target = fallback->to_pos;
  }
  return build_move(shell, *piece, target);
}

namespace {

// The job was started for this colour to move, at its level now, on this
// game and position.
bool job_fits(const GameShell& shell, const AiJob& job, rules::Color color) {
  // The fingerprint comes last because it builds and sorts a text; the cheaper tests usually
  // settle a mismatch before it.
  return job.color == color && is_ai_player(shell.player_control, color) &&
         job.level == ai_level(shell.player_control, color) &&
         job.game_generation == shell.turn.game_generation &&
         job.fingerprint == position_fingerprint(shell);
}

}  // namespace

std::optional<rules::Move> take_ai_move(GameShell& shell, BotContext& bots, rules::Color color) {
  const std::shared_ptr<AiJob> job = bots.ai_job;
  if (!job || !job_fits(shell, *job, color)) {
    start_ai_job(shell, bots, color);
    return std::nullopt;
  }
  // An answer found after 40 ms still waits until 300 ms have passed since start_ms. A job that
  // finished without a move stays in place, so the same position is not searched again every
  // frame.
  if (!job->is_done() || !job->result || shell.clock->now_ms() - job->start_ms < AI_MIN_THINK_MS)
    return std::nullopt;
  // The local pointer keeps the answer alive after the context lets go of the job.
  bots.ai_job.reset();
  return resolve_ai_answer(shell, color, *job->result);
}

void play_bot_move(GameShell& shell, const rules::Move& move) {
  play_local_move(shell, move);
  rules::Piece& piece = *move.piece;
  // Tested after the move is played, because the test reads the piece itself and needs its new
  // square.
  if (!pawn_reached_promotion(piece)) return;
  shell.console("AI PROMOTION");
  promote_pawn(shell, move.piece, rules::PieceType::Queen, PromotionBy::Bot);
  shell.console("AI PROMOTED TO: " + std::string(rules::piece_type_name(piece.type)));
}

bool bot_may_move(const GameShell& shell, const BotTurnGate& gate) {
  const auto& t = shell.turn;
  if (gate.replay_shown || gate.simulation_paused || shell.network.paused || t.game_over ||
      t.promotion_pending)
    return false;
  return is_ai_player(shell.player_control, shell.current_turn());
}

bool run_bot_turn(GameShell& shell, BotContext& bots, const BotTurnGate& gate) {
  // A job nobody will take any more (the colour is no bot now, a new game or
  // a load replaced the position) stops searching even while no bot may move.
  if (bots.ai_job && !job_fits(shell, *bots.ai_job, shell.current_turn())) {
    bots.ai_job->stop.store(true, std::memory_order_relaxed);
    bots.ai_job.reset();
  }
  if (!bot_may_move(shell, gate)) return false;
  auto move = take_ai_move(shell, bots, shell.current_turn());
  if (!move) return false;
  play_bot_move(shell, *move);
  return true;
}

}  // namespace quatrane::shell
