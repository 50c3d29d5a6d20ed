// Attacks on a LAN session and the limits that stop them: who may host, one
// record per connection, idle and crowding connections, the registry's size,
// guessed player ids, the log, and flooding lobbies with text.
#include "common/log.h"
#include "lobby/server/tests/server_test_client.h"

namespace quatrane::server::testing {
namespace {

using Lines = std::vector<std::string>;

class Limits : public ServerFixture {
 protected:
  static ServerOptions options() { return ServerOptions{"127.0.0.1", 0}; }
  // Waits until the server has finished with `count` connections in all.
  void wait_ended(std::uint64_t count) {
    while (snapshot().connections_ended < count) std::this_thread::sleep_for(1ms);
  }
};

TEST_F(Limits, TheHostRoleAndJoinedRecordsCannotBeTakenOver) {
  auto h = host();
  std::string pia_id;
  auto p = join("Pia", &pia_id);
  h->drain();
  p->drain();
  // While the host is there nobody else hosts, under any name.
  for (const std::string name : {"Zoe", "Pia", "Hana"}) {
    auto usurper = lobby();
    usurper->send("HOST|" + name + "||PRIVATE");
    EXPECT_EQ(usurper->next(), "ERROR|Session already has a host") << name;
  }
  auto snap = snapshot();
  ASSERT_EQ(snap.players.size(), 2u);
  EXPECT_EQ(snap.players[1].player_id, pia_id);
  EXPECT_TRUE(snap.players[1].connected);
  p->send("CHAT|Pia|still mine");
  EXPECT_TRUE(h->wait_for("CHAT|Pia|still mine"));

  // With the host gone, a new host still cannot take a connected record...
  h->close();
  EXPECT_TRUE(p->wait_for("HOST_LEFT"));
  auto usurper = lobby();
  usurper->send("HOST|Pia||PRIVATE");
  EXPECT_EQ(usurper->next(), "ERROR|Name already in use");
  EXPECT_EQ(snapshot().players[1].player_id, pia_id);
  p->send("CHAT|Pia|and still");
  EXPECT_TRUE(p->wait_for("CHAT|Pia|and still"));
  // ...but the host coming back takes its own record again.
  auto back = lobby();
  back->send("HOST|Hana||PRIVATE");
  EXPECT_TRUE(back->wait_prefix("WELCOME|Hana|HOST|"));
  EXPECT_EQ(snapshot().players.size(), 2u);
}

TEST_F(Limits, InsideTheLobbyOnlyThisComputerHosts) {
  for (const std::string address : {"127.0.0.2", "127.0.0.3"}) {
    auto far = lobby(address);
    far->send("HOST|Far||PRIVATE");
    EXPECT_EQ(far->next(), "ERROR|Only this computer can host") << address;
  }
  EXPECT_FALSE(snapshot().has_host);
  auto h = host();  // 127.0.0.1
  EXPECT_TRUE(snapshot().has_host);
}

TEST_F(Limits, ADedicatedServerLetsTheFirstHostInUntilItLeaves) {
  auto dedicated = options();
  dedicated.session.host_from_loopback_only = false;
  start(dedicated);
  auto first = lobby("127.0.0.2");
  first->send("HOST|Far||PRIVATE");
  EXPECT_TRUE(first->wait_prefix("WELCOME|Far|HOST|"));
  auto second = lobby("127.0.0.3");
  second->send("HOST|Near||PRIVATE");
  EXPECT_EQ(second->next(), "ERROR|Session already has a host");
  first->close();
  while (snapshot().has_host) std::this_thread::sleep_for(1ms);
  second->send("HOST|Near||PRIVATE");
  EXPECT_TRUE(second->wait_prefix("WELCOME|Near|HOST|"));
}

TEST_F(Limits, AConnectionHoldsOneRecord) {
  auto h = host();
  std::string id;
  auto p = join("Pia", &id);
  p->drain();
  // Once registered, no word registers it again: four NAMEs do not fill the game.
  for (const std::string line :
       {"NAME|Pia", "NAME|Quin", "HOST|Quin||PRIVATE", "RECONNECT|x|y", "GAME_CONNECT|Pia"}) {
    p->send(line);
    EXPECT_EQ(p->next(), "ERROR|Connection already registered") << line;
  }
  h->send("HOST|Hana||PRIVATE");
  EXPECT_TRUE(h->wait_for("ERROR|Connection already registered"));
  auto g = game("Pia");
  EXPECT_TRUE(g->wait_prefix("BOARD_ASSIGNMENTS|"));
  for (const std::string line : {"NAME|Ghost", "GAME_CONNECT|Hana"}) {
    g->send(line);
    EXPECT_EQ(g->next(), "ERROR|Connection already registered") << line;
  }
  auto snap = snapshot();
  ASSERT_EQ(snap.players.size(), 2u);
  EXPECT_FALSE(snap.players[0].has_game);
  EXPECT_TRUE(snap.players[1].has_game);
  // A lobby told "Session has changed" goes on with NAME on the same connection.
  auto returning = lobby();
  returning->send("RECONNECT|00000000|" + id);
  EXPECT_EQ(returning->next(), "ERROR|Session has changed");
  returning->send("NAME|Pia");
  EXPECT_TRUE(returning->wait_prefix("WELCOME|Pia (2)|"));
}

TEST_F(Limits, IdleConnectionsAreClosedSoNobodyIsLockedOut) {
  auto small = options();
  small.max_connections = 6;
  small.registration_timeout = 2s;
  start(small);
  auto h = host();
  std::vector<std::unique_ptr<TestClient>> idle;
  for (int i = 0; i < 5; ++i) idle.push_back(lobby());
  TestClient refused(port_);
  EXPECT_EQ(refused.next(), "ERROR|Server is full");
  EXPECT_TRUE(refused.ended());
  for (auto& c : idle) {
    EXPECT_EQ(c->next(), "ERROR|Registration timed out");
    EXPECT_TRUE(c->ended());
  }
  // The host registered in time and stays; there is room again.
  h->drain();
  auto p = join("Pia");
  EXPECT_TRUE(h->wait_for("PLAYER_LIST|Hana|Pia"));
}

TEST_F(Limits, AnAddressOtherThanThisComputerHoldsAtMostEightConnections) {
  std::vector<std::unique_ptr<TestClient>> far;
  for (std::size_t i = 0; i < MAX_CONNECTIONS_PER_ADDRESS; ++i) far.push_back(lobby("127.0.0.2"));
  TestClient ninth(port_, "127.0.0.2");
  EXPECT_EQ(ninth.next(), "ERROR|Too many connections from your address");
  EXPECT_TRUE(ninth.ended());
  // Other addresses are not held back, this computer's least of all.
  auto other = lobby("127.0.0.3");
  std::vector<std::unique_ptr<TestClient>> local;
  for (std::size_t i = 0; i < MAX_CONNECTIONS_PER_ADDRESS + 2; ++i) local.push_back(lobby());
  // A place that is given up can be taken again.
  const auto ended = snapshot().connections_ended;
  far.pop_back();
  wait_ended(ended + 1);
  auto again = lobby("127.0.0.2");
  again->drain();
}

TEST_F(Limits, TheRegistryDropsTheOldestLeaversPastItsCap) {
  auto capped = options();
  capped.session.max_records = 3;
  start(capped);
  auto h = host();
  std::string ann_id;
  {
    auto ann = join("Ann", &ann_id);
    h->send("ASSIGN_BOARD|B|Ann");
    EXPECT_TRUE(h->wait_for("BOARD_ASSIGNMENTS|W|Hana|B|Ann|R||G|"));
  }
  EXPECT_TRUE(h->wait_for("PLAYER_LIST|Hana"));
  for (const std::string name : {"Bo", "Cy", "Di"}) {
    auto c = join(name);
    EXPECT_TRUE(h->wait_for("PLAYER_LIST|Hana|" + name));
    c.reset();
    EXPECT_TRUE(h->wait_for("PLAYER_LIST|Hana"));
  }
  const auto names = [this] {
    Lines out;
    for (const auto& p : snapshot().players) out.push_back(p.name);
    return out;
  };
  // The connected host and Ann, who owns a board, stay; of the rest the newest.
  EXPECT_EQ(names(), (Lines{"Hana", "Ann", "Di"}));
  auto back = lobby();
  back->send("RECONNECT|" + snapshot().session_id + "|" + ann_id);
  EXPECT_EQ(back->next(), "WELCOME|Ann|" + ann_id);
  // A dropped name is free again.
  auto bo = join("Bo");
  EXPECT_EQ(names(), (Lines{"Hana", "Ann", "Bo"}));
}

TEST_F(Limits, WrongPlayerIdsCloseTheConnectionAndAreRationedPerAddress) {
  auto rationed = options();
  rationed.session.max_wrong_ids = 3;
  rationed.session.wrong_id_window = 4s;
  start(rationed);
  auto h = host();
  std::string id;
  join("Pia", &id).reset();
  EXPECT_TRUE(h->wait_for("PLAYER_LIST|Hana"));
  const std::string session = snapshot().session_id;
  for (int i = 0; i < 3; ++i) {
    auto guesser = lobby("127.0.0.2");
    guesser->send("RECONNECT|" + session + "|0000000" + std::to_string(i));
    EXPECT_EQ(guesser->next(), "ERROR|Player ID not found");
    EXPECT_TRUE(guesser->ended());
  }
  // Past the ration even the right id is refused from there, unchecked...
  auto blocked = lobby("127.0.0.2");
  blocked->send("RECONNECT|" + session + "|" + id);
  EXPECT_EQ(blocked->next(), "ERROR|Too many wrong player ids, try again later");
  EXPECT_TRUE(blocked->ended());
  EXPECT_FALSE(snapshot().players[1].connected);
  // ...while other addresses are not held back, and the ration comes back.
  auto other = lobby("127.0.0.3");
  other->send("RECONNECT|" + session + "|FFFFFFFF");
  EXPECT_EQ(other->next(), "ERROR|Player ID not found");
  std::this_thread::sleep_for(rationed.session.wrong_id_window);
  auto back = lobby("127.0.0.2");
  back->send("RECONNECT|" + session + "|" + id);
  EXPECT_EQ(back->next(), "WELCOME|Pia|" + id);
}

TEST_F(Limits, TheLogShowsReceivedTextEscapedAndCut) {
  struct Seen {
    std::mutex mutex;
    Lines lines;
  };
  auto seen = std::make_shared<Seen>();
  common::set_callback([seen](const std::string& line) {
    std::lock_guard lock(seen->mutex);
    seen->lines.push_back(line);
  });
  auto c = lobby();
  const std::string controls("\x1b[2J\rbell\x07nul\0end", 17);
  c->send("CHAT|x|" + controls + std::string(5000, 'z'));
  EXPECT_EQ(c->next(), "ERROR|Lobby connection not registered");
  c->send("PING");
  EXPECT_EQ(c->next(), "PONG");
  common::set_callback({});
  std::lock_guard lock(seen->mutex);
  bool found = false;
  for (const auto& line : seen->lines) {
    for (const char bad : {'\x1b', '\r', '\x07', '\0'}) {
      EXPECT_EQ(line.find(bad), std::string::npos) << line;
    }
    EXPECT_LT(line.size(), 700u);
    if (line.find(R"(Received: CHAT|x|\x1b[2J\rbell\x07nul\x00endzzz)") != std::string::npos) {
      found = true;
      EXPECT_NE(line.find("... (5024 bytes)"), std::string::npos) << line;
    }
  }
  EXPECT_TRUE(found);
}

TEST_F(Limits, OnlyRegisteredLobbiesTalkAndHearAndTextIsCapped) {
  auto h = host();
  auto stranger = lobby();
  auto p = join("Pia");
  h->drain();
  p->drain();
  for (const std::string line : {"BROADCAST|hello", "CHAT|Pia|hello"}) {
    stranger->send(line);
    EXPECT_EQ(stranger->next(), "ERROR|Lobby connection not registered") << line;
  }
  auto g = game("Pia");
  EXPECT_TRUE(g->wait_prefix("BOARD_ASSIGNMENTS|"));
  g->send("BROADCAST|from a game");
  EXPECT_EQ(g->next(), "ERROR|Lobby connection not registered");

  const std::string longest(MAX_TEXT_BYTES, 't');
  p->send("CHAT|Pia|" + longest);
  EXPECT_TRUE(h->wait_for("CHAT|Pia|" + longest));
  p->send("BROADCAST|" + longest);
  EXPECT_TRUE(h->wait_for("BROADCAST|" + longest));
  p->drain();
  for (const std::string word : {"CHAT|Pia|", "BROADCAST|"}) {
    p->send(word + longest + "t");
    EXPECT_EQ(p->next(), "ERROR|Message too long") << word;
  }
  EXPECT_EQ(h->drain(), Lines{});
  // The stranger heard nothing of the session: no join, list or chat.
  EXPECT_EQ(stranger->drain(), Lines{});
}

TEST_F(Limits, AConnectionThatOverdrawsItsMessageBudgetIsClosed) {
  auto budget = options();
  budget.message_rate = 5;
  budget.message_burst = 20;
  start(budget);
  auto h = host();
  auto flooder = lobby();
  std::string burst;
  for (int i = 0; i < 200; ++i) burst += "PING\n";
  flooder->send_unchecked(burst);
  EXPECT_TRUE(flooder->ended());
  int pongs = 0;
  while (auto line = flooder->next(10ms)) pongs += *line == "PONG";
  EXPECT_LE(pongs, 25);
  // Everyone else goes on.
  h->drain();
}

}  // namespace
}  // namespace quatrane::server::testing
