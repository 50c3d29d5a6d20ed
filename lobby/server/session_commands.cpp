// The handlers of the single message words. Each runs its checks in order;
// the first that fails answers with its ERROR line and changes nothing.
#include <algorithm>

#include "common/json_reader.h"
#include "common/log.h"
#include "lobby/server/session.h"

namespace quatrane::server {

namespace {

namespace w = common::words;
using Fields = std::vector<std::string>;

// Carries out the message words on the state that all connections share. HOST, NAME and RECONNECT
// tie a lobby connection to a record, and GAME_CONNECT can add a game connection only once that
// lobby connection is open. The host's words move the phase from WAITING to PLAYING, to PAUSED and
// back, and END_GAME returns it to WAITING. Moves and positions travel between game connections,
// chat and player lists between lobby connections. A handler returns false only when a reply could
// not be sent or the connection is refused for good.
void log_line(std::string_view message) {
  common::log(common::SERVER, message);
}

// A separator is added only once there is text, so the first part must not be empty. Later empty
// parts keep their place: "A", "" and "B" give A, two separators and B.
std::string join_line(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (const auto part : parts) {
    if (!out.empty()) out += common::SEPARATOR;
    out += part;
  }
  return out;
}

constexpr std::string_view ALREADY_REGISTERED = "ERROR|Connection already registered";
constexpr std::string_view NAME_IN_USE = "ERROR|Name already in use";
constexpr std::string_view LOBBY_NOT_REGISTERED = "ERROR|Lobby connection not registered";
constexpr std::string_view TEXT_TOO_LONG = "ERROR|Message too long";

std::string waiting_room_notice(const std::string& name) {
  return common::make_chat(common::SYSTEM_SENDER, "Player " + name + " is in the waiting room.");
}

// Serves only the log. A state without the expected objects and array counts as 0 moves instead of
// being refused.
std::size_t move_count(const nlohmann::json& state) {
  if (!state.is_object()) return 0;
  const auto meta = state.find("game_metadata");
  if (meta == state.end() || !meta->is_object()) return 0;
  const auto moves = meta->find("moves");
  if (moves == meta->end() || !moves->is_array()) return 0;
  return moves->size();
}

}  // namespace

bool Session::handle_host(const ConnPtr& conn, const Fields& fields) {
  if (fields.size() < 2 || fields.size() > 4 || !is_valid_player_name(fields[1])) {
    return reply(conn, "ERROR|Invalid HOST command");
  }
  // One connection may hold one record at most; the broadcasts rely on this to send each line
  // once.
  if (holds_record(conn.get())) return reply(conn, ALREADY_REGISTERED);
  if (options.host_from_loopback_only && !conn->from_loopback()) {
    log_line("HOST refused from " + conn->peer_label() + ": not this computer.");
    return reply(conn, "ERROR|Only this computer can host");
  }
  // host_socket is cleared in connection_closed, so a second HOST is refused until the first
  // host's connection has ended.
  if (host_socket) return reply(conn, "ERROR|Session already has a host");
  const std::string name = common::trim(fields[1]);
  PlayerRecord* existing = find_player(name);
  // The returning host takes its old record back, with its game if that
  // still runs on the same machine. A record held by another open
  // connection belongs to someone else.
  if (existing &&
      (existing->connected ||
       (existing->game_socket && existing->game_socket->peer_address() != conn->peer_address()))) {
    return reply(conn, NAME_IN_USE);
  }
  // An existing record is not connected at this point, so a returning host is not counted twice.
  // With four connected players the count is 4 and the HOST is refused.
  if (connected_count() >= MAX_PLAYERS) {
    log_line("Rejected " + name + ": game is full.");
    return reply(conn, "ERROR|Game is full");
  }
  // The record is built anew without a player id, so an id that the old record had no longer finds
  // it. The old game connection is read here, before the record is overwritten.
  PlayerRecord record{name, std::nullopt, conn, existing ? existing->game_socket : nullptr, true};
  if (existing) {
    *existing = std::move(record);
  } else {
    add_record(std::move(record));
  }
  // Set before the reply, so that if the reply fails, connection_closed recognises the host and
  // undoes the registration.
  host_socket = conn;
  *board_assignments.owner('W') = name;
  if (!reply(conn, join_line({w::WELCOME, name, common::HOST_PLAYER_ID, session_id}))) {
    return false;
  }
  // The new record is already in the registry, so these lines also reach the host itself, after
  // its WELCOME.
  broadcast_player_list();
  broadcast_board_assignments();
  broadcast(waiting_room_notice(name));
  return true;
}

bool Session::handle_name(const ConnPtr& conn, const Fields& fields) {
  if (fields.size() < 2 || fields.size() > 3 || !is_valid_player_name(fields[1])) {
    return reply(conn, "ERROR|Invalid NAME command");
  }
  if (holds_record(conn.get())) return reply(conn, ALREADY_REGISTERED);
  std::string name = common::trim(fields[1]);
  if (connected_count() >= MAX_PLAYERS) {
    log_line("Rejected " + name + ": game is full.");
    return reply(conn, "ERROR|Game is full");
  }
  // Needs the trimmed name, the form in which names are registered. Unlike HOST, a name in use is
  // altered rather than refused, and WELCOME tells the player which name was given.
  name = get_unique_player_name(name);
  // The player needs this id for RECONNECT; it is sent in WELCOME and not in the lists the others
  // see.
  const std::string player_id = common::make_session_id();
  add_record(PlayerRecord{name, player_id, conn, nullptr, true});
  if (!reply(conn, join_line({w::WELCOME, name, player_id, session_id}))) return false;
  broadcast_player_list();
  broadcast_board_assignments();
  broadcast(waiting_room_notice(name));
  return true;
}

bool Session::handle_reconnect(const ConnPtr& conn, const Fields& fields) {
  if (fields.size() != 3) return reply(conn, "ERROR|Invalid RECONNECT command");
  if (holds_record(conn.get())) return reply(conn, ALREADY_REGISTERED);
  // Player ids are short; an address that has guessed wrong too often is
  // not let near them for a while, whatever it sends.
  auto& wrong = wrong_ids_of(conn->peer_address());
  // With the limit at 5, the sixth try within the window is refused even if its id is right.
  // Refused tries are not recorded, so the wait ends when the oldest wrong id leaves the window.
  if (static_cast<int>(wrong.size()) >= options.max_wrong_ids) {
    log_line("RECONNECT refused from " + conn->peer_label() + ": too many wrong player ids.");
    return refuse_and_close(conn, "ERROR|Too many wrong player ids, try again later");
  }
  // Ids are compared in capitals, which works only as long as make_session_id yields no lower-case
  // letters.
  const std::string wanted_session = common::to_upper(common::trim(fields[1]));
  const std::string player_id = common::to_upper(common::trim(fields[2]));
  // A session id from an earlier run is answered before any player id is looked up, so it does not
  // count as a wrong id.
  if (wanted_session != session_id) return reply(conn, "ERROR|Session has changed");
  PlayerRecord* record = find_player_by_id(player_id);
  if (!record) {
    wrong.push_back(std::chrono::steady_clock::now());
    return refuse_and_close(conn, "ERROR|Player ID not found");
  }
  if (record->connected) {
    log_line(record->name +
             " reconnecting with an existing lobby connection. Replacing old connection.");
    // A player who still counts as connected already has a place, so this branch needs no check
    // for a full game.
    if (record->socket && record->socket != conn) record->socket->shutdown();
  } else if (connected_count() >= MAX_PLAYERS) {
    // A returning player must fit like a new one.
    log_line("Rejected " + record->name + ": game is full.");
    return reply(conn, "ERROR|Game is full");
  }
  // From here on the old connection matches no record, so its clean-up leaves this player
  // connected. The game connection is left as it is, and a game still running goes on.
  record->socket = conn;
  record->connected = true;
  const std::string name = record->name;
  // The session id is left out, because the client has just sent the matching one.
  if (!reply(conn, join_line({w::WELCOME, name, player_id}))) return false;
  broadcast_player_list();
  broadcast_board_assignments();
  broadcast(waiting_room_notice(name));
  return true;
}

bool Session::handle_broadcast(const ConnPtr& conn, const Fields& fields) {
  if (!find_player_by_socket(conn)) return reply(conn, LOBBY_NOT_REGISTERED);
  // Text that contains the separator was split into several fields; joining from index 1 puts it
  // together again. The length is then measured on the whole text.
  const std::string text = common::join_fields(fields, 1);
  if (text.size() > options.max_text_bytes) return reply(conn, TEXT_TOO_LONG);
  broadcast(std::string(w::BROADCAST) + common::SEPARATOR + text);
  return true;
}

bool Session::handle_chat(const ConnPtr& conn, const Fields& fields) {
  if (fields.size() < 3) return reply(conn, "ERROR|Invalid CHAT command");
  const std::string claimed = common::trim(fields[1]);
  const std::string text = common::trim(common::join_fields(fields, 2));
  if (claimed.empty() || text.empty()) return reply(conn, "ERROR|Invalid CHAT message");
  // The name shown is the one registered for this lobby connection, never
  // the one the line claims.
  const PlayerRecord* sender = find_player_by_socket(conn);
  if (!sender) return reply(conn, LOBBY_NOT_REGISTERED);
  if (text.size() > options.max_text_bytes) return reply(conn, TEXT_TOO_LONG);
  // The sender is among the receivers and sees its own text through this line, so there is no
  // separate reply.
  broadcast(common::make_chat(sender->name, text));
  return true;
}

bool Session::handle_move(const ConnPtr& conn, const Fields& fields) {
  if (fields.size() != 3) return reply(conn, "ERROR|Invalid MOVE command");
  if (game_state != PHASE_PLAYING) return reply(conn, "ERROR|Game is not currently playing");
  if (!may_relay_moves(conn)) return reply(conn, "ERROR|Game connection not registered");
  // The two fields are passed on without being interpreted. The game that sent the move gets it
  // back as well.
  broadcast_game(join_line({w::MOVE, fields[1], fields[2]}));
  return true;
}

bool Session::handle_promote(const ConnPtr& conn, const Fields& fields) {
  if (fields.size() != 3) return reply(conn, "ERROR|Invalid PROMOTE command");
  // There is no check of the phase here, so a promotion also passes while the game is paused.
  if (!may_relay_moves(conn)) return reply(conn, "ERROR|Game connection not registered");
  broadcast_game(join_line({w::PROMOTE, fields[1], fields[2]}));
  return true;
}

bool Session::handle_assign_board(const ConnPtr& conn, const Fields& fields) {
  // The test for null keeps a missing host from being equal to a null connection.
  if (!host_socket || conn != host_socket)
    return reply(conn, "ERROR|Only the host can assign boards");
  if (game_state != PHASE_WAITING && game_state != PHASE_PAUSED) {
    return reply(conn, "ERROR|Game has already started");
  }
  if (fields.size() != 3) return reply(conn, "ERROR|Invalid ASSIGN_BOARD command");
  const std::string board = common::to_upper(common::trim(fields[1]));
  // The length is checked first, so an empty field never reaches board[0]. A field of " w "
  // becomes "W", while "WB" gives no slot; a letter that owner does not know ends in the same
  // error.
  std::string* slot = board.size() == 1 ? board_assignments.owner(board[0]) : nullptr;
  if (!slot) return reply(conn, "ERROR|Invalid board");
  const std::string owner = common::trim(fields[2]);
  // The AI and an empty owner need no record; an empty one takes the board away from its owner.
  if (owner != common::AI_OWNER && !owner.empty()) {
    const PlayerRecord* record = find_player(owner);
    if (!record) return reply(conn, "ERROR|Player not found");
    if (!record->connected) return reply(conn, "ERROR|Player is not connected");
  }
  *slot = owner;
  // Only the lobbies hear this. Connected games get the new owners with the next resume or sync.
  broadcast_board_assignments();
  return true;
}

bool Session::handle_start(const ConnPtr& conn) {
  if (!host_socket || conn != host_socket)
    return reply(conn, "ERROR|Only the host can start the game");
  if (game_state != PHASE_WAITING) return reply(conn, "ERROR|Game has already started");
  if (!board_assignments.all_assigned()) return reply(conn, "ERROR|All boards must be assigned");
  game_state = PHASE_PLAYING;
  // A new game starts from the opening position; a state kept from an
  // earlier game must not reach the games that join this one.
  network_game_state.reset();
  // Goes to the lobby connections only; a game comes in later on a connection of its own, through
  // GAME_CONNECT.
  broadcast(w::GAME_STARTED);
  return true;
}

bool Session::handle_pause(const ConnPtr& conn) {
  if (!host_socket || conn != host_socket)
    return reply(conn, "ERROR|Only the host can pause the game");
  if (game_state != PHASE_PLAYING) return reply(conn, "ERROR|Game is not currently playing");
  // The phase changes before the lines go out, so a MOVE handled after this one is refused. The
  // lines follow the order of the automatic pause in connection_closed.
  game_state = PHASE_PAUSED;
  broadcast(common::make_chat(common::SYSTEM_SENDER, "Game paused by the host."));
  broadcast_game(w::GAME_PAUSED);
  broadcast(w::GAME_PAUSED);
  return true;
}

bool Session::handle_resume(const ConnPtr& conn) {
  if (!host_socket || conn != host_socket)
    return reply(conn, "ERROR|Only the host can resume the game");
  if (game_state != PHASE_PAUSED) return reply(conn, "ERROR|Game is not paused");
  game_state = PHASE_PLAYING;
  broadcast(common::make_chat(common::SYSTEM_SENDER, "Game resumed."));
  // Boards may have changed hands during the pause, so the games learn the owners before they are
  // told to go on.
  broadcast_game(get_board_assignments_message());
  broadcast_game(w::GAME_RESUMED);
  broadcast(w::GAME_RESUMED);
  return true;
}

bool Session::handle_end(const ConnPtr& conn) {
  if (!host_socket || conn != host_socket)
    return reply(conn, "ERROR|Only the host can end the game");
  if (game_state != PHASE_PLAYING && game_state != PHASE_PAUSED) {
    return reply(conn, "ERROR|No game is currently in progress");
  }
  // The stored position is kept but not handed out while WAITING, and the next start clears it.
  // The board owners stay, so the host can start again without assigning them anew.
  game_state = PHASE_WAITING;
  broadcast_game(w::END_GAME);
  return true;
}

bool Session::handle_sync(const ConnPtr& conn) {
  if (!host_socket || conn != host_socket)
    return reply(conn, "ERROR|Only the host can sync the game");
  if (game_state != PHASE_PLAYING && game_state != PHASE_PAUSED) {
    return reply(conn, "ERROR|No active game to sync");
  }
  broadcast_game(get_board_assignments_message());
  for (const auto& record : players) {
    // Only connected players without a game are told again that the game has started. If the host
    // and a second player have games and a third has none, the first two games get the board
    // owners, the third lobby gets GAME_STARTED and the host's game is asked for the position.
    if (!record.connected || record.game_socket || !record.socket) continue;
    std::string error;
    if (!record.socket->send_line(w::GAME_STARTED, &error)) {
      log_line("Error sending to client: " + error);
    }
  }
  const PlayerRecord* host = find_player_by_socket(host_socket);
  if (!host || !host->game_socket) {
    log_line("SYNC_GAME failed: host game connection not found.");
    return true;
  }
  // The position is not at hand yet. It comes later as a GAME_STATE line, and handle_game_state
  // sends it to the games.
  send_game(*host, w::REQUEST_GAME_STATE);
  return true;
}

// A player's game that joins a running game late, comes back after a drop or
// was restarted asks for the game. The stored state is only as new as the
// last Sync (and there is none before the first), so the request goes on to
// the host's game, whose answer is kept and reaches every game as after a
// Sync. Anything else gets the answer it always got.
bool Session::handle_game_state_request(const ConnPtr& conn) {
  const PlayerRecord* asker = find_player_by_game_socket(conn);
  const ConnPtr host_game = host_game_socket();
  // The host's own game is turned away, as it would only be asked for the position it wants.
  if (!asker || !host_game || conn == host_game ||
      (game_state != PHASE_PLAYING && game_state != PHASE_PAUSED)) {
    return reply(conn, "ERROR|Unknown command");
  }
  const PlayerRecord* host = find_player_by_socket(host_socket);
  // Nothing is sent to the asker here; its answer is the broadcast that follows the host's
  // GAME_STATE.
  if (host) send_game(*host, w::REQUEST_GAME_STATE);
  return true;
}

bool Session::handle_game_connect(const ConnPtr& conn, const Fields& fields) {
  if (fields.size() != 2 || !is_valid_player_name(fields[1])) {
    return reply(conn, "ERROR|Invalid GAME_CONNECT command");
  }
  if (holds_record(conn.get())) return reply(conn, ALREADY_REGISTERED);
  const std::string name = common::trim(fields[1]);
  PlayerRecord* record = find_player(name);
  // A player's game runs beside its lobby: the record's lobby connection must
  // be open and come from the same address, so no one can claim another
  // player's game connection by naming it.
  if (!record || !record->connected || !record->socket ||
      record->socket->peer_address() != conn->peer_address()) {
    return reply(conn, "ERROR|Player not found");
  }
  // A newer game takes the place of an earlier one in the record. When the earlier connection
  // ends, it matches no record and does not pause the game.
  record->game_socket = conn;
  // clients holds only connections that are not game connections, and this one has just become
  // one.
  std::erase(clients, conn);
  send_game(*record, get_board_assignments_message());
  // Outside a running or paused game a stored position belongs to a finished game and is held
  // back.
  if ((game_state == PHASE_PLAYING || game_state == PHASE_PAUSED) && network_game_state) {
    send_game(*record, std::string(w::GAME_STATE) + common::SEPARATOR +
                           network_game_state->dump(-1, ' ', true));
  }
  return true;
}

bool Session::handle_game_state(const ConnPtr& conn, std::string_view line) {
  // Only the host's game owns the position.
  const ConnPtr host_game = host_game_socket();
  if (!host_game || conn != host_game) {
    return reply(conn, "ERROR|GAME_STATE received from unknown game connection");
  }
  // Skips the word and one separator: after a word of ten characters the payload starts at index
  // 11. The length is the same whether the word came in capitals or not.
  const std::size_t prefix = w::GAME_STATE.size() + 1;
  // The length is checked because substr throws when the start lies past the end, as it would for
  // a bare word without a separator.
  const std::string_view payload = line.size() > prefix ? line.substr(prefix) : std::string_view{};
  std::string error;
  nlohmann::json state = common::parse_json(payload, &error).value_or(nlohmann::json());
  std::string text;
  // The error text decides, not the value, since a null state can also come from the valid payload
  // "null".
  if (error.empty()) {
    try {
      text = std::string(w::GAME_STATE) + common::SEPARATOR + state.dump(-1, ' ', true);
    } catch (const nlohmann::json::exception& e) {
      error = e.what();
    }
  }
  if (!error.empty()) {
    log_line("GAME_STATE JSON error: " + common::printable_log_text(error));
    return reply(conn, "ERROR|Invalid game state");
  }
  const PlayerRecord* sender = find_player_by_game_socket(conn);
  // The sender cannot be null, because the check above found this connection in the host's record.
  log_line("Received complete game state from " + sender->name + ".");
  // The moves must be counted before the state is moved from on the next line.
  log_line("Game state contains " + std::to_string(move_count(state)) + " moves.");
  network_game_state = std::move(state);
  broadcast_game(text);
  return true;
}

bool Session::handle_game_test(const ConnPtr& conn) {
  if (!find_player_by_game_socket(conn)) {
    log_line("GAME_TEST rejected: unknown game socket.");
    // An unregistered connection gets no answer, only a log entry, and stays open.
    return true;
  }
  return reply(conn, w::GAME_TEST_OK);
}

}  // namespace quatrane::server
