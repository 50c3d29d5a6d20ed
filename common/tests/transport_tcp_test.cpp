// The TCP transport against a plain loopback server.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <set>
#include <thread>

#include "common/line_splitter.h"
#include "common/transport.h"

namespace quatrane::common {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// One accepted connection on a free port.
struct LoopbackServer {
  asio::io_context io;
  tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  tcp::socket peer{io};
  std::uint16_t port() const { return acceptor.local_endpoint().port(); }
  void accept() { acceptor.accept(peer); }
};

// Lengths vary up to ~20 KB so that writes are split by the kernel.
std::string message(int thread, int index) {
  std::string text = "T";
  text += std::to_string(thread);
  text += '|';
  text += std::to_string(index);
  text += '|';
  text.append(static_cast<std::size_t>((index * 67) % 20000), char('a' + thread));
  return text;
}

TEST(TcpTransport, ConcurrentSendsArriveAsWholeLines) {
  LoopbackServer server;
  auto result = connect_tcp("127.0.0.1", server.port());
  ASSERT_TRUE(result.transport) << result.error;
  server.accept();
  auto& link = *result.transport;
  EXPECT_FALSE(link.framed());

  constexpr int THREADS = 4;
  constexpr int PER_THREAD = 300;
  std::set<std::string> expected;
  for (int t = 0; t < THREADS; ++t) {
    for (int i = 0; i < PER_THREAD; ++i) expected.insert(message(t, i));
  }
  std::vector<std::thread> senders;
  for (int t = 0; t < THREADS; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < PER_THREAD; ++i) {
        EXPECT_FALSE(link.send(message(t, i)));
      }
    });
  }
  LineSplitter splitter;
  std::vector<std::string> lines;
  char buffer[4096];
  while (lines.size() < expected.size()) {
    boost::system::error_code ec;
    const std::size_t n = server.peer.read_some(asio::buffer(buffer), ec);
    ASSERT_FALSE(ec) << ec.message();
    splitter.feed(std::string_view(buffer, n), lines);
  }
  for (auto& s : senders) s.join();
  EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), expected);
  EXPECT_EQ(lines.size(), expected.size());
}

TEST(TcpTransport, ReceivesChunksAndReportsTheEnd) {
  LoopbackServer server;
  TcpOptions options;
  options.chunk_bytes = 8;
  auto result = connect_tcp("127.0.0.1", server.port(), options);
  ASSERT_TRUE(result.transport);
  server.accept();
  auto& link = *result.transport;
  ASSERT_FALSE(link.send("PING", LineEnd::NONE));
  char got[4] = {};
  asio::read(server.peer, asio::buffer(got, 4));
  EXPECT_EQ(std::string(got, 4), "PING");  // no line feed was added

  asio::write(server.peer, asio::buffer(std::string("0123456789AB")));
  std::string all;
  while (all.size() < 12) {
    const auto r = link.receive();
    ASSERT_EQ(r.kind, Received::Kind::DATA);
    EXPECT_LE(r.data.size(), 8u);
    all += r.data;
  }
  EXPECT_EQ(all, "0123456789AB");
  server.peer.shutdown(tcp::socket::shutdown_send);
  EXPECT_EQ(link.receive().kind, Received::Kind::CLOSED);
}

TEST(TcpTransport, ShutdownUnblocksAReceiveOnAnotherThread) {
  LoopbackServer server;
  auto result = connect_tcp("127.0.0.1", server.port());
  ASSERT_TRUE(result.transport);
  server.accept();
  Received got;
  std::thread receiver([&] { got = result.transport->receive(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  result.transport->shutdown();
  receiver.join();
  EXPECT_NE(got.kind, Received::Kind::DATA);
  EXPECT_TRUE(result.transport->send("late"));  // an error text, no crash
}

TEST(TcpTransport, RefusedConnectionIsAnError) {
  // A port that is bound but not listening refuses connections. Holding it
  // bound keeps a parallel test's server from taking it meanwhile, as it could
  // a port that was freed.
  asio::io_context io;
  tcp::socket bound(io, tcp::v4());
  bound.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  const std::uint16_t port = bound.local_endpoint().port();
  const auto result = connect_tcp("127.0.0.1", port);
  EXPECT_FALSE(result.transport);
  EXPECT_FALSE(result.error.empty());
}

}  // namespace
}  // namespace quatrane::common

namespace quatrane::common {
namespace {

TEST(TcpTransport, SendsAfterThePeerClosedReturn) {
  // A peer that closes cleanly and one that resets with bytes unread.
  for (const bool reset : {false, true}) {
    LoopbackServer server;
    auto result = connect_tcp("127.0.0.1", server.port());
    ASSERT_TRUE(result.transport);
    server.accept();
    auto& link = *result.transport;
    if (reset) {
      ASSERT_FALSE(link.send("unread"));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The end reaches a receive that is already waiting, as in a reader thread.
    Received got;
    std::thread receiver([&] { got = link.receive(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    server.peer.close();
    receiver.join();
    EXPECT_NE(got.kind, Received::Kind::DATA) << reset;
    // The kernel may take the first bytes still; what matters is that every
    // send comes back instead of hanging, and the failure is seen soon.
    std::optional<std::string> error;
    for (int i = 0; i < 50 && !error; ++i) error = link.send("late");
    EXPECT_TRUE(error) << reset;
    // And so does every send after the first failure.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(link.send("later")) << reset;
  }
}

}  // namespace
}  // namespace quatrane::common
