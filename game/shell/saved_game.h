// Saved game files: reading the JSON object and its move records into plain
// values. Nothing here touches a game; replay.h plays the records.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "rules/types.h"

namespace quatrane::shell {

using Json = nlohmann::ordered_json;

// One entry of the "moves" list. A record holds these fields and no others:
// whatever else a file puts into a record is dropped when it is read.
struct MoveRecord {
  std::optional<int> move_number;  // 1 for the first record
  bool promotion_only = false;
  // Move records: the squares and the en passant mark. Promotion-only
  // records: neither square.
  std::optional<rules::Position> from;
  std::optional<rules::Position> to;
  bool castling = false;
  bool en_passant = false;
  // The moving piece's type before the move and its colour.
  std::optional<rules::PieceType> piece;
  std::optional<rules::Color> color;
  // The type taken, if any.
  std::optional<rules::PieceType> capture;
  // The type the pawn becomes; null on most move records.
  std::optional<rules::PieceType> promotion;

  friend bool operator==(const MoveRecord&, const MoveRecord&) = default;
};

template <class T>
struct ReadResult {
  std::optional<T> value;
  std::string error;  // set when value is empty

  explicit operator bool() const { return value.has_value(); }
};

// The game metadata: what a recording file holds and a saved game carries
// under "game_metadata". to_json and from_json are the one place that knows
// its layout: "version", "date", "moves", then any other keys a file brought
// along, kept as they were written.
struct GameMetadata {
  std::optional<long long> version = 1;  // absent when a file left it out
  std::optional<std::string> date;       // "2026-10-11 14:03:27.512093"; never read
  std::vector<MoveRecord> moves;
  Json other = Json::object();  // keys we do not use (or of another type), in file order

  Json to_json() const;
  // An object with a "moves" list whose every record reads; the errors name
  // the first part that does not.
  static ReadResult<GameMetadata> from_json(const Json& object);

  friend bool operator==(const GameMetadata&, const GameMetadata&) = default;
};

// A saved game as read. Optional parts are absent when the file leaves them
// out (or, for "vulnerable_pawn", sets it to null).
struct SavedGame {
  std::optional<Json> player_control;        // the object, kept as written
  std::optional<rules::Color> current_turn;  // "W", "R", "B" or "G"
  std::optional<int> turn_index;             // 0 to 3
  std::optional<rules::Position> vulnerable_pawn;
  GameMetadata game_metadata;
};

// The record in the layout files carry. A move record: "move_number",
// "promotion", "castling", "en_passant", "piece", "color", "from", "to",
// "capture"; a promotion-only record: "move_number", "promotion_only",
// "piece", "color", "promotion". Unknown values are written as null.
Json move_record_json(const MoveRecord& record);

// The game state object a network game carries after "GAME_STATE|":
// "current_turn", "turn_index", "vulnerable_pawn" (each null when the game
// has none) and "game_metadata". parse_saved_game reads it back.
Json game_state_json(const SavedGame& game);

// The checks a loader makes before anything changes: an object whose
// "game_metadata" reads as GameMetadata; the optional keys, when present, of
// the right type and range.
ReadResult<SavedGame> parse_saved_game(const Json& object);

// parse_saved_game of a JSON text / of a file. Never throws.
ReadResult<SavedGame> parse_saved_game_text(const std::string& text);
ReadResult<SavedGame> read_saved_game_file(const std::filesystem::path& path);

// One record; squares must lie on the boards, words must be known. Fields
// that are not checked ("move_number", "castling", "piece", "color",
// "capture") are kept only when they hold a value of their kind.
ReadResult<MoveRecord> parse_move_record(const Json& record);

// A square object {"file", "rank", "board"}.
ReadResult<rules::Position> parse_square_object(const Json& square);

}  // namespace quatrane::shell
