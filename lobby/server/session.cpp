// Session state, broadcasts, the dispatch of message words and the clean-up
// of a closed connection. The handlers of the single words are in
// session_commands.cpp.
#include "lobby/server/session.h"

#include <algorithm>

#include "common/log.h"

namespace quatrane::server {

namespace {
// Keeps the registry of players and turns each received line into a call of one handler. A record
// can hold two connections: broadcast writes to the lobby ones, broadcast_game to the game ones.
// handle_line splits and logs a line, picks the handler by the first field and passes its result
// back, where false ends the connection. connection_closed then takes the connection out of the
// records, pauses a running game if needed and tells the others. Registry, phase, board owners and
// host connection are shared by all of this.
void log_line(std::string_view message) {
  common::log(common::SERVER, message);
}
}  // namespace

bool is_valid_player_name(std::string_view name) {
  return common::is_valid_player_name(name);
}

void Session::reset_for_start() {
  session_id = common::make_session_id();
  log_line("New session started. Session ID: " + session_id);
  game_state = PHASE_WAITING;
  board_assignments = {};
}

// The pointer leads into the players vector, so it must not be used after add_record, which can
// move or erase records.
PlayerRecord* Session::find_player(std::string_view name) {
  for (auto& record : players) {
    if (record.name == name) return &record;
  }
  return nullptr;
}

PlayerRecord* Session::find_player_by_id(std::string_view player_id) {
  for (auto& record : players) {
    // The host's record has no id and is passed over, so the host cannot be found this way.
    if (record.player_id && *record.player_id == player_id) return &record;
  }
  return nullptr;
}

PlayerRecord* Session::find_player_by_game_socket(const ConnPtr& conn) {
  // Without this check a null connection would match the first record that has no game.
  if (!conn) return nullptr;
  for (auto& record : players) {
    if (record.game_socket == conn) return &record;
  }
  return nullptr;
}

PlayerRecord* Session::find_player_by_socket(const ConnPtr& conn) {
  if (!conn) return nullptr;
  for (auto& record : players) {
    if (record.socket == conn) return &record;
  }
  return nullptr;
}

// names_ also covers players who left but whose records are kept, so a newcomer cannot take a name
// that may still come back through RECONNECT.
std::string Session::get_unique_player_name(const std::string& base_name) const {
  return common::unique_player_name(base_name,
                                    [&](const std::string& name) { return names_.contains(name); });
}

// Expects a non-null pointer, since null would equal the empty socket of a record.
bool Session::holds_record(const Connection* conn) const {
  return std::any_of(players.begin(), players.end(), [conn](const PlayerRecord& r) {
    return r.socket.get() == conn || r.game_socket.get() == conn;
  });
}

void Session::add_record(PlayerRecord record) {
  // The name must be copied into the set before the record is moved from on the next line.
  names_.insert(record.name);
  players.push_back(std::move(record));
  drop_old_records();
}

void Session::drop_old_records() {
  if (players.size() <= options.max_records) return;
  // The check above keeps this unsigned subtraction from wrapping. With a cap of 1000 and 1003
  // records the excess is 3, and up to three records go; if fewer are droppable, the registry
  // stays over its cap.
  std::size_t excess = players.size() - options.max_records;
  const auto owns_board = [this](const std::string& name) {
    return std::any_of(board_assignments.boards.begin(), board_assignments.boards.end(),
                       [&](const auto& entry) { return entry.second == name; });
  };
  // Registry order is the order of arrival, so the first droppable ones are
  // the oldest.
  std::erase_if(players, [&](const PlayerRecord& r) {
    // A record whose player is away but still owns a board stays, so that the name on the board
    // keeps its record.
    if (excess == 0 || r.connected || r.socket || r.game_socket || owns_board(r.name)) {
      return false;
    }
    --excess;
    // Keeps names_ in step with the registry and frees the name for a new player.
    names_.erase(r.name);
    return true;
  });
}

// The times are appended in order, so expired ones sit at the front. With a window of one minute,
// a wrong id tried at second 0 is dropped from second 60 on. The reference stays valid until a
// later call erases that entry.
std::deque<std::chrono::steady_clock::time_point>& Session::wrong_ids_of(
    const std::string& address) {
  const auto now = std::chrono::steady_clock::now();
  // Forget what has left the window, for every address, so the map stays
  // as small as the traffic of the last window.
  for (auto it = wrong_ids_.begin(); it != wrong_ids_.end();) {
    auto& times = it->second;
    while (!times.empty() && now - times.front() >= options.wrong_id_window) times.pop_front();
    // The asking address keeps its entry even when empty, because the lookup at the end would
    // create it again.
    if (times.empty() && it->first != address) {
      it = wrong_ids_.erase(it);
    } else {
      ++it;
    }
  }
  return wrong_ids_[address];
}

std::string Session::get_board_assignments_message() const {
  return common::make_board_assignments(board_assignments);
}

// Counts open lobby connections, the host's included, so it can be compared with MAX_PLAYERS
// directly.
int Session::connected_count() const {
  return static_cast<int>(
      std::count_if(players.begin(), players.end(), [](const auto& r) { return r.connected; }));
}

// Handlers return this result as their own. A refusal that was sent therefore leaves the
// connection open, and only a failed send ends it.
bool Session::reply(const ConnPtr& conn, std::string_view line) {
  std::string error;
  if (conn->send_line(line, &error)) return true;
  log_line("Error sending to client: " + error);
  return false;
}

bool Session::refuse_and_close(const ConnPtr& conn, std::string_view line) {
  reply(conn, line);
  return false;
}

void Session::broadcast(std::string_view line) {
  // Only registered lobby connections hear the lobby's lines; a connection
  // that has not said who it is learns nothing of the session.
  for (const auto& record : players) {
    if (!record.socket) continue;
    std::string error;
    // A failed send is only logged, so one broken connection does not keep the line from the
    // others.
    if (!record.socket->send_line(line, &error)) log_line("Error sending to client: " + error);
  }
}

// The record must have a game connection; callers check that or have just set it.
void Session::send_game(const PlayerRecord& record, std::string_view line) {
  std::string error;
  if (!record.game_socket->send_line(line, &error)) {
    log_line("Error sending game message to " + record.name + ": " + error);
  }
}

void Session::broadcast_game(std::string_view line) {
  // A connection holds at most one record, so each game hears a line once.
  for (const auto& record : players) {
    if (record.game_socket) send_game(record, line);
  }
}

void Session::broadcast_player_list() {
  std::string line(common::words::PLAYER_LIST);
  for (const auto& record : players) {
    if (record.connected) {
      line += common::SEPARATOR;
      line += record.name;
    }
  }
  broadcast(line);
}

void Session::broadcast_board_assignments() {
  broadcast(get_board_assignments_message());
}

// host_socket is the host's lobby connection, so the way to its game leads through the record. The
// result is null while the host has no game connected.
ConnPtr Session::host_game_socket() {
  if (!host_socket) return nullptr;
  const PlayerRecord* host = find_player_by_socket(host_socket);
  return host ? host->game_socket : nullptr;
}

bool Session::may_relay_moves(const ConnPtr& conn) {
  if (!find_player_by_game_socket(conn)) return false;
  if (conn == host_game_socket()) return true;
  for (const auto& record : players) {
    if (record.game_socket != conn) continue;
    for (const auto& [letter, owner] : board_assignments.boards) {
      // One owned board is enough. An empty owner means an unassigned board and counts for no one.
      if (!owner.empty() && owner == record.name) return true;
    }
  }
  return false;
}

std::string loggable_line(std::string_view line, const std::vector<std::string>& fields) {
  // The session password of a HOST line stays out of the log.
  if (fields[0] == common::words::HOST && fields.size() >= 3 && !fields[2].empty()) {
    // Works on a copy, because the handler still needs the fields as they came.
    std::vector<std::string> shown = fields;
    shown[2] = "***";
    return common::printable_log_text(common::join_fields(shown, 0));
  }
  return common::printable_log_text(line);
}

bool Session::handle_line(const ConnPtr& conn, std::string_view line) {
  const std::vector<std::string> fields = common::split_fields(line);
  log_line("Received: " + loggable_line(line, fields));
  namespace w = common::words;
  // HOST and NAME count only in capitals; every other word in any case.
  if (fields[0] == w::HOST) return handle_host(conn, fields);
  if (fields[0] == w::NAME) return handle_name(conn, fields);
  // The capitals are made only after the two checks above: "ping" is answered, while "name" falls
  // through to the unknown command.
  const std::string word = common::to_upper(fields[0]);
  if (word == w::PING) return reply(conn, w::PONG);
  if (word == w::RECONNECT) return handle_reconnect(conn, fields);
  if (word == w::BROADCAST) return handle_broadcast(conn, fields);
  if (word == w::CHAT) return handle_chat(conn, fields);
  if (word == w::JOIN) {
    if (fields.size() != 2) return reply(conn, "ERROR|Invalid JOIN command");
    // JOIN only echoes its field and registers nothing.
    return reply(conn, std::string(w::JOINED) + common::SEPARATOR + fields[1]);
  }
  if (word == w::MOVE) return handle_move(conn, fields);
  if (word == w::PROMOTE) return handle_promote(conn, fields);
  if (word == w::ASSIGN_BOARD) return handle_assign_board(conn, fields);
  if (word == w::START_GAME) return handle_start(conn);
  if (word == w::PAUSE_GAME) return handle_pause(conn);
  if (word == w::RESUME_GAME) return handle_resume(conn);
  if (word == w::END_GAME) return handle_end(conn);
  if (word == w::SYNC_GAME) return handle_sync(conn);
  if (word == w::GAME_CONNECT) return handle_game_connect(conn, fields);
  // Gets the raw line, since JSON text may contain the separator and would be cut up in the
  // fields.
  if (word == w::GAME_STATE) return handle_game_state(conn, line);
  if (word == w::GAME_TEST) return handle_game_test(conn);
  if (word == w::REQUEST_GAME_STATE) return handle_game_state_request(conn);
  return reply(conn, "ERROR|Unknown command");
}

void Session::connection_closed(const ConnPtr& conn) {
  const bool was_host = conn && conn == host_socket;
  bool record_found = false;
  bool lobby_gone = false;  // a record found here has no lobby connection now
  std::string game_closed_name;
  // Every record that points at the connection lets go of it, so that no
  // record is left holding a closed connection.
  for (auto& record : players) {
    bool touched = false;
    // A connection replaced by RECONNECT no longer matches here, so its late end does not mark the
    // returned player as gone.
    if (record.socket == conn) {
      touched = true;
      record.connected = false;
      record.socket = nullptr;
      log_line(record.name + " lobby connection closed.");
    }
    if (record.game_socket == conn) {
      touched = true;
      record.game_socket = nullptr;
      log_line(record.name + " game connection closed.");
      if (game_closed_name.empty()) game_closed_name = record.name;
    }
    if (touched) {
      record_found = true;
      // If only the game closed and the lobby is still open, the player list has not changed and
      // is not sent again.
      if (!record.socket) lobby_gone = true;
    }
  }

  // Runs after the loop, so the broadcasts no longer reach the closed connection.
  if (!game_closed_name.empty() && game_state == PHASE_PLAYING) {
    game_state = PHASE_PAUSED;
    log_line("Game automatically paused because " + game_closed_name + " disconnected.");
    broadcast(
        common::make_chat(common::SYSTEM_SENDER, "Player " + game_closed_name + " disconnected."));
    broadcast_game(common::words::GAME_PAUSED);
    broadcast(common::words::GAME_PAUSED);
  }

  std::erase(clients, conn);

  if (was_host) {
    // Frees the place for another HOST. The old record stays in the registry, so a returning host
    // can take it back by name.
    host_socket = nullptr;
    log_line("Host has left the server.");
    broadcast(common::words::HOST_LEFT);
    board_assignments = {};
  } else if (record_found && lobby_gone) {
    broadcast_player_list();
  }
}

}  // namespace quatrane::server
