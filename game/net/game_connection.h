// The game program's own connection to the session server: a line transport
// (TCP to a LAN server, a WebSocket to the relay for "SESSION:{id}"), a
// receiver thread that files each incoming line into a pending slot or flag,
// and the sends, which the frame loop makes on the main thread.
//
// When the connection drops without the session ending the game, the receiver
// connects again with back-off and sends GAME_CONNECT on the new connection;
// the frame loop then finishes the rejoin (see reconnected()).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/protocol.h"
#include "common/transport.h"
#include "game/net/pending_slot.h"

namespace quatrane::net {

// The LAN session server's port.
inline constexpr std::uint16_t PORT = 5000;
// Environment setting that points LAN games at another port (tests, a
// server started with --port).
inline constexpr const char* LAN_PORT_ENV = "QUATRANE_LAN_PORT";
// Prefix of a relay session address on the command line.
inline constexpr std::string_view SESSION_PREFIX = "SESSION:";

// A console line sink that may be called from any thread.
using LineSink = std::function<void(std::string_view line)>;

struct ConnectionOptions {
  std::uint16_t port = PORT;
  // The relay's base WebSocket address; empty means common::INTERNET_URL().
  std::string relay_url;
  std::chrono::milliseconds connect_timeout = common::CONNECT_TIMEOUT;
  // Reconnection after a drop: waits of 1, 2, 4, 8 s, then every 10 s, for
  // at most 5 minutes in all. Tests shorten them.
  bool reconnect = true;
  std::vector<std::chrono::milliseconds> backoff{std::chrono::seconds(1), std::chrono::seconds(2),
                                                 std::chrono::seconds(4), std::chrono::seconds(8)};
  std::chrono::milliseconds retry_every = std::chrono::seconds(10);
  std::chrono::milliseconds give_up_after = std::chrono::minutes(5);
  // Called from the receiver after it filed a line or the link's state
  // changed, so an idle frame loop wakes for it. May be empty.
  std::function<void()> wake;
};

enum class LinkStatus {
  Idle,          // never started
  Connected,     // the receiver runs
  Reconnecting,  // dropped (or never reached); trying again
  Lost,          // given up, or the session ended the game
};

// "ws://relay/game/{id}" for "SESSION:{id}"; the id is percent-encoded so it
// stays one path segment whatever it holds.
std::string relay_game_url(std::string_view relay_url, std::string_view session_id);

// The pending slots, flags and the last known board owners. Written by the
// receiver, read and cleared by the frame loop.
struct PendingMessages {
  PendingQueue move;
  PendingQueue promotion;
  PendingSlot board_assignments;
  PendingSlot game_state;
  std::atomic<bool> game_paused{false};
  std::atomic<bool> game_state_request{false};
  std::atomic<bool> game_ended{false};

  // The arrival order stamped on each filed line.
  std::uint64_t next_order() { return order_.fetch_add(1, std::memory_order_relaxed) + 1; }

  // The owners as last known, for building a full assignments line from one
  // ASSIGN_BOARD. Behind its lock: both sides touch it.
  common::BoardAssignments assignments() const;
  void set_assignments(const common::BoardAssignments& owners);
  // Sets one board and answers the full line "BOARD_ASSIGNMENTS|W|..|B|..".
  std::string assign_board(char board, const std::string& owner);

 private:
  std::atomic<std::uint64_t> order_{0};
  mutable std::mutex assignments_mutex_;
  common::BoardAssignments assignments_;
};

// Files one received (trimmed, non-empty) line. Answers false for END_GAME /
// GAME_ENDED: the receiver stops after that line.
bool handle_game_message(std::string_view message, PendingMessages& pending,
                         const LineSink& console);

class GameConnection {
 public:
  explicit GameConnection(LineSink console, ConnectionOptions options = {});
  // Stops the receiver and closes the connection. The receiver never keeps
  // the program alive: it is detached and owns what it touches.
  ~GameConnection();
  GameConnection(const GameConnection&) = delete;
  GameConnection& operator=(const GameConnection&) = delete;

  // Opens the connection, sends "GAME_CONNECT|{name}" and starts the
  // receiver. Without a connection the receiver starts anyway and keeps
  // trying (when reconnecting is on). Answers whether the first attempt
  // connected.
  bool start_game_connection(const std::string& server_address, const std::string& player_name);

  // Sends one line (the transport adds the line feed); true when sent.
  // Main thread only; its console lines go to `say` when given (the main
  // thread's console), else to the connection's sink.
  bool send_game_message(std::string_view message, const LineSink& say = {});

  bool running() const;
  LinkStatus status() const;
  // True once after each successful reconnection: the frame loop sends what
  // follows a GAME_CONNECT (GAME_TEST, and the game state request or state).
  bool take_reconnected();

  PendingMessages& pending();
  const PendingMessages& pending() const;

  // For tests: drops the current connection as a network failure would.
  void drop_connection_for_test();

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace quatrane::net
