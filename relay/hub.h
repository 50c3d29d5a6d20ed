// The relay's message handling without any I/O: the table of live sessions,
// the opening messages that create or enter them, and the answers of the
// HTTP routes. The listener feeds it every message of every connection; the
// tests and the fuzzer feed it from in-memory links.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "relay/guards.h"
#include "relay/registry.h"
#include "relay/session.h"

namespace quatrane::relay {

class Hub {
 public:
  Hub(const Limits& limits, SessionRegistry& registry, Metrics& metrics, Scheduler& scheduler);
  Hub(const Hub&) = delete;
  Hub& operator=(const Hub&) = delete;

  // One text frame from a link: every non-empty line in it is one message.
  // Called on the link's own strand, one frame at a time.
  void handle_frame(const LinkPtr& link, std::string_view frame);
  void handle_line(const LinkPtr& link, std::string_view line, Clock::time_point now);
  // The link's connection ended (see Session::link_closed).
  void link_closed(const LinkPtr& link, bool clean, Clock::time_point now);

  // The live session of an id, or of a password.
  std::shared_ptr<Session> find(const std::string& session_id);
  std::shared_ptr<Session> find_by_password(std::string_view password);
  std::vector<std::shared_ptr<Session>> sessions();

  // The body of GET /games.
  std::string games_json();
  std::size_t session_count() { return registry_.session_count(); }

  const Limits& limits() const { return limits_; }
  Metrics& metrics() { return metrics_; }

 private:
  void open(const LinkPtr& link, std::string_view word, std::string_view line,
            Clock::time_point now);
  void open_host(const LinkPtr& link, const std::vector<std::string>& fields);

  const Limits& limits_;
  SessionRegistry& registry_;
  Metrics& metrics_;
  SessionContext context_;
  std::mutex mutex_;  // the table only; taken on openings, never per message
  std::unordered_map<std::string, std::shared_ptr<Session>> sessions_;
};

// "/game/{id}" gives the id upper-cased when it is 8 hexadecimal digits.
std::optional<std::string> session_id_from_path(std::string_view target);
// The password of "/join?password=...", percent-decoded; "" when absent.
std::optional<std::string> password_from_target(std::string_view target);
// A player id as the lobby makes it: 8 hexadecimal digits (upper-cased here).
std::optional<std::string> normalise_player_id(std::string_view text);

}  // namespace quatrane::relay
