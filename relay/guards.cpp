/*
 * Decides whether a message, connection or password try may go ahead, and renders the relay's
 * counters as text. MessageBudget refills by elapsed time whenever it is asked. AddressGuard keeps
 * connections and password failures in one entry per address, under one mutex. A connection that
 * was counted must later be removed once, which is also the moment an idle entry can be dropped.
 */
#include "relay/guards.h"

#include <algorithm>

namespace quatrane::relay {

// The bucket starts full, so the first call adds nothing. Later calls add elapsed * rate_, capped
// at burst_: with rate 2, burst 10 and 3 tokens left, 1.5 seconds later there are 6, and 5 after
// the take. A refused call loses no refill, because the fraction stays in tokens_.
bool MessageBudget::take(Clock::time_point now) {
  if (last_ != Clock::time_point{}) {
    const double elapsed = std::chrono::duration<double>(now - last_).count();
    tokens_ = std::min(burst_, tokens_ + elapsed * rate_);
  }
  last_ = now;
  if (tokens_ < 1.0) return false;
  tokens_ -= 1.0;
  return true;
}

bool AddressGuard::add_connection(const std::string& address) {
  std::lock_guard lock(mutex_);
  Entry& entry = entries_[address];
  if (entry.connections >= limits_.max_connections_per_address) return false;
  ++entry.connections;
  return true;
}

void AddressGuard::remove_connection(const std::string& address) {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(address);
  if (it == entries_.end()) return;
  // A failed password can create an entry without a connection; the check keeps the unsigned count
  // from wrapping below zero.
  if (it->second.connections > 0) --it->second.connections;
  forget_if_idle(it, Clock::now());
}

bool AddressGuard::password_blocked(const std::string& address, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(address);
  return it != entries_.end() && now < it->second.blocked_until;
}

void AddressGuard::password_failed(const std::string& address, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  Entry& entry = entries_[address];
  if (now - entry.window_start >= limits_.password_window) {
    entry.window_start = now;
    entry.failures = 0;
  }
  if (++entry.failures >= limits_.password_attempts) {
    entry.blocked_until = now + limits_.password_lockout;
    entry.failures = 0;
    // With password_attempts at 3, the third failure in a window locks the address and clears the
    // count. Starting the next window at the end of the lockout gives three new tries from then.
    entry.window_start = entry.blocked_until;
  }
}

// The caller must hold mutex_, and must not use the iterator afterwards, as the entry may be gone.
void AddressGuard::forget_if_idle(std::unordered_map<std::string, Entry>::iterator it,
                                  Clock::time_point now) {
  // An address with no connection and no failure record worth keeping goes,
  // so the table does not grow with every address ever seen.
  const Entry& entry = it->second;
  if (entry.connections == 0 && now >= entry.blocked_until &&
      (entry.failures == 0 || now - entry.window_start >= limits_.password_window)) {
    entries_.erase(it);
  }
}

std::size_t AddressGuard::tracked_addresses() {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

const char* drop_reason_name(DropReason reason) {
  switch (reason) {
    case DropReason::MESSAGE_TOO_BIG:
      return "message_too_big";
    case DropReason::SLOW_READER:
      return "slow_reader";
    case DropReason::RATE_LIMIT:
      return "rate_limit";
    case DropReason::IDLE_TIMEOUT:
      return "idle_timeout";
    case DropReason::OPENING_TIMEOUT:
      return "opening_timeout";
    case DropReason::ADDRESS_CAP:
      return "address_cap";
    case DropReason::GLOBAL_CAP:
      return "global_cap";
    case DropReason::COUNT:
      break;
  }
  return "unknown";
}

std::string Metrics::prometheus_text(std::size_t sessions) const {
  std::string out;
  const auto metric = [&](const char* name, const char* type, const char* help,
                          const std::string& value) {
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
    out += std::string(name) + " " + value + "\n";
  };
  metric("quatrane_relay_connections", "gauge", "Open connections.",
         std::to_string(connections.load()));
  metric("quatrane_relay_connections_accepted_total", "counter", "Connections accepted.",
         std::to_string(connections_total.load()));
  metric("quatrane_relay_sessions", "gauge", "Live sessions.", std::to_string(sessions));
  metric("quatrane_relay_messages_received_total", "counter", "Messages received.",
         std::to_string(messages_received.load()));
  metric("quatrane_relay_messages_relayed_total", "counter",
         "Messages passed on to another connection.", std::to_string(messages_relayed.load()));
  metric("quatrane_relay_password_failures_total", "counter", "Wrong passwords on /join.",
         std::to_string(password_failures.load()));
  out +=
      "# HELP quatrane_relay_connections_dropped_total Connections dropped by the relay.\n"
      "# TYPE quatrane_relay_connections_dropped_total counter\n";
  // The enumerators run from 0 without gaps, so i is both the index into dropped and the reason. A
  // new reason belongs before COUNT and needs its own case in drop_reason_name.
  for (int i = 0; i < static_cast<int>(DropReason::COUNT); ++i) {
    out += std::string("quatrane_relay_connections_dropped_total{reason=\"") +
           drop_reason_name(static_cast<DropReason>(i)) + "\"} " +
           std::to_string(dropped[i].load()) + "\n";
  }
  return out;
}

}  // namespace quatrane::relay
