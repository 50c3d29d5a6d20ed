#include "game/shell/move_records.h"

#include <ctime>
#include <string>

#include "game/shell/game_shell.h"

namespace quatrane::game {

using nlohmann::ordered_json;

namespace {

std::tm local_tm(std::time_t t) {
  std::tm out{};
#ifdef _WIN32
  localtime_s(&out, &t);
#else
  localtime_r(&t, &out);
#endif
  return out;
}

}  // namespace

std::string format_metadata_date(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto secs = time_point_cast<seconds>(when);
  auto micros = duration_cast<microseconds>(when - secs).count();
  auto t = system_clock::to_time_t(secs);
  if (micros < 0) {  // before the epoch: keep the fraction positive
    micros += 1000000;
    --t;
  }
  const std::tm tm = local_tm(t);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  std::string text = buf;
  if (micros != 0) {
    char frac[16];
    std::snprintf(frac, sizeof frac, ".%06lld", static_cast<long long>(micros));
    text += frac;
  }
  return text;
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
  ordered_json r = ordered_json::object();
  r["move_number"] = move_number;
  if (move.promotion) {
    r["promotion"] = std::string(rules::piece_type_name(*move.promotion));
  } else {
    r["promotion"] = nullptr;
  }
  r["castling"] = move.rook != nullptr;
  r["en_passant"] = move.is_en_passant;
  r["piece"] = std::string(rules::piece_type_name(move.piece->type));
  r["color"] = std::string(1, move.piece->color);
  r["from"] = position_json(move.from_pos);
  r["to"] = position_json(move.to_pos);
  if (move.captured_piece) {
    r["capture"] = std::string(rules::piece_type_name(move.captured_piece->type));
  } else {
    r["capture"] = nullptr;
  }
  return r;
}

ordered_json make_promotion_only_record(int move_number, rules::Color color) {
  ordered_json r = ordered_json::object();
  r["move_number"] = move_number;
  r["promotion_only"] = true;
  r["piece"] = "pawn";
  r["color"] = std::string(1, color);
  r["promotion"] = "queen";
  return r;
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

void append_promotion_only_record(GameShell& shell, rules::Color color) {
  if (!shell.recording_enabled) return;
  auto& moves = metadata_moves(shell);
  moves.push_back(make_promotion_only_record(static_cast<int>(moves.size()) + 1, color));
}

}  // namespace quatrane::game
