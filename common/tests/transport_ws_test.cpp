// The WebSocket transport against local Beast servers: ws round trips,
// a refused upgrade, the close time-out, and wss with verification on.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <functional>
#include <set>
#include <thread>

#include "common/tests/one_shot_server.h"
#include "common/tests/test_certificate.h"
#include "common/transport.h"

namespace quatrane::common {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::ip::tcp;

using testing::OneShotServer;

// Echoes every frame back until the client closes; records the target.
template <class Stream>
void echo(websocket::stream<Stream>& ws, std::string* target) {
  beast::error_code ec;
  http::request<http::string_body> request;
  beast::flat_buffer buffer;
  // The upgrade request is read by hand, not inside accept, so that its target can be recorded.
  // The target is stored before the reply goes out, so a client whose connect has returned can
  // already rely on it.
  http::read(ws.next_layer(), buffer, request, ec);
  if (ec) return;
  if (target) *target = std::string(request.target());
  ws.accept(request, ec);
  // A close frame from the client makes read fail after Beast has answered it, which ends the
  // loop; a dropped connection ends it the same way.
  while (!ec) {
    beast::flat_buffer frame;
    ws.read(frame, ec);
    if (ec) break;
    ws.text(true);
    ws.write(frame.data(), ec);
  }
}

TEST(WebSocketTransport, FramesRoundTripWholeEvenFromSeveralThreads) {
  std::string target;
  OneShotServer server([&](tcp::socket socket) {
    websocket::stream<tcp::socket> ws(std::move(socket));
    echo(ws, &target);
  });
  auto result = connect_websocket(server.url("ws", "/game/ABCD1234?x=1"));
  ASSERT_TRUE(result.transport) << result.error;
  auto& link = *result.transport;
  EXPECT_TRUE(link.framed());

  // send returns an error text or nothing, so a false result means success.
  ASSERT_FALSE(link.send("MOVE|D2W|D4W"));
  auto r = link.receive();
  ASSERT_EQ(r.kind, Received::Kind::DATA);
  EXPECT_EQ(r.data, "MOVE|D2W|D4W\n");
  ASSERT_FALSE(link.send("PING", LineEnd::NONE));
  EXPECT_EQ(link.receive().data, "PING");
  EXPECT_EQ(target, "/game/ABCD1234?x=1");

  // A state of several kilobytes is one frame; parallel sends stay whole.
  std::set<std::string> expected;
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 50; ++i) {
      // The numbers run 0 to 49, 100 to 149, 200 to 249 and 300 to 349, so the set holds 200
      // different strings. Comparing sets ignores the order among the threads, which is not fixed.
      expected.insert("GAME_STATE|" + std::to_string(t * 100 + i) + std::string(9000, 'j') + "\n");
    }
    senders.emplace_back([&link, t] {
      for (int i = 0; i < 50; ++i) {
        EXPECT_FALSE(
            link.send("GAME_STATE|" + std::to_string(t * 100 + i) + std::string(9000, 'j')));
      }
    });
  }
  std::set<std::string> got;
  // The echoes are read while the senders still run. Joining first could stall: with nobody
  // reading, the server's writes fill the socket buffers, it stops reading, and the sends wait for
  // their own writes. A torn or repeated frame makes the sets differ.
  for (std::size_t i = 0; i < expected.size(); ++i) got.insert(link.receive().data);
  for (auto& s : senders) s.join();
  EXPECT_TRUE(got == expected);

  link.close(std::chrono::milliseconds(500));
  EXPECT_NE(link.receive().kind, Received::Kind::DATA);
  EXPECT_TRUE(link.send("after close"));  // an error text
}

TEST(WebSocketTransport, RefusedUpgradeGivesStatusAndText) {
  OneShotServer server([](tcp::socket socket) {
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    beast::error_code ec;
    http::read(socket, buffer, request, ec);
    http::response<http::string_body> response{http::status::forbidden, request.version()};
    response.body() = "ERROR|Game password not found";
    // Sets the Content-Length, 29 for this text, so the client knows where the body ends without
    // waiting for the connection to close.
    response.prepare_payload();
    http::write(socket, response, ec);
    socket.shutdown(tcp::socket::shutdown_both, ec);
  });
  const auto result = connect_websocket(server.url("ws", "/join?password=nope"));
  EXPECT_FALSE(result.transport);
  EXPECT_EQ(result.handshake_status, 403);
  EXPECT_EQ(result.handshake_text, "ERROR|Game password not found");
}

TEST(WebSocketTransport, CloseGivesUpOnAPeerThatNeverAnswers) {
  std::atomic<bool> release{false};
  OneShotServer server([&](tcp::socket socket) {
    websocket::stream<tcp::socket> ws(std::move(socket));
    beast::error_code ec;
    // accept without a request reads the upgrade request itself, so the client's connect succeeds
    // before the silence begins.
    ws.accept(ec);
    // Reads nothing more: the closing handshake is never answered.
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  auto result = connect_websocket(server.url("ws", "/"));
  ASSERT_TRUE(result.transport) << result.error;
  // async_close is still waiting for the peer's close frame when the 100 ms run out; close then
  // drops the socket itself.
  result.transport->close(std::chrono::milliseconds(100));  // must return
  EXPECT_NE(result.transport->receive().kind, Received::Kind::DATA);
  release = true;
}

TEST(WebSocketTransport, BadAddressesAreErrors) {
  // One address per stage: a foreign scheme, an empty host, and a well-formed address on whose
  // port 1 nothing is expected to listen. parse_url rejects the first two, and connect_lowest
  // fails on the third.
  for (const std::string url : {"http://127.0.0.1/", "ws://", "ws://127.0.0.1:1/"}) {
    const auto result = connect_websocket(url);
    EXPECT_FALSE(result.transport) << url;
    EXPECT_FALSE(result.error.empty()) << url;
  }
}

using testing::make_certificate;
using testing::TestCertificate;

void serve_tls_echo(tcp::socket socket, const TestCertificate& cert) {
  asio::ssl::context context(asio::ssl::context::tls_server);
  context.use_certificate(asio::buffer(cert.certificate_pem), asio::ssl::context::pem);
  context.use_private_key(asio::buffer(cert.key_pem), asio::ssl::context::pem);
  websocket::stream<beast::ssl_stream<tcp::socket>> ws(std::move(socket), context);
  beast::error_code ec;
  // TLS has to be up before echo reads the HTTP upgrade through it. A client that rejects the
  // certificate ends the handler without an echo.
  ws.next_layer().handshake(asio::ssl::stream_base::server, ec);
  if (!ec) echo(ws, nullptr);
}

TEST(WebSocketTransport, SecureConnectionsVerifyTheServer) {
  const TestCertificate cert = make_certificate();
  {
    // Against the system store alone the self-signed certificate fails.
    OneShotServer server([&](tcp::socket socket) { serve_tls_echo(std::move(socket), cert); });
    // No options are given, so only the system store is consulted, and the failure comes from the
    // TLS step before any upgrade is tried.
    const auto result = connect_websocket(server.url("wss", "/games"));
    EXPECT_FALSE(result.transport);
    EXPECT_NE(result.error.find("certificate verify failed"), std::string::npos) << result.error;
  }
  {
    // Trusted explicitly, it round-trips, still verified.
    OneShotServer server([&](tcp::socket socket) { serve_tls_echo(std::move(socket), cert); });
    WebSocketOptions options;
    // Being self-signed, the certificate is its own authority.
    options.extra_ca_pem = cert.certificate_pem;
    auto result = connect_websocket(server.url("wss", "/game/X"), options);
    ASSERT_TRUE(result.transport) << result.error;
    // C3 A9 is the two-byte UTF-8 form of one accented letter. Text frames must hold valid UTF-8,
    // and the bytes must return unchanged.
    ASSERT_FALSE(result.transport->send("CHAT|Ann|h\xC3\xA9llo"));
    EXPECT_EQ(result.transport->receive().data, "CHAT|Ann|h\xC3\xA9llo\n");
    result.transport->close(std::chrono::milliseconds(500));
  }
  {
    // The right certificate for the wrong name fails too.
    OneShotServer server([&](tcp::socket socket) { serve_tls_echo(std::move(socket), cert); });
    WebSocketOptions options;
    options.extra_ca_pem = cert.certificate_pem;
    // Same server and port, reached by another host name: the certificate is trusted as above, and
    // the name check alone refuses it.
    const auto result =
        connect_websocket("wss://localhost:" + std::to_string(server.port()) + "/", options);
    EXPECT_FALSE(result.transport);
  }
}

}  // namespace
}  // namespace quatrane::common
