// One client connection as the session logic sees it: something that takes
// outgoing messages and can be closed. The network side (listener.cpp)
// implements it over Beast; tests implement it in memory.
#pragma once

#include <memory>
#include <string>

namespace quatrane::relay {

class Session;
struct Member;

enum class LinkRole {
  NONE,    // no opening message accepted yet
  LOBBY,   // a member's lobby connection
  ASKER,   // a lobby waiting for the host to answer its request to join
  GAME,    // a member's game program
  RETIRED  // replaced, declined or its session ended: nothing more is handled
};

class Link {
 public:
  explicit Link(std::string client_address) : client_address_(std::move(client_address)) {}
  virtual ~Link() = default;
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // Queues one text frame. Never blocks; safe from any thread.
  virtual void deliver(std::string message) = 0;
  // Closes once what is queued has gone out. Safe from any thread.
  virtual void finish() = 0;

  // The client's address for the per-address limits and seat binding.
  const std::string& client_address() const { return client_address_; }

  // Where the connection came in, fixed before its first message: the id of
  // "/game/{id}", or for "/join" the session its password named.
  std::string path_session_id;
  bool joined_by_password = false;

  // Touched only by the connection's own handler: the session it opened in.
  std::shared_ptr<Session> session;

  // Guarded by that session's mutex.
  LinkRole role = LinkRole::NONE;
  Member* member = nullptr;  // LOBBY and GAME
  std::string request_id;    // ASKER

 protected:
  // The network side learns the real address only from the request headers
  // when it sits behind a trusted proxy.
  void set_client_address(std::string address) { client_address_ = std::move(address); }

 private:
  std::string client_address_;
};

using LinkPtr = std::shared_ptr<Link>;

}  // namespace quatrane::relay
