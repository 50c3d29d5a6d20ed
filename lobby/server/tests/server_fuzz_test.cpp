// Seeded random traffic against a real server: random lines, random splits
// and random disconnects. After every step the session must be sound, and
// the server must still answer.
#include <cstdlib>
#include <map>
#include <random>
#include <set>

#include "common/log.h"
#include "lobby/server/tests/server_test_client.h"

namespace quatrane::server::testing {
namespace {

// Everything random comes from one generator, so a seed repeats the same draws only while the
// calls stay in the same order. One added draw shifts all that follow. The timing of the server's
// threads is not seeded.
class Traffic {
 public:
  explicit Traffic(std::uint32_t seed) : rng_(seed) {}

  // About 30 percent of the lines are complete commands from GOOD. The rest are a word with 0 to 4
  // fields that need not suit it.
  std::string line() {
    if (chance(0.3)) return pick(GOOD);
    std::string out = pick(WORDS);
    // Lower case matters because the server folds some words, such as ping, but takes HOST and
    // NAME only in capitals.
    if (chance(0.3)) out = common::to_lower(out);
    const int fields = uniform(0, 4);
    for (int i = 0; i < fields; ++i) {
      out += '|';
      out += field();
    }
    // The run of q lengthens the last field, or the word itself when there are no fields.
    if (chance(0.05)) out += std::string(static_cast<std::size_t>(uniform(1, 3000)), 'q');
    return out;
  }

  // The bytes of several lines, cut into random pieces.
  std::vector<std::string> chunks(int lines) {
    std::string bytes;
    for (int i = 0; i < lines; ++i) {
      bytes += line();
      // The second chance is drawn only if the first fails, so about 10 percent end in CR LF, 4.5
      // percent add an empty line and 85.5 percent end plainly.
      bytes += chance(0.1) ? "\r\n" : (chance(0.05) ? "\n\n" : "\n");
    }
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < bytes.size()) {
      // The cut ignores line ends, so a piece can hold half a line or several. substr shortens the
      // last one: 250 bytes with draws of 200 and 120 give pieces of 200 and 50.
      const auto size = static_cast<std::size_t>(uniform(1, 200));
      out.push_back(bytes.substr(at, size));
      at += size;
    }
    return out;
  }

  bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
  // Both ends are included, so lo must not exceed hi.
  int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

 private:
  std::string field() {
    switch (uniform(0, 6)) {
      case 0:
        return pick(NAMES);
      case 1:
        return pick(BOARDS);
      case 2:
        // Digit and letter are drawn apart, which gives D2W as well as D0X.
        return "D" + std::to_string(uniform(0, 9)) + pick(BOARDS);
      case 3:
        return R"({"game_metadata":{"moves":[1,2]}})";
      case 4: {
        std::string junk;
        const int n = uniform(0, 12);
        // Mostly printable; now and then a control byte or a stray
        // non-UTF-8 byte (which ends that connection).
        for (int i = 0; i < n; ++i) {
          // Of 200 values, 190 give a printable byte, 8 a control byte and 2 a byte from 0x80 up.
          // The printable range includes the bar, so junk may split into further fields.
          const int kind = uniform(0, 199);
          junk += static_cast<char>(kind < 190   ? uniform(0x20, 0x7E)
                                    : kind < 198 ? uniform(1, 0x1F)
                                                 : uniform(0x80, 0xFF));
        }
        // Line feed lies within the control range and would end the line early. A carriage return
        // is left in.
        std::erase(junk, '\n');
        return junk;
      }
      case 5:
        return "  " + pick(NAMES) + " ";
      default:
        return "";
    }
  }
  // The list must not be empty, or the upper bound would be -1. An entry listed twice is drawn
  // twice as often.
  std::string pick(const std::vector<std::string>& from) {
    return from[static_cast<std::size_t>(uniform(0, static_cast<int>(from.size()) - 1))];
  }

  std::mt19937 rng_;
  inline static const std::vector<std::string> WORDS = {"PING",
                                                        "HOST",
                                                        "NAME",
                                                        "RECONNECT",
                                                        "BROADCAST",
                                                        "CHAT",
                                                        "JOIN",
                                                        "MOVE",
                                                        "PROMOTE",
                                                        "ASSIGN_BOARD",
                                                        "START_GAME",
                                                        "PAUSE_GAME",
                                                        "RESUME_GAME",
                                                        "END_GAME",
                                                        "SYNC_GAME",
                                                        "GAME_CONNECT",
                                                        "GAME_STATE",
                                                        "GAME_TEST",
                                                        "REQUEST_GAME_STATE",
                                                        "",
                                                        "XYZ"};
  // AI also marks a bot's board and SYSTEM the server's own chat, while "Pia (2)" has the form
  // given to a repeated name. The last one holds a two-byte character.
  inline static const std::vector<std::string> NAMES = {"Hana",   "Pia",     "Quin",         "AI",
                                                        "SYSTEM", "Pia (2)", "J\xC3\xBCrgen"};
  inline static const std::vector<std::string> BOARDS = {"W", "B", "R", "G", "w", "X"};
  // These are well formed, yet may be refused in the current phase. HOST gives W to the host and
  // the ASSIGN_BOARD lines cover B, R and G, so START_GAME can succeed.
  inline static const std::vector<std::string> GOOD = {
      "HOST|Hana||PRIVATE", "NAME|Pia",
      "NAME|Quin",          "ASSIGN_BOARD|B|Pia",
      "ASSIGN_BOARD|R|AI",  "ASSIGN_BOARD|G|Quin",
      "ASSIGN_BOARD|B|AI",  "ASSIGN_BOARD|G|AI",
      "START_GAME",         "START_GAME",
      "PAUSE_GAME",         "RESUME_GAME",
      "END_GAME",           "SYNC_GAME",
      "GAME_CONNECT|Hana",  "GAME_CONNECT|Pia",
      "GAME_CONNECT|Quin",  "MOVE|D2W|D4W",
      "PROMOTE|D8W|queen",  R"(GAME_STATE|{"game_metadata":{"moves":[]}})",
      "CHAT|Pia|hi|there",  "GAME_TEST|Hana"};
};

void expect_sound(const SessionSnapshot& snap, const std::string& when) {
  int connected = 0;
  std::set<std::string> names;
  for (const auto& p : snap.players) {
    // Players who have left count too, so a board may still name one; an owner without any record
    // fails below.
    names.insert(p.name);
    if (p.connected) ++connected;
    // A game connection alone does not make a player connected; the lobby connection decides.
    EXPECT_EQ(p.connected, p.has_lobby) << when << " " << p.name;
    EXPECT_TRUE(!p.has_lobby || p.lobby_open) << when << " dangling lobby of " << p.name;
    EXPECT_TRUE(!p.has_game || p.game_open) << when << " dangling game of " << p.name;
  }
  EXPECT_LE(connected, MAX_PLAYERS) << when;
  EXPECT_EQ(snap.clients, snap.clients_open) << when << " dangling client";
  for (const auto& [letter, owner] : snap.boards.boards) {
    EXPECT_TRUE(owner.empty() || owner == "AI" || names.count(owner)) << when << " " << owner;
  }
  EXPECT_TRUE(snap.game_state == "WAITING" || snap.game_state == "PLAYING" ||
              snap.game_state == "PAUSED")
      << when;
}

TEST_F(ServerFixture, RandomTrafficKeepsTheSessionSound) {
  // Counts instead of printing, since the run logs a lot. Server threads may
  // still log after the callback is reset, so the counters are shared.
  struct Seen {
    std::mutex mutex;
    std::map<std::string, int> counts;
  };
  auto seen = std::make_shared<Seen>();
  common::set_callback([seen](const std::string& line) {
    std::lock_guard lock(seen->mutex);
    // These are pieces of the server's log text. If that wording changes, the check at the end
    // fails although the server works.
    for (const char* key : {"automatically paused", "complete game state", "Host has left"}) {
      if (line.find(key) != std::string::npos) ++seen->counts[key];
    }
  });
  const char* seed_text = std::getenv("QUATRANE_FUZZ_SEED");  // longer runs by hand
  const char* rounds_text = std::getenv("QUATRANE_FUZZ_ROUNDS");
  // Without the variable the seed is fixed, so ordinary runs draw the same traffic. Text that is
  // not a number makes stoul throw.
  Traffic traffic(seed_text ? static_cast<std::uint32_t>(std::stoul(seed_text)) : 20261220u);
  const int ROUNDS = rounds_text ? std::stoi(rounds_text) : 40;
  // Every connection the test opens, so that the quiet wait below can wait
  // for the server to have ended each one: a connection still in the listen
  // backlog is not counted as open, and it would be accepted later and
  // broadcast into the probe.
  std::uint64_t opened = 0;
  const auto open_client = [&](const std::string& local) {
    ++opened;
    return std::make_unique<TestClient>(port_, local);
  };
  for (int round = 0; round < ROUNDS; ++round) {
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < 6; ++i) {
      // Clients 0 and 1 stay on the default address, because client 0 must be able to host and
      // other addresses are refused that role.
      const bool far = i >= 2 && traffic.chance(0.2);
      clients.push_back(open_client(far ? "127.0.0.2" : ""));
    }
    // END_GAME comes first because the phase outlives the host: a game left playing by the last
    // round would block ASSIGN_BOARD.
    if (round % 2 == 0) {
      // Half the rounds start from a running game with the host's game in.
      clients[0]->send_unchecked(
          "HOST|Hana||PRIVATE\nEND_GAME\nASSIGN_BOARD|B|AI\nASSIGN_BOARD|R|AI\n"
          "ASSIGN_BOARD|G|AI\nSTART_GAME\n");
      clients[0]->drain();
      clients[1]->send_unchecked("GAME_CONNECT|Hana\n");
    }
    for (int step = 0; step < 80; ++step) {
      // This is a reference to the slot, so the assignment below replaces the client in the
      // vector.
      auto& client = clients[static_cast<std::size_t>(traffic.uniform(0, 5))];
      if (traffic.chance(0.08)) {
        client->close();  // possibly in the middle of a line
        client = open_client("");
        continue;
      }
      for (const auto& chunk : traffic.chunks(traffic.uniform(1, 6))) client->send_unchecked(chunk);
      // No answer is awaited, so the snapshot may fall before, between or after these lines, and
      // the rules must hold at any of those points.
      expect_sound(snapshot(), "round " + std::to_string(round) + " step " + std::to_string(step));
    }
    for (auto& client : clients) client->close();
    clients.clear();
    // Both counts run over the whole test, so the probes of earlier rounds are included.
    while (snapshot().connections_ended < opened)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto quiet = snapshot();
    EXPECT_EQ(quiet.open_connections, 0u);
    expect_sound(quiet, "after round " + std::to_string(round));
    EXPECT_EQ(quiet.clients, 0u);
    // Records outlive their connections, so the list need not be empty, but nobody may still be
    // marked as present.
    for (const auto& p : quiet.players) {
      EXPECT_FALSE(p.connected || p.has_game) << p.name;
    }
    auto probe = open_client("");
    EXPECT_EQ(probe->next(), "REQUEST_NAME");
    probe->send("PING");
    EXPECT_EQ(probe->next(), "PONG");
    // EXPECT does not stop the test, so the failing round runs to its end and later rounds are
    // skipped.
    if (HasFailure()) break;
  }
  common::set_callback({});
  // The traffic must reach the deep paths, or it proves little.
  std::lock_guard lock(seen->mutex);
  for (const char* key : {"automatically paused", "complete game state", "Host has left"}) {
    // Indexing the map creates a missing key with 0, so a path never reached fails here.
    EXPECT_GT(seen->counts[key], 0) << key;
  }
}

}  // namespace
}  // namespace quatrane::server::testing
