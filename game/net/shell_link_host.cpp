/*
 * Carries out what the network link asks of a running game: received moves and promotions, loading
 * and packing the game state, notices and selection. The work goes to the shell or its records,
 * which this host refers to but does not own. In the other direction, install_link_hooks routes
 * the shell's sends and the records' hand-overs into the link.
 */
#include "game/net/shell_link_host.h"

#include "game/net/net_link.h"
#include "game/shell/json_files.h"
#include "game/shell/lobby_handling.h"
#include "game/shell/move_records.h"
#include "game/shell/recordings.h"
#include "game/shell/saved_games.h"
#include "game/shell/shell_replay_host.h"
#include "game/shell/turns.h"
#include "rules/play.h"

namespace quatrane::net {

void ShellLinkHost::perform_received_move(const rules::Move& move) {
  shell::perform_move(shell_, move);
}

void ShellLinkHost::promote_received(const rules::PiecePtr& pawn, rules::PieceType type,
                                     bool bot_promotion) {
  // A bot's queen gets a record of its own. Other promotions, including a bot's choice of another
  // piece, are written into the last record, and only while recording is on.
  if (bot_promotion && type == rules::PieceType::Queen) {
    shell::append_promotion_only_record(shell_, pawn->color);
  } else if (shell_.recording_enabled) {
    shell::set_last_record_promotion(shell_, type);
  }
  rules::Move promotion;
  promotion.piece = pawn;
  // Both squares are the pawn's present one, so the promotion is applied in place.
  promotion.from_pos = pawn->position;
  promotion.to_pos = pawn->position;
  promotion.promotion = type;
  rules::apply_move(shell_.game(), promotion);
  shell::after_promotion(shell_);
}

void ShellLinkHost::derive_player_control() {
  shell::derive_network_player_control(records_);
}

std::string ShellLinkHost::game_state_payload() {
  return shell::dump_ascii(shell::saved_game_object(shell_, /*include_player_control=*/false), -1);
}

void ShellLinkHost::load_game_state(const shell::SavedGame& state,
                                    const shell::ReplayLineSink& lines) {
  shell_.turn.game_metadata = state.game_metadata;
  shell::ShellReplayHost replay(shell_);
  const auto& moves = state.game_metadata.moves;
  // The list is read from the received state, not from the shell's copy, so a replay that changes
  // the shell's metadata cannot disturb it.
  shell::replay_from_start(moves, moves.size(), replay, lines);
  // Turn and flag are the sender's even when the replay stopped early.
  shell::apply_saved_turn(state, replay);
  const auto& t = shell_.turn;
  // Stays null unless the game ended by checkmate with the mated colour known, so the hook also
  // runs with no fallen king, even for a game still going on.
  rules::PiecePtr fallen;
  if (t.game_over && t.game_over_title == "CHECKMATE" && t.game_over_mated) {
    fallen = shell::find_king(t.game, *t.game_over_mated);
  }
  if (records_.game_loaded) records_.game_loaded(t.game_over, fallen);
}

void ShellLinkHost::start_new_recording() {
  if (records_.record_filename) shell::start_new_recording(records_);
}

void ShellLinkHost::clear_selection() {
  auto& t = shell_.turn;
  t.selected_piece = nullptr;
  t.legal_moves.clear();
  t.illegal_moves.clear();
}

void ShellLinkHost::show_notice(std::string text, double seconds) {
  shell::show_game_notice(records_.notice, std::move(text), shell_.clock->now_ms(), seconds);
}

void install_link_hooks(shell::GameShell& shell, shell::Records& records, NetLink& link) {
  shell.hooks.send_move = [&link](const rules::Move& move) { link.send_move(move); };
  shell.hooks.send_promote = [&link](const rules::Position& square, rules::PieceType type) {
    link.send_promotion(square, type);
  };
  records.hand_game_state = [&link](const std::string& line) { link.hand_game_state(line); };
  records.setup_network_player_control = [&link] { link.setup_network_player_control(); };
}

}  // namespace quatrane::net
