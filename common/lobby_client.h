// The lobby's connection to its session: TCP to a LAN session server or a
// WebSocket to the relay. It sends the opening message for the lobby's role,
// sends further messages on request, hands every received message to a sink
// (on its receive thread), keeps a relay connection alive with heartbeats and
// reports a dead connection as the made-up word "CONNECTION_LOST". It also
// fetches the relay's list of public games. No Qt here: the lobby's Qt face
// (ClientController, ClientSignals) wraps it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "common/transport.h"

namespace quatrane::common {

// The TCP port of a LAN session server.
inline constexpr std::uint16_t PORT = 5000;
inline constexpr auto HEARTBEAT_INTERVAL = std::chrono::seconds(10);
inline constexpr auto HEARTBEAT_TIMEOUT = std::chrono::seconds(30);
inline constexpr const char* USER_AGENT = "Quatrane/0.9-beta";
inline constexpr auto GAMES_FETCH_TIMEOUT = std::chrono::seconds(8);

inline constexpr std::string_view MODE_LAN = "LAN";
inline constexpr std::string_view MODE_INTERNET = "INTERNET";

// What reaches the lobby when no connection could be opened at all.
inline constexpr std::string_view UNREACHABLE_ERROR = "ERROR|Can't reach the game server.";

// The arguments of one start, in the order the lobby gives them.
struct ClientStart {
  std::string address;  // LAN: "host", "host:port" or "[v6]:port"; INTERNET: unused
  std::string player_name;
  bool is_host = false;
  std::string player_id;   // empty: none
  std::string session_id;  // empty: none
  std::string mode{MODE_LAN};
  std::string game_password;
  bool is_public = false;
  bool join_request = false;
};

struct ClientOptions {
  std::string internet_url;  // empty: INTERNET_URL()
  std::chrono::milliseconds heartbeat_interval = HEARTBEAT_INTERVAL;
  std::chrono::milliseconds heartbeat_timeout = HEARTBEAT_TIMEOUT;
  std::chrono::milliseconds connect_timeout = CONNECT_TIMEOUT;
};

// A LAN address split into host and port; the port defaults to PORT.
// Null when the text is empty or its port is not a number from 1 to 65535.
struct HostPort {
  std::string host;
  std::uint16_t port = PORT;
};
std::optional<HostPort> parse_host_port(std::string_view address);

// The opening message for a start (first rule that fits: host, join request,
// reconnect, internet join, name).
std::string opening_message(const ClientStart& start);

// The WebSocket address of an internet start: "/game/{session id}" for a
// host or a join request, else "/join?password={password}". Both values are
// percent-encoded, so neither can add a path segment or a query part.
std::string relay_url_for(const std::string& internet_url, const ClientStart& start);

// A line as the log may show it: the password of a HOST line is masked and
// control characters are escaped.
std::string loggable_message(std::string_view message);

class LobbyClient {
 public:
  // Called on a network thread for every message meant for the lobby, under
  // the client's lock: it must only hand the text on (a queued signal).
  using MessageSink = std::function<void(const std::string& message)>;

  explicit LobbyClient(MessageSink sink, ClientOptions options = {});
  ~LobbyClient();
  LobbyClient(const LobbyClient&) = delete;
  LobbyClient& operator=(const LobbyClient&) = delete;

  // Opens a connection and sends the opening message; returns once it is
  // sent or the start has failed (the failure reaches the sink as an ERROR).
  // Blocks for up to the connect time-out; run it off the user-interface thread.
  void start_client(const ClientStart& start);

  // Sends one message with its line feed. Any thread; failures are logged.
  void send_message(std::string_view message);

  // Ends the connection at the lobby's request: no loss is reported for it.
  void stop_client();

  // What the last start stored, for the lobby and the game's command line.
  std::string connection_type() const;
  std::string server_address() const;
  std::string current_player_name() const;
  std::string current_player_id() const;
  std::string current_session_id() const;
  bool connected() const;

 private:
  struct Link;  // one connection and its threads' shared view of it
  using LinkPtr = std::shared_ptr<Link>;

  void receive_loop(const LinkPtr& link);
  void heartbeat_loop(const LinkPtr& link);
  void process(const LinkPtr& link, const std::string& message);
  void report_lost(const LinkPtr& link);
  void deliver(const LinkPtr& link, const std::string& message);
  void send_on(const LinkPtr& link, std::string_view message);
  void reap_threads(bool all);

  MessageSink sink_;
  ClientOptions options_;

  mutable std::mutex mutex_;  // guards everything below
  std::condition_variable wake_;
  LinkPtr current_;
  bool intentional_disconnect_ = false;
  bool shutting_down_ = false;
  std::string connection_type_{MODE_LAN};
  std::string server_address_;
  std::string player_name_;
  std::string player_id_;
  std::string session_id_;

  struct Worker {
    std::thread thread;
    std::shared_ptr<bool> done;  // written under mutex_
  };
  std::vector<Worker> workers_;
};

// The public games listed by the relay at `http_base` + "/games": the list
// and no error, or an empty list and the text the lobby shows.
using GamesResult = std::pair<std::vector<nlohmann::json>, std::optional<std::string>>;
// https verifies the relay's certificate and host name against the system
// store, plus `extra_ca_pem` when given (a relay with its own authority, tests).
GamesResult fetch_public_games(const std::string& http_base,
                               std::chrono::milliseconds timeout = GAMES_FETCH_TIMEOUT,
                               const std::string& extra_ca_pem = {});
// The same against the relay of INTERNET_URL().
GamesResult fetch_public_games();

}  // namespace quatrane::common
