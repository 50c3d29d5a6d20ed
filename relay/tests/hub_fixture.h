// In-memory links and a hand-driven clock for the relay's message handling,
// so every rule can be shown without sockets or waiting.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "relay/hub.h"

namespace quatrane::relay::testing {

// Lets a test play each client of a relay hub by hand. A connection is a link that keeps whatever
// the hub delivers to it; saying a line or dropping the link calls straight into the hub with the
// fixture's own clock, and tests read the replies as soon as that call returns. Time moves only
// through advance, which expires the sessions itself, because the scheduler just notes the
// wake-ups it is asked for. Joining by password needs a session hosted first.
class FakeLink final : public Link {
 public:
  FakeLink(std::string address, std::string path_id) : Link(std::move(address)) {
    path_session_id = std::move(path_id);
  }
  void deliver(std::string message) override { received.push_back(std::move(message)); }
  void finish() override { finished = true; }

  // Takes what arrived since the last call.
  std::vector<std::string> take() { return std::exchange(received, {}); }

  std::vector<std::string> received;
  bool finished = false;
};
using FakePtr = std::shared_ptr<FakeLink>;

class ManualScheduler final : public Scheduler {
 public:
  void wake_at(const std::shared_ptr<Session>&, Clock::time_point when) override {
    wakes.push_back(when);
  }
  std::vector<Clock::time_point> wakes;
};

inline constexpr const char* SESSION_ID = "ABCD1234";

class HubTest : public ::testing::Test {
 protected:
  HubTest() : hub_(limits_, registry_, metrics_, scheduler_) {}

  FakePtr connect(const std::string& path_id = SESSION_ID,
                  const std::string& address = "10.0.0.1") {
    return std::make_shared<FakeLink>(address, path_id);
  }
  // A lobby that came in on /join with this password (the handshake found it).
  FakePtr connect_by_password(const std::string& password,
                              const std::string& address = "10.0.0.1") {
    // A password that finds nothing fails the test without stopping it, so the link then gets an
    // empty id rather than dereferencing a null session.
    auto session = hub_.find_by_password(password);
    EXPECT_TRUE(session) << password;
    auto link = connect(session ? session->id() : "", address);
    link->joined_by_password = true;
    return link;
  }
  void say(const FakePtr& link, const std::string& line) { hub_.handle_line(link, line, now_); }
  void drop(const FakePtr& link, bool clean = false) { hub_.link_closed(link, clean, now_); }
  void advance(std::chrono::milliseconds by) {
    now_ += by;
    for (auto& session : hub_.sessions()) session->expire(now_);
  }
  // Says `line` and returns the first reply.
  std::string ask(const FakePtr& link, const std::string& line) {
    // Discards older messages, or front() could return one that came before this line.
    link->take();
    say(link, line);
    auto got = link->take();
    return got.empty() ? std::string("(nothing)") : got.front();
  }

  FakePtr host(const std::string& line = "HOST|Ann|pass|PUBLIC") {
    auto link = connect();
    say(link, line);
    // The expected greeting is fixed: another `line` may change the password or visibility but
    // must still host as Ann, and join() works only while the password is "pass".
    EXPECT_EQ(link->take(), std::vector<std::string>{"WELCOME|Ann|HOST|ABCD1234"});
    return link;
  }
  FakePtr join(const std::string& name, const std::string& player_id,
               const std::string& address = "10.0.0.1") {
    auto link = connect_by_password("pass", address);
    say(link, "JOIN|" + name + "|" + player_id);
    return link;
  }
  FakePtr game(const std::string& name, const std::string& address = "10.0.0.1") {
    auto link = connect(SESSION_ID, address);
    say(link, "GAME_CONNECT|" + name);
    return link;
  }
  std::shared_ptr<Session> session() { return hub_.find(SESSION_ID); }

  Limits limits_;
  LocalRegistry registry_;
  Metrics metrics_;
  ManualScheduler scheduler_;
  // Stays below the four members it is built from, since members are constructed in this order and
  // destroyed in reverse.
  Hub hub_;
  Clock::time_point now_ = Clock::now();
};

}  // namespace quatrane::relay::testing
