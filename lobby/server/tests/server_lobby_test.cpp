// The lobby side of the LAN session server over real loopback connections.
#include "lobby/server/tests/server_test_client.h"

namespace quatrane::server::testing {
namespace {

using Lobby = ServerFixture;

// Reading with next() checks the order as well: the newcomer's WELCOME comes first, then the list,
// the boards and the chat line.
TEST_F(Lobby, GreetsHostsAndJoinsWithBroadcasts) {
  auto h = lobby();
  // The blanks around Hana must be gone from all the answers, so the name is trimmed before it is
  // used.
  h->send("HOST|  Hana |secret|PUBLIC");
  const auto welcome = h->next();
  ASSERT_TRUE(welcome);
  // The word HOST stands where a joining player gets an id, so the host's welcome carries no id.
  EXPECT_EQ(*welcome, "WELCOME|Hana|HOST|" + snapshot().session_id);
  EXPECT_EQ(h->next(), "PLAYER_LIST|Hana");
  EXPECT_EQ(h->next(), "BOARD_ASSIGNMENTS|W|Hana|B||R||G|");
  EXPECT_EQ(h->next(), "CHAT|SYSTEM|Player Hana is in the waiting room.");

  auto p = lobby();
  p->send("NAME|Pia|OLDID123");
  const auto joined = p->next();
  ASSERT_TRUE(joined);
  const auto fields = common::split_fields(*joined);
  // ASSERT ends the test here, because the lines below index up to fields[3].
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[1], "Pia");
  EXPECT_EQ(fields[2].size(), 8u);
  EXPECT_NE(fields[2], "OLDID123");  // the server makes the id
  EXPECT_EQ(fields[3], snapshot().session_id);
  // The host may have other lines queued, so wait_for skips to the new list. After it both must
  // get the same two lines in the same order.
  for (auto* c : {h.get(), p.get()}) {
    EXPECT_TRUE(c->wait_for("PLAYER_LIST|Hana|Pia"));
    EXPECT_EQ(c->next(), "BOARD_ASSIGNMENTS|W|Hana|B||R||G|");
    EXPECT_EQ(c->next(), "CHAT|SYSTEM|Player Pia is in the waiting room.");
  }
}

TEST_F(Lobby, FifthPlayerIsRefusedUntilOneLeaves) {
  auto h = host();
  auto a = join("Ann");
  auto b = join("Bob");
  auto c = join("Cyd");
  auto e = lobby();
  e->send("NAME|Eve");
  // The refusal leaves the connection open and unregistered, which lets Eve send NAME again on it
  // below.
  EXPECT_EQ(e->next(), "ERROR|Game is full");
  EXPECT_EQ(snapshot().players.size(), 4u);

  h->drain();
  c->close();
  // This list shows that the server has handled Cyd's leaving. Without the wait, Eve's NAME could
  // arrive first and be refused again.
  EXPECT_TRUE(h->wait_for("PLAYER_LIST|Hana|Ann|Bob"));
  e->send("NAME|Eve");
  EXPECT_TRUE(e->wait_prefix("WELCOME|Eve|"));
  const auto snap = snapshot();
  // The limit of four counts connected players, not records. Cyd's record stays at index 3, in
  // joining order, and Eve's is the fifth.
  ASSERT_EQ(snap.players.size(), 5u);
  EXPECT_EQ(snap.players[3].name, "Cyd");
  EXPECT_FALSE(snap.players[3].connected);
}

// A record keeps its name after the player leaves. The first Ann is gone from PLAYER_LIST, which
// shows connected players, yet the next two become Ann (2) and Ann (3).
TEST_F(Lobby, RepeatedNamesGetNumbersEvenAfterTheFirstLeft) {
  auto h = host();
  { auto first = join("Ann"); }
  EXPECT_TRUE(h->wait_for("PLAYER_LIST|Hana"));
  auto second = join("Ann");
  auto third = join("Ann");
  EXPECT_TRUE(h->wait_for("PLAYER_LIST|Hana|Ann (2)|Ann (3)"));
}

// The role is checked before the phase: nothing is running here, yet PAUSE_GAME is answered with
// the host error and not with "Game is not currently playing".
TEST_F(Lobby, HostOnlyCommandsAreRefusedFromOthers) {
  auto h = host();
  auto p = join("Pia");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ASSIGN_BOARD|B|Pia", "ERROR|Only the host can assign boards"},
      {"START_GAME", "ERROR|Only the host can start the game"},
      {"pause_game", "ERROR|Only the host can pause the game"},
      {"RESUME_GAME", "ERROR|Only the host can resume the game"},
      {"END_GAME", "ERROR|Only the host can end the game"},
      {"SYNC_GAME", "ERROR|Only the host can sync the game"},
  };
  // Lines from joining would otherwise be read as the first answer.
  p->drain();
  for (const auto& [line, error] : cases) {
    p->send(line);
    EXPECT_EQ(p->next(), error) << line;
  }
  EXPECT_EQ(snapshot().game_state, "WAITING");
}

// One session goes from waiting to playing, paused, playing and back to waiting. The steps build
// on each other, since each expected board line includes the earlier assignments.
TEST_F(Lobby, PhaseTableAndAssignmentChecks) {
  auto h = host();
  auto p = join("Pia");
  h->drain();
  // This reads a single line, so a command that sends two, such as PAUSE_GAME, needs another
  // next() after it.
  const auto expect = [&](const std::string& line, const std::string& answer) {
    h->send(line);
    EXPECT_EQ(h->next(), answer) << line;
  };
  // Waiting.
  expect("PAUSE_GAME", "ERROR|Game is not currently playing");
  expect("RESUME_GAME", "ERROR|Game is not paused");
  expect("END_GAME", "ERROR|No game is currently in progress");
  expect("SYNC_GAME", "ERROR|No active game to sync");
  expect("ASSIGN_BOARD|X|Pia", "ERROR|Invalid board");
  // A missing owner field is an error, while the empty one in "ASSIGN_BOARD|B|" below clears the
  // board.
  expect("ASSIGN_BOARD|B", "ERROR|Invalid ASSIGN_BOARD command");
  expect("ASSIGN_BOARD|B|Nobody", "ERROR|Player not found");
  // Blanks are trimmed and the board letter may be in lower case.
  expect("ASSIGN_BOARD| b | AI ", "BOARD_ASSIGNMENTS|W|Hana|B|AI|R||G|");
  expect("ASSIGN_BOARD|B|", "BOARD_ASSIGNMENTS|W|Hana|B||R||G|");
  expect("ASSIGN_BOARD|B|Pia", "BOARD_ASSIGNMENTS|W|Hana|B|Pia|R||G|");
  expect("ASSIGN_BOARD|R|AI", "BOARD_ASSIGNMENTS|W|Hana|B|Pia|R|AI|G|");
  // G still has no owner at this point.
  expect("START_GAME", "ERROR|All boards must be assigned");
  // One player may own several boards: Pia now has B and G.
  expect("ASSIGN_BOARD|G|Pia", "BOARD_ASSIGNMENTS|W|Hana|B|Pia|R|AI|G|Pia");
  expect("START_GAME", "GAME_STARTED");
  EXPECT_TRUE(p->wait_for("GAME_STARTED"));
  // Playing.
  expect("START_GAME", "ERROR|Game has already started");
  expect("ASSIGN_BOARD|G|AI", "ERROR|Game has already started");
  expect("RESUME_GAME", "ERROR|Game is not paused");
  expect("PAUSE_GAME", "CHAT|SYSTEM|Game paused by the host.");
  EXPECT_EQ(h->next(), "GAME_PAUSED");
  // Paused: boards may be handed on.
  expect("ASSIGN_BOARD|G|AI", "BOARD_ASSIGNMENTS|W|Hana|B|Pia|R|AI|G|AI");
  expect("PAUSE_GAME", "ERROR|Game is not currently playing");
  expect("RESUME_GAME", "CHAT|SYSTEM|Game resumed.");
  EXPECT_EQ(h->next(), "GAME_RESUMED");
  h->send("END_GAME");
  h->drain();
  EXPECT_EQ(snapshot().game_state, "WAITING");
  // The end of a game keeps the boards as they were, R still with AI, and opens them for changes
  // again.
  expect("ASSIGN_BOARD|G|Pia", "BOARD_ASSIGNMENTS|W|Hana|B|Pia|R|AI|G|Pia");

  // An owner who has left cannot be given a board.
  p->close();
  EXPECT_TRUE(h->wait_for("PLAYER_LIST|Hana"));
  // Her record still exists, so the answer differs from the "Player not found" given for Nobody.
  expect("ASSIGN_BOARD|B|Pia", "ERROR|Player is not connected");
}

// Ids are compared without regard to case, and the answer carries the id as the server first gave
// it out.
TEST_F(Lobby, ReconnectAcceptsLowerCaseIdsAndReplacesTheOldConnection) {
  auto h = host();
  std::string id;
  auto old = join("Pia", &id);
  const std::string session = snapshot().session_id;

  // The three errors share one connection, and the wrong id has to come last because it makes the
  // server close the connection. The order also shows that the session is checked before the id.
  auto bad = lobby();
  bad->send("RECONNECT|" + session);
  EXPECT_EQ(bad->next(), "ERROR|Invalid RECONNECT command");
  bad->send("RECONNECT|00000000|" + id);
  EXPECT_EQ(bad->next(), "ERROR|Session has changed");
  bad->send("RECONNECT|" + session + "|FFFFFFFF");
  EXPECT_EQ(bad->next(), "ERROR|Player ID not found");

  auto back = lobby();
  back->send("reconnect| " + common::to_lower(session) + " |" + common::to_lower(id));
  EXPECT_EQ(back->next(), "WELCOME|Pia|" + id);
  EXPECT_TRUE(old->ended());  // the replaced connection is shut
  EXPECT_TRUE(back->wait_for("CHAT|SYSTEM|Player Pia is in the waiting room."));
  back->send("CHAT|Pia|still here");
  EXPECT_TRUE(h->wait_for("CHAT|Pia|still here"));
  const auto snap = snapshot();
  // Reconnecting takes over the record and adds none. The end of the old connection must not mark
  // Pia as gone, since her record now belongs to the new one.
  ASSERT_EQ(snap.players.size(), 2u);
  EXPECT_TRUE(snap.players[1].connected);
}

TEST_F(Lobby, HostLeavingClearsBoardsKeepsPhaseAndLocksHostCommands) {
  auto h = host();
  auto p = join("Pia");
  // W came to Hana with HOST, so these three lines complete the boards that START_GAME requires.
  h->send("ASSIGN_BOARD|B|AI");
  h->send("ASSIGN_BOARD|R|AI");
  h->send("ASSIGN_BOARD|G|Pia");
  h->send("START_GAME");
  EXPECT_TRUE(p->wait_for("GAME_STARTED"));
  h->close();
  // Using next() shows that HOST_LEFT is the first line a player gets after the start, with no
  // list or board line before it.
  EXPECT_EQ(p->next(), "HOST_LEFT");
  auto snap = snapshot();
  EXPECT_EQ(snap.game_state, "PLAYING");
  EXPECT_EQ(snap.boards, common::BoardAssignments{});
  EXPECT_FALSE(snap.has_host);
  p->send("PAUSE_GAME");
  // Losing the host promotes nobody, so until a new HOST arrives these commands are refused to all
  // who remain.
  EXPECT_EQ(p->next(), "ERROR|Only the host can pause the game");
  // A new HOST takes the role; it comes on a connection of its own, since
  // Pia's already holds her record.
  p->send("HOST|Pia||PRIVATE");
  EXPECT_EQ(p->next(), "ERROR|Connection already registered");
  auto z = lobby();
  z->send("HOST|Zoe||PRIVATE");
  EXPECT_TRUE(z->wait_prefix("WELCOME|Zoe|HOST|"));
  // This succeeds because the phase stayed PLAYING: Zoe can pause a game that Hana started.
  z->send("PAUSE_GAME");
  EXPECT_TRUE(z->wait_for("GAME_PAUSED"));
}

TEST_F(Lobby, SmallWordsChatBroadcastJoinAndUnknown) {
  auto h = host();
  auto p = join("Pia");
  p->drain();
  h->drain();
  // The texts tell two cases apart: "CHAT|Pia" has too few fields, while "CHAT| |hello" has enough
  // but one is blank. Pia is registered already, so the bare NAME and HOST also show that the
  // field count is checked before that.
  const std::vector<std::pair<std::string, std::string>> replies = {
      {"ping", "PONG"},
      {"JOIN|Zed", "JOINED|Zed"},
      {"JOIN|Zed|x", "ERROR|Invalid JOIN command"},
      {"CHAT|Pia", "ERROR|Invalid CHAT command"},
      {"CHAT| |hello", "ERROR|Invalid CHAT message"},
      {"CHAT|Pia|   ", "ERROR|Invalid CHAT message"},
      {"REQUEST_GAME_STATE", "ERROR|Unknown command"},
      {"host|Pia", "ERROR|Unknown command"},  // HOST and NAME only in capitals
      {"MOVE|a", "ERROR|Invalid MOVE command"},
      {"PROMOTE|a", "ERROR|Invalid PROMOTE command"},
      {"GAME_CONNECT", "ERROR|Invalid GAME_CONNECT command"},
      {"NAME", "ERROR|Invalid NAME command"},
      {"HOST", "ERROR|Invalid HOST command"},
  };
  for (const auto& [line, answer] : replies) {
    p->send(line);
    EXPECT_EQ(p->next(), answer) << line;
  }
  p->send("CHAT|Pia| a|b | c ");
  // Everything after the second bar is one text, trimmed at its outer ends alone. As this is the
  // first line Hana gets since her drain, the replies above went to Pia only.
  EXPECT_EQ(h->next(), "CHAT|Pia|a|b | c");
  EXPECT_EQ(p->next(), "CHAT|Pia|a|b | c");
  p->send("BROADCAST|x|y");
  EXPECT_EQ(h->next(), "BROADCAST|x|y");
  EXPECT_EQ(p->next(), "BROADCAST|x|y");
  EXPECT_EQ(snapshot().players.size(), 2u);  // JOIN registers nobody
}

// No fixture is used, because the test starts and stops the server itself. Port 0 lets the system
// choose, so the port can be read only after start().
TEST(LobbyServer, RestartMakesANewSessionAndKeepsTheRegistry) {
  ServerController controller(ServerOptions{"127.0.0.1", 0});
  ASSERT_TRUE(controller.start());
  EXPECT_TRUE(controller.start());  // no second server while running
  const auto port = controller.server().port();
  std::string first_session;
  {
    TestClient h(port);
    EXPECT_EQ(h.next(), "REQUEST_NAME");
    h.send("HOST|Hana||PRIVATE");
    EXPECT_TRUE(h.wait_prefix("WELCOME|Hana|HOST|"));
    h.send("ASSIGN_BOARD|B|AI");
    EXPECT_TRUE(h.wait_for("BOARD_ASSIGNMENTS|W|Hana|B|AI|R||G|"));
    first_session = controller.server().snapshot().session_id;
    // The client is still in scope, so its end comes from the server and not from its own
    // destructor.
    controller.stop();
    EXPECT_TRUE(h.ended());  // stopping closes every connection
  }
  EXPECT_FALSE(controller.running());
  ASSERT_TRUE(controller.start());
  const auto snap = controller.server().snapshot();
  // A restart renews the session id, phase and boards. Hana's record survives, marked as not
  // connected.
  EXPECT_NE(snap.session_id, first_session);
  EXPECT_EQ(snap.game_state, "WAITING");
  EXPECT_EQ(snap.boards, common::BoardAssignments{});
  ASSERT_EQ(snap.players.size(), 1u);
  EXPECT_EQ(snap.players[0].name, "Hana");
  EXPECT_FALSE(snap.players[0].connected);
  EXPECT_EQ(snap.clients, 0u);
  controller.stop();
}

TEST(LobbyServer, PortInUseLeavesTheControllerStopped) {
  ServerController first(ServerOptions{"127.0.0.1", 0});
  ASSERT_TRUE(first.start());
  // The port is read from the running first server, so it is certain to be taken.
  ServerController second(ServerOptions{"127.0.0.1", first.server().port()});
  EXPECT_FALSE(second.start());
  EXPECT_FALSE(second.running());
  first.stop();
}

}  // namespace
}  // namespace quatrane::server::testing

namespace quatrane::server::testing {
namespace {

// Bytes must be held until the line feed: the first piece ends inside a character and would not be
// valid UTF-8 by itself.
TEST_F(Lobby, LinesAreCutAtLineFeedsWhateverTheReads) {
  auto h = host();
  h->drain();
  // A line and a two-byte character split over separate reads.
  h->send_raw("CHAT|Hana|J\xC3");
  // The pause makes it likely, though not certain, that the server reads the pieces separately.
  std::this_thread::sleep_for(20ms);
  h->send_raw("\xBCrgen says hi");
  std::this_thread::sleep_for(20ms);
  h->send_raw("\n");
  EXPECT_EQ(h->next(), "CHAT|Hana|J\xC3\xBCrgen says hi");
  // Three lines and some empty ones in one read.
  h->send_raw("\n\nPING\nping\n\nCHAT|Hana|x\n");
  EXPECT_EQ(h->next(), "PONG");
  EXPECT_EQ(h->next(), "PONG");
  EXPECT_EQ(h->next(), "CHAT|Hana|x");
  // Empty lines get no answer, not even an error.
  EXPECT_EQ(h->drain(), std::vector<std::string>{});
}

}  // namespace
}  // namespace quatrane::server::testing
