// One relay session: its members (the host among them), their lobby and game
// connections, the requests to join, and the host's view of the boards. Every
// operation takes the session's own mutex, so sessions never wait on each
// other; a message is passed on by queueing it on the receivers' links.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/protocol.h"
#include "relay/guards.h"
#include "relay/link.h"
#include "relay/registry.h"

namespace quatrane::relay {

class Session;

// Wakes a session at a time it names (an unanswered request, an away member).
class Scheduler {
 public:
  virtual ~Scheduler() = default;
  virtual void wake_at(const std::shared_ptr<Session>& session, Clock::time_point when) = 0;
};

// What a session uses of the relay around it; it outlives every session.
struct SessionContext {
  const Limits& limits;
  SessionRegistry& registry;
  Metrics& metrics;
  Scheduler& scheduler;
  // Drops an ended session from the relay's own table.
  std::function<void(const std::string& session_id)> forget;
};

struct Member {
  std::string name;       // unique within the session
  std::string player_id;  // empty for the host
  bool host = false;
  LinkPtr lobby;  // null while away
  LinkPtr game;
  std::optional<Clock::time_point> away_until;
};

struct JoinRequest {
  std::string id;
  std::string name;
  std::string player_id;
  LinkPtr asker;
  Clock::time_point deadline;
};

// A copy of the state for tests and invariant checks.
struct SessionView {
  struct MemberView {
    std::string name;
    std::string player_id;
    bool host = false;
    bool lobby_open = false;
    bool game_open = false;
    bool away = false;
  };
  std::string id;
  bool ended = false;
  bool started = false;
  bool is_public = false;
  std::vector<MemberView> members;
  std::vector<std::string> request_ids;
  common::BoardAssignments boards;
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(SessionContext& context, std::string id, bool is_public);

  const std::string& id() const { return id_; }

  // Opening messages; the link is not bound yet. Each either binds the link
  // (true) or answers it with an ERROR and leaves it unbound (false).
  void start_as_host(const LinkPtr& link, const std::string& name);
  bool request_join(const LinkPtr& link, const std::string& name, const std::string& player_id,
                    Clock::time_point now);
  bool join(const LinkPtr& link, const std::string& name, const std::string& player_id);
  bool reconnect(const LinkPtr& link, const std::string& player_id);
  bool game_connect(const LinkPtr& link, const std::string& name);

  // A message from a link bound to this session; `word` is upper-cased.
  void handle(const LinkPtr& link, std::string_view word, std::string_view line);
  // The link's connection ended; `clean` when the client closed it with a
  // closing handshake (a lobby that leaves on purpose).
  void link_closed(const LinkPtr& link, bool clean, Clock::time_point now);
  // Closes what is due: unanswered requests, members away too long.
  void expire(Clock::time_point now);

  bool ended();
  SessionView view();
  // The first broken rule of the session's state, or empty. `links` are
  // checked too: one bound here must be what its member or request holds.
  std::string check_invariants(const std::vector<LinkPtr>& links = {});

 private:
  using Fields = std::vector<std::string>;

  // Everything below runs under mutex_.
  Member* find_member(std::string_view name);
  Member* find_member_by_id(std::string_view player_id);
  Member* host_member();
  JoinRequest* find_request(std::string_view request_id);
  bool full() const { return static_cast<int>(members_.size()) >= context_.limits.max_seats; }
  std::string unique_name(const std::string& base) const;
  std::string new_request_id() const;
  bool owns_board(const Member& member) const;
  PublicListing listing() const;
  void publish();

  Member& add_member(const LinkPtr& link, const std::string& name, const std::string& player_id);
  void remove_member(Member& member);
  void end_session();
  void close_request(JoinRequest& request, std::string_view asker_line);
  void bind(const LinkPtr& link, LinkRole role, Member* member);
  static void retire(const LinkPtr& link);

  void relay_to(const LinkPtr& link, std::string_view line);
  void to_other_lobbies(std::string_view line);
  void to_games(std::string_view line, const Link* except = nullptr);
  void to_host_lobby(std::string_view line);

  void handle_host_command(const LinkPtr& link, std::string_view word, std::string_view line);
  void handle_game(const LinkPtr& link, std::string_view word, std::string_view line);
  void handle_chat(const LinkPtr& link, std::string_view line);
  void admit(const Fields& fields);
  void decline(const Fields& fields);

  SessionContext& context_;
  const std::string id_;
  const bool is_public_;
  std::mutex mutex_;
  bool ended_ = false;
  bool started_ = false;
  std::list<Member> members_;  // a list, so links may point at their member
  std::list<JoinRequest> requests_;
  common::BoardAssignments boards_;
};

}  // namespace quatrane::relay
