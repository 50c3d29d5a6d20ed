// The LAN session server: an accept loop, one handler thread per connection
// and one session-wide lock around the handling of each line and each
// clean-up. The session survives restarts; see session.h.
#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lobby/server/session.h"

namespace quatrane::server {

inline constexpr std::string_view HOST = "0.0.0.0";
inline constexpr std::uint16_t PORT = 5000;
inline constexpr std::size_t BUFFER_SIZE = 1024;
// Open connections beyond this are refused with "ERROR|Server is full".
inline constexpr std::size_t MAX_CONNECTIONS = 64;
// Open connections from one address other than this computer's: a LAN
// machine needs two (its lobby and its game), with room to spare.
inline constexpr std::size_t MAX_CONNECTIONS_PER_ADDRESS = 8;
// A connection that has not registered (HOST, NAME, RECONNECT or
// GAME_CONNECT) by then is closed.
inline constexpr auto REGISTRATION_TIMEOUT = std::chrono::seconds(10);
// The message budget of one connection: lines per second on average, and
// the burst allowed on top. A connection that overdraws it is closed.
inline constexpr double MESSAGE_RATE = 100;
inline constexpr double MESSAGE_BURST = 400;

struct ServerOptions {
  std::string host{HOST};
  std::uint16_t port = PORT;  // 0 picks a free port (tests)
  std::size_t max_connections = MAX_CONNECTIONS;
  std::size_t max_connections_per_address = MAX_CONNECTIONS_PER_ADDRESS;
  std::chrono::milliseconds registration_timeout = REGISTRATION_TIMEOUT;
  double message_rate = MESSAGE_RATE;  // 0: no budget
  double message_burst = MESSAGE_BURST;
  SessionOptions session{};
};

// What a test or a tool may see of the session, copied under the lock.
struct SessionSnapshot {
  struct Player {
    std::string name;
    std::string player_id;
    bool connected = false;
    bool has_lobby = false;
    bool has_game = false;
    bool lobby_open = false;  // the lobby connection is still being served
    bool game_open = false;
  };
  std::string session_id;
  std::string game_state;
  common::BoardAssignments boards;
  std::vector<Player> players;
  std::size_t clients = 0;
  std::size_t clients_open = 0;  // entries of `clients` still being served
  std::size_t open_connections = 0;
  // Connections accepted and closed again (refused ones included) since the
  // server was made: once it equals what a client opened, every line those
  // connections sent has been handled.
  std::uint64_t connections_ended = 0;
  bool has_host = false;
  bool has_game_state = false;
};

class Server {
 public:
  explicit Server(ServerOptions options = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Runs the server on the calling thread until stop_server. Returns at once
  // when the port cannot be bound. May be called again after it returned.
  void start_server();
  // Asks the accept loop to end and closes every connection.
  void stop_server();

  // Waits until the server listens (true) or failed to start / stopped.
  bool wait_ready(std::chrono::milliseconds timeout);
  // Marks a start under way, so that wait_ready waits for it; start_server
  // does it too, the controller does it before the thread runs.
  void prepare_start();
  bool server_ready() const;
  // The port actually bound, valid while ready.
  std::uint16_t port() const { return bound_port_.load(); }

  SessionSnapshot snapshot();

 private:
  struct Handler {
    std::thread thread;
    ConnPtr conn;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void serve(const ConnPtr& conn);
  // Says why, then closes a connection that is not let in.
  void refuse(Connection& conn, std::string_view error, const std::string& why);
  void reap_handlers(bool all);
  void close_all_connections();

  ServerOptions options_;
  boost::asio::io_context io_;  // owns the sockets; declared first, destroyed last

  std::mutex session_mutex_;  // the session-wide lock
  Session session_;

  mutable std::mutex state_mutex_;
  std::condition_variable state_changed_;
  enum class State { STOPPED, STARTING, READY, FAILED } state_ = State::STOPPED;
  std::atomic<bool> server_running_{false};
  std::atomic<std::uint16_t> bound_port_{0};
  std::atomic<std::uint64_t> connections_ended_{0};

  std::mutex handlers_mutex_;
  std::list<Handler> handlers_;
  std::uint64_t next_id_ = 1;
};

// Runs a Server on a thread of its own, for the lobby's user-interface thread.
class ServerController {
 public:
  explicit ServerController(ServerOptions options = {});
  ~ServerController();

  // Starts the server unless running; true once it listens.
  bool start();
  // Stops it, waiting at most 2 seconds for its thread.
  void stop();
  bool running() const { return running_; }
  Server& server() { return *server_; }

 private:
  std::shared_ptr<Server> server_;
  std::thread thread_;
  std::shared_ptr<std::atomic<bool>> thread_done_;
  bool running_ = false;
};

}  // namespace quatrane::server
