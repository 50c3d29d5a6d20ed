// The state of one LAN session and the handling of every message word. The
// caller holds the session-wide lock around each call (see server.h).
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/protocol.h"
#include "lobby/server/connection.h"

namespace quatrane::server {

inline constexpr std::string_view PHASE_WAITING = "WAITING";
inline constexpr std::string_view PHASE_PLAYING = "PLAYING";
inline constexpr std::string_view PHASE_PAUSED = "PAUSED";

inline constexpr int MAX_PLAYERS = 4;
// Longest player name in characters; longer names are refused.
inline constexpr std::size_t MAX_NAME_LENGTH = 32;

// Records kept of players who left, before the oldest are dropped.
inline constexpr std::size_t MAX_RECORDS = 1000;
// Longest text of a CHAT or BROADCAST line, in bytes.
inline constexpr std::size_t MAX_TEXT_BYTES = 4096;
// Wrong player ids that one address may try in RECONNECT within the window.
inline constexpr int MAX_WRONG_IDS = 5;
inline constexpr std::chrono::milliseconds WRONG_ID_WINDOW = std::chrono::minutes(1);

struct SessionOptions {
  // HOST is taken only from the server's own machine (the lobby runs the
  // server for its own host); a dedicated server lets the first HOST in.
  bool host_from_loopback_only = true;
  std::size_t max_records = MAX_RECORDS;
  std::size_t max_text_bytes = MAX_TEXT_BYTES;
  int max_wrong_ids = MAX_WRONG_IDS;
  std::chrono::milliseconds wrong_id_window = WRONG_ID_WINDOW;
};

struct PlayerRecord {
  std::string name;
  std::optional<std::string> player_id;  // absent for the host
  ConnPtr socket;                        // lobby connection
  ConnPtr game_socket;
  bool connected = false;
};

struct Session {
  SessionOptions options;
  std::string session_id;
  std::string game_state{PHASE_WAITING};
  common::BoardAssignments board_assignments;
  std::vector<PlayerRecord> players;  // registry, in insertion order
  std::vector<ConnPtr> clients;       // open connections that are not game connections
  ConnPtr host_socket;
  std::optional<nlohmann::json> network_game_state;

  // Start of a server run: new id, "WAITING", boards unassigned. The
  // registry, the connections and the stored state are kept.
  void reset_for_start();

  // Handles one non-empty line from `conn`. False ends that connection (a
  // reply could not be sent, or the line was refused for good); what was
  // queued for it is still sent.
  bool handle_line(const ConnPtr& conn, std::string_view line);

  // Clean-up after `conn` ended: records, automatic pause, HOST_LEFT.
  void connection_closed(const ConnPtr& conn);

  // Helpers, exposed for the server and the tests.
  PlayerRecord* find_player(std::string_view name);
  PlayerRecord* find_player_by_id(std::string_view player_id);
  PlayerRecord* find_player_by_game_socket(const ConnPtr& conn);
  PlayerRecord* find_player_by_socket(const ConnPtr& conn);
  std::string get_unique_player_name(const std::string& base_name) const;
  // Does `conn` hold a record, as its lobby or its game connection?
  bool holds_record(const Connection* conn) const;
  std::string get_board_assignments_message() const;
  int connected_count() const;

 private:
  bool reply(const ConnPtr& conn, std::string_view line);
  // Sends the refusal, then ends the connection.
  bool refuse_and_close(const ConnPtr& conn, std::string_view line);
  void add_record(PlayerRecord record);
  // Drops the oldest records that nothing needs any more while the registry
  // is over its cap.
  void drop_old_records();
  // Wrong RECONNECT ids of an address within the window, oldest first.
  std::deque<std::chrono::steady_clock::time_point>& wrong_ids_of(const std::string& address);
  void broadcast(std::string_view line);
  void broadcast_game(std::string_view line);
  void broadcast_player_list();
  void broadcast_board_assignments();
  void send_game(const PlayerRecord& record, std::string_view line);

  bool handle_host(const ConnPtr& conn, const std::vector<std::string>& fields);
  bool handle_name(const ConnPtr& conn, const std::vector<std::string>& fields);
  bool handle_reconnect(const ConnPtr& conn, const std::vector<std::string>& fields);
  bool handle_broadcast(const ConnPtr& conn, const std::vector<std::string>& fields);
  bool handle_chat(const ConnPtr& conn, const std::vector<std::string>& fields);
  bool handle_move(const ConnPtr& conn, const std::vector<std::string>& fields);
  bool handle_promote(const ConnPtr& conn, const std::vector<std::string>& fields);
  bool handle_assign_board(const ConnPtr& conn, const std::vector<std::string>& fields);
  bool handle_start(const ConnPtr& conn);
  bool handle_pause(const ConnPtr& conn);
  bool handle_resume(const ConnPtr& conn);
  bool handle_end(const ConnPtr& conn);
  bool handle_sync(const ConnPtr& conn);
  bool handle_game_state_request(const ConnPtr& conn);
  bool handle_game_connect(const ConnPtr& conn, const std::vector<std::string>& fields);
  bool handle_game_state(const ConnPtr& conn, std::string_view line);
  bool handle_game_test(const ConnPtr& conn);

  // May this game connection pass moves and promotions on?
  bool may_relay_moves(const ConnPtr& conn);
  // The game connection of the record whose lobby connection is the host's.
  ConnPtr host_game_socket();

  std::unordered_set<std::string> names_;  // the names in `players`
  std::map<std::string, std::deque<std::chrono::steady_clock::time_point>> wrong_ids_;
};

// A name that a player may register (the shared rule of common/protocol.h).
bool is_valid_player_name(std::string_view name);

// The line as the log may show it: a HOST line's password is masked, control
// characters are escaped and a long line is cut.
std::string loggable_line(std::string_view line, const std::vector<std::string>& fields);

}  // namespace quatrane::server
