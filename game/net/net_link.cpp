/*
 * Carries a network game through the frame loop: it turns the lines the receiver filed into
 * changes of the host program's game, and local moves into lines for the server. Each received
 * line is taken from its pending slot, checked against the live position and then handed to a
 * LinkHost call, so nothing here changes the position directly. Arrival orders decide whether a
 * move or promotion comes before or after a game state. A short list of sent moves and a guard
 * flag decide what happens when a received state disagrees with the game played here. The receiver
 * thread touches only the pending slots and the locked line queue, which is emptied on the main
 * thread.
 */
#include "game/net/net_link.h"

#include <algorithm>
#include <cstdlib>

#include "common/json_reader.h"
#include "common/log.h"
#include "common/protocol.h"
#include "game/net/network_engine.h"
#include "game/shell/saved_games.h"
#include "rules/legality.h"
#include "rules/movegen.h"
#include "rules/play.h"

namespace quatrane::net {

namespace w = common::words;

namespace {

constexpr double RECONNECTING_REFRESH_SECONDS = 0.5;
constexpr double RECONNECTED_SECONDS = 2.0;

// Gives text such as {'B': 'Ann', 'W': 'Bob'} for the console. A size above 1 means an entry
// already follows the brace, so a comma is due.
std::string owners_text(const common::BoardAssignments& owners) {
  std::string out = "{";
  for (const auto& [board, owner] : owners.boards) {
    if (out.size() > 1) out += ", ";
    out += std::string("'") + board + "': '" + common::printable_log_text(owner) + "'";
  }
  return out + "}";
}

// A board for which BoardAssignments has no slot is skipped, and a slot without an owner in the
// settings keeps its default.
common::BoardAssignments assignments_of(const shell::NetworkSettings& settings) {
  common::BoardAssignments out;
  for (const auto& [board, owner] : settings.network_board_owners) {
    if (std::string* slot = out.owner(board)) *slot = owner;
  }
  return out;
}

// Whether `received` carries every record of `current` first: the same game
// gone on (or the same).
bool continues(const std::vector<shell::MoveRecord>& current,
               const std::vector<shell::MoveRecord>& received) {
  // The size test must come first, because std::equal reads as many records from `received` as
  // `current` holds. An empty `current` is continued by anything.
  return received.size() >= current.size() &&
         std::equal(current.begin(), current.end(), received.begin());
}

// The checks a received state must pass before anything changes. Empty
// answer: fine.
std::string check_game_state(nlohmann::ordered_json& object, shell::SavedGame& out) {
  if (!object.is_object()) return "not a JSON object";
  // A key that is present but null counts as missing.
  for (const char* key : {"game_metadata", "current_turn", "turn_index"}) {
    if (!object.contains(key) || object[key].is_null()) return std::string("no \"") + key + "\"";
  }
  // A state never changes who plays what here.
  object.erase("player_control");
  // Every record is read here, once; the rest works on typed records.
  auto parsed = shell::parse_saved_game(object);
  if (!parsed) return parsed.error;
  // `out` is written only here, after every check has passed, so a refused state leaves it as it
  // was.
  out = std::move(*parsed.value);
  return {};
}

}  // namespace

// An empty setting counts as unset and is not reported.
std::uint16_t lan_port_from_env(const LineSink& console) {
  const char* value = std::getenv(LAN_PORT_ENV);
  if (value == nullptr || *value == '\0') return PORT;
  const std::string text(value);
  unsigned long port = 0;
  // At most five digits keeps std::stoul far from overflow and exceptions. "70000" passes this
  // test and is refused by the range test below, "0" is refused there too, and "05000" gives 5000.
  bool ok = text.size() <= 5 &&
            std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (ok) port = std::stoul(text);
  if (!ok || port == 0 || port > 65535) {
    if (console) {
      console(std::string("GAME NETWORK: Ignoring ") + LAN_PORT_ENV +
              ", not a port: " + common::printable_log_text(text));
    }
    return PORT;
  }
  return static_cast<std::uint16_t>(port);
}

namespace {

// `mutex` and `lines` must belong to the object behind `queue_owner`. The sink's copy of that
// pointer keeps them alive for a detached receiver that still prints after the NetLink is gone.
LineSink queued(std::shared_ptr<void> queue_owner, std::mutex& mutex,
                std::vector<std::string>& lines, LineSink observer) {
  return [queue_owner, &mutex, &lines, observer = std::move(observer)](std::string_view line) {
    {
      std::lock_guard lock(mutex);
      lines.emplace_back(line);
    }
    // Called after the lock is released, so a slow observer does not hold up the main thread when
    // it empties the queue.
    if (observer) observer(line);
  };
}

}  // namespace

// The sink is built from receiver_lines_, so that member has to stay declared before connection_,
// as members are initialised in the order of their declaration.
NetLink::NetLink(LinkHost& host, LineSink observer, ConnectionOptions options)
    : host_(host),
      connection_(queued(receiver_lines_, receiver_lines_->mutex, receiver_lines_->lines,
                         std::move(observer)),
                  std::move(options)) {}

void NetLink::print_receiver_lines() {
  std::vector<std::string> lines;
  {
    std::lock_guard lock(receiver_lines_->mutex);
    // Swapping under the lock keeps it short: the host prints from the local copy while the
    // receiver can go on queueing.
    lines.swap(receiver_lines_->lines);
  }
  for (const auto& line : lines) host_.console(line);
}

bool NetLink::is_host() const {
  return host_.network_settings().network_is_host;
}

void NetLink::start() {
  shell::NetworkSettings& settings = host_.network_settings();
  // Done before the receiver starts, so that a single ASSIGN_BOARD arriving early is merged into
  // the real owners and not into an empty set.
  connection_.pending().set_assignments(assignments_of(settings));
  const std::string name = settings.local_player_name.value_or("");
  // Kept for the first notice: a server that was never reached gets another text than a lost
  // connection. The sends below are tried in either case; after a failed first attempt the rejoin
  // makes them again.
  first_connect_failed_ = !connection_.start_game_connection(settings.server_address, name);
  send_game_message(std::string(w::GAME_TEST) + "|" + name);
  if (!is_host()) send_game_message(w::REQUEST_GAME_STATE);
  print_receiver_lines();
  setup_network_player_control();
}

bool NetLink::send_game_message(std::string_view message) {
  print_receiver_lines();  // what the receiver said comes first
  return connection_.send_game_message(message,
                                       [this](std::string_view line) { host_.console(line); });
}

// Call this after the move has been recorded, because the length of the move list is stored as the
// move's place in it. With the move as the 12th record, `record` is 12.
void NetLink::send_move(const rules::Move& move) {
  if (!move.piece) return;
  guard_older_state_ = false;
  if (send_game_message(make_move_message(move.from_pos, move.to_pos))) {
    constexpr std::size_t KEPT = 16;
    // Where no copies come back nothing else shortens this list, so the oldest entry makes room
    // for the 17th.
    if (sent_moves_.size() == KEPT) sent_moves_.erase(sent_moves_.begin());
    sent_moves_.push_back({move.from_pos, move.to_pos, host_.turn().game_metadata.moves.size()});
  }
  if (is_host() && shell::is_human_player(host_.player_control(), move.piece->color)) {
    send_game_message(w::GAME_TEST);
  }
}

void NetLink::send_promotion(const rules::Position& square, rules::PieceType type) {
  send_game_message(make_promote_message(square, type));
}

// The line gets a fresh arrival order, so moves and promotions filed before it are dropped when it
// is applied, just as with a state from the server.
void NetLink::hand_game_state(std::string line) {
  PendingMessages& pending = connection_.pending();
  pending.game_state.put(std::move(line), pending.next_order());
}

bool NetLink::game_ended() const {
  return connection_.pending().game_ended.load(std::memory_order_acquire);
}

bool NetLink::session_ended() {
  // Printed before the test, so the receiver's last lines appear ahead of the end message.
  print_receiver_lines();
  if (!game_ended()) return false;
  host_.console("NETWORK GAME: Server ended the game.");
  return true;
}

void NetLink::before_lobby_commands() {
  print_receiver_lines();
  follow_connection_status();
  answer_game_state_request();
}

// The order matters: the state first discards moves older than itself, new owners then settle
// which colours the network plays, and only then is a move judged. The promotion comes last
// because its pawn may arrive with that move.
void NetLink::after_lobby_commands(bool simulation_paused) {
  apply_received_game_state();
  handle_pause_and_assignments();
  apply_received_move(simulation_paused);
  apply_received_promotion();
}

void NetLink::follow_connection_status() {
  const LinkStatus status = connection_.status();
  const std::int64_t now = host_.now_ms();
  // Notices follow changes between frames; shown_status_ is the status the previous frame saw.
  if (status != shown_status_) {
    if (status == LinkStatus::Reconnecting) {
      // A connection that was made but dropped before the first frame also comes from Idle, yet
      // first_connect_failed_ is false then, so it is reported as lost.
      host_.show_notice(
          std::string(first_connect_failed_ && shown_status_ == LinkStatus::Idle ? UNREACHABLE_TEXT
                                                                                 : LOST_TEXT),
          LOST_NOTICE_SECONDS);
      // The lost notice has its full 4000 ms before "Reconnecting..." takes its place.
      reconnecting_notice_at_ = now + static_cast<std::int64_t>(LOST_NOTICE_SECONDS * 1000);
    } else if (status == LinkStatus::Connected && shown_status_ == LinkStatus::Reconnecting) {
      host_.show_notice(std::string(RECONNECTED_TEXT), RECONNECTED_SECONDS);
    } else if (status == LinkStatus::Lost &&
               !connection_.pending().game_ended.load(std::memory_order_acquire)) {
      host_.show_notice(std::string(LOST_TEXT), LOST_NOTICE_SECONDS);
    }
    shown_status_ = status;
  } else if (status == LinkStatus::Reconnecting && now >= reconnecting_notice_at_) {
    host_.show_notice(std::string(RECONNECTING_TEXT), RECONNECTING_REFRESH_SECONDS);
    // Half the notice's own time: 0.5 * 500 = 250 ms. Each renewal comes while the last notice is
    // still up, so the text does not flicker at normal frame rates.
    reconnecting_notice_at_ = now + static_cast<std::int64_t>(RECONNECTING_REFRESH_SECONDS * 500);
  }

  // Asked apart from the status, because a drop and a return between two frames leave the status
  // unchanged while the rejoin is still due.
  if (connection_.take_reconnected()) {
    // The receiver sent GAME_CONNECT on the new connection; the rest of a
    // rejoin is ours. A client asks for the game; the host's game is the
    // game, so it sends it and the server passes it on.
    host_.console("NETWORK GAME: Rejoining the session.");
    guard_older_state_ = true;
    const std::string name = host_.network_settings().local_player_name.value_or("");
    send_game_message(std::string(w::GAME_TEST) + "|" + name);
    if (is_host()) {
      send_game_state();
    } else {
      send_game_message(w::REQUEST_GAME_STATE);
    }
  }
}

void NetLink::send_game_state() {
  send_game_message(std::string(w::GAME_STATE) + "|" + host_.game_state_payload());
}

void NetLink::answer_game_state_request() {
  // The exchange clears the flag in one step: requests that piled up get one answer, and one
  // arriving later sets it again for the next frame. A client clears it too, without answering.
  if (!connection_.pending().game_state_request.exchange(false, std::memory_order_acq_rel)) return;
  if (!is_host()) return;  // only the host's game owns the position
  play_waiting_moves();
  host_.console("NETWORK GAME: Sending current game state to server.");
  send_game_state();
}

// Moves waiting here reached the server before the request did, so every
// other game gets them before our answer, and then drops them as older than
// the state. The state must hold them, or they would be lost everywhere but
// here: play what can be played before answering.
void NetLink::play_waiting_moves() {
  PendingMessages& pending = connection_.pending();
  // Each round takes at most one move and one promotion. The limit ends the loop even if the
  // receiver keeps filing lines.
  for (std::size_t round = 0; round < PendingQueue::MAX_WAITING; ++round) {
    const std::size_t waiting = pending.move.size() + pending.promotion.size();
    if (waiting == 0) return;
    // Passing false plays the moves even while the simulation is paused; a network pause still
    // holds them back.
    apply_received_move(/*simulation_paused=*/false);
    apply_received_promotion();
    // An unchanged count means nothing could be taken, for instance because the colour to move is
    // played here. What is left stays queued.
    if (pending.move.size() + pending.promotion.size() == waiting) return;
  }
}

void NetLink::apply_received_game_state() {
  PendingMessages& pending = connection_.pending();
  auto taken = pending.game_state.take_line();
  if (!taken) return;
  const std::string* line = &taken->line;
  host_.console("NETWORK GAME: Applying synchronized game state.");
  const auto payload = common::game_state_payload(*line);
  std::string error;
  // A line without a payload is parsed as empty text, which fails like any malformed JSON.
  auto object = common::parse_json_ordered(payload.value_or(std::string_view{}), &error);
  shell::SavedGame state;
  if (object) error = check_game_state(*object, state);
  // The line is used up, but the game, the queued moves and the guard are all left as they were.
  if (!object || !error.empty()) {
    host_.console("NETWORK GAME: Invalid GAME_STATE: " + common::printable_log_text(error));
    return;
  }

  shell::TurnState& turn = host_.turn();
  // A reference into the live game, so every comparison with it has to happen before
  // load_game_state replaces that list.
  const std::vector<shell::MoveRecord>& current_moves = turn.game_metadata.moves;
  const std::vector<shell::MoveRecord>& received_moves = state.game_metadata.moves;
  // Only a strictly shorter state whose records all open our own list is ignored. With 12 moves
  // here, a state holding the first 10 is dropped, while one that differs at record 5 is applied.
  // The guard goes down after one such drop, so a second one would be applied.
  if (guard_older_state_ && current_moves.size() > received_moves.size() &&
      continues(received_moves, current_moves)) {
    host_.console("NETWORK GAME: Ignoring a stored game state older than this game.");
    guard_older_state_ = false;
    return;
  }
  guard_older_state_ = false;
  // Another game (a load on the host, a different session): the recording
  // of this one is kept and the next write starts a file of its own.
  if (!continues(current_moves, received_moves)) host_.start_new_recording();

  mark_undone_moves(received_moves);
  const shell::PlayerControl kept = host_.player_control();
  // Moves and promotions that came before the state are in it; one that
  // came after it belongs after it and waits as usual.
  pending.move.clear_before(taken->order);
  pending.promotion.clear_before(taken->order);
  host_.load_game_state(state, [this](std::string_view replay_line) {
    if (replay_line.starts_with("MISSING PIECE")) {
      host_.console("NETWORK GAME: " + std::string(replay_line));
    } else if (replay_line.starts_with("FAILED: ")) {
      // The prefix is replaced, not repeated: "FAILED: x" is shown as "NETWORK GAME: FAILED TO
      // REPLAY: x".
      host_.console("NETWORK GAME: FAILED TO REPLAY: " +
                    std::string(replay_line.substr(std::string_view("FAILED: ").size())));
    } else {
      host_.console(replay_line);
    }
  });
  // Restoring the copy keeps who plays which colour as it was before the load, whatever the replay
  // did.
  host_.player_control() = kept;
  host_.console("NETWORK GAME: Game state synchronized.");
}

void NetLink::note_copy_back(const rules::Position& from, const rules::Position& to) {
  auto it = std::find_if(sent_moves_.begin(), sent_moves_.end(),
                         [&](const SentMove& m) { return m.from == from && m.to == to; });
  // Erases the match and everything sent before it, as copies are expected in the order of
  // sending. With A, B and C waiting, the copy of B leaves only C. A move that was not sent from
  // here matches nothing and changes nothing.
  if (it != sent_moves_.end()) sent_moves_.erase(sent_moves_.begin(), it + 1);
}

void NetLink::mark_undone_moves(const std::vector<shell::MoveRecord>& received_moves) {
  // Every entry is judged afresh for each state, so a later state that holds the move again takes
  // the mark off.
  for (SentMove& m : sent_moves_) {
    bool kept = false;
    // A move sent as record 12 is undone by a state of 10 records; with 12 or more, it is kept
    // only if record 12 has the same squares.
    if (m.record >= 1 && m.record <= received_moves.size()) {
      const shell::MoveRecord& record = received_moves[m.record - 1];
      kept = record.from == m.from && record.to == m.to;
    }
    m.undone = !kept;
  }
}

void NetLink::handle_pause_and_assignments() {
  PendingMessages& pending = connection_.pending();
  const bool paused = pending.game_paused.load(std::memory_order_acquire);
  host_.set_network_paused(paused);
  // Runs once per pause. Assignments that arrive meanwhile stay in their slot until play resumes.
  if (paused && !pause_seen_) {
    host_.clear_selection();
    pause_seen_ = true;
    host_.console("NETWORK GAME: Selection cleared on pause.");
  } else if (!paused && pause_seen_) {
    if (auto line = pending.board_assignments.take()) apply_network_board_assignments(*line);
    pause_seen_ = false;
    host_.console("NETWORK GAME: Resuming play.");
  }
  // Takes assignments that came without a pause; after the resume above, it finds only a line
  // filed since.
  if (!paused) {
    if (auto line = pending.board_assignments.take()) apply_network_board_assignments(*line);
  }
}

// Plays at most one move per call. Every return before the line is taken leaves it waiting for a
// later frame; after that the line is used up, whether the move is accepted or rejected.
void NetLink::apply_received_move(bool simulation_paused) {
  PendingMessages& pending = connection_.pending();
  shell::TurnState& turn = host_.turn();
  if (simulation_paused || pending.game_paused.load(std::memory_order_acquire)) return;
  if (turn.promotion_pending || turn.game_over) return;
  const rules::Color to_move = turn.current_turn();
  // A move of ours that a game state took back is played again when its
  // copy comes back, though its colour is played here.
  const SentMove* undone = nullptr;
  // Only the oldest entry is looked at, since its copy is due first. Its piece must stand on the
  // starting square again and have the turn.
  if (!sent_moves_.empty() && sent_moves_.front().undone) {
    const rules::Piece* piece = turn.game.get_piece_at(sent_moves_.front().from);
    if (piece && piece->color == to_move) undone = &sent_moves_.front();
  }
  if (!undone &&
      shell::get_input_device(host_.player_control(), to_move) != shell::DEVICE_NETWORK) {
    return;
  }
  auto line = pending.move.take();
  if (!line) return;

  const auto squares = build_network_move(*line, [this](std::string_view l) { host_.console(l); });
  if (!squares) return;
  const auto& [from, to] = *squares;
  // Worked out before note_copy_back, which may erase the very entry `undone` points to; the
  // pointer must not be used after that call.
  const bool replay_own = undone && undone->from == from && undone->to == to;
  note_copy_back(from, to);
  if (!replay_own &&
      shell::get_input_device(host_.player_control(), to_move) != shell::DEVICE_NETWORK) {
    // Not the copy we wait for, and the colour is played here: as before,
    // it is not ours to play.
    host_.console("NETWORK MOVE REJECTED: " + rules::square_text(from) + " is played here");
    return;
  }
  const std::string from_text = rules::square_text(from);
  rules::PiecePtr piece = turn.game.piece_ptr_at(from);
  if (!piece) {
    host_.console("NETWORK MOVE REJECTED: No piece at " + from_text);
    return;
  }
  if (piece->color != to_move) {
    host_.console("NETWORK MOVE REJECTED: " + std::string(1, piece->color) + " piece at " +
                  from_text + ", but it is " + std::string(1, to_move) + "'s turn");
    return;
  }
  if (!rules::is_legal_target(*piece, to, turn.game)) {
    host_.console("NETWORK MOVE REJECTED: illegal move.");
    return;
  }
  host_.console("NETWORK MOVE ACCEPTED: " + from_text + " -> " + rules::square_text(to));
  guard_older_state_ = false;
  // The move is built from this game's own position; the line supplies only the two squares.
  host_.perform_received_move(rules::build_move(*piece, to, turn.game));
}

void NetLink::apply_received_promotion() {
  PendingMessages& pending = connection_.pending();
  shell::TurnState& turn = host_.turn();
  if (turn.promotion_pending || !pending.promotion.has_value()) return;
  // A promotion belongs after the move that brought its pawn there: while a
  // received move still waits, so does the promotion.
  const auto move_order = pending.move.front_order();
  const auto promotion_order = pending.promotion.front_order();
  // With the move at order 7 and the promotion at 8, the promotion waits; with the move at 9, it
  // goes ahead.
  if (move_order && promotion_order && *move_order <= *promotion_order) return;
  auto line = pending.promotion.take();
  if (!line) return;
  const auto fields = common::split_fields(*line);
  if (fields.size() != 3) {
    host_.console("NETWORK PROMOTION REJECTED: Invalid PROMOTE message: " +
                  common::printable_log_text(*line));
    return;
  }
  // Both words are trimmed and brought to one case, so " a" and "A" read alike, before the square
  // and the type are parsed.
  const std::string square = common::to_upper(common::trim(fields[1]));
  const std::string type_word = common::to_lower(common::trim(fields[2]));
  const std::string shown_square = common::printable_log_text(square);
  const auto pos = square.size() == 3 ? rules::parse_square(square) : std::nullopt;
  if (!pos) {
    host_.console("NETWORK PROMOTION REJECTED: Invalid position: " + shown_square);
    return;
  }
  rules::PiecePtr pawn = turn.game.piece_ptr_at(*pos);
  if (!pawn || pawn->type != rules::PieceType::Pawn) {
    host_.console("NETWORK PROMOTION REJECTED: No pawn at " + shown_square);
    return;
  }
  const auto type = rules::parse_piece_type(type_word);
  // A word can name a real piece type and still be refused, because it must be among the choices
  // offered to a local player as well.
  const bool promotable =
      type && std::find(shell::PROMOTION_CHOICES.begin(), shell::PROMOTION_CHOICES.end(), *type) !=
                  shell::PROMOTION_CHOICES.end();
  if (!promotable) {
    host_.console("NETWORK PROMOTION REJECTED: Invalid piece type: " +
                  common::printable_log_text(type_word));
    return;
  }
  if (!rules::pawn_reached_promotion(*pawn)) {
    host_.console("NETWORK PROMOTION REJECTED: Pawn at " + shown_square +
                  " is not on a promotion square");
    return;
  }
  host_.console("NETWORK PROMOTION: " + std::string(1, pawn->color) + " pawn at " + square +
                " -> " + type_word);
  // A bot's promotion is its own record in the host's move list; entering it
  // the same way keeps every game's records alike.
  const auto owner = host_.network_settings().network_board_owners.find(pawn->color);
  const bool bot = owner != host_.network_settings().network_board_owners.end() &&
                   owner->second == common::AI_OWNER;
  host_.promote_received(pawn, *type, bot);
}

void NetLink::setup_network_player_control() {
  host_.derive_player_control();
}

void NetLink::apply_network_board_assignments(std::string_view message) {
  auto parsed = common::parse_board_assignments(message);
  // A line that cannot be parsed changes nothing.
  if (!parsed) return;
  shell::NetworkSettings& settings = host_.network_settings();
  // The line replaces the whole map: a board it leaves out, or names with an empty owner, ends up
  // with no entry.
  settings.network_board_owners.clear();
  for (const auto& [board, owner] : parsed->boards) {
    if (!owner.empty()) settings.network_board_owners[board] = owner;
  }
  // The receiver's copy must follow, or the next single ASSIGN_BOARD would be merged into outdated
  // owners.
  connection_.pending().set_assignments(*parsed);
  // Has to come after the map is refilled, because the control is derived from it.
  setup_network_player_control();
  host_.console("NETWORK ASSIGNMENTS UPDATED: " + owners_text(*parsed));
}

}  // namespace quatrane::net
