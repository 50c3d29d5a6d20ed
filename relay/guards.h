// Per-client-address guards (open connections, failed password tries), the
// per-connection message budget, and the relay's counters for /metrics.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "relay/options.h"

namespace quatrane::relay {

using Clock = std::chrono::steady_clock;

// A token bucket: `rate` tokens a second, at most `burst` saved up. Used by
// one connection at a time (its own strand), so it needs no lock.
class MessageBudget {
 public:
  MessageBudget(double rate, double burst) : rate_(rate), burst_(burst), tokens_(burst) {}
  // Takes one token; false when the budget is spent.
  bool take(Clock::time_point now);

 private:
  double rate_;
  double burst_;
  double tokens_;
  Clock::time_point last_{};
};

class AddressGuard {
 public:
  explicit AddressGuard(const Limits& limits) : limits_(limits) {}

  // Counts one more open connection from the address; false (and nothing
  // counted) when the address already has its most.
  bool add_connection(const std::string& address);
  void remove_connection(const std::string& address);

  // /join attempts: blocked while the address is locked out.
  bool password_blocked(const std::string& address, Clock::time_point now);
  // A wrong password; enough of them in one window lock the address out.
  void password_failed(const std::string& address, Clock::time_point now);

  std::size_t tracked_addresses();

 private:
  struct Entry {
    std::size_t connections = 0;
    int failures = 0;
    Clock::time_point window_start{};
    Clock::time_point blocked_until{};
  };
  void forget_if_idle(std::unordered_map<std::string, Entry>::iterator it, Clock::time_point now);

  const Limits& limits_;
  std::mutex mutex_;  // taken on connect, close and /join only, never per message
  std::unordered_map<std::string, Entry> entries_;
};

enum class DropReason {
  MESSAGE_TOO_BIG,
  SLOW_READER,
  RATE_LIMIT,
  IDLE_TIMEOUT,
  OPENING_TIMEOUT,
  ADDRESS_CAP,
  GLOBAL_CAP,
  COUNT
};
const char* drop_reason_name(DropReason reason);

struct Metrics {
  std::atomic<std::int64_t> connections{0};  // open now, HTTP and WebSocket
  std::atomic<std::uint64_t> connections_total{0};
  std::atomic<std::uint64_t> messages_received{0};
  std::atomic<std::uint64_t> messages_relayed{0};  // frames passed on to another connection
  std::atomic<std::uint64_t> password_failures{0};
  std::atomic<std::uint64_t> dropped[static_cast<int>(DropReason::COUNT)]{};

  void drop(DropReason reason) {
    dropped[static_cast<int>(reason)].fetch_add(1, std::memory_order_relaxed);
  }
  // Prometheus text format.
  std::string prometheus_text(std::size_t sessions) const;
};

}  // namespace quatrane::relay
