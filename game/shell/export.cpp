/*
 * Turns a saved game or recording into move text and reads such text back. On the way out,
 * export_file loads the JSON, export_game replays its records in a shell of its own while
 * ExportHost notes each move, and export_text lays out tags and numbered rounds. On the way in,
 * parse_move_text checks form and round order only, and play_exported_move then tests a move
 * against a live game. ExportedMove is the common form between both directions. Failures travel as
 * text in ReadResult, except in play_exported_move, where an empty string means success.
 */
#include "game/shell/export.h"

#include <algorithm>
#include <cctype>

#include "game/shell/json_files.h"
#include "game/shell/player_control.h"
#include "game/shell/replay.h"
#include "game/shell/shell_replay_host.h"
#include "game/shell/turns.h"
#include "rules/legality.h"
#include "rules/movegen.h"

namespace quatrane::shell {

namespace {

template <class T>
ReadResult<T> fail(std::string error) {
  // An absent value marks the failure; successful returns carry a value and an empty error.
  return ReadResult<T>{std::nullopt, std::move(error)};
}

char promotion_letter(rules::PieceType type) {
  switch (type) {
    case rules::PieceType::Queen:
      return 'Q';
    case rules::PieceType::Rook:
      return 'R';
    case rules::PieceType::Bishop:
      return 'B';
    case rules::PieceType::Knight:
      return 'N';
    default:
      return '?';
  }
}

// The inverse of promotion_letter for the four promotion types. Any other letter, its "?"
// included, gives nullopt, which makes parse_move_token refuse the move.
std::optional<rules::PieceType> promotion_of_letter(char letter) {
  switch (letter) {
    case 'Q':
      return rules::PieceType::Queen;
    case 'R':
      return rules::PieceType::Rook;
    case 'B':
      return rules::PieceType::Bishop;
    case 'N':
      return rules::PieceType::Knight;
    default:
      return std::nullopt;
  }
}

// A tag value between quotes: backslash and quote escaped, control
// characters made spaces, so a tag always stays on its line.
std::string tag_value(const std::string& value) {
  std::string out;
  for (char c : value) {
    if (c == '"' || c == '\\') out += '\\';
    // Without the unsigned cast, bytes of UTF-8 text would be negative where char is signed and
    // would be replaced by spaces.
    out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
  }
  return out;
}

// "2026-10-11 14:03:27.512093" -> "2026.10.11".
std::string tag_date(const GameMetadata& metadata) {
  if (!metadata.date) return "????.??.??";
  const std::string& date = *metadata.date;
  // Guards the fixed indices below, which reach up to 9. Text after the tenth character, such as
  // the time of day, is ignored.
  if (date.size() < 10) return "????.??.??";
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!std::isdigit(static_cast<unsigned char>(date[i]))) return "????.??.??";
  }
  if (date[4] != '-' || date[7] != '-') return "????.??.??";
  return date.substr(0, 4) + "." + date.substr(5, 2) + "." + date.substr(8, 2);
}

// The players' labels from a "player_control" object; "?" for a colour the
// object leaves out or names no known player for.
std::array<std::string, 4> tag_players(const std::optional<Json>& control) {
  std::array<std::string, 4> players{"?", "?", "?", "?"};
  if (!control || !control->is_object()) return players;
  // The labels are stored in TURN_ORDER, the same order in which export_text pairs them with the
  // colour names.
  for (std::size_t i = 0; i < rules::TURN_ORDER.size(); ++i) {
    const auto it = control->find(std::string(1, rules::TURN_ORDER[i]));
    if (it == control->end() || !it->is_string()) continue;
    const std::string device = it->get<std::string>();
    for (const auto& known : INPUT_DEVICES) {
      if (known.id == device) players[i] = std::string(known.label);
    }
  }
  return players;
}

// Watches the shell's own replay of the records and notes each move as it is
// carried out, with the marks the move really has. This and the read in
// export_game are the only places that know the file's record layout.
class ExportHost final : public ReplayHost {
 public:
  // The moves go into the caller's vector, which must therefore outlive this host.
  ExportHost(GameShell& shell, std::vector<ExportedMove>& moves)
      : shell_(shell), inner_(shell), moves_(moves) {}

  rules::GameState& game() override { return inner_.game(); }
  void reset_game() override { inner_.reset_game(); }
  void perform_replayed(const rules::Move& move) override {
    ExportedMove out;
    out.from = move.from_pos;
    out.to = move.to_pos;
    out.capture = move.captured_piece != nullptr;
    // The castle flag alone is not enough: the mark also needs the rook. play_exported_move
    // applies the same test, so both directions agree on what counts as castling.
    out.castling = move.is_castle && move.rook != nullptr;
    out.en_passant = move.is_en_passant;
    out.promotion = move.promotion;
    // The mover and the marks are taken before the move is carried out, while check and mate can
    // be read only from the position after it.
    const rules::Color mover = move.piece->color;
    inner_.perform_replayed(move);
    moves_.push_back(out);
    mark_check(mover);
  }
  // A promotion arrives as a step after its move, so the last noted move is amended: the piece now
  // on its target square gives the type. Check and mate are worked out again because the new piece
  // may attack squares the pawn did not.
  void after_promotion() override {
    inner_.after_promotion();
    // Without a noted move there is nothing to amend, and back() on an empty vector would be
    // undefined.
    if (moves_.empty()) return;
    ExportedMove& last = moves_.back();
    if (const rules::Piece* pawn = shell_.game().get_piece_at(last.to)) {
      last.promotion = pawn->type;
      mark_check(pawn->color);
    }
  }
  void set_turn_index(int) override {}

 private:
  void mark_check(rules::Color mover) {
    ExportedMove& last = moves_.back();
    const TurnState& turn = shell_.turn;
    // Requiring a mated colour keeps a stalemate from being marked as mate.
    last.mate = turn.game_over && turn.game_over_mated.has_value();
    // Cleared first because this runs twice for a promoting move, and the first result must not
    // linger.
    last.check = false;
    if (last.mate) return;
    for (const CheckNotice& notice : turn.check_notifications) {
      // Only a check on the opposing team earns the mark. If White moves and the sole notice is
      // for Black, its partner, the move stays unmarked.
      if (!rules::same_team(notice.in_check, mover)) last.check = true;
    }
  }

  GameShell& shell_;
  ShellReplayHost inner_;
  std::vector<ExportedMove>& moves_;
};

bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c));
  });
}

std::optional<rules::Position> parse_board_square(std::string_view text) {
  // The exact length is required before parsing, and the square must also exist on the boards.
  if (text.size() != 3) return std::nullopt;
  auto pos = rules::parse_square(text);
  if (!pos || !rules::is_valid_position(*pos)) return std::nullopt;
  return pos;
}

std::optional<ExportedMove> parse_move_token(std::string_view token) {
  // Seven characters is the shortest move. In "B2W-D2W+" the squares take indices 0 to 2 and 4 to
  // 6, index 3 is the separator, and "+" remains as the rest.
  if (token.size() < 7) return std::nullopt;
  ExportedMove move;
  const auto from = parse_board_square(token.substr(0, 3));
  const auto to = parse_board_square(token.substr(4, 3));
  if (!from || !to || (token[3] != '-' && token[3] != 'x')) return std::nullopt;
  move.from = *from;
  move.to = *to;
  move.capture = token[3] == 'x';
  std::string_view rest = token.substr(7);
  // Suffixes are read in one fixed order, the one exported_move_text writes: promotion, then
  // castling or en passant, then check or mate. A lone "=" is not consumed here and fails at the
  // last test.
  if (rest.size() >= 2 && rest[0] == '=') {
    move.promotion = promotion_of_letter(rest[1]);
    if (!move.promotion) return std::nullopt;
    rest.remove_prefix(2);
  }
  if (rest.starts_with("/O-O")) {
    move.castling = true;
    rest.remove_prefix(4);
  } else if (rest.starts_with("/ep")) {
    move.en_passant = true;
    rest.remove_prefix(3);
  }
  if (rest == "+") {
    move.check = true;
  } else if (rest == "#") {
    move.mate = true;
  } else if (!rest.empty()) {
    return std::nullopt;
  }
  // Refuses marks that contradict each other: en passant is a capture that never promotes, and
  // castling neither captures nor promotes.
  if (move.en_passant && (!move.capture || move.promotion)) return std::nullopt;
  if (move.castling && (move.capture || move.promotion)) return std::nullopt;
  return move;
}

}  // namespace

std::string exported_move_text(const ExportedMove& move) {
  std::string text = rules::square_text(move.from);
  text += move.capture ? 'x' : '-';
  text += rules::square_text(move.to);
  if (move.promotion) {
    text += '=';
    text += promotion_letter(*move.promotion);
  }
  if (move.castling) text += "/O-O";
  if (move.en_passant) text += "/ep";
  // Mate takes precedence, so a move carries at most one of the two signs, as parse_move_token
  // expects.
  if (move.mate) {
    text += '#';
  } else if (move.check) {
    text += '+';
  }
  return text;
}

std::string export_text(const ExportedGame& game) {
  const ExportTags& t = game.tags;
  std::string out;
  auto tag = [&](std::string_view name, const std::string& value) {
    out += '[';
    out += name;
    out += " \"";
    out += tag_value(value);
    out += "\"]\n";
  };
  tag("Event", t.event);
  tag("Date", t.date);
  for (std::size_t i = 0; i < rules::TURN_ORDER.size(); ++i) {
    tag(rules::color_name(rules::TURN_ORDER[i]), t.players[i]);
  }
  tag("Result", t.result);
  tag("Termination", t.termination);
  out += '\n';

  constexpr std::size_t WIDTH = 79;
  std::string line;
  for (std::size_t i = 0; i < game.moves.size(); ++i) {
    // A round's number stays on the line of its first move.
    std::string unit = exported_move_text(game.moves[i]);
    // Four moves make a round: indices 0 to 3 belong to round 1, and index 4 starts with "2. ".
    if (i % 4 == 0) unit = std::to_string(i / 4 + 1) + ". " + unit;
    // The extra 1 is the joining space. After a line of 70 characters, a unit of 8 still fits at
    // exactly 79, while one of 9 starts a new line.
    if (!line.empty() && line.size() + 1 + unit.size() > WIDTH) {
      out += line + '\n';
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += unit;
  }
  // Writes the last, partly filled line; a game without moves adds nothing after the tags.
  if (!line.empty()) out += line + '\n';
  return out;
}

ReadResult<ExportedGame> export_game(const Json& file_object) {
  if (!file_object.is_object()) return fail<ExportedGame>("not a JSON object");
  // A recording is the metadata itself; give it the saved game's wrapping.
  Json wrapped;
  // May point into wrapped, which is declared outside the branch so that it still exists when the
  // object is parsed.
  const Json* object = &file_object;
  if (!file_object.contains("game_metadata")) {
    wrapped = Json::object();
    wrapped["game_metadata"] = file_object;
    object = &wrapped;
  }
  auto saved = parse_saved_game(*object);
  if (!saved) return fail<ExportedGame>(saved.error);

  ExportedGame out;
  out.tags.date = tag_date(saved.value->game_metadata);
  out.tags.players = tag_players(saved.value->player_control);

  // The replay runs in a shell of its own, with a clock that stands still and a console hook that
  // drops its lines. Events and clock are declared before the shell, so they are destroyed after
  // it.
  NullShellEvents events;
  ManualClock clock;
  GameShell shell(events, clock);
  shell.hooks.console_line = [](std::string_view) {};
  ExportHost host(shell, out.moves);
  host.reset_game();
  const ReplayOutcome outcome = replay_records(saved.value->game_metadata.moves, host, {});
  // Zero means that every record was played. Otherwise the whole export fails with the record's
  // number instead of yielding a shortened game.
  if (outcome.first_unplayable != 0) {
    return fail<ExportedGame>("move " + std::to_string(outcome.first_unplayable) +
                              " cannot be played");
  }

  const TurnState& turn = shell.turn;
  if (turn.game_over && turn.game_over_mated) {
    const rules::Color mated = *turn.game_over_mated;
    // The result names the winners, not the losers: with Black mated, White's team has lost and
    // the tag reads "Red & Green".
    const bool white_black_lost = rules::same_team(mated, 'W');
    out.tags.result = white_black_lost ? "Red & Green" : "White & Black";
    out.tags.termination = std::string(rules::color_name(mated)) + " checkmated";
  } else if (turn.game_over) {
    out.tags.result = "Draw";
    out.tags.termination = "stalemate";
  }
  return ReadResult<ExportedGame>{std::move(out), {}};
}

ReadResult<std::string> export_file(const std::string& path) {
  auto read = read_json_file(path);
  if (!read) return fail<std::string>(read.error());
  auto game = export_game(*read);
  if (!game) return fail<std::string>(game.error);
  return ReadResult<std::string>{export_text(*game.value), {}};
}

ReadResult<std::vector<ExportedMove>> parse_move_text(std::string_view text) {
  using Moves = std::vector<ExportedMove>;
  // Tag pairs and empty lines up to the first line of move text.
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    const auto first = line.find_first_not_of(" \t\r");
    // Leaves start at the beginning of this line, so the main loop reads it from its first
    // character.
    if (first != std::string_view::npos && line[first] != '[') break;
    start = end + 1;
  }
  // If the text ends inside the tags without a final newline, start is one past the size: 21 for a
  // text of 20 characters.
  if (start > text.size()) start = text.size();

  Moves moves;
  int round = 0;     // the round being read
  int in_round = 0;  // its moves so far
  std::size_t i = start;
  while (i < text.size()) {
    const char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    if (c == '{') {
      // The first "}" closes the comment, so comments do not nest, but they may span several
      // lines.
      const std::size_t close = text.find('}', i);
      if (close == std::string_view::npos) return fail<Moves>("a comment \"{\" is never closed");
      i = close + 1;
      continue;
    }
    std::size_t end = i;
    // A token also ends at "{", so a comment may follow a move without a space.
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) &&
           text[end] != '{') {
      ++end;
    }
    std::string_view token = text.substr(i, end - i);
    i = end;

    // "12." opens round 12; "12.B2W-D2W" is the number and a move.
    const auto dot = token.find('.');
    if (dot != std::string_view::npos && dot > 0 && is_digits(token.substr(0, dot))) {
      const std::string number(token.substr(0, dot));
      // The length test runs first and keeps std::stoi in range: six digits give at most 999999.
      // Rounds must count up by one from 1, without gaps or repeats.
      if (number.size() > 6 || std::stoi(number) != round + 1) {
        return fail<Moves>("round " + number + " where round " + std::to_string(round + 1) +
                           " was expected");
      }
      // A round's size is tested when the next one opens, so the last round may hold fewer than
      // four moves, as a game can end partway through it.
      if (round > 0 && in_round != 4) {
        return fail<Moves>("round " + std::to_string(round) + " has " + std::to_string(in_round) +
                           " moves, not four");
      }
      ++round;
      in_round = 0;
      // What is left after the dot is read as a move in the same pass; a bare number has nothing
      // left and goes on to the next token.
      token.remove_prefix(dot + 1);
      if (token.empty()) continue;
    }
    if (round == 0) return fail<Moves>("the move text must begin with \"1.\"");
    auto move = parse_move_token(token);
    if (!move) {
      return fail<Moves>("round " + std::to_string(round) + ": \"" + std::string(token) +
                         "\" is not a move");
    }
    // Counts this move before testing, so the fifth move of a round is the one refused.
    if (++in_round > 4) {
      return fail<Moves>("round " + std::to_string(round) + " has more than four moves");
    }
    moves.push_back(*move);
  }
  return ReadResult<Moves>{std::move(moves), {}};
}

// Answers an empty text when the move was played, otherwise the reason with the move in front. All
// tests come before perform_move, so a refused move is never played.
std::string play_exported_move(GameShell& shell, const ExportedMove& m) {
  const std::string text = exported_move_text(m);
  if (shell.turn.game_over) return text + ": the game is over";
  rules::GameState& game = shell.game();
  rules::PiecePtr piece = game.piece_ptr_at(m.from);
  if (!piece) return text + ": no piece on " + rules::square_text(m.from);
  const rules::Color turn = shell.current_turn();
  if (piece->color != turn) {
    return text + ": " + std::string(rules::color_name(turn)) + " is to move";
  }
  const auto targets = rules::get_piece_moves(*piece, game);
  // Being reachable is not enough: a listed target is also refused when moving there would leave
  // the mover in check.
  if (std::find(targets.begin(), targets.end(), m.to) == targets.end() ||
      rules::would_be_in_check(*piece, m.to, game)) {
    return text + ": not a legal move";
  }
  rules::Move move = build_move(shell, *piece, m.to);
  // The marks are compared with what build_move finds in the live position, so an "x" towards an
  // empty square is refused, as is a "-" that would capture. The check and mate signs take no part
  // in this comparison.
  if ((move.captured_piece != nullptr) != m.capture) return text + ": the capture mark is wrong";
  if ((move.is_castle && move.rook != nullptr) != m.castling) {
    return text + ": the castling mark is wrong";
  }
  if (move.is_en_passant != m.en_passant) return text + ": the en passant mark is wrong";
  if (m.promotion) {
    // File A of the pawn's own home board does not count; the target has to lie on another board.
    const bool promotes = piece->type == rules::PieceType::Pawn && m.to.file == 'A' &&
                          m.to.board != piece->home_board;
    if (!promotes) return text + ": only a pawn reaching file A of another board promotes";
    move.promotion = m.promotion;
  }
  perform_move(shell, move, /*replay=*/true);
  return {};
}

}  // namespace quatrane::shell
