// The lobby connection client against scripted peers on loopback: a TCP line
// peer (a LAN session server), a WebSocket peer (the relay) and an HTTP peer
// (the relay's games list).
#include <gtest/gtest.h>

// Starts are written with designated initialisers; the fields left out keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <regex>
#include <thread>

#include "common/lobby_client.h"
#include "common/relay_address.h"
#include "common/tests/one_shot_server.h"
#include "common/tests/test_certificate.h"

namespace quatrane::common {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::ip::tcp;
using namespace std::chrono_literals;

// Lines handed over between threads; waiting is bounded so a fault fails
// the test instead of hanging it.
class Mailbox {
 public:
  void put(std::string text) {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(text));
    cv_.notify_all();
  }
  // Gives the oldest text, or nullopt when the time runs out. The predicate is tested under the
  // lock before any waiting, so a text put earlier is returned at once and a spurious wake-up does
  // not end the wait.
  std::optional<std::string> take(std::chrono::milliseconds timeout = 10s) {
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, timeout, [&] { return !items_.empty(); })) return std::nullopt;
    std::string out = std::move(items_.front());
    items_.pop_front();
    return out;
  }
  // Copies what is queued now without waiting or removing it. An empty result proves silence only
  // once nobody can call put any more.
  std::vector<std::string> all() {
    std::lock_guard lock(mutex_);
    return {items_.begin(), items_.end()};
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::string> items_;
};

using OnePeer = testing::OneShotServer;

// A loopback port with nothing listening on it.
std::uint16_t closed_port() {
  asio::io_context io;
  // Port 0 lets the system choose a free port. The acceptor is closed on return, which is what
  // leaves the port without a listener.
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return acceptor.local_endpoint().port();
}

// The callback from fn() holds a pointer to this object, so a Sink has to outlive its client and
// stay where it is. The tests declare it before the client, which destroys it after the client.
struct Sink {
  Mailbox box;
  LobbyClient::MessageSink fn() {
    return [this](const std::string& m) { box.put(m); };
  }
};

TEST(LobbyClientOpening, FirstFittingRuleDecides) {
  struct Case {
    ClientStart start;
    std::string expected;
  };
  // Hosting decides the first three rows, even with session S1 set. Without a password the third
  // field stays empty, so PUBLIC or PRIVATE keeps its place. Rows five and six differ only in the
  // session id: with S1 the player reconnects, without it he joins. In the last two rows a known
  // player id merely adds a field to NAME.
  const std::vector<Case> cases = {
      {{.player_name = "Ann", .is_host = true, .mode = "INTERNET", .is_public = true},
       "HOST|Ann||PUBLIC"},
      {{.player_name = "Ann", .is_host = true, .mode = "INTERNET", .game_password = "abcd"},
       "HOST|Ann|abcd|PRIVATE"},
      {{.player_name = "Ann", .is_host = true, .session_id = "S1", .mode = "LAN"},
       "HOST|Ann||PRIVATE"},
      {{.player_name = "Bo", .player_id = "P1", .session_id = "S1", .join_request = true},
       "REQUEST_JOIN|Bo|P1"},
      {{.player_name = "Bo", .player_id = "P1", .session_id = "S1", .mode = "INTERNET"},
       "RECONNECT|S1|P1"},
      {{.player_name = "Bo", .player_id = "P1", .mode = "INTERNET"}, "JOIN|Bo|P1"},
      {{.player_name = "Bo"}, "NAME|Bo"},
      {{.player_name = "Bo", .player_id = "P1"}, "NAME|Bo|P1"},
  };
  for (const auto& c : cases) EXPECT_EQ(opening_message(c.start), c.expected);
}

TEST(LobbyClientOpening, RelayPathsKeepOutsideTextInsideItsField) {
  const std::string base = "ws://relay:8765";
  EXPECT_EQ(relay_url_for(base, {.is_host = true, .session_id = "ABCD1234"}),
            "ws://relay:8765/game/ABCD1234");
  // Slash and question mark are escaped, so "../x?y" stays one path segment and can neither climb
  // out of /game/ nor start a query.
  EXPECT_EQ(relay_url_for(base, {.session_id = "../x?y", .join_request = true}),
            "ws://relay:8765/game/..%2Fx%3Fy");
  EXPECT_EQ(relay_url_for(base, {.player_id = "P", .session_id = "S"}), "ws://relay:8765/game/S");
  // With no session id the path is /join and the password goes into the query. Unescaped, the &
  // would end the value and the # would cut off the rest; the space becomes %20.
  EXPECT_EQ(relay_url_for(base, {.game_password = "ab&c d#"}),
            "ws://relay:8765/join?password=ab%26c%20d%23");
  // The text for the log hides the password field of a HOST line and writes a line break as
  // backslash and n, so one message stays on one log line.
  EXPECT_EQ(loggable_message("HOST|Ann|secret|PRIVATE"), "HOST|Ann|***|PRIVATE");
  EXPECT_EQ(loggable_message("CHAT|Ann|a\nb"), "CHAT|Ann|a\\nb");
}

TEST(LobbyClientOpening, HostPortParsing) {
  struct Case {
    std::string text;
    std::optional<std::pair<std::string, std::uint16_t>> expected;
  };
  // Without a port, 5000 is used. One colon splits host from port, while several colons without
  // brackets are read as a bare IPv6 address, as in fe80::1. Outer spaces are trimmed but inner
  // ones refused. A port must be all digits and fit 1 to 65535, so 0, 70000 and 12a fail, as does
  // text after the closing bracket other than a port.
  const std::vector<Case> cases = {
      {"192.168.1.7", {{"192.168.1.7", 5000}}},
      {" host.lan:5123 ", {{"host.lan", 5123}}},
      {"[::1]:6000", {{"::1", 6000}}},
      {"[::1]", {{"::1", 5000}}},
      {"fe80::1", {{"fe80::1", 5000}}},
      {"", std::nullopt},
      {"host:", std::nullopt},
      {"host:0", std::nullopt},
      {"host:70000", std::nullopt},
      {"host:12a", std::nullopt},
      {"a b:5000", std::nullopt},
      {"[::1]x", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = parse_host_port(c.text);
    // Has to be an ASSERT: if only the parser gave a value, the lines below would dereference an
    // empty expectation.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
    if (got) {
      EXPECT_EQ(got->host, c.expected->first) << c.text;
      EXPECT_EQ(got->port, c.expected->second) << c.text;
    }
  }
}

// A LAN peer: reads lines into `got`, writes what the test queues.
struct LinePeer {
  Mailbox got;
  Mailbox to_send;  // "" closes the connection
  // Declared after both mailboxes, so they exist before the handler can use them. A second thread
  // reads while this one waits for texts to send, which lets the test drive both directions
  // independently.
  OnePeer peer{[this](tcp::socket socket) {
    std::thread reader([this, &socket] {
      // Lives outside the loop because read_until may take in more than one line; the surplus
      // stays here and serves the next round.
      asio::streambuf buffer;
      beast::error_code ec;
      for (;;) {
        asio::read_until(socket, buffer, '\n', ec);
        if (ec) break;
        std::istream in(&buffer);
        std::string line;
        std::getline(in, line);
        got.put(line);
      }
      // Reading ends on any error, whether the client closed the connection or the shutdown below
      // did. Tests that care which it was look for this mark before they queue the empty text.
      got.put("<closed>");
    });
    for (;;) {
      const auto text = to_send.take(20s);
      // A time-out ends the connection just like the empty text, so a test that never queues one
      // still finishes after 20 s without traffic.
      if (!text || text->empty()) break;
      beast::error_code ec;
      asio::write(socket, asio::buffer(*text), ec);
    }
    beast::error_code ec;
    // Wakes the reader from its blocking read; without it the join could wait for as long as the
    // client keeps the connection open.
    socket.shutdown(tcp::socket::shutdown_both, ec);
    reader.join();
  }};
};

TEST(LobbyClientLan, OpensWithNameSplitsLinesAndReportsTheLoss) {
  LinePeer lan;
  Sink sink;
  LobbyClient client(sink.fn());
  client.start_client({.address = "127.0.0.1:" + std::to_string(lan.peer.port()),
                       .player_name = "Bo",
                       .player_id = "P7"});
  // Taking the opening line first also proves the connection is up before anything is queued for
  // it.
  EXPECT_EQ(lan.got.take(), "NAME|Bo|P7");
  EXPECT_EQ(client.connection_type(), "LAN");

  // Lines cut anywhere, REQUEST_NAME kept from the lobby, an outdated
  // session answered with a fresh NAME.
  lan.to_send.put("WELC");
  // Joined with the chunk before, this makes four lines. WELCOME arrives without its carriage
  // return, REQUEST_NAME and the session error are not passed on, and CHAT keeps its extra
  // separator.
  lan.to_send.put("OME|Bo|P7|S1\r\nREQUEST_NAME\nERROR|Session has changed\nCHAT|Ann|a|b\n");
  EXPECT_EQ(sink.box.take(), "WELCOME|Bo|P7|S1");
  // The fresh NAME leaves out the old id P7. It is also the only reply to the two lines, since the
  // next thing the peer receives is the chat sent below.
  EXPECT_EQ(lan.got.take(), "NAME|Bo");
  EXPECT_EQ(sink.box.take(), "CHAT|Ann|a|b");

  client.send_message("CHAT|Bo|hi");
  EXPECT_EQ(lan.got.take(), "CHAT|Bo|hi");

  lan.to_send.put("");  // the server goes away
  EXPECT_EQ(sink.box.take(), "CONNECTION_LOST");
  // The loss is reported once; a second report would turn up within this short wait.
  EXPECT_EQ(sink.box.take(200ms), std::nullopt);
}

// Seeded random traffic both ways: lines of random text (separators, UTF-8,
// carriage returns) cut into random chunks by the peer reach the lobby whole
// and in order, and what the lobby sends arrives unchanged.
TEST(LobbyClientLan, RandomTrafficArrivesWholeAndInOrder) {
  // The fixed seed and plain remainders, instead of library distributions, give the same traffic
  // on each run and platform, so a failure can be repeated.
  std::mt19937 rng(20261221);
  const std::vector<std::string> pieces = {
      "CHAT", "|", "Ann", "x", " ", "\xc3\xa9", "\xe2\x80\x94", "MOVE|D2W|D4W", "||", "9"};
  auto random_line = [&] {
    std::string line;
    const int n = 1 + int(rng() % 12);
    // At least one piece is added and no piece is empty, so a line is never empty.
    for (int i = 0; i < n; ++i) line += pieces[rng() % pieces.size()];
    if (line == "PONG" || line == "REQUEST_NAME") line += "!";
    return line;
  };
  LinePeer lan;
  Sink sink;
  LobbyClient client(sink.fn());
  client.start_client(
      {.address = "127.0.0.1:" + std::to_string(lan.peer.port()), .player_name = "Bo"});
  ASSERT_EQ(lan.got.take(), "NAME|Bo");

  std::vector<std::string> sent;
  std::string stream;
  for (int i = 0; i < 300; ++i) {
    sent.push_back(random_line());
    // About one line in four ends in \r\n. The expected text is stored without either ending, so
    // the client must strip both.
    stream += sent.back() + (rng() % 4 == 0 ? "\r\n" : "\n");
  }
  for (std::size_t at = 0; at < stream.size();) {
    // Chunks are 1 to 40 bytes, cut short at the end of the stream. They may split a line ending
    // or a two-byte character. None is empty, which matters because the peer takes an empty text
    // as the order to close.
    const std::size_t n = std::min<std::size_t>(1 + rng() % 40, stream.size() - at);
    lan.to_send.put(stream.substr(at, n));
    at += n;
  }
  // ASSERT stops at the first difference; going on after a lost line would compare each later one
  // with the wrong neighbour.
  for (const auto& expected : sent) ASSERT_EQ(sink.box.take(), expected);

  std::vector<std::string> ours;
  for (int i = 0; i < 100; ++i) {
    ours.push_back(random_line());
    client.send_message(ours.back());
  }
  for (const auto& expected : ours) ASSERT_EQ(lan.got.take(), expected);
  // Lets the peer's handler finish now instead of sitting out its 20 s wait.
  lan.to_send.put("");
}

TEST(LobbyClientLan, NoLossIsReportedAfterStop) {
  LinePeer lan;
  Sink sink;
  {
    LobbyClient client(sink.fn());
    client.start_client(
        {.address = "127.0.0.1:" + std::to_string(lan.peer.port()), .player_name = "Bo"});
    EXPECT_EQ(lan.got.take(), "NAME|Bo");
    client.stop_client();
    // Seen before the empty text is queued, so it was the client that closed the connection and
    // not the peer.
    EXPECT_EQ(lan.got.take(), "<closed>");
    lan.to_send.put("");
    client.send_message("CHAT|Bo|late");  // only logged
    EXPECT_FALSE(client.connected());
  }  // the client's threads are joined here: anything they would say is said
  EXPECT_TRUE(sink.box.all().empty());
}

TEST(LobbyClientLan, UnopenableConnectionsBringTheLobbyBack) {
  for (const std::string mode : {"LAN", "INTERNET"}) {
    Sink sink;
    const std::string port = std::to_string(closed_port());
    // Both modes get the same dead port, once in the relay URL and once in the LAN address, so
    // whichever one the mode uses, connecting fails.
    LobbyClient client(sink.fn(), {.internet_url = "ws://127.0.0.1:" + port});
    client.start_client({.address = "127.0.0.1:" + port, .player_name = "Bo", .mode = mode});
    EXPECT_EQ(sink.box.take(), "ERROR|Can't reach the game server.") << mode;
  }
  Sink sink;
  LobbyClient client(sink.fn());
  client.start_client({.address = "no:such:place:1", .player_name = "Bo"});
  EXPECT_EQ(sink.box.take(), "ERROR|Can't reach the game server.");
}

// A relay peer: records the path, reads frames into `got`, answers PING with
// PONG while `answer_ping`, and sends what the test queues.
struct RelayPeer {
  explicit RelayPeer(std::function<void(websocket::stream<tcp::socket>&)> script = {})
      : script_(std::move(script)) {}
  Mailbox got;
  Mailbox to_send;
  std::atomic<bool> answer_ping{true};
  std::atomic<int> pings{0};
  // Has no lock. It is written before the handshake is accepted, hence before any frame reaches
  // `got`, so a test may read it after taking a line from there.
  std::string target;
  std::function<void(websocket::stream<tcp::socket>&)> script_;
  OnePeer peer{[this](tcp::socket socket) {
    websocket::stream<tcp::socket> ws(std::move(socket));
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    beast::error_code ec;
    // The upgrade request is read by hand and then given to accept, because its path is needed for
    // `target`.
    http::read(ws.next_layer(), buffer, request, ec);
    if (ec) return;
    target = std::string(request.target());
    ws.accept(request, ec);
    if (ec) return;
    // Queued texts and PONG answers come from two threads; the lock keeps two writes from
    // overlapping on one stream.
    std::mutex write_mutex;
    std::atomic<bool> done{false};
    std::thread writer([&] {
      while (!done) {
        // The short wait lets this thread notice `done` soon after the connection ends. Unlike in
        // the LAN peer, an empty text does not close anything here.
        const auto text = to_send.take(100ms);
        if (!text) continue;
        std::lock_guard lock(write_mutex);
        beast::error_code e;
        ws.text(true);
        ws.write(asio::buffer(*text), e);
      }
    });
    for (;;) {
      beast::flat_buffer frame;
      ws.read(frame, ec);
      if (ec) break;
      const std::string text = beast::buffers_to_string(frame.data());
      if (text == "PING") {
        // Counted even when no answer follows, and kept out of `got`, so heartbeats never mix with
        // the lines a test expects.
        ++pings;
        if (answer_ping) {
          std::lock_guard lock(write_mutex);
          ws.write(asio::buffer(std::string("PONG")), ec);
        }
        continue;
      }
      // The frame is stored as it came, which is why the expected lines in the relay tests end in
      // a line break.
      got.put(text);
    }
    got.put("<closed>");
    // Must be set before the join, since the writer leaves its loop only when it sees this flag.
    done = true;
    writer.join();
  }};
};

TEST(LobbyClientRelay, HostMakesASessionIdAndOpensOnItsGame) {
  RelayPeer relay;
  Sink sink;
  LobbyClient client(sink.fn(), {.internet_url = relay.peer.url("ws")});
  // The address plays no part in INTERNET mode: the connection goes to internet_url, and no
  // session id is given, so the client has to make one.
  client.start_client({.address = "ignored",
                       .player_name = "Ann",
                       .is_host = true,
                       .mode = "INTERNET",
                       .is_public = true});
  EXPECT_EQ(relay.got.take(), "HOST|Ann||PUBLIC\n");
  EXPECT_TRUE(std::regex_match(relay.target, std::regex("/game/[0-9A-F]{8}")));
  // The id in the path and the one the client reports must be the same, or the lobby would show a
  // game other than the one opened.
  EXPECT_EQ(relay.target, "/game/" + client.current_session_id());

  relay.to_send.put("WELCOME|Ann|HOST|" + client.current_session_id());
  // PONG is kept from the lobby: the CHAT frame is the next text it gets, with its line break
  // removed. The WELCOME frame shows that a frame without a line break counts as a whole line too.
  relay.to_send.put("PONG");
  relay.to_send.put("CHAT|Bo|x\n");
  EXPECT_EQ(sink.box.take(), "WELCOME|Ann|HOST|" + client.current_session_id());
  EXPECT_EQ(sink.box.take(), "CHAT|Bo|x");
}

TEST(LobbyClientRelay, JoinRequestGetsAPlayerIdAndTheListedGame) {
  RelayPeer relay;
  Sink sink;
  LobbyClient client(sink.fn(), {.internet_url = relay.peer.url("ws")});
  // No player id is given, so the client must make one. The pattern below picks it out of the
  // request to compare it with the id the client keeps.
  client.start_client({.address = "ignored",
                       .player_name = "Bo",
                       .session_id = "CAFE0001",
                       .mode = "INTERNET",
                       .join_request = true});
  const auto line = relay.got.take();
  ASSERT_TRUE(line);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(*line, m, std::regex("REQUEST_JOIN\\|Bo\\|([0-9A-F]{8})\n")));
  EXPECT_EQ(m[1], client.current_player_id());
  EXPECT_EQ(relay.target, "/game/CAFE0001");
}

TEST(LobbyClientRelay, HeartbeatKeepsAnAnsweringRelayAndDropsASilentOne) {
  RelayPeer relay;
  Sink sink;
  // Scaled-down timing; the rule is the same as with 10 s and 30 s.
  LobbyClient client(sink.fn(), {.internet_url = relay.peer.url("ws"),
                                 .heartbeat_interval = 20ms,
                                 .heartbeat_timeout = 1500ms});
  client.start_client({.address = "ignored",
                       .player_name = "Bo",
                       .player_id = "P1",
                       .mode = "INTERNET",
                       .game_password = "abcd"});
  EXPECT_EQ(relay.target, "/join?password=abcd");
  EXPECT_EQ(relay.got.take(), "JOIN|Bo|P1\n");
  // Far more pings than the time-out would allow without answers.
  while (relay.pings < 100) std::this_thread::sleep_for(10ms);
  // At one ping every 20 ms, 100 pings take about 2 s, longer than the 1500 ms time-out, so a
  // client that ignored the answers would have reported a loss by now. A wait of 0 ms only looks
  // into the mailbox.
  EXPECT_EQ(sink.box.take(0ms), std::nullopt);

  // From here pings are still read and counted but get no PONG. The connection itself stays open,
  // so only the time-out can cause the loss; 20 s leaves ample room for it.
  relay.answer_ping = false;
  EXPECT_EQ(sink.box.take(20s), "CONNECTION_LOST");
}

TEST(LobbyClientRelay, StopClosesWithoutALoss) {
  RelayPeer relay;
  Sink sink;
  {
    // The short interval keeps heartbeats running while the client is stopped, so the stop is
    // tested against an active timer.
    LobbyClient client(sink.fn(),
                       {.internet_url = relay.peer.url("ws"), .heartbeat_interval = 20ms});
    client.start_client(
        {.address = "ignored", .player_name = "Ann", .is_host = true, .mode = "INTERNET"});
    EXPECT_EQ(relay.got.take(), "HOST|Ann||PRIVATE\n");
    client.stop_client();
    EXPECT_EQ(relay.got.take(), "<closed>");
  }
  // Read after the scope has destroyed the client, so a late CONNECTION_LOST could not slip in
  // behind the check.
  EXPECT_TRUE(sink.box.all().empty());
}

// Answers the upgrade with an error status and body.
void refuse(tcp::socket socket, http::status status, std::string body) {
  beast::flat_buffer buffer;
  http::request<http::string_body> request;
  beast::error_code ec;
  http::read(socket, buffer, request, ec);
  http::response<http::string_body> response{status, 11};
  response.body() = std::move(body);
  response.prepare_payload();
  http::write(socket, response, ec);
}

TEST(LobbyClientRelay, RefusedHandshakesGiveTheTwoRefusalTexts) {
  struct Case {
    http::status status;
    std::string body;
    std::string expected;
  };
  // The password text sent with the 404 reaches the lobby as it is. The 403 loses its own "Session
  // is full", and the 500 has no body; both become the general rejection.
  const std::vector<Case> cases = {
      {http::status::not_found, "ERROR|Game password not found", "ERROR|Game password not found"},
      {http::status::forbidden, "ERROR|Session is full", "ERROR|Connection rejected"},
      {http::status::internal_server_error, "", "ERROR|Connection rejected"},
  };
  for (const auto& c : cases) {
    OnePeer peer([&](tcp::socket s) { refuse(std::move(s), c.status, c.body); });
    Sink sink;
    LobbyClient client(sink.fn(), {.internet_url = peer.url("ws")});
    client.start_client({.player_name = "Bo", .mode = "INTERNET", .game_password = "zzzz"});
    EXPECT_EQ(sink.box.take(), c.expected) << c.body;
    EXPECT_FALSE(client.connected());
  }
}

// Serves one HTTP request with a fixed answer; records its target and agent.
struct HttpPeer {
  HttpPeer(http::status status, std::string body) {
    // Status and body are captured by value, since the constructor's parameters are gone by the
    // time a request arrives.
    peer = std::make_unique<OnePeer>([this, status, body](tcp::socket socket) {
      beast::flat_buffer buffer;
      http::request<http::string_body> request;
      beast::error_code ec;
      http::read(socket, buffer, request, ec);
      target = std::string(request.target());
      agent = std::string(request[http::field::user_agent]);
      http::response<http::string_body> response{status, 11};
      response.set(http::field::content_type, "application/json");
      response.body() = body;
      response.prepare_payload();
      http::write(socket, response, ec);
      socket.shutdown(tcp::socket::shutdown_both, ec);
    });
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(peer->port()); }
  std::string target, agent;
  // Declared last, so it is destroyed first, while the strings its handler writes still exist. The
  // pointer also lets a test end the server early and read them afterwards.
  std::unique_ptr<OnePeer> peer;
};

TEST(PublicGames, ListIsReadFromTheRelayHttpBase) {
  HttpPeer relay(http::status::ok,
                 R"({"games":[{"session":"AB12CD34","host":"Ann","status":"open"},7]})");
  // The HTTP base of a plain ws relay address is its http twin.
  const std::string ws = "ws" + relay.base().substr(4);
  auto [games, error] = fetch_public_games(relay_http_base(ws));
  EXPECT_EQ(error, std::nullopt);
  ASSERT_EQ(games.size(), 1u);  // the 7 is not a game
  EXPECT_EQ(games[0]["session"], "AB12CD34");
  relay.peer.reset();
  EXPECT_EQ(relay.target, "/games");
  EXPECT_EQ(relay.agent, "Quatrane/0.9-beta");
}

// Serves one HTTPS request with a games list; the TLS handshake may fail.
void serve_https_games(tcp::socket socket, const testing::TestCertificate& cert) {
  asio::ssl::context context(asio::ssl::context::tls_server);
  context.use_certificate(asio::buffer(cert.certificate_pem), asio::ssl::context::pem);
  context.use_private_key(asio::buffer(cert.key_pem), asio::ssl::context::pem);
  beast::ssl_stream<tcp::socket> tls(std::move(socket), context);
  beast::error_code ec;
  tls.handshake(asio::ssl::stream_base::server, ec);
  // A client that rejects the certificate breaks off the handshake, which is the expected end in
  // the second half of the HTTPS test, so the error is not reported.
  if (ec) return;
  beast::flat_buffer buffer;
  http::request<http::string_body> request;
  http::read(tls, buffer, request, ec);
  http::response<http::string_body> response{http::status::ok, 11};
  response.body() = R"({"games":[{"session":"AB12CD34","host":"Ann"}]})";
  response.prepare_payload();
  http::write(tls, response, ec);
  tls.shutdown(ec);
}

TEST(PublicGames, HttpsVerifiesTheRelay) {
  const testing::TestCertificate cert = testing::make_certificate();
  {
    OnePeer peer([&](tcp::socket s) { serve_https_games(std::move(s), cert); });
    // The test certificate is handed over as the trusted one, so verification can succeed. The
    // time-out is written out only because it comes before that argument.
    auto [games, error] =
        fetch_public_games(peer.url("https"), GAMES_FETCH_TIMEOUT, cert.certificate_pem);
    EXPECT_EQ(error, std::nullopt);
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0]["host"], "Ann");
  }
  // A certificate nobody vouches for is refused.
  OnePeer peer([&](tcp::socket s) { serve_https_games(std::move(s), cert); });
  // Same certificate and same answer, but no trusted certificate is passed: the fetch must fail
  // and return no games, although the server was ready to list one.
  auto [games, error] = fetch_public_games(peer.url("https"));
  EXPECT_EQ(error, "Can't reach the game server.");
  EXPECT_TRUE(games.empty());
}

TEST(PublicGames, FailuresGiveTheLobbysTexts) {
  struct Case {
    http::status status;
    std::string body;
    std::optional<std::string> error;
    std::size_t games;
  };
  // A missing games key means an empty list without an error, while a games value that is not a
  // list counts as a failure. Other statuses put their number in the text and the body is not
  // looked at, as the 500 with valid JSON shows. The last row nests 100000 levels deep and must
  // end in the ordinary error text.
  const std::vector<Case> cases = {
      {http::status::ok, "{}", std::nullopt, 0},
      {http::status::internal_server_error, "{}", "The game list is unavailable (500).", 0},
      {http::status::not_found, "nope", "The game list is unavailable (404).", 0},
      {http::status::ok, "<html>", "Can't reach the game server.", 0},
      {http::status::ok, R"({"games":"many"})", "Can't reach the game server.", 0},
      {http::status::ok, std::string(100000, '[') + std::string(100000, ']'),
       "Can't reach the game server.", 0},
  };
  for (const auto& c : cases) {
    HttpPeer relay(c.status, c.body);
    auto [games, error] = fetch_public_games(relay.base());
    // Only the first 20 characters are printed, so the deeply nested body cannot flood the failure
    // message.
    EXPECT_EQ(error, c.error) << c.body.substr(0, 20);
    EXPECT_EQ(games.size(), c.games);
  }
  auto [games, error] = fetch_public_games("http://127.0.0.1:" + std::to_string(closed_port()));
  EXPECT_EQ(error, "Can't reach the game server.");
  EXPECT_TRUE(games.empty());
}

}  // namespace
}  // namespace quatrane::common
