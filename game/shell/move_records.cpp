#include "game/shell/move_records.h"

#include <ctime>
#include <string>

#include "common/platform.h"
#include "game/shell/game_shell.h"
#include "game/shell/saved_game.h"

namespace quatrane::shell {

using nlohmann::ordered_json;

std::string format_metadata_date(std::chrono::system_clock::time_point when) {
  return common::format_local_time(when);
}

ordered_json initialize_game_metadata() {
  return initialize_game_metadata(std::chrono::system_clock::now());
}

ordered_json initialize_game_metadata(std::chrono::system_clock::time_point when) {
  ordered_json meta = ordered_json::object();
  meta["version"] = 1;
  meta["date"] = format_metadata_date(when);
  meta["moves"] = ordered_json::array();
  return meta;
}

ordered_json position_json(const rules::Position& pos) {
  ordered_json j = ordered_json::object();
  j["file"] = std::string(1, pos.file);
  j["rank"] = pos.rank;
  j["board"] = std::string(1, pos.board);
  return j;
}

ordered_json make_move_record(const rules::Move& move, int move_number) {
  MoveRecord r;
  r.move_number = move_number;
  r.promotion = move.promotion;
  r.castling = move.rook != nullptr;
  r.en_passant = move.is_en_passant;
  r.piece = move.piece->type;
  r.color = move.piece->color;
  r.from = move.from_pos;
  r.to = move.to_pos;
  if (move.captured_piece) r.capture = move.captured_piece->type;
  return move_record_json(r);
}

ordered_json make_promotion_only_record(int move_number, rules::Color color) {
  MoveRecord r;
  r.move_number = move_number;
  r.promotion_only = true;
  r.piece = rules::PieceType::Pawn;
  r.color = color;
  r.promotion = rules::PieceType::Queen;
  return move_record_json(r);
}

bool is_promotion_only_record(const ordered_json& record) {
  if (!record.is_object()) return false;
  const auto it = record.find("promotion_only");
  return it != record.end() && it->is_boolean() && it->get<bool>();
}

ordered_json& metadata_moves(GameShell& shell) {
  auto& meta = shell.turn.game_metadata;
  if (!meta.is_object()) meta = initialize_game_metadata();
  auto& moves = meta["moves"];
  if (!moves.is_array()) moves = ordered_json::array();
  return moves;
}

void set_last_record_promotion(GameShell& shell, rules::PieceType type) {
  auto& moves = metadata_moves(shell);
  if (moves.empty()) return;
  auto record = parse_move_record(moves.back());
  if (!record || record.value->promotion_only) return;
  record.value->promotion = type;
  moves.back() = move_record_json(*record.value);
}

void append_promotion_only_record(GameShell& shell, rules::Color color) {
  if (!shell.recording_enabled) return;
  auto& moves = metadata_moves(shell);
  moves.push_back(make_promotion_only_record(static_cast<int>(moves.size()) + 1, color));
}

}  // namespace quatrane::shell
