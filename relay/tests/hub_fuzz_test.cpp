// Seeded random traffic through the relay's message handling: random lines
// from a vocabulary of the protocol, random connections, drops and clean
// closes, and time passing. After every step the sessions' rules must hold
// and no player id may reach anyone but its owner and the host.
#include <random>
#include <set>

#include "relay/tests/hub_fixture.h"

namespace quatrane::relay::testing {
namespace {

// Drives one hub through thousands of random steps per seed and checks it after each one. A step
// opens a link, sends a line, drops a link or moves the clock; the session check then compares
// hub, registry and links, and the message check reads what each link received. That second check
// also feeds the generator: request ids and hosts learned from replies steer later lines and
// drops. Received messages are cleared only after both checks, and a dropped link is read before
// it is erased.
class HubFuzzTest : public HubTest {
 protected:
  // The base class has already built hub_ here, so these changes count on the limits being read
  // through a reference, as SessionContext holds them.
  HubFuzzTest() {
    limits_.max_seats = 5;  // so "full" is reached often
    limits_.away_time = std::chrono::milliseconds(500);
    limits_.request_timeout = std::chrono::milliseconds(800);
  }

  template <class T>
  const T& pick(const std::vector<T>& from) {
    // `from` must not be empty: size() - 1 would wrap round to a huge index.
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random_)];
  }
  bool chance(int percent) { return std::uniform_int_distribution<int>(0, 99)(random_) < percent; }

  std::string player_id() { return pick(player_ids_); }
  std::string word_field() { return pick(FIELDS); }
  std::string request_id() {
    if (seen_request_ids_.empty() || chance(10)) return "00000000";
    // Picks among the newest four ids, which are the likeliest to be still open: with ten seen,
    // indexes 6 to 9; with two, the min() narrows it to 0 and 1.
    return seen_request_ids_[seen_request_ids_.size() - 1 -
                             std::uniform_int_distribution<std::size_t>(
                                 0,
                                 std::min<std::size_t>(3, seen_request_ids_.size() - 1))(random_)];
  }

  // The first line of a new connection is mostly an opening.
  std::string opening_line(bool by_password) {
    const std::string name = pick(NAMES);
    if (by_password) return chance(85) ? "JOIN|" + name + "|" + player_id() : random_line();
    // Kinds 0 to 6 include ADMIT and DECLINE, so about two in seven of these first lines are not
    // openings at all.
    return random_line(std::uniform_int_distribution<int>(0, 6)(random_));
  }

  std::string random_line(int kind = -1) {
    const std::string name = pick(NAMES);
    // Kinds 18, 20 and 21 have no case and fall to the default, so bare words come up 4 times in
    // 22; ADMIT has two cases, which helps sessions fill.
    if (kind < 0) kind = std::uniform_int_distribution<int>(0, 21)(random_);
    switch (kind) {
      case 0:
        return "HOST|" + name + "|" + pick(PASSWORDS) + "|" + pick(VISIBILITY);
      case 1:
        return "JOIN|" + name + "|" + player_id();
      case 2:
        return "REQUEST_JOIN|" + name + "|" + player_id();
      case 3:
        return "RECONNECT|" + pick(RECONNECT_SESSIONS) + "|" + player_id();
      case 4:
        return "GAME_CONNECT|" + name;
      case 5:
        return "ADMIT|" + request_id();
      case 6:
        return "DECLINE|" + request_id();
      case 19:
        return "ADMIT|" + request_id();
      case 7:
        return "CHAT|" + name + "|" + word_field() + "|" + word_field();
      case 8:
        return "ASSIGN_BOARD|" + pick(BOARDS) + "|" + name;
      case 9:
        return "BOARD_ASSIGNMENTS|W|" + pick(NAMES) + "|B|" + pick(NAMES) + "|R|" + pick(NAMES) +
               "|G|" + pick(NAMES);
      case 10:
        return pick(BARE);
      case 11:
        return "MOVE|" + word_field() + "|" + word_field();
      case 12:
        return "PROMOTE|D8B|queen";
      case 13:
        return "GAME_STATE|{\"moves\":[]}";
      case 14:
        return "PLAYER_LIST|" + name + "|" + pick(NAMES);
      case 15:
        return "NAME|" + name;
      case 16:
        return word_field() + "|" + word_field();
      case 17:
        return "GAME_TEST|" + name;
      default:
        return pick(BARE);
    }
  }

  void send(const FakePtr& link, const std::string& line) {
    // Ids count as the link's own from whichever line carries them, not just the first one.
    for (const std::string& id : player_ids_) {
      if (line.find(id) != std::string::npos) opened_with_[link.get()].insert(id);
    }
    say(link, line);
  }

  void step() {
    // Out of 100: 12 connect, 70 send a line, 12 drop a link and 6 let time pass.
    const int action = std::uniform_int_distribution<int>(0, 99)(random_);
    if (links_.empty() || action < 12) {
      FakePtr link;
      const std::string address = pick(ADDRESSES);
      if (chance(25)) {
        auto session = hub_.find_by_password(pick(PASSWORDS));
        if (!session) return;
        link = connect(session->id(), address);
        link->joined_by_password = true;
      } else {
        link = connect(pick(SESSIONS), address);
      }
      links_.push_back(link);
      send(link, opening_line(link->joined_by_password));
    } else if (action < 82) {
      send(pick(links_), random_line());
    } else if (action < 94) {
      const std::size_t at =
          std::uniform_int_distribution<std::size_t>(0, links_.size() - 1)(random_);
      // Hosts go rarely, so that sessions live long enough to fill up.
      if (host_links_.count(links_[at].get()) && !chance(5)) return;
      drop(links_[at], chance(40));
      check_messages();  // before its messages go with it
      // These sets are keyed by raw address, and a later link may be allocated at the same one; a
      // stale entry would let it see ids it has no right to.
      host_links_.erase(links_[at].get());
      opened_with_.erase(links_[at].get());
      links_.erase(links_.begin() + static_cast<std::ptrdiff_t>(at));
    } else {
      // At most 400 ms, less than either timeout set above, so absences and requests stay pending
      // across steps before they expire.
      advance(std::chrono::milliseconds(std::uniform_int_distribution<int>(1, 400)(random_)));
    }
  }

  // Who may learn which player id: the link that opened with it, and hosts.
  void check_messages() {
    for (const auto& link : links_) {
      for (const std::string& message : link->received) {
        if (message.starts_with("REQUEST_WAITING|") || message.starts_with("JOIN_REQUEST|")) {
          // Takes the eight characters after the first bar: "JOIN_REQUEST|1234ABCD|Bob" gives
          // "1234ABCD". Repeats are harmless, they only weight the later pick.
          seen_request_ids_.push_back(message.substr(message.find('|') + 1, 8));
        }
        // Noted before the id check below, so a host's rights hold from its greeting on. No entry
        // of NAMES is HOST, so a name cannot match.
        if (message.starts_with("WELCOME|") && message.find("|HOST|") != std::string::npos) {
          host_links_.insert(link.get());
        }
        for (const std::string& id : player_ids_) {
          if (message.find(id) == std::string::npos) continue;
          const bool own = opened_with_[link.get()].count(id) != 0;
          EXPECT_TRUE(own || host_links_.count(link.get()))
              << "player id " << id << " reached another lobby in: " << message;
        }
      }
    }
  }

  void check_sessions() {
    std::vector<LinkPtr> all(links_.begin(), links_.end());
    for (const auto& link : links_) {
      // A link is either wholly bound or wholly unbound, never a role without a session or the
      // reverse.
      ASSERT_EQ(link->role == LinkRole::NONE, link->session == nullptr);
    }
    for (auto& session : hub_.sessions()) {
      ASSERT_EQ(session->check_invariants(all), "") << "session " << session->id();
      // An ended session must already be gone from the hub's table when the step returns.
      ASSERT_FALSE(session->ended());
    }
    ASSERT_EQ(registry_.session_count(), hub_.sessions().size());
  }

  const std::vector<std::string> NAMES = {"Ann", "Bob", "Ann (2)", "AI", "", "Cid", "SYSTEM"};
  const std::vector<std::string> PASSWORDS = {"", "pass", "word", "abc"};
  const std::vector<std::string> VISIBILITY = {"PUBLIC", "PRIVATE", "public", "x"};
  const std::vector<std::string> SESSIONS = {"ABCD1234", "BEEF0000"};
  const std::vector<std::string> RECONNECT_SESSIONS = {"ABCD1234", "abcd1234", "BEEF0000", "X"};
  const std::vector<std::string> BOARDS = {"W", "B", "r", "G", "X"};
  const std::vector<std::string> ADDRESSES = {"10.0.0.1", "10.0.0.2"};
  // "a|b" adds a field to the line it lands in, and the last entry is not valid UTF-8.
  const std::vector<std::string> FIELDS = {"D2B", "d4b", "", "hello", "a|b", "\xff\xfe"};
  const std::vector<std::string> BARE = {
      "START_GAME", "PAUSE_GAME",         "RESUME_GAME", "SYNC_GAME", "END_GAME",
      "PING",       "REQUEST_GAME_STATE", "GAME_TEST",   "HOST",      "CHAT"};
  // More ids than the five seats. They are distinct and equally long, so a search for one never
  // matches inside another.
  std::vector<std::string> player_ids_ = {"0000000A", "0000000B", "0000000C", "0000000D",
                                          "0000000E", "0000000F", "000000AA"};

  std::mt19937 random_;
  std::vector<FakePtr> links_;
  std::map<const Link*, std::set<std::string>> opened_with_;
  std::vector<std::string> seen_request_ids_;
  std::set<const Link*> host_links_;
};

TEST_F(HubFuzzTest, RandomTrafficKeepsEverySessionConsistent) {
  for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // Reseeding makes each round independent of the draws before it; the hub and clock carry over,
    // which is why each round must end empty.
    random_.seed(seed);
    for (int i = 0; i < 5000; ++i) {
      step();
      check_sessions();
      // A failed ASSERT only returns from check_sessions, so the loop has to stop itself.
      if (HasFatalFailure()) return;
      check_messages();
      for (auto& link : links_) link->received.clear();
    }
    // Everyone goes: every session ends, and nothing is left behind.
    for (auto& link : links_) drop(link, chance(50));
    check_messages();
    // Links dropped without a clean close can leave members away; five seconds outlasts both the
    // 500 ms absence and the 800 ms request limit.
    advance(std::chrono::seconds(5));
    EXPECT_TRUE(hub_.sessions().empty());
    EXPECT_EQ(registry_.session_count(), 0u);
    EXPECT_EQ(hub_.games_json(), "{\"games\":[]}");
    links_.clear();
    opened_with_.clear();
    host_links_.clear();
    seen_request_ids_.clear();
  }
}

}  // namespace
}  // namespace quatrane::relay::testing
