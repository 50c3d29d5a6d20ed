// Game connections on the LAN session server: registration, relaying,
// stored states, the automatic pause and SYNC_GAME.
#include "lobby/server/tests/server_test_client.h"

namespace quatrane::server::testing {
namespace {

constexpr const char* BOARDS = "BOARD_ASSIGNMENTS|W|Hana|B|Pia|R|AI|G|AI";
const std::string STATE =
    R"(GAME_STATE|{"game_metadata":{"moves":[{"a":1},{"a":2}]},"turn_index":2})";

class Game : public ServerFixture {
 protected:
  // Host Hana and player Pia, boards W Hana, B Pia, R and G bots.
  void SetUp() override {
    ServerFixture::SetUp();
    h = host();
    p = join("Pia");
    h->send("ASSIGN_BOARD|B|Pia");
    h->send("ASSIGN_BOARD|R|AI");
    h->send("ASSIGN_BOARD|G|AI");
    h->drain();
  }
  void start() {
    h->send("START_GAME");
    EXPECT_TRUE(h->wait_for("GAME_STARTED"));
    EXPECT_TRUE(p->wait_for("GAME_STARTED"));
  }
  std::unique_ptr<TestClient> connect_game(const std::string& name) {
    auto g = game(name);
    EXPECT_EQ(g->next(), BOARDS);
    return g;
  }
  std::unique_ptr<TestClient> h, p;
};

TEST_F(Game, MovesReachEveryGameIncludingTheSenderOnlyWhilePlaying) {
  auto hg = connect_game("Hana");
  auto pg = connect_game("Pia");
  hg->send("GAME_TEST|Hana");
  EXPECT_EQ(hg->next(), "GAME_TEST_OK");
  pg->send("MOVE|B2B|B4B");
  EXPECT_EQ(pg->next(), "ERROR|Game is not currently playing");
  start();
  pg->send("move|b2b|B4B");  // squares pass as received
  EXPECT_EQ(pg->next(), "MOVE|b2b|B4B");
  EXPECT_EQ(hg->next(), "MOVE|b2b|B4B");
  h->send("PAUSE_GAME");
  EXPECT_EQ(hg->next(), "GAME_PAUSED");
  EXPECT_EQ(pg->next(), "GAME_PAUSED");
  pg->send("MOVE|B2B|B4B");
  EXPECT_EQ(pg->next(), "ERROR|Game is not currently playing");
  pg->send("PROMOTE|D8W|Queen");  // promotions pass in any phase
  EXPECT_EQ(pg->next(), "PROMOTE|D8W|Queen");
  EXPECT_EQ(hg->next(), "PROMOTE|D8W|Queen");
  h->send("RESUME_GAME");
  EXPECT_EQ(hg->next(), BOARDS);
  EXPECT_EQ(hg->next(), "GAME_RESUMED");
  h->send("END_GAME");
  EXPECT_EQ(hg->next(), "END_GAME");
  EXPECT_EQ(pg->next(), BOARDS);
  EXPECT_EQ(pg->next(), "GAME_RESUMED");
  EXPECT_EQ(pg->next(), "END_GAME");
  // Lobbies do not hear END_GAME; game connections no longer get lobby lines.
  h->drain();
  p->send("CHAT|Pia|hi");
  EXPECT_TRUE(h->wait_for("CHAT|Pia|hi"));
  pg->drain();
}

TEST_F(Game, LateGameGetsAssignmentsThenTheStoredState) {
  start();
  auto hg = connect_game("Hana");
  hg->send("GAME_STATE|not json");
  EXPECT_EQ(hg->next(), "ERROR|Invalid game state");
  EXPECT_FALSE(snapshot().has_game_state);
  hg->send(STATE);
  EXPECT_EQ(hg->next(), STATE);  // the sender's copy too
  hg->send("GAME_STATE|[1,");
  EXPECT_EQ(hg->next(), "ERROR|Invalid game state");

  auto pg = game("Pia");
  EXPECT_EQ(pg->next(), BOARDS);
  EXPECT_EQ(pg->next(), STATE);  // the first state stays stored
  // The stored state may be old: the request goes on to the host's game,
  // whose answer is kept and reaches every game.
  pg->send("REQUEST_GAME_STATE");
  EXPECT_EQ(hg->next(), "REQUEST_GAME_STATE");
  const std::string newer =
      R"(GAME_STATE|{"game_metadata":{"moves":[{"a":1},{"a":2},{"a":3}]},"turn_index":3})";
  hg->send(newer);
  EXPECT_EQ(pg->next(), newer);
  EXPECT_EQ(hg->next(), newer);
}

TEST_F(Game, ClosingAGameWhilePlayingPausesOnce) {
  auto hg = connect_game("Hana");
  auto pg = connect_game("Pia");
  pg->close();  // while waiting: nothing happens
  hg->drain();
  EXPECT_EQ(snapshot().game_state, "WAITING");
  pg = connect_game("Pia");
  start();
  pg->close();
  EXPECT_TRUE(h->wait_for("CHAT|SYSTEM|Player Pia disconnected."));
  EXPECT_EQ(h->next(), "GAME_PAUSED");
  EXPECT_EQ(hg->next(), "GAME_PAUSED");
  EXPECT_EQ(snapshot().game_state, "PAUSED");
  // Another game closing during the pause changes nothing and sends no list,
  // since Hana's lobby is still there.
  hg->close();
  while (snapshot().players[0].has_game) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(h->drain(), std::vector<std::string>{});
  const std::vector<std::string> pause_lines = {"CHAT|SYSTEM|Player Pia disconnected.",
                                                "GAME_PAUSED"};
  EXPECT_EQ(p->drain(), pause_lines);
  EXPECT_EQ(snapshot().game_state, "PAUSED");
  EXPECT_FALSE(snapshot().players[0].has_game);
}

TEST_F(Game, GameClosingAfterItsLobbySendsThePlayerList) {
  auto pg = connect_game("Pia");
  p->close();
  EXPECT_TRUE(h->wait_for("PLAYER_LIST|Hana"));
  pg->close();
  EXPECT_TRUE(h->wait_for("PLAYER_LIST|Hana"));
}

TEST_F(Game, SyncWithoutTheHostGameStillTellsGamesAndStartsLobbies) {
  start();
  auto pg = connect_game("Pia");
  h->send("SYNC_GAME");
  EXPECT_EQ(pg->next(), BOARDS);
  // Hana has no game connection: her lobby is told to start one; Pia's is not.
  EXPECT_EQ(h->next(), "GAME_STARTED");
  EXPECT_EQ(p->drain(), std::vector<std::string>{});  // Pia's game is there
  auto hg = connect_game("Hana");
  h->send("SYNC_GAME");
  EXPECT_EQ(hg->next(), BOARDS);
  EXPECT_EQ(hg->next(), "REQUEST_GAME_STATE");
  hg->send(STATE);
  EXPECT_EQ(pg->next(), BOARDS);
  EXPECT_EQ(pg->next(), STATE);
}

TEST_F(Game, NewGameDoesNotHandOutTheLastGamesState) {
  start();
  auto hg = connect_game("Hana");
  hg->send(STATE);
  EXPECT_EQ(hg->next(), STATE);
  h->send("END_GAME");
  EXPECT_EQ(hg->next(), "END_GAME");
  EXPECT_TRUE(snapshot().has_game_state);  // kept after the end
  start();
  EXPECT_FALSE(snapshot().has_game_state);
  auto pg = connect_game("Pia");
  pg->drain();
}

}  // namespace
}  // namespace quatrane::server::testing
