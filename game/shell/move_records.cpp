/*
 * Builds the metadata and the entries of a game's move list. The make functions only return
 * values, while the last two functions change the list held by the shell. A promotion can be
 * entered in two ways: written into the move record at the end of the list, or appended as an
 * entry of its own.
 */
#include "game/shell/move_records.h"

#include <ctime>
#include <string>

#include "common/platform.h"
#include "game/shell/game_shell.h"

namespace quatrane::shell {

using nlohmann::ordered_json;

std::string format_metadata_date(std::chrono::system_clock::time_point when) {
  return common::format_local_time(when);
}

GameMetadata initialize_game_metadata() {
  return initialize_game_metadata(std::chrono::system_clock::now());
}

GameMetadata initialize_game_metadata(std::chrono::system_clock::time_point when) {
  GameMetadata meta;
  meta.version = 1;
  meta.date = format_metadata_date(when);
  return meta;
}

ordered_json position_json(const rules::Position& pos) {
  ordered_json j = ordered_json::object();
  // The JSON library would store a bare char as a number, 66 instead of "B".
  j["file"] = std::string(1, pos.file);
  j["rank"] = pos.rank;
  j["board"] = std::string(1, pos.board);
  return j;
}

MoveRecord make_move_record(const rules::Move& move, int move_number) {
  MoveRecord r;
  r.move_number = move_number;
  r.promotion = move.promotion;
  // A rook in the move is what marks it as castling.
  r.castling = move.rook != nullptr;
  r.en_passant = move.is_en_passant;
  r.piece = move.piece->type;
  r.color = move.piece->color;
  r.from = move.from_pos;
  r.to = move.to_pos;
  // en_passant_capture is not consulted here; the en_passant flag tells of such a capture.
  if (move.captured_piece) r.capture = move.captured_piece->type;
  return r;
}

MoveRecord make_promotion_only_record(int move_number, rules::Color color) {
  MoveRecord r;
  r.move_number = move_number;
  r.promotion_only = true;
  r.piece = rules::PieceType::Pawn;
  r.color = color;
  r.promotion = rules::PieceType::Queen;
  return r;
}

void set_last_record_promotion(GameShell& shell, rules::PieceType type) {
  auto& moves = shell.turn.game_metadata.moves;
  // With an empty list or a promotion-only record at the end, there is no move record to write
  // into.
  if (moves.empty() || moves.back().promotion_only) return;
  moves.back().promotion = type;
}

void append_promotion_only_record(GameShell& shell, rules::Color color) {
  if (!shell.recording_enabled) return;
  auto& moves = shell.turn.game_metadata.moves;
  // Numbers start at 1 and run across both kinds of record: after 12 entries the next gets 13.
  moves.push_back(make_promotion_only_record(static_cast<int>(moves.size()) + 1, color));
}

}  // namespace quatrane::shell
