/*
 * Turns saved-game JSON into checked plain values and writes those values back as JSON. Text or a
 * file passes through parse_saved_game to GameMetadata::from_json and on to parse_move_record for
 * each record, and the first error found travels back up, gaining the record number and the path
 * on its way. What a replay depends on is checked strictly, while descriptive fields with unusable
 * values are dropped. The replay code dereferences squares and promotions without testing them, so
 * loosening a check here can break it.
 */
#include "game/shell/saved_game.h"

#include "common/file_io.h"
#include "common/json_reader.h"
#include "game/shell/move_records.h"

namespace quatrane::shell {

namespace {

// T must be named at the call, since it cannot be deduced from the error text.
template <class T>
ReadResult<T> fail(std::string error) {
  return ReadResult<T>{std::nullopt, std::move(error)};
}

// Exactly one capital letter passes: "w" and "WR" are both refused.
bool is_color_letter(const std::string& s) {
  return s.size() == 1 && (s[0] == 'W' || s[0] == 'R' || s[0] == 'B' || s[0] == 'G');
}

// Present and not null.
const Json* find_value(const Json& object, const char* key) {
  auto it = object.find(key);
  // A null counts as missing because the writers here put null for an unknown value. The pointer
  // leads into the object and is valid only while that object is.
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

}  // namespace

// Presence is tested first, then types, then ranges, because get throws on a value of the wrong
// type. {"file": "B", "rank": 3.0, "board": "W"} fails at the second stage, as 3.0 is not an
// integer in JSON terms.
ReadResult<rules::Position> parse_square_object(const Json& square) {
  if (!square.is_object()) return fail<rules::Position>("square is not an object");
  const Json* file = find_value(square, "file");
  const Json* rank = find_value(square, "rank");
  const Json* board = find_value(square, "board");
  if (file == nullptr || rank == nullptr || board == nullptr) {
    return fail<rules::Position>("square needs \"file\", \"rank\" and \"board\"");
  }
  if (!file->is_string() || !board->is_string() || !rank->is_number_integer()) {
    return fail<rules::Position>("square has a wrongly typed \"file\", \"rank\" or \"board\"");
  }
  const std::string f = file->get<std::string>();
  const std::string b = board->get<std::string>();
  // Read wide and narrowed to int only after the range test, so a huge rank cannot wrap round into
  // a valid one.
  const auto r = rank->get<long long>();
  if (f.size() != 1 || f[0] < 'A' || f[0] > 'D' || !is_color_letter(b) || r < rules::RANK_MIN ||
      r > rules::RANK_MAX) {
    return fail<rules::Position>("square " + square.dump() + " is not on the boards");
  }
  return ReadResult<rules::Position>{rules::Position{f[0], static_cast<int>(r), b[0]}, {}};
}

namespace {

// An unknown word gives nullopt and no error; callers that need a known type test for it
// themselves.
std::optional<rules::PieceType> piece_type_of(const Json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return rules::parse_piece_type(value->get<std::string>());
}

Json piece_type_json(const std::optional<rules::PieceType>& type) {
  return type ? Json(std::string(rules::piece_type_name(*type))) : Json(nullptr);
}

}  // namespace

// Json is the ordered kind, so keys are written in the order they are assigned here; moving a line
// changes the layout of the files.
Json move_record_json(const MoveRecord& record) {
  Json r = Json::object();
  r["move_number"] = record.move_number ? Json(*record.move_number) : Json(nullptr);
  const Json color = record.color ? Json(std::string(1, *record.color)) : Json(nullptr);
  if (record.promotion_only) {
    r["promotion_only"] = true;
    r["piece"] = piece_type_json(record.piece);
    r["color"] = color;
    r["promotion"] = piece_type_json(record.promotion);
    // Leaves out the squares, "castling", "en_passant" and "capture", which have no meaning
    // without a move.
    return r;
  }
  r["promotion"] = piece_type_json(record.promotion);
  r["castling"] = record.castling;
  r["en_passant"] = record.en_passant;
  r["piece"] = piece_type_json(record.piece);
  r["color"] = color;
  const auto square = [](const std::optional<rules::Position>& pos) {
    return pos ? position_json(*pos) : Json(nullptr);
  };
  r["from"] = square(record.from);
  r["to"] = square(record.to);
  r["capture"] = piece_type_json(record.capture);
  return r;
}

// Faults in "promotion_only", "promotion", "from", "to" and "en_passant" refuse the record, since
// they decide how it is replayed. The other fields are left empty, or false for castling, when
// they hold something unusable.
ReadResult<MoveRecord> parse_move_record(const Json& record) {
  if (!record.is_object()) return fail<MoveRecord>("move record is not an object");
  MoveRecord parsed;
  if (const Json* number = find_value(record, "move_number");
      number && number->is_number_integer()) {
    const long long n = number->get<long long>();
    // The bounds make the cast to int lossless; a negative or larger number is dropped and the
    // record still reads.
    if (n >= 0 && n <= 1'000'000'000) parsed.move_number = static_cast<int>(n);
  }
  parsed.piece = piece_type_of(find_value(record, "piece"));
  if (const Json* color = find_value(record, "color"); color && color->is_string()) {
    const std::string c = color->get<std::string>();
    if (is_color_letter(c)) parsed.color = c[0];
  }

  if (auto it = record.find("promotion_only"); it != record.end() && !it->is_null()) {
    if (!it->is_boolean()) return fail<MoveRecord>("\"promotion_only\" is not true or false");
    parsed.promotion_only = it->get<bool>();
  }

  if (const Json* promotion = find_value(record, "promotion")) {
    if (!promotion->is_string()) return fail<MoveRecord>("\"promotion\" is not a piece type");
    const auto type = rules::parse_piece_type(promotion->get<std::string>());
    // Pawn and King parse as piece types, so they have to be ruled out separately.
    if (!type || *type == rules::PieceType::Pawn || *type == rules::PieceType::King) {
      return fail<MoveRecord>("\"promotion\" " + promotion->dump() + " is not a promotion choice");
    }
    parsed.promotion = type;
  }

  if (parsed.promotion_only) {
    // replay_records reads the promotion of such a record unchecked. Squares the file gave it are
    // ignored, as the return comes before they are read.
    if (!parsed.promotion) return fail<MoveRecord>("promotion-only record without \"promotion\"");
    return ReadResult<MoveRecord>{parsed, {}};
  }

  // Both squares are required, and the first letter of the key selects the member to fill.
  for (const char* key : {"from", "to"}) {
    const Json* square = find_value(record, key);
    if (square == nullptr)
      return fail<MoveRecord>(std::string("move record without \"") + key + "\"");
    auto pos = parse_square_object(*square);
    if (!pos) return fail<MoveRecord>(std::string("\"") + key + "\": " + pos.error);
    (key[0] == 'f' ? parsed.from : parsed.to) = *pos.value;
  }

  if (const Json* en_passant = find_value(record, "en_passant")) {
    // Refused and not dropped: read as false, a wrongly typed mark would send the move through the
    // ordinary legality test instead.
    if (!en_passant->is_boolean()) return fail<MoveRecord>("\"en_passant\" is not true or false");
    parsed.en_passant = en_passant->get<bool>();
  }
  if (const Json* castling = find_value(record, "castling"); castling && castling->is_boolean()) {
    parsed.castling = castling->get<bool>();
  }
  parsed.capture = piece_type_of(find_value(record, "capture"));
  return ReadResult<MoveRecord>{parsed, {}};
}

Json GameMetadata::to_json() const {
  Json out = Json::object();
  if (version) out["version"] = *version;
  if (date) out["date"] = *date;
  Json list = Json::array();
  for (const MoveRecord& record : moves) list.push_back(move_record_json(record));
  out["moves"] = std::move(list);
  // After from_json a key is either in its own member or in other, so nothing is overwritten here.
  // A "version" that was text, for example, sits in other and is written back as text, after
  // "moves".
  for (const auto& [key, value] : other.items()) out[key] = value;
  return out;
}

ReadResult<GameMetadata> GameMetadata::from_json(const Json& object) {
  if (!object.is_object()) return fail<GameMetadata>("the game metadata is not an object");
  const auto list = object.find("moves");
  if (list == object.end()) return fail<GameMetadata>("no \"moves\" list");
  if (!list->is_array()) return fail<GameMetadata>("\"moves\" is not a list");

  GameMetadata meta;
  // The member starts as 1 for new games; clearing it keeps a file without a version from gaining
  // one when written again.
  meta.version.reset();
  meta.moves.reserve(list->size());
  // One bad record refuses the whole list, because the records after it would be played on a
  // different position. The number in the message counts from 1.
  for (std::size_t i = 0; i < list->size(); ++i) {
    auto record = parse_move_record((*list)[i]);
    if (!record) {
      return fail<GameMetadata>("record " + std::to_string(i + 1) + ": " + record.error);
    }
    meta.moves.push_back(*record.value);
  }
  for (const auto& [key, value] : object.items()) {
    if (key == "moves") continue;
    if (key == "version" && value.is_number_integer()) {
      meta.version = value.get<long long>();
    } else if (key == "date" && value.is_string()) {
      meta.date = value.get<std::string>();
    } else {
      // Also takes a "version" or "date" of another type, so such a value survives reading and
      // writing.
      meta.other[key] = value;
    }
  }
  return ReadResult<GameMetadata>{std::move(meta), {}};
}

// Player control is left out, so a game read back from this object has none set.
Json game_state_json(const SavedGame& game) {
  Json state = Json::object();
  state["current_turn"] = game.current_turn ? Json(std::string(1, *game.current_turn)) : Json();
  state["turn_index"] = game.turn_index ? Json(*game.turn_index) : Json();
  state["vulnerable_pawn"] = game.vulnerable_pawn ? position_json(*game.vulnerable_pawn) : Json();
  state["game_metadata"] = game.game_metadata.to_json();
  return state;
}

ReadResult<SavedGame> parse_saved_game(const Json& object) {
  if (!object.is_object()) return fail<SavedGame>("not a JSON object");
  auto meta = object.find("game_metadata");
  if (meta == object.end()) return fail<SavedGame>("no \"game_metadata\"");
  if (!meta->is_object()) return fail<SavedGame>("\"game_metadata\" is not an object");
  // from_json would catch this too; testing here gives a message that says where the list was
  // expected.
  if (!meta->contains("moves")) return fail<SavedGame>("no \"moves\" in \"game_metadata\"");
  auto metadata = GameMetadata::from_json(*meta);
  if (!metadata) return fail<SavedGame>(metadata.error);

  SavedGame game;
  game.game_metadata = std::move(*metadata.value);

  if (const Json* control = find_value(object, "player_control")) {
    if (!control->is_object()) return fail<SavedGame>("\"player_control\" is not an object");
    game.player_control = *control;
  }
  if (const Json* turn = find_value(object, "current_turn")) {
    // The type test comes first because get would throw on a value that is not a string.
    if (!turn->is_string() || !is_color_letter(turn->get<std::string>())) {
      return fail<SavedGame>("\"current_turn\" is not W, R, B or G");
    }
    game.current_turn = turn->get<std::string>()[0];
  }
  if (const Json* index = find_value(object, "turn_index")) {
    // Compared as long long, so a number too large for int is refused before it is narrowed below.
    if (!index->is_number_integer() || index->get<long long>() < 0 || index->get<long long>() > 3) {
      return fail<SavedGame>("\"turn_index\" is not a whole number from 0 to 3");
    }
    game.turn_index = index->get<int>();
  }
  if (const Json* pawn = find_value(object, "vulnerable_pawn")) {
    auto pos = parse_square_object(*pawn);
    if (!pos) return fail<SavedGame>("\"vulnerable_pawn\": " + pos.error);
    game.vulnerable_pawn = pos.value;
  }
  return ReadResult<SavedGame>{std::move(game), {}};
}

// Parser failures come back as an empty optional plus a message, which becomes a ReadResult error
// like the other checks'.
ReadResult<SavedGame> parse_saved_game_text(const std::string& text) {
  std::string error;
  std::optional<Json> object = common::parse_json_ordered(text, &error);
  if (!object) {
    // The parser's own message means little to a player; a value nested too
    // deep is named, since the file may look fine at a glance.
    const bool too_deep = error.starts_with("nesting");
    return fail<SavedGame>(too_deep ? "not valid JSON: " + error : "not valid JSON");
  }
  return parse_saved_game(*object);
}

ReadResult<SavedGame> read_saved_game_file(const std::filesystem::path& path) {
  std::error_code ec;
  // The error_code overload reports trouble as false instead of throwing; a directory is turned
  // away here as well.
  if (!std::filesystem::is_regular_file(path, ec)) {
    return fail<SavedGame>("cannot read " + path.string() + ": no such file");
  }
  const std::optional<std::string> text = common::read_file(path);
  if (!text) return fail<SavedGame>("cannot read " + path.string());
  auto result = parse_saved_game_text(*text);
  // The two failures above name the path already, so it is added only to errors from the content.
  if (!result) result.error = path.string() + ": " + result.error;
  return result;
}

}  // namespace quatrane::shell
