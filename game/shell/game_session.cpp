/*
 * Ties the game shell, its records, the bots and an optional network link into one session that a
 * frame loop drives step by step. Most steps hand over to functions working on the records or the
 * shell, and the network steps do nothing without a link. Events travel the other way: the session
 * gives itself to the shell as its ShellEvents and passes what it hears to the presentation, if
 * there is one.
 */
#include "game/shell/game_session.h"

#include "game/shell/lobby_handling.h"
#include "game/shell/recordings.h"
#include "game/shell/replay_mode.h"

namespace quatrane::shell {

// Members are built in declaration order, so shell_ exists before records_ takes it. The hook
// below captures this, which ties the records to the session's address.
GameSession::GameSession(const Clock& clock, RecordsPaths paths, ShellEvents* presentation)
    : presentation_(presentation), shell_(*this, clock), records_(shell_, std::move(paths)) {
  install_records_hooks(records_);
  records_.game_loaded = [this](bool game_over, rules::PiecePtr fallen_king) {
    game_loaded(game_over, std::move(fallen_king));
  };
}

GameSession::~GameSession() {
  // A superseded search has nothing left to answer.
  if (bots_.ai_job) bots_.ai_job->stop.store(true, std::memory_order_relaxed);
}

// The line is logged on each call that answers true, so the loop should stop at the first one.
bool GameSession::session_ended() {
  if (!network_ || !network_->server_ended_game()) return false;
  shell_.console("NETWORK GAME: Server ended the game.");
  return true;
}

void GameSession::send_requested_game_state() {
  if (network_) network_->send_requested_game_state(*this);
}

bool GameSession::run_lobby_commands() {
  handle_lobby_commands(records_);
  return records_.exit_requested;
}

void GameSession::run_network(bool simulation_paused) {
  if (network_) network_->run_frame(*this, simulation_paused);
}

bool GameSession::bot_may_move(bool simulation_paused) const {
  // The shell:: prefix is needed because the member of the same name hides the free function. The
  // braces hold two bools, replay first and pause second; swapped, they would still compile.
  return shell::bot_may_move(shell_, {replay_shown(), simulation_paused});
}

bool GameSession::run_bot_turn(bool simulation_paused) {
  return shell::run_bot_turn(shell_, bots_, {replay_shown(), simulation_paused});
}

void GameSession::advance_replay() {
  update_replay(records_);
}

void GameSession::save_recording_on_exit() {
  // A replay on screen is left first (the parked game comes back); the line
  // is printed only for a recording that was really written.
  if (save_recording_at_exit(records_)) {
    // Reading the file name relies on save_recording_at_exit answering true only when one is set.
    shell_.console("Recording saved on exit: " + *records_.record_filename);
  }
}

void GameSession::play_sound(Sound sound) {
  if (presentation_) presentation_->play_sound(sound);
}

void GameSession::move_performed(const rules::Move& move, bool replay) {
  if (presentation_) presentation_->move_performed(move, replay);
}

void GameSession::new_game_started() {
  if (presentation_) presentation_->new_game_started();
}

void GameSession::game_loaded(bool game_over, rules::PiecePtr fallen_king) {
  if (presentation_) presentation_->game_loaded(game_over, std::move(fallen_king));
}

}  // namespace quatrane::shell
