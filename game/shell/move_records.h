// The move list of a game: game metadata, move records and promotion-only
// records, with their keys in the order files carry them.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "game/shell/saved_game.h"
#include "rules/types.h"

namespace quatrane::shell {

class GameShell;

// "2026-10-11 14:03:27.512093" in local time; the fraction is left out when
// it is zero.
std::string format_metadata_date(std::chrono::system_clock::time_point when);

// {"version": 1, "date": <now>, "moves": []}.
GameMetadata initialize_game_metadata();
GameMetadata initialize_game_metadata(std::chrono::system_clock::time_point when);

// {"file": "B", "rank": 2, "board": "W"}.
nlohmann::ordered_json position_json(const rules::Position& pos);

// The record of a move about to be played (types taken before it is applied).
MoveRecord make_move_record(const rules::Move& move, int move_number);

// The record of a bot's promotion to a queen.
MoveRecord make_promotion_only_record(int move_number, rules::Color color);

// Writes the type into the last move record of the move list (the move that
// brought the pawn there), when that record is a move record.
void set_last_record_promotion(GameShell& shell, rules::PieceType type);

// Appends a promotion-only record for a bot of this colour, while recording
// is on (does nothing otherwise).
void append_promotion_only_record(GameShell& shell, rules::Color color);

}  // namespace quatrane::shell
