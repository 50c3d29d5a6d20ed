// The relay on real loopback sockets: HTTP routes, the handshake refusals,
// a session played through our own WebSocket transport, every limit, pings,
// TLS and the trusted proxy.
#include <nlohmann/json.hpp>
#include <random>

#include "relay/tests/relay_fixture.h"

namespace quatrane::relay::testing {
namespace {

using Kind = common::Received::Kind;

TEST_F(RelayTest, HttpRoutesAndRefusedUpgrades) {
  start();
  struct Case {
    std::string target;
    http::verb method;
    int status;
    std::string body_part;
  };
  const std::vector<Case> cases = {
      {"/health", http::verb::get, 200, "ok"},
      {"/games", http::verb::get, 200, "{\"games\":[]}"},
      {"/metrics", http::verb::get, 200, "quatrane_relay_connections_dropped_total{reason=\""},
      {"/", http::verb::get, 404, "Not found"},
      {"/game/ABCD1234", http::verb::get, 404, "Not found"},  // not an upgrade
      {"/games/../metrics", http::verb::get, 404, ""},
      {"/games", http::verb::post, 405, ""},
  };
  for (const auto& c : cases) {
    const auto answer = http_request(port_, c.target, c.method);
    EXPECT_EQ(answer.status, c.status) << c.target;
    EXPECT_NE(answer.body.find(c.body_part), std::string::npos) << c.target << ": " << answer.body;
  }
  EXPECT_EQ(http_request(port_, "/games").content_type, "application/json");
  for (const std::string path : {"/", "/games", "/game/XYZ", "/game/ABCD12345", "/joinx"}) {
    const auto result = dial(path);
    EXPECT_FALSE(result.transport) << path;
    EXPECT_EQ(result.handshake_status, 404) << path;
  }
}

TEST_F(RelayTest, JoinByPasswordIsRefusedInTheHandshakeAndRateLimited) {
  start([](RelayOptions& o) { o.limits.password_attempts = 3; });
  auto host = opened("/game/ABCD1234", "HOST|Ann|s3cret|PRIVATE", "WELCOME|Ann|HOST|ABCD1234");
  auto ann_game = opened("/game/ABCD1234", "GAME_CONNECT|Ann", "BOARD_ASSIGNMENTS|");

  auto bob = opened("/join?password=s3cret", "JOIN|Bob|0000000B", "WELCOME|Bob|0000000B|ABCD1234");
  EXPECT_EQ(host->next(), "JOIN|Bob|0000000B");
  // Percent-encoded passwords are read as the lobby meant them.
  auto cid = opened("/join?password=s3%63ret", "JOIN|Cid|0000000C", "WELCOME|Cid|");

  for (int i = 0; i < 3; ++i) {
    const auto wrong = dial("/join?password=guess" + std::to_string(i));
    ASSERT_FALSE(wrong.transport);
    EXPECT_EQ(wrong.handshake_status, 403);
    EXPECT_NE(wrong.handshake_text.find("ERROR|Game password not found"), std::string::npos);
  }
  // Now even the right password waits out the lockout.
  const auto locked = dial("/join?password=s3cret");
  EXPECT_FALSE(locked.transport);
  EXPECT_EQ(locked.handshake_status, 429);
  EXPECT_EQ(relay_->metrics().password_failures.load(), 3u);
  // Nothing of the password shows in the public list or the metrics.
  EXPECT_EQ(http_request(port_, "/metrics").body.find("s3cret"), std::string::npos);
  EXPECT_EQ(http_request(port_, "/games").body, "{\"games\":[]}");
}

TEST_F(RelayTest, ASessionPlaysThroughOurOwnTransport) {
  start();
  auto host = opened("/game/0A0B0C0D", "HOST|Ann||PUBLIC", "WELCOME|Ann|HOST|0A0B0C0D");
  auto listed = nlohmann::json::parse(http_request(port_, "/games").body);
  ASSERT_EQ(listed["games"].size(), 1u);
  EXPECT_EQ(listed["games"][0]["host"], "Ann");

  auto bob = opened("/game/0a0b0c0d", "REQUEST_JOIN|Ann|0000000B", "REQUEST_WAITING|");
  const auto request = host->wait_prefix("JOIN_REQUEST|");
  ASSERT_TRUE(request);
  const std::string request_id = request->substr(13, 8);
  EXPECT_EQ(*request, "JOIN_REQUEST|" + request_id + "|Ann|player");
  host->send("ADMIT|" + request_id);
  EXPECT_EQ(bob->next(), "WELCOME|Ann (2)|0000000B|0A0B0C0D");
  EXPECT_EQ(host->next(), "JOIN|Ann (2)|0000000B");
  EXPECT_EQ(host->next(), "JOIN_REQUEST_CLOSED|" + request_id);

  host->send("BOARD_ASSIGNMENTS|W|Ann|B|Ann (2)|R|AI|G|AI");
  EXPECT_EQ(bob->next(), "BOARD_ASSIGNMENTS|W|Ann|B|Ann (2)|R|AI|G|AI");
  auto host_game =
      opened("/game/0A0B0C0D", "GAME_CONNECT|Ann", "BOARD_ASSIGNMENTS|W|Ann|B|Ann (2)");
  auto bob_game = opened("/game/0A0B0C0D", "GAME_CONNECT|Ann (2)", "BOARD_ASSIGNMENTS|");
  host->send("START_GAME");
  EXPECT_EQ(bob->next(), "START_GAME");
  // The lobby ends each message with a line feed; what arrives has none.
  bob_game->send("MOVE|D2B|D4B");
  EXPECT_EQ(host_game->next(), "MOVE|D2B|D4B");
  bob_game->send("REQUEST_GAME_STATE");
  EXPECT_EQ(host_game->next(), "REQUEST_GAME_STATE");
  const std::string state =
      "GAME_STATE|{\"game_metadata\":{\"moves\":[" + std::string(200000, ' ') + "]}}";
  host_game->send(state);
  EXPECT_EQ(bob_game->next(), state);
  // Two lines in one frame are two messages, each in its own frame.
  host->send("CHAT|Ann|one\nCHAT|Ann|two");
  EXPECT_EQ(bob->next(), "CHAT|Ann|one");
  EXPECT_EQ(bob->next(), "CHAT|Ann|two");
  EXPECT_TRUE(bob_game->drain().empty());
  EXPECT_EQ(nlohmann::json::parse(http_request(port_, "/games").body)["games"][0]["status"],
            "in_progress");

  // The game link ending is told to the host; the host leaving ends it all.
  bob_game.reset();
  EXPECT_EQ(host->wait_prefix("GAME_DISCONNECTED|"), "GAME_DISCONNECTED|Ann (2)");
  host.reset();
  EXPECT_EQ(bob->next(), "HOST_LEFT");
  EXPECT_EQ(bob->wait_end(), Kind::CLOSED);  // closed with a closing handshake
  EXPECT_EQ(host_game->next(), "END_GAME");
  EXPECT_EQ(http_request(port_, "/games").body, "{\"games\":[]}");
}

// Our client and our server must agree on every frame: seeded random texts
// of every size and many characters go through in order and whole.
TEST_F(RelayTest, RandomTrafficArrivesWholeAndInOrder) {
  start([](RelayOptions& o) {
    o.limits.message_rate = 1e6;
    o.limits.message_burst = 1e6;
  });
  auto host = opened("/game/FEED0001", "HOST|Ann|abcd|PRIVATE", "WELCOME|");
  auto bob = opened("/join?password=abcd", "JOIN|Bob|0000000B", "WELCOME|Bob|");
  host->next();  // JOIN
  host->send("BOARD_ASSIGNMENTS|W|Ann|B|Bob|R|Bob|G|Ann");
  bob->next();
  std::vector<std::unique_ptr<WsClient>> games;
  games.push_back(opened("/game/FEED0001", "GAME_CONNECT|Ann", "BOARD_ASSIGNMENTS|"));
  games.push_back(opened("/game/FEED0001", "GAME_CONNECT|Bob", "BOARD_ASSIGNMENTS|"));
  const std::vector<std::string> pieces = {"a", "|", "\xC3\xA9", "\xE2\x99\x9E",
                                           " ", "Z", "9",        "\xF0\x9F\x98\x80"};
  for (const unsigned seed : {7u, 8u, 9u}) {
    std::mt19937 random(seed);
    std::vector<std::string> chats, moves;
    for (int i = 0; i < 150; ++i) {
      const int length = std::uniform_int_distribution<int>(1, i % 30 == 0 ? 20000 : 60)(random);
      std::string text = "x";
      for (int k = 0; k < length; ++k) text += pieces[random() % pieces.size()];
      text += "y";
      chats.push_back("CHAT|Bob|" + text);
      // A move has exactly three fields, whatever is in them.
      std::string square = text;
      std::replace(square.begin(), square.end(), '|', '/');
      moves.push_back("MOVE|" + square + "|" + std::to_string(i));
    }
    for (std::size_t i = 0; i < chats.size(); ++i) {
      bob->send(chats[i]);
      games[i % 2]->send(moves[i]);
    }
    for (std::size_t i = 0; i < chats.size(); ++i) {
      EXPECT_EQ(host->next(), chats[i]);
      EXPECT_EQ(bob->next(), chats[i]);
      EXPECT_EQ(games[(i + 1) % 2]->next(), moves[i]);
    }
  }
}

TEST_F(RelayTest, LimitsCloseTheConnectionsThatBreakThem) {
  start([](RelayOptions& o) {
    o.limits.max_message_bytes = 1024;
    o.limits.message_rate = 1;
    o.limits.message_burst = 5;
    o.limits.opening_timeout = 300ms;
  });
  auto big = opened("/game/B16B16B1", "HOST|Ann||PRIVATE", "WELCOME|");
  big->send_unchecked("CHAT|Ann|" + std::string(2000, 'x'));
  EXPECT_TRUE(big->wait_end());
  EXPECT_EQ(dropped(DropReason::MESSAGE_TOO_BIG), 1u);

  auto chatty = client("/game/C4A77E00");
  for (int i = 0; i < 8; ++i) chatty->send_unchecked("PING");
  int pongs = 0;
  while (chatty->next()) ++pongs;  // what was answered before the drop
  EXPECT_LE(pongs, 5);
  EXPECT_TRUE(chatty->wait_end());
  EXPECT_EQ(dropped(DropReason::RATE_LIMIT), 1u);

  auto mute = client("/game/5111E000");
  EXPECT_TRUE(mute->wait_end());
  EXPECT_EQ(dropped(DropReason::OPENING_TIMEOUT), 1u);
  EXPECT_TRUE(open_connections_fall_to(0));
}

TEST_F(RelayTest, ASlowReaderIsDroppedAndOthersGoOn) {
  start([](RelayOptions& o) {
    // Several rounds above what a reader has outstanding (three lines of
    // 64 KiB, plus a round whose write completions the relay has not run
    // yet on a busy machine), far below what the stalled reader is sent.
    o.limits.max_send_queue_bytes = 1024 * 1024;
    o.limits.message_rate = 1e6;
    o.limits.message_burst = 1e6;
  });
  auto host = opened("/game/5EED0000", "HOST|Ann|slow|PRIVATE", "WELCOME|");
  RawWs stalled(port_, "/join?password=slow");
  ASSERT_TRUE(stalled.open()) << stalled.error;
  ASSERT_TRUE(stalled.send("JOIN|Sam|0000005A"));
  EXPECT_EQ(host->next(), "JOIN|Sam|0000005A");
  auto reader = opened("/join?password=slow", "JOIN|Rea|000000EA", "WELCOME|");
  EXPECT_EQ(host->next(), "JOIN|Rea|000000EA");

  // Far more than the socket buffers and the queue hold, while Sam never
  // reads; the others read each line before the next is sent.
  const std::string chat = "CHAT|Ann|" + std::string(64 * 1024, 'c');
  for (int round = 0; round < 100; ++round) {
    for (int i = 0; i < 3; ++i) host->send(chat);
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(reader->next(), chat) << round;
      ASSERT_EQ(host->next(), chat) << round;
    }
  }
  EXPECT_EQ(dropped(DropReason::SLOW_READER), 1u);
  EXPECT_TRUE(stalled.wait_closed_by_peer(5s));
  EXPECT_TRUE(host->drain().empty());  // the relay still serves the others
}

TEST_F(RelayTest, ConnectionCapsPerAddressAndInAll) {
  start([](RelayOptions& o) { o.limits.max_connections_per_address = 3; });
  std::vector<std::unique_ptr<WsClient>> held;
  for (int i = 0; i < 3; ++i) held.push_back(client("/game/CA900000"));
  const auto fourth = dial("/game/CA900000");
  EXPECT_FALSE(fourth.transport);
  EXPECT_EQ(fourth.handshake_status, 429);
  EXPECT_EQ(http_request(port_, "/health").status, 429);  // HTTP counts too
  EXPECT_EQ(dropped(DropReason::ADDRESS_CAP, 2), 2u);
  held.pop_back();
  ASSERT_TRUE(open_connections_fall_to(2));
  EXPECT_TRUE(client("/game/CA900000"));

  relay_->stop();
  start([](RelayOptions& o) { o.limits.max_connections = 2; });
  held.clear();
  for (int i = 0; i < 2; ++i) held.push_back(client("/game/CA900001"));
  EXPECT_FALSE(dial("/game/CA900001").transport);
  EXPECT_EQ(dropped(DropReason::GLOBAL_CAP), 1u);
}

TEST_F(RelayTest, SilentConnectionsArePingedAndDropped) {
  start([](RelayOptions& o) { o.limits.idle_timeout = 400ms; });
  auto host = opened("/game/1D1E0000", "HOST|Ann|idle|PRIVATE", "WELCOME|");
  // A game that reads answers the relay's pings and stays.
  RawWs alive(port_, "/game/1D1E0000");
  ASSERT_TRUE(alive.open());
  int pings = 0;
  alive.count_pings(&pings);
  ASSERT_TRUE(alive.send("GAME_CONNECT|Ann"));
  EXPECT_TRUE(alive.read().starts_with("BOARD_ASSIGNMENTS|"));
  // Reading for three idle times: every ping is answered, nothing else comes.
  EXPECT_EQ(alive.read(1200ms), "timed out");
  EXPECT_GE(pings, 2);
  // A peer that neither reads nor answers is dropped once the time is up.
  RawWs silent(port_, "/join?password=idle");
  ASSERT_TRUE(silent.send("JOIN|Sil|0000051E"));
  EXPECT_TRUE(silent.wait_closed_by_peer(5s));
  EXPECT_GE(dropped(DropReason::IDLE_TIMEOUT), 1u);
}

TEST_F(RelayTest, TrustedProxyNamesTheClientAddress) {
  const auto trying = [&](bool trust) {
    start([&](RelayOptions& o) {
      o.trust_proxy = trust;
      o.limits.max_connections_per_address = 1;
    });
    std::vector<int> statuses;
    {
      RawWs first(port_, "/game/0000AAAA", "1.1.1.1");
      RawWs second(port_, "/game/0000AAAA", "9.9.9.9, 2.2.2.2");
      // The client wrote the first entry itself; the proxy added the last.
      RawWs spoofed(port_, "/game/0000AAAA", "2.2.2.2, 1.1.1.1");
      statuses = {first.status, second.status, spoofed.status};
    }
    relay_->stop();
    return statuses;
  };
  EXPECT_EQ(trying(true), (std::vector<int>{101, 101, 429}));
  EXPECT_EQ(trying(false), (std::vector<int>{101, 429, 429}));

  // Seat binding follows the forwarded address as well.
  start([](RelayOptions& o) { o.trust_proxy = true; });
  RawWs lobby(port_, "/game/0000BBBB", "1.1.1.1");
  ASSERT_TRUE(lobby.send("HOST|Ann||PRIVATE"));
  EXPECT_EQ(lobby.read(), "WELCOME|Ann|HOST|0000BBBB");
  RawWs elsewhere(port_, "/game/0000BBBB", "3.3.3.3");
  ASSERT_TRUE(elsewhere.send("GAME_CONNECT|Ann"));
  EXPECT_EQ(elsewhere.read(), "ERROR|Player not found");
  RawWs same(port_, "/game/0000BBBB", "1.1.1.1");
  ASSERT_TRUE(same.send("GAME_CONNECT|Ann"));
  EXPECT_EQ(same.read(), "BOARD_ASSIGNMENTS|W||B||R||G|");
}

}  // namespace
}  // namespace quatrane::relay::testing
