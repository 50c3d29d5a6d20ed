// The relay's settings: where it listens, TLS files, threads, and every limit
// it enforces. Each one is a command-line option, so tests and load
// generators can set their own.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quatrane::relay {

inline constexpr std::uint16_t DEFAULT_PORT = 8765;
inline constexpr int MAX_SEATS = 12;

struct Limits {
  std::size_t max_message_bytes = 1024 * 1024;         // a bigger message closes the connection
  std::size_t max_send_queue_bytes = 4 * 1024 * 1024;  // a reader this far behind is dropped
  std::size_t max_connections_per_address = 32;
  std::size_t max_connections = 20000;
  double message_rate = 100;   // messages a second, long-run
  double message_burst = 400;  // messages at once
  int password_attempts = 10;  // failed /join attempts per address and window ...
  std::chrono::milliseconds password_window{60'000};
  std::chrono::milliseconds password_lockout{60'000};  // ... then HTTP 429 this long
  std::chrono::milliseconds request_timeout{120'000};  // unanswered request to join
  std::chrono::milliseconds away_time{60'000};         // a dropped member keeps its seat
  std::chrono::milliseconds idle_timeout{60'000};      // silent connections are dropped
  std::chrono::milliseconds opening_timeout{10'000};   // time for the first message
  int max_seats = MAX_SEATS;
};

struct RelayOptions {
  std::string bind = "127.0.0.1";
  std::uint16_t port = DEFAULT_PORT;  // 0 picks a free port
  std::string cert_file;              // both set: wss and https
  std::string key_file;
  int threads = 1;
  bool trust_proxy = false;  // take the client address from X-Forwarded-For
  Limits limits;
};

// Reads the arguments after the program name. On a bad argument the result
// is empty and *error says why.
std::optional<RelayOptions> parse_relay_args(const std::vector<std::string>& args,
                                             std::string* error);

// The usage text, with every option and its default.
std::string relay_usage();

}  // namespace quatrane::relay
