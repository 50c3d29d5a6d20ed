// The game connection to a relay session ("SESSION:{id}"): a WebSocket to
// "{relay}/game/{id}", one message per text frame, trimmed; the relay's
// close ends the receiver.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "game/net/game_connection.h"
#include "game/net/tests/link_fixture.h"

namespace quatrane::net {
namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
using boost::asio::ip::tcp;
using testing::eventually;

// A one-shot relay runs on its own thread: it accepts one connection, records the upgrade target
// and the first frame, sends three messages and then waits until it may close. The test body
// drives a GameConnection against it and checks both directions, then the shutdown.
TEST(RelayGameConnection, SessionAddressSpeaksWebSocketFramesToTheSessionPath) {
  boost::asio::io_context io;
  // Port 0 lets the system pick a free port, read back on the next line. The acceptor is already
  // listening here, so the game can connect even before the relay thread reaches accept.
  tcp::acceptor acceptor(io, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
  const auto port = acceptor.local_endpoint().port();
  // Guards target, first_frame and may_close, which the relay thread and the test body share.
  std::mutex mutex;
  std::string target, first_frame;
  bool may_close = false;
  std::condition_variable cv;
  std::thread relay([&] {
    tcp::socket socket(io);
    acceptor.accept(socket);
    websocket::stream<tcp::socket> ws(std::move(socket));
    beast::flat_buffer buffer;
    beast::http::request<beast::http::string_body> request;
    // The upgrade request is read by hand because its target is checked later; accept(request)
    // then finishes the handshake from it.
    beast::http::read(ws.next_layer(), buffer, request);
    ws.accept(request);
    beast::flat_buffer frame;
    ws.read(frame);
    {
      std::lock_guard lock(mutex);
      target = std::string(request.target());
      first_frame = beast::buffers_to_string(frame.data());
    }
    ws.text(true);
    for (const char* message :
         {"MOVE|B7R|C7R", " GAME_PAUSED \n", "BOARD_ASSIGNMENTS|W|AI|B||R|Ann|G|"})
      ws.write(boost::asio::buffer(std::string(message)));
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return may_close; });
    beast::error_code ec;
    // The error_code form keeps a failed close from throwing, since an exception leaving a
    // thread's function ends the whole program.
    ws.close(websocket::close_code::normal, ec);
  });

  std::mutex lines_mutex;
  std::vector<std::string> lines;
  ConnectionOptions options;
  options.relay_url = "ws://127.0.0.1:" + std::to_string(port);
  options.reconnect = false;
  // Lets the relay close even when a check below stops the test early.
  struct Release {
    std::mutex& m;
    bool& flag;
    std::condition_variable& c;
    ~Release() {
      std::lock_guard lock(m);
      flag = true;
      c.notify_all();
    }
  };
  {
    // Declared before the connection, so it is destroyed after it on every way out of this block.
    Release release{mutex, may_close, cv};
    GameConnection connection(
        [&](std::string_view l) {
          std::lock_guard lock(lines_mutex);
          lines.emplace_back(l);
        },
        options);
    ASSERT_TRUE(connection.start_game_connection("SESSION:AB12CD34", "Ann"));
    PendingMessages& pending = connection.pending();
    // BOARD_ASSIGNMENTS is the last of the three messages sent, so once it is there the move and
    // the pause before it can be checked without waiting.
    ASSERT_TRUE(eventually([&] { return pending.board_assignments.has_value(); }));
    EXPECT_EQ(pending.move.take(), "MOVE|B7R|C7R");
    EXPECT_TRUE(pending.game_paused.load());
    EXPECT_TRUE(connection.send_game_message("GAME_TEST|Ann"));
    {
      std::lock_guard lock(mutex);
      // The id after "SESSION:" becomes the last part of the path.
      EXPECT_EQ(target, "/game/AB12CD34");
      EXPECT_EQ(first_frame, "GAME_CONNECT|Ann\n");
      may_close = true;
      cv.notify_all();
    }
    // The relay's close ends the receiver; with reconnecting off it stays off.
    ASSERT_TRUE(eventually([&] { return connection.status() == LinkStatus::Lost; }));
    EXPECT_FALSE(connection.running());
  }
  relay.join();
  std::lock_guard lock(lines_mutex);
  const auto has = [&](const std::string& l) {
    return std::find(lines.begin(), lines.end(), l) != lines.end();
  };
  EXPECT_TRUE(has("GAME NETWORK: Connecting to relay: ws://127.0.0.1:" + std::to_string(port) +
                  "/game/AB12CD34"));
  EXPECT_TRUE(has("GAME NETWORK: Receiver stopped."));
}

}  // namespace
}  // namespace quatrane::net
