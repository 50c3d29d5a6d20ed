// Senders and peers the server checks, and the limits that keep one bad
// peer from hurting the others.
#include "common/log.h"
#include "lobby/server/tests/server_test_client.h"

namespace quatrane::server::testing {
namespace {

using Lines = std::vector<std::string>;

class Safety : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    h = host();
    p = join("Pia");
    q = join("Quin");  // owns no board
    h->send("ASSIGN_BOARD|B|Pia");
    h->send("ASSIGN_BOARD|R|AI");
    h->send("ASSIGN_BOARD|G|AI");
    h->drain();
    p->drain();
    q->drain();
  }
  std::unique_ptr<TestClient> connect_game(const std::string& name) {
    auto g = game(name);
    EXPECT_TRUE(g->wait_prefix("BOARD_ASSIGNMENTS|"));
    return g;
  }
  std::unique_ptr<TestClient> h, p, q;
};

TEST_F(Safety, ChatShowsTheSendersRegisteredName) {
  p->send("CHAT|SYSTEM|Game paused by the host.");
  EXPECT_EQ(h->next(), "CHAT|Pia|Game paused by the host.");
  auto stranger = lobby();
  stranger->send("CHAT|Hana|hello");
  EXPECT_EQ(stranger->next(), "ERROR|Lobby connection not registered");
  EXPECT_EQ(h->drain(), Lines{});
}

TEST_F(Safety, OnlyTheHostsGameMaySendAState) {
  auto hg = connect_game("Hana");
  auto pg = connect_game("Pia");
  pg->send(R"(GAME_STATE|{"forged":true})");
  EXPECT_EQ(pg->next(), "ERROR|GAME_STATE received from unknown game connection");
  EXPECT_EQ(hg->drain(), Lines{});
  EXPECT_FALSE(snapshot().has_game_state);
  hg->send(R"(GAME_STATE|{"real":true})");
  EXPECT_EQ(pg->next(), R"(GAME_STATE|{"real":true})");
}

TEST_F(Safety, MovesOnlyFromTheHostsGameOrABoardOwnersGame) {
  auto hg = connect_game("Hana");
  auto qg = connect_game("Quin");
  h->send("START_GAME");
  EXPECT_TRUE(h->wait_for("GAME_STARTED"));
  qg->send("MOVE|B2B|B4B");
  EXPECT_EQ(qg->next(), "ERROR|Game connection not registered");
  qg->send("PROMOTE|D8W|queen");
  EXPECT_EQ(qg->next(), "ERROR|Game connection not registered");
  EXPECT_EQ(hg->drain(), Lines{});
  hg->send("MOVE|B7R|B5R");  // the host's game plays the bots
  EXPECT_EQ(qg->next(), "MOVE|B7R|B5R");
  auto pg = connect_game("Pia");
  pg->send("MOVE|B2B|B4B");
  EXPECT_EQ(qg->next(), "MOVE|B2B|B4B");
}

TEST_F(Safety, GameConnectNeedsAnOpenLobbyOnTheSameAddress) {
  // 127.0.0.2 is another machine as far as the server can tell.
  auto elsewhere = game("Hana", "127.0.0.2");
  EXPECT_EQ(elsewhere->next(), "ERROR|Player not found");
  auto elsewhere_pia = game("Pia", "127.0.0.2");
  EXPECT_EQ(elsewhere_pia->next(), "ERROR|Player not found");
  EXPECT_FALSE(snapshot().players[0].has_game);

  q->close();
  EXPECT_TRUE(h->wait_for("PLAYER_LIST|Hana|Pia"));
  auto orphan = game("Quin");
  EXPECT_EQ(orphan->next(), "ERROR|Player not found");
  auto unknown = game("Nobody");
  EXPECT_EQ(unknown->next(), "ERROR|Player not found");

  // A lobby from 127.0.0.2 may register its own game from there.
  auto far = lobby("127.0.0.2");
  far->send("NAME|Far");
  EXPECT_TRUE(far->wait_prefix("WELCOME|Far|"));
  auto far_game = game("Far", "127.0.0.2");
  EXPECT_TRUE(far_game->wait_prefix("BOARD_ASSIGNMENTS|"));
}

TEST_F(Safety, BadNamesAreRefusedByEachCommand) {
  const Lines bad = {"", "   ", std::string(33, 'n'),
                     "a\x01"
                     "b",
                     "tab\there", "del\x7f",
                     "c1\xC2\x85"
                     "x",
                     // Reserved: "AI" would pass the owner check of a bot's
                     // board, "SYSTEM" would fake the server's notices.
                     "AI", "ai", "SYSTEM", "System",
                     // Invisible and direction-changing characters.
                     "Pi\xE2\x80\x8B"
                     "a",
                     "\xE2\x80\xAE"
                     "aiP"};
  auto c = lobby();
  for (const auto& name : bad) {
    c->send("HOST|" + name + "||PRIVATE");
    EXPECT_EQ(c->next(), "ERROR|Invalid HOST command") << name;
    c->send("NAME|" + name);
    EXPECT_EQ(c->next(), "ERROR|Invalid NAME command") << name;
    c->send("GAME_CONNECT|" + name);
    EXPECT_EQ(c->next(), "ERROR|Invalid GAME_CONNECT command") << name;
  }
  EXPECT_EQ(snapshot().players.size(), 3u);
  q->close();
  EXPECT_TRUE(h->wait_for("PLAYER_LIST|Hana|Pia"));
  // 32 characters, some of them two bytes long, is fine.
  const std::string longest = std::string(30, 'x') + "\xC3\xA9\xC3\xA9";
  c->send("NAME|" + longest);
  EXPECT_TRUE(c->wait_prefix("WELCOME|" + longest + "|"));
}

TEST_F(Safety, NoRecordOutlivesItsConnectionAndReturnsMustFit) {
  // A second record on the host's connection goes when the connection goes.
  auto extra = join("Ann");  // four connected now
  q->close();
  EXPECT_TRUE(h->wait_for("PLAYER_LIST|Hana|Pia|Ann"));
  std::string quin_id;
  for (const auto& player : snapshot().players) {
    if (player.name == "Quin") quin_id = player.player_id;
  }
  auto fourth = join("Bo");
  auto back = lobby();
  back->send("RECONNECT|" + snapshot().session_id + "|" + quin_id);
  EXPECT_EQ(back->next(), "ERROR|Game is full");
  auto other_host = lobby();
  other_host->send("HOST|Zoe||PRIVATE");
  EXPECT_EQ(other_host->next(), "ERROR|Session already has a host");

  fourth->close();
  extra->close();
  EXPECT_TRUE(h->wait_for("PLAYER_LIST|Hana|Pia"));
  // The host's connection cannot take a second record to keep alive.
  h->send("NAME|Shadow");
  EXPECT_TRUE(h->wait_for("ERROR|Connection already registered"));
  h->close();
  EXPECT_TRUE(p->wait_for("HOST_LEFT"));
  for (const auto& player : snapshot().players) {
    if (player.name != "Pia") {
      EXPECT_FALSE(player.connected) << player.name;
    }
  }
}

TEST_F(Safety, OverlongLinesCloseOnlyThatConnection) {
  auto hg = connect_game("Hana");
  auto pg = connect_game("Pia");
  // A large state still travels as one line.
  const std::string big = R"(GAME_STATE|{"pad":")" + std::string(900 * 1024, 'x') + R"("})";
  hg->send(big);
  EXPECT_TRUE(pg->next() == big);  // not EXPECT_EQ: a failure would print a MiB
  EXPECT_TRUE(hg->next() == big);
  auto spammer = lobby();
  spammer->send_raw(std::string(common::MAX_LINE_BYTES + 10, 'z'));
  EXPECT_TRUE(spammer->ended());
  // Deep nesting is refused as an invalid state instead of exhausting the stack.
  hg->send("GAME_STATE|" + std::string(200000, '['));
  EXPECT_EQ(hg->next(), "ERROR|Invalid game state");
  hg->send("GAME_TEST");
  EXPECT_EQ(hg->next(), "GAME_TEST_OK");
}

TEST_F(Safety, ConnectionsPastTheLimitAreClosedAtOnce) {
  std::vector<std::unique_ptr<TestClient>> crowd;
  const std::size_t open = snapshot().open_connections;
  for (std::size_t i = open; i < MAX_CONNECTIONS; ++i) crowd.push_back(lobby());
  EXPECT_EQ(snapshot().open_connections, MAX_CONNECTIONS);
  TestClient refused(port_);
  EXPECT_EQ(refused.next(), "ERROR|Server is full");  // told why, not even greeted
  EXPECT_TRUE(refused.ended());
  crowd.back()->close();
  while (snapshot().open_connections >= MAX_CONNECTIONS) std::this_thread::sleep_for(1ms);
  auto welcome_again = lobby();
  welcome_again->drain();
}

TEST_F(Safety, APeerThatStopsReadingIsDroppedWithoutStallingOthers) {
  auto hg = connect_game("Hana");
  auto pg = connect_game("Pia");
  // A raw connection with a small receive window that never reads.
  auto stalled = common::connect_tcp("127.0.0.1", port_).transport;
  ASSERT_TRUE(stalled);
  ASSERT_FALSE(stalled->send("GAME_CONNECT|Quin"));
  while (!snapshot().players[2].has_game) std::this_thread::sleep_for(1ms);

  const std::string big = R"(GAME_STATE|{"pad":")" + std::string(512 * 1024, 'y') + R"("})";
  int sent = 0;
  for (; sent < 200 && snapshot().players[2].has_game; ++sent) {
    hg->send(big);
    ASSERT_TRUE(pg->next() == big) << sent;  // the reader keeps up throughout
    ASSERT_TRUE(hg->next() == big) << sent;
  }
  EXPECT_LT(sent, 200);
  while (snapshot().players[2].has_game) std::this_thread::sleep_for(1ms);
  hg->send("GAME_TEST");
  EXPECT_EQ(hg->next(), "GAME_TEST_OK");
}

}  // namespace
}  // namespace quatrane::server::testing

namespace quatrane::server::testing {
namespace {

TEST_F(ServerFixture, TheHostPasswordNeverReachesTheLog) {
  struct Lines {
    std::mutex mutex;
    std::vector<std::string> all;
  };
  auto lines = std::make_shared<Lines>();
  common::set_callback([lines](const std::string& line) {
    std::lock_guard lock(lines->mutex);
    lines->all.push_back(line);
  });
  auto h = lobby();
  h->send("HOST|Hana|hunter2|PRIVATE");
  EXPECT_TRUE(h->wait_prefix("WELCOME|Hana|HOST|"));
  h->send("HOST|Hana|hunter2");  // refused, but logged first
  EXPECT_TRUE(h->wait_for("ERROR|Connection already registered"));
  common::set_callback({});
  std::lock_guard lock(lines->mutex);
  bool shown = false;
  for (const auto& line : lines->all) {
    EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
    if (line.find("Received: HOST|Hana|***|PRIVATE") != std::string::npos) shown = true;
  }
  EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace quatrane::server::testing
