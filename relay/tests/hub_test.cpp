// The relay's rules on in-memory links: opening messages, the forwarding
// table, host authority, seat binding, requests to join, rejoining, the host
// leaving and the public list.
#include <nlohmann/json.hpp>

#include "relay/tests/hub_fixture.h"

namespace quatrane::relay::testing {
namespace {

using Lines = std::vector<std::string>;

// Every line in the table goes to the same hub, with the session made first still there. The two
// "already" replies depend on it. Only the last line opens a session, so no earlier one can
// disturb the next.
TEST_F(HubTest, HostOpeningRules) {
  struct Case {
    // The session id the connection is opened on. The same words can get another reply on another
    // id: NAME is "Game not found" where nobody hosts, but "Not allowed" on the hosted ABCD1234.
    std::string path_id;
    std::string line;
    std::string reply;
  };
  auto first = host();  // ABCD1234, password "pass"
  // The length limits are tried from just outside: "abc" has 3 characters and "abcdefghi" has 9.
  // The accepted line also shows that the last field may be in lower case.
  const std::vector<Case> cases = {
      {SESSION_ID, "HOST|Bob||PRIVATE", "ERROR|Session already exists"},
      {"BBBB0000", "HOST|Bob|pass|PRIVATE", "ERROR|Game password already in use"},
      {"BBBB0001", "HOST|Bob|abc|PRIVATE", "ERROR|Game password must have 4 to 8 characters"},
      {"BBBB0002", "HOST|Bob|abcdefghi|PRIVATE", "ERROR|Game password must have 4 to 8 characters"},
      {"BBBB0003", "HOST|Bob|abcd|SECRET", "ERROR|Invalid HOST command"},
      {"BBBB0004", "HOST|AI||PRIVATE", "ERROR|Invalid HOST command"},
      {"BBBB0005", "HOST|||PRIVATE", "ERROR|Invalid HOST command"},
      {"BBBB0006", "HOST|Bob\u200b||PRIVATE", "ERROR|Invalid HOST command"},
      {"BBBB0007", "HOST|Bob|a|b|c", "ERROR|Invalid HOST command"},
      {"BBBB0008", "NAME|Bob", "ERROR|Game not found"},
      {SESSION_ID, "NAME|Bob", "ERROR|Not allowed"},
      {SESSION_ID, "JOIN|Bob|1234ABCD", "ERROR|Not allowed"},
      {SESSION_ID, "HELLO", "ERROR|Unknown command"},
      // Eight characters of UTF-8 are eight characters, not sixteen bytes.
      {"BBBB0009", "HOST|Bob|\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4|private",
       "WELCOME|Bob|HOST|BBBB0009"},
  };
  for (const auto& c : cases) {
    auto link = connect(c.path_id);
    EXPECT_EQ(ask(link, c.line), c.reply) << c.line;
  }
  // A refused opening leaves the connection free to try again.
  auto retry = connect("CCCC0000");
  // "xy" is too short and "wxyz" has 4 characters, the smallest length allowed. Both go over one
  // connection, so the refusal must leave no half-made session under CCCC0000.
  EXPECT_EQ(ask(retry, "HOST|Bob|xy|PUBLIC"), "ERROR|Game password must have 4 to 8 characters");
  EXPECT_EQ(ask(retry, "HOST|Bob|wxyz|PUBLIC"), "WELCOME|Bob|HOST|CCCC0000");
  // A heartbeat before the opening is answered and opens nothing.
  auto early = connect("CCCC0001");
  EXPECT_EQ(ask(early, "PING"), "PONG");
  // The password field is empty and still accepted, so the minimum of 4 characters holds only for
  // a password that is given.
  EXPECT_EQ(ask(early, "HOST|Cid||PRIVATE"), "WELCOME|Cid|HOST|CCCC0001");
}

// The host takes one of the 12 seats, which leaves 11 for the loop to fill.
TEST_F(HubTest, PasswordJoinMakesUniqueNamesUntilTheSeatsAreTaken) {
  auto ann = host();
  std::vector<FakePtr> members;
  for (int i = 0; i < 11; ++i) {
    // Eight hex digits and the closing zero byte. The ids run from 000000A0 to 000000AA.
    char id[9];
    std::snprintf(id, sizeof id, "%08X", 0xA0 + i);
    members.push_back(join("Ann", id));
    // The host already has the plain name, so numbering starts at 2: i = 0 gives "Ann (2)" and i =
    // 10 gives "Ann (12)".
    const std::string name = "Ann (" + std::to_string(i + 2) + ")";
    EXPECT_EQ(members.back()->take(), (Lines{"WELCOME|" + name + "|" + id + "|ABCD1234"}));
    // Taking the host's lines in each round also empties its queue, so the next round again
    // compares a single JOIN.
    EXPECT_EQ(ann->take(), (Lines{"JOIN|" + name + "|" + id}));
  }
  auto thirteenth = join("Zed", "000000FF");
  EXPECT_EQ(thirteenth->take(), Lines{"ERROR|Game is full"});
  // An id that is not hex does not cost the client its connection: it still answers a PING.
  EXPECT_EQ(ask(join("Zed", "nothex!!"), "PING"), "PONG");
  // One connection carries all four lines, so a refusal must not use it up. The game is still full
  // at this point, yet the replies name the bad line and not the lack of seats.
  auto bad = connect_by_password("pass");
  for (const std::string line :
       {"JOIN|Zed|nothex!!", "JOIN|SYSTEM|000000FE", "JOIN|Zed", "HOST|Zed||PUBLIC"}) {
    const std::string expected =
        line.starts_with("HOST") ? "ERROR|Not allowed" : "ERROR|Invalid JOIN command";
    EXPECT_EQ(ask(bad, line), expected) << line;
  }
  // A taken player id cannot be used a second time.
  drop(members[0], true);
  // The clean drop above has just freed a seat. Without it the reply would be "Game is full" and
  // the id check would not be seen. 000000A1 belongs to members[1], who is still there.
  auto again = join("Bob", "000000A1");
  EXPECT_EQ(again->take(), Lines{"ERROR|Player ID already in use"});
}

// A running game: Ann hosts and plays W, Bob plays B, Cid plays R and G, Eve
// watches; everyone's game program is connected.
class ForwardingTest : public HubTest {
 protected:
  // The order matters. A game can only bind to a member whose lobby is connected, and the boards
  // are handed out before the games connect so that each is told them as its first line. The final
  // clear() lets a test start with empty queues.
  void SetUp() override {
    lobby["Ann"] = host();
    lobby["Bob"] = join("Bob", "0000000B");
    // Cid's lobby has an address of its own, and Cid's game below must use the same one or the
    // binding is refused.
    lobby["Cid"] = join("Cid", "0000000C", "10.0.0.3");
    lobby["Eve"] = join("Eve", "0000000E");
    say(lobby["Ann"], "BOARD_ASSIGNMENTS|W|Ann|B|Bob|R|Cid|G|Cid");
    for (const std::string name : {"Ann", "Bob", "Cid", "Eve"}) {
      games[name] = game(name, name == "Cid" ? "10.0.0.3" : "10.0.0.1");
      EXPECT_EQ(games[name]->take(), Lines{"BOARD_ASSIGNMENTS|W|Ann|B|Bob|R|Cid|G|Cid"});
    }
    say(lobby["Ann"], "START_GAME");
    clear();
  }
  // Discards what has arrived so far, so that the next take() shows only the effect of the line
  // under test. Links a test keeps outside the two maps are not touched.
  void clear() {
    for (auto& [name, link] : lobby) link->take();
    for (auto& [name, link] : games) link->take();
  }
  // Both are keyed by the member's name, so one name finds a member's lobby link and game link.
  std::map<std::string, FakePtr> lobby, games;
};

// The rows run in order on one running game and some change it. ASSIGN_BOARD gives G to Eve, and
// the next row gives it back to Cid. The moves further down rely on the resulting boards, so take
// care when reordering.
TEST_F(ForwardingTest, EachWordReachesExactlyItsReceivers) {
  struct Case {
    std::string from;  // "L:Name" lobby or "G:Name" game
    std::string line;
    // Empty means that the line arrives as it was sent. It is filled in where the relay answers
    // itself or tidies the line, as when " resume_game " becomes "RESUME_GAME".
    std::string out;              // what the receivers get
    std::vector<std::string> to;  // receivers, same notation
  };
  const std::vector<std::string> OTHER_LOBBIES = {"L:Bob", "L:Cid", "L:Eve"};
  // The host's own game is among the receivers, because the host's words come from its lobby link
  // and not from its game.
  const std::vector<std::string> ALL_GAMES = {"G:Ann", "G:Bob", "G:Cid", "G:Eve"};
  // Takes the first list by value, so the shared lists stay as they are.
  const auto plus = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<Case> cases = {
      {"L:Ann", "PLAYER_LIST|Ann|Bob|Cid|Eve", "", OTHER_LOBBIES},
      {"L:Ann", "ASSIGN_BOARD|G|Eve", "", plus(OTHER_LOBBIES, ALL_GAMES)},
      {"L:Ann", "BOARD_ASSIGNMENTS|W|Ann|B|Bob|R|Cid|G|Cid", "", plus(OTHER_LOBBIES, ALL_GAMES)},
      {"L:Ann", "START_GAME", "", OTHER_LOBBIES},
      {"L:Ann", "pause_game", "PAUSE_GAME", plus(OTHER_LOBBIES, ALL_GAMES)},
      {"L:Ann", "RESUME_GAME", "", plus(OTHER_LOBBIES, ALL_GAMES)},
      {"L:Ann", " resume_game ", "RESUME_GAME", plus(OTHER_LOBBIES, ALL_GAMES)},
      {"L:Ann", " Assign_Board|G|Cid", "ASSIGN_BOARD|G|Cid", plus(OTHER_LOBBIES, ALL_GAMES)},
      {"L:Ann", "SYNC_GAME", "", plus(OTHER_LOBBIES, {"G:Ann"})},
      {"L:Ann", "END_GAME", "", ALL_GAMES},
      {"L:Bob", "CHAT|Bob|a | b ", "CHAT|Bob|a | b", {"L:Ann", "L:Bob", "L:Cid", "L:Eve"}},
      {"L:Ann", "CHAT|Ann|hi", "", {"L:Ann", "L:Bob", "L:Cid", "L:Eve"}},
      {"G:Bob", "MOVE|D2B|D4B", "", {"G:Ann", "G:Cid", "G:Eve"}},
      {"G:Ann", "MOVE|D2W|D4W", "", {"G:Bob", "G:Cid", "G:Eve"}},
      {"G:Cid", "PROMOTE|D8R|queen", "", {"G:Ann", "G:Bob", "G:Eve"}},
      {"G:Ann", "GAME_STATE|{\"a\":1}", "", {"G:Bob", "G:Cid", "G:Eve"}},
      {"G:Eve", "REQUEST_GAME_STATE", "", {"G:Ann"}},
      {"G:Ann", "REQUEST_GAME_STATE", "", {}},
      {"G:Bob", "GAME_TEST|Bob", "GAME_TEST_OK", {"G:Bob"}},
      {"G:Bob", "PING", "PONG", {"G:Bob"}},
      {"L:Eve", "PING", "PONG", {"L:Eve"}},
      // Refusals go back to the sender alone.
      {"G:Eve", "MOVE|D2B|D4B", "ERROR|Not allowed", {"G:Eve"}},
      {"G:Eve", "PROMOTE|D8B|queen", "ERROR|Not allowed", {"G:Eve"}},
      {"G:Bob", "GAME_STATE|{}", "ERROR|Not allowed", {"G:Bob"}},
      {"G:Bob", "MOVE|D2B", "ERROR|Invalid MOVE command", {"G:Bob"}},
      {"G:Bob", "CHAT|Bob|hi", "ERROR|Not allowed", {"G:Bob"}},
      {"G:Bob", "START_GAME", "ERROR|Not allowed", {"G:Bob"}},
      {"L:Bob", "CHAT|Ann|not me", "ERROR|Invalid CHAT message", {"L:Bob"}},
      {"L:Bob", "CHAT|Bob|   ", "ERROR|Invalid CHAT message", {"L:Bob"}},
      {"L:Bob", "MOVE|D2B|D4B", "ERROR|Not allowed", {"L:Bob"}},
      {"L:Bob", "GAME_CONNECT|Bob", "ERROR|Not allowed", {"L:Bob"}},
      {"L:Bob", "FROB", "ERROR|Unknown command", {"L:Bob"}},
  };
  for (const auto& c : cases) {
    clear();
    // substr(2) skips the "L:" or "G:". The name must be one from SetUp, since operator[] would
    // add an empty entry for an unknown one.
    auto& from = c.from[0] == 'L' ? lobby[c.from.substr(2)] : games[c.from.substr(2)];
    say(from, c.line);
    const std::string out = c.out.empty() ? c.line : c.out;
    for (const auto& [kind, table] : {std::pair{'L', &lobby}, std::pair{'G', &games}}) {
      for (auto& [name, link] : *table) {
        const std::string who = std::string(1, kind) + ":" + name;
        const bool expected = std::find(c.to.begin(), c.to.end(), who) != c.to.end();
        // All eight links are checked, the sender's too. A line that reaches a wrong link fails,
        // and so does one that arrives twice.
        EXPECT_EQ(link->take(), expected ? Lines{out} : Lines{}) << c.line << " at " << who;
      }
    }
  }
}

// Bob holds a board, so this shows that playing gives no host rights. A refused word must reach
// nobody but Bob.
TEST_F(ForwardingTest, HostOnlyWordsFromAnyoneElseAreRefused) {
  for (const std::string word :
       {"PLAYER_LIST|Bob", "ASSIGN_BOARD|W|Bob", "BOARD_ASSIGNMENTS|W|Bob|B||R||G|", "START_GAME",
        "PAUSE_GAME", "RESUME_GAME", "SYNC_GAME", "END_GAME", "ADMIT|00000000",
        "DECLINE|00000000"}) {
    clear();
    say(lobby["Bob"], word);
    EXPECT_EQ(lobby["Bob"]->take(), Lines{"ERROR|Not allowed"}) << word;
    for (auto& [name, link] : games) EXPECT_TRUE(link->take().empty()) << word;
    for (const std::string other : {"Ann", "Cid", "Eve"}) {
      EXPECT_TRUE(lobby[other]->take().empty()) << word;
    }
  }
}

// The right to move follows the latest assignment and not the one the game started with.
TEST_F(ForwardingTest, MovesFollowTheBoardsTheHostHandsOut) {
  say(lobby["Ann"], "ASSIGN_BOARD|G|Eve");
  clear();
  // Eve began as a watcher and may move G only because of the line above.
  say(games["Eve"], "MOVE|D2G|D4G");
  EXPECT_EQ(games["Bob"]->take(), Lines{"MOVE|D2G|D4G"});
  // Replaces the whole table, so Bob loses B and Eve loses G in one step.
  say(lobby["Ann"], "BOARD_ASSIGNMENTS|W|Ann|B|AI|R|AI|G|AI");
  clear();
  say(games["Bob"], "MOVE|D2B|D4B");
  EXPECT_EQ(games["Bob"]->take(), Lines{"ERROR|Not allowed"});
  EXPECT_TRUE(games["Ann"]->take().empty());
  // The host's game passes the bots' moves on.
  say(games["Ann"], "MOVE|D2B|D4B");
  EXPECT_EQ(games["Bob"]->take(), Lines{"MOVE|D2B|D4B"});
  // A game that joins later is told the boards as they are now.
  auto late = game("Eve");
  // Only the current table is sent, in one line, and not the assignments that led to it.
  EXPECT_EQ(late->take(), Lines{"BOARD_ASSIGNMENTS|W|Ann|B|AI|R|AI|G|AI"});
  // The boards are W, B, R and G. Even the host cannot hand out another.
  EXPECT_EQ(ask(lobby["Ann"], "ASSIGN_BOARD|X|Bob"), "ERROR|Invalid board");
}

// A game names its member without a password, so the relay also compares its address with that of
// the member's lobby. A wrong address gets the same reply as an unknown name.
TEST_F(ForwardingTest, SeatBindingTiesAGameToItsMembersLobby) {
  struct Case {
    std::string line;
    std::string address;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"GAME_CONNECT|Bob", "10.9.9.9", "ERROR|Player not found"},  // another machine
      {"GAME_CONNECT|Nobody", "10.0.0.1", "ERROR|Player not found"},
      {"GAME_CONNECT|Cid", "10.0.0.1", "ERROR|Player not found"},  // Cid's lobby is elsewhere
      {"GAME_CONNECT", "10.0.0.1", "ERROR|Invalid GAME_CONNECT command"},
  };
  for (const auto& c : cases) EXPECT_EQ(ask(connect(SESSION_ID, c.address), c.line), c.reply);

  // A second game of one member replaces the first, which is closed.
  auto second = game("Bob");
  EXPECT_EQ(second->take(), Lines{"BOARD_ASSIGNMENTS|W|Ann|B|Bob|R|Cid|G|Cid"});
  // The map still holds the replaced link, which the next lines use to act as the old game.
  EXPECT_TRUE(games["Bob"]->finished);
  clear();
  say(games["Bob"], "MOVE|D2B|D4B");  // the old one is out of use
  EXPECT_TRUE(games["Cid"]->take().empty());
  drop(games["Bob"]);
  // The replaced game's own end must not be reported, or the host would think that Bob's game had
  // gone while the second one is running.
  EXPECT_TRUE(lobby["Ann"]->take().empty());
  say(second, "MOVE|D2B|D4B");
  EXPECT_EQ(games["Cid"]->take(), Lines{"MOVE|D2B|D4B"});

  // Without an open lobby connection there is no seat to bind.
  drop(lobby["Eve"]);
  // Eve was dropped and not closed cleanly, so the seat is still kept. It still cannot be bound
  // while no lobby connection is open.
  EXPECT_EQ(ask(connect(), "GAME_CONNECT|Eve"), "ERROR|Player not found");
  // A game that goes is reported to the host.
  drop(games["Cid"]);
  // The single line also shows that Eve's drop has not yet brought a LEAVE.
  EXPECT_EQ(lobby["Ann"]->take(), Lines{"GAME_DISCONNECTED|Cid"});
}

// The host gets no away time: even a drop that is not a clean close ends the session at once.
TEST_F(ForwardingTest, TheHostLeavingEndsTheSessionForEveryone) {
  // This link is in neither map, so clear() leaves its REQUEST_WAITING line in place. That is why
  // two lines are expected from it below.
  auto asker = connect();
  say(asker, "REQUEST_JOIN|Fay|0000000F");
  clear();
  drop(lobby["Ann"]);
  for (const std::string name : {"Bob", "Cid", "Eve"}) {
    EXPECT_EQ(lobby[name]->take(), Lines{"HOST_LEFT"});
    EXPECT_TRUE(lobby[name]->finished);
  }
  // Includes the host's own game, which has to end as well.
  for (auto& [name, link] : games) {
    EXPECT_EQ(link->take(), Lines{"END_GAME"});
    EXPECT_TRUE(link->finished);
  }
  const auto asked = asker->take();
  // An ASSERT, because the lines below index into the list.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_TRUE(asked[0].starts_with("REQUEST_WAITING|"));
  EXPECT_EQ(asked[1], "DECLINED|The host has left.");
  EXPECT_TRUE(asker->finished);
  EXPECT_EQ(hub_.find(SESSION_ID), nullptr);
  EXPECT_EQ(hub_.games_json(), "{\"games\":[]}");
  // Late lines of the old connections change nothing.
  say(games["Bob"], "MOVE|D2B|D4B");
  EXPECT_TRUE(games["Cid"]->take().empty());
  // The id and the password are free again; a rejoin finds no session.
  EXPECT_EQ(ask(connect(), "RECONNECT|ABCD1234|0000000B"), "ERROR|Session has changed");
  EXPECT_EQ(ask(connect(), "HOST|Ann|pass|PRIVATE"), "WELCOME|Ann|HOST|ABCD1234");
}

TEST_F(HubTest, RequestsToJoinAreAdmittedDeclinedLeftOrTimedOut) {
  auto ann = host();
  // Makes a request and returns its link with the id the relay gave it. It also takes the host's
  // JOIN_REQUEST, so the checks after a call see only what the host's answer causes.
  const auto request = [&](const std::string& name, const std::string& player_id) {
    auto link = connect(SESSION_ID, "10.0.0.7");
    say(link, "REQUEST_JOIN|" + name + "|" + player_id);
    const auto got = link->take();
    EXPECT_EQ(got.size(), 1u);
    // The guard keeps a missing reply a failed check instead of a read past the end of an empty
    // list.
    const std::string id = got.empty() ? "" : got[0].substr(std::string("REQUEST_WAITING|").size());
    EXPECT_EQ(id.size(), 8u);
    EXPECT_EQ(ann->take(), Lines{"JOIN_REQUEST|" + id + "|" + name + "|player"});
    return std::pair{link, id};
  };

  auto [bob, bob_id] = request("Bob", "0000000B");
  say(ann, "ADMIT|" + bob_id);
  EXPECT_EQ(bob->take(), Lines{"WELCOME|Bob|0000000B|ABCD1234"});
  // The order is checked too: the host learns of the new member before the request is closed.
  EXPECT_EQ(ann->take(), (Lines{"JOIN|Bob|0000000B", "JOIN_REQUEST_CLOSED|" + bob_id}));
  say(bob, "CHAT|Bob|hello");  // a full member now
  EXPECT_EQ(bob->take(), Lines{"CHAT|Bob|hello"});
  EXPECT_EQ(ann->take(), Lines{"CHAT|Bob|hello"});

  auto [cid, cid_id] = request("Cid", "0000000C");
  say(ann, "DECLINE|" + cid_id);
  EXPECT_EQ(cid->take(), Lines{"DECLINED|The host declined your request."});
  EXPECT_TRUE(cid->finished);
  EXPECT_EQ(ann->take(), Lines{"JOIN_REQUEST_CLOSED|" + cid_id});
  say(ann, "ADMIT|" + cid_id);  // crossed the decline: no error for the host
  EXPECT_TRUE(ann->take().empty());
  EXPECT_TRUE(cid->take().empty());

  auto [dee, dee_id] = request("Dee", "0000000D");
  // Someone who waits is not a member yet, so chat is refused, but the request stays open until
  // the drop below withdraws it.
  EXPECT_EQ(ask(dee, "CHAT|Dee|hi"), "ERROR|Not allowed");
  drop(dee);
  EXPECT_EQ(ann->take(), Lines{"JOIN_REQUEST_CLOSED|" + dee_id});

  auto [eve, eve_id] = request("Eve", "0000000E");
  // Tests both sides of the limit: one millisecond short of it nothing happens, and the next
  // millisecond ends the request.
  advance(limits_.request_timeout - std::chrono::milliseconds(1));
  EXPECT_TRUE(eve->take().empty());
  advance(std::chrono::milliseconds(1));
  EXPECT_EQ(eve->take(), Lines{"DECLINED|The host did not answer."});
  EXPECT_TRUE(eve->finished);
  EXPECT_EQ(ann->take(), Lines{"JOIN_REQUEST_CLOSED|" + eve_id});

  // After the start a request asks for a watcher's seat.
  say(ann, "START_GAME");
  auto fay = connect();
  say(fay, "REQUEST_JOIN|Bob|0000000F");
  const auto waiting = fay->take();
  ASSERT_EQ(waiting.size(), 1u);
  // 16 is the length of "REQUEST_WAITING|". The host sees the name as it was asked for; it becomes
  // "Bob (2)" on admission, as Bob is already seated.
  EXPECT_EQ(ann->take(), Lines{"JOIN_REQUEST|" + waiting[0].substr(16) + "|Bob|watcher"});
  say(ann, "ADMIT|" + waiting[0].substr(16));
  EXPECT_EQ(fay->take(), Lines{"WELCOME|Bob (2)|0000000F|ABCD1234"});

  // In the last line the bar inside "A|I" makes one field too many, so a name cannot contain a
  // bar.
  for (const auto& [line, reply] : std::vector<std::pair<std::string, std::string>>{
           {"REQUEST_JOIN|Gus|0000000B", "ERROR|Player ID already in use"},
           {"REQUEST_JOIN|Gus", "ERROR|Invalid REQUEST_JOIN command"},
           {"REQUEST_JOIN|A|I|0000000A", "ERROR|Invalid REQUEST_JOIN command"}}) {
    EXPECT_EQ(ask(connect(), line), reply) << line;
  }
  EXPECT_EQ(ask(connect("EEEE0000"), "REQUEST_JOIN|Gus|0000000A"), "ERROR|Game not found");
}

TEST_F(HubTest, AMemberWhoDropsKeepsTheSeatForTheAwayTime) {
  auto ann = host();
  auto bob = join("Bob", "0000000B");
  auto cid = join("Cid", "0000000C");
  ann->take();

  drop(bob);  // dropped, not closed
  EXPECT_TRUE(ann->take().empty());
  advance(limits_.away_time / 2);
  auto back = connect();
  // The ids are sent in lower case and come back in upper case, so letter case does not matter in
  // a rejoin.
  EXPECT_EQ(ask(back, "RECONNECT|abcd1234|0000000b"), "WELCOME|Bob|0000000B|ABCD1234");
  // With the half before the rejoin, one and a half away times have now passed since the drop. A
  // timer that the rejoin had failed to stop would have fired by now.
  advance(limits_.away_time);
  EXPECT_TRUE(ann->take().empty());  // back in time: no LEAVE

  // RECONNECT while the old connection still seems open closes it.
  auto newer = connect();
  EXPECT_EQ(ask(newer, "RECONNECT|ABCD1234|0000000B"), "WELCOME|Bob|0000000B|ABCD1234");
  EXPECT_TRUE(back->finished);
  drop(back);
  // The old link's end comes after its replacement and must not count as Bob leaving.
  EXPECT_TRUE(ann->take().empty());

  drop(newer);
  advance(limits_.away_time);
  EXPECT_EQ(ann->take(), Lines{"LEAVE|Bob"});
  EXPECT_EQ(ask(connect(), "RECONNECT|ABCD1234|0000000B"), "ERROR|Player ID not found");

  // A lobby that closes on purpose leaves at once.
  drop(cid, /*clean=*/true);
  EXPECT_EQ(ann->take(), Lines{"LEAVE|Cid"});

  // Bob's id is already gone here, yet the first line gets "Session has changed", so the session
  // is checked before the player. HOST is the id in the host's WELCOME, but nobody can take the
  // host's place with it.
  for (const auto& [line, reply] : std::vector<std::pair<std::string, std::string>>{
           {"RECONNECT|FFFF0000|0000000B", "ERROR|Session has changed"},
           {"RECONNECT|ABCD1234|12345678", "ERROR|Player ID not found"},
           {"RECONNECT|ABCD1234", "ERROR|Invalid RECONNECT command"},
           {"RECONNECT|ABCD1234|HOST", "ERROR|Player ID not found"}}) {
    EXPECT_EQ(ask(connect(), line), reply) << line;
  }
}

TEST_F(HubTest, ThePublicListFollowsTheSession) {
  // Asks the hub anew on each call, so every check sees the list as it is at that moment.
  const auto listed = [&] {
    const auto body = nlohmann::json::parse(hub_.games_json());
    return body.at("games");
  };
  auto secret = connect("99990000");
  say(secret, "HOST|Zed|zzzz|PRIVATE");
  EXPECT_TRUE(listed().empty());

  auto ann = host("HOST|Ann|pass|PUBLIC");
  // The host has no board yet and so counts as watching, while also filling one seat.
  const nlohmann::json open = {{"session", "ABCD1234"}, {"host", "Ann"}, {"status", "open"},
                               {"playing", 0},          {"watching", 1}, {"seats", 1},
                               {"max_seats", 12}};
  EXPECT_EQ(listed(), nlohmann::json::array({open}));

  auto bob = join("Bob", "0000000B");
  auto cid = join("Cid", "0000000C");
  say(ann, "BOARD_ASSIGNMENTS|W|Ann|B|Bob|R|AI|G|Cid");
  drop(cid);  // away: still a seat, not playing
  // Ann, Bob and Cid were given boards, and the AI on R counts neither as playing nor as a seat.
  // With Cid away, 2 are playing and none watching, but 3 seats are taken.
  auto game = listed()[0];
  EXPECT_EQ(game["playing"], 2);
  EXPECT_EQ(game["watching"], 0);
  EXPECT_EQ(game["seats"], 3);
  say(ann, "START_GAME");
  EXPECT_EQ(listed()[0]["status"], "in_progress");
  say(ann, "END_GAME");
  EXPECT_EQ(listed()[0]["status"], "open");
  std::vector<FakePtr> more;
  // Nine more join the three seats already taken, which makes 12. Cid's kept seat is needed to
  // reach "full". Counting from 10 keeps the ids at eight digits, 00000110 to 00000118.
  for (int i = 0; i < 9; ++i) more.push_back(join("P", "000001" + std::to_string(10 + i)));
  EXPECT_EQ(listed()[0]["status"], "full");
  const std::string text = hub_.games_json();
  // The list is public, so neither the game password nor a member's id may appear in it; an id is
  // what a RECONNECT needs to take over a seat.
  EXPECT_EQ(text.find("pass"), std::string::npos);
  EXPECT_EQ(text.find("0000000B"), std::string::npos);
}

}  // namespace
}  // namespace quatrane::relay::testing
