// A relay in this process on a free loopback port, and clients for it: our
// own WebSocket transport (as the lobby and the game use it), plus raw Beast
// clients for what our transport never does (extra headers, not reading).
#pragma once

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "common/transport.h"
#include "relay/relay.h"

namespace quatrane::relay::testing {

using namespace std::chrono_literals;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// One connection through our own transport; a reader thread collects frames.
class WsClient {
 public:
  explicit WsClient(std::unique_ptr<common::Transport> transport)
      : transport_(std::move(transport)) {
    reader_ = std::thread([this] { read_loop(); });
  }
  ~WsClient() {
    transport_->shutdown();
    reader_.join();
  }
  void send(const std::string& line) { EXPECT_FALSE(transport_->send(line)) << line; }
  void send_unchecked(const std::string& line) { transport_->send(line); }
  common::Transport& transport() { return *transport_; }

  std::optional<std::string> next(std::chrono::milliseconds timeout = 5s) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, timeout, [this] { return !frames_.empty() || ended_; });
    if (frames_.empty()) return std::nullopt;
    std::string frame = std::move(frames_.front());
    frames_.pop_front();
    return frame;
  }
  // Skips frames up to the first that starts with `prefix`.
  std::optional<std::string> wait_prefix(const std::string& prefix) {
    while (auto frame = next()) {
      if (frame->starts_with(prefix)) return frame;
    }
    return std::nullopt;
  }
  // Every frame before the answer to a PING: all that was sent before it.
  std::vector<std::string> drain() {
    send("PING");
    std::vector<std::string> got;
    while (auto frame = next()) {
      if (*frame == "PONG") return got;
      got.push_back(*frame);
    }
    ADD_FAILURE() << "no PONG";
    return got;
  }
  // Waits until the relay has ended the connection; the last receive's kind.
  std::optional<common::Received::Kind> wait_end(std::chrono::milliseconds timeout = 5s) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, timeout, [this] { return ended_; });
    if (!ended_) return std::nullopt;
    return end_kind_;
  }

 private:
  void read_loop() {
    while (true) {
      auto received = transport_->receive();
      std::lock_guard lock(mutex_);
      if (received.kind != common::Received::Kind::DATA) {
        ended_ = true;
        end_kind_ = received.kind;
        cv_.notify_all();
        return;
      }
      frames_.push_back(std::move(received.data));
      cv_.notify_all();
    }
  }

  std::unique_ptr<common::Transport> transport_;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::string> frames_;
  bool ended_ = false;
  common::Received::Kind end_kind_ = common::Received::Kind::CLOSED;
};

struct HttpAnswer {
  int status = 0;
  std::string body;
  std::string content_type;
};

inline HttpAnswer http_request(std::uint16_t port, const std::string& target,
                               http::verb method = http::verb::get) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  beast::error_code ec;
  stream.expires_after(5s);
  stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
  if (ec) return {};
  http::request<http::empty_body> request(method, target, 11);
  request.set(http::field::host, "127.0.0.1");
  http::write(stream, request, ec);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(stream, buffer, response, ec);
  if (ec) return {};
  return {static_cast<int>(response.result_int()), response.body(),
          std::string(response[http::field::content_type])};
}

// A WebSocket client that reads only when asked: a stalled reader, a silent
// peer, or one with headers of its choice (X-Forwarded-For).
class RawWs {
 public:
  RawWs(std::uint16_t port, const std::string& target,
        const std::string& forwarded_for = std::string())
      : ws_(io_) {
    beast::error_code ec;
    beast::get_lowest_layer(ws_).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port),
                                         ec);
    if (ec) {
      error = ec.message();
      return;
    }
    if (!forwarded_for.empty()) {
      ws_.set_option(websocket::stream_base::decorator([forwarded_for](websocket::request_type& r) {
        r.set("X-Forwarded-For", forwarded_for);
      }));
    }
    websocket::response_type response;
    ws_.async_handshake(response, "127.0.0.1", target, [&](beast::error_code e) { ec = e; });
    io_.run();
    status = static_cast<int>(response.result_int());
    body = response.body();
    if (ec) error = ec.message();
  }
  bool open() const { return error.empty(); }
  bool send(const std::string& text) {
    beast::error_code ec;
    ws_.text(true);
    ws_.write(asio::buffer(text), ec);
    return !ec;
  }
  // The next message, or the error that ended the connection.
  std::string read(std::chrono::milliseconds timeout = 5s) {
    beast::flat_buffer buffer;
    std::optional<beast::error_code> result;
    ws_.async_read(buffer, [&](beast::error_code ec, std::size_t) { result = ec; });
    io_.restart();
    io_.run_for(timeout);
    if (!result) {
      // A cancelled websocket read may wait on its own pong write; closing
      // ends both. The connection is done after a time-out.
      beast::get_lowest_layer(ws_).close();
      io_.restart();
      io_.run_for(2s);
      return "timed out";
    }
    if (*result) return "error: " + result->message();
    return beast::buffers_to_string(buffer.data());
  }
  // Counts the pings the relay sends while reading.
  void count_pings(int* pings) {
    ws_.control_callback([pings](websocket::frame_type kind, beast::string_view) {
      if (kind == websocket::frame_type::ping) ++*pings;
    });
  }
  // True once the relay has closed the TCP connection (read gives 0 bytes
  // or an error) while we neither read frames nor answer pings.
  bool wait_closed_by_peer(std::chrono::milliseconds timeout) {
    auto& socket = beast::get_lowest_layer(ws_).socket();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char sink[65536];
    socket.non_blocking(true);
    while (std::chrono::steady_clock::now() < deadline) {
      beast::error_code ec;
      while (!ec) socket.read_some(asio::buffer(sink), ec);  // what is buffered first
      if (ec != asio::error::would_block) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }

  int status = 0;
  std::string body;
  std::string error;

 private:
  asio::io_context io_;
  websocket::stream<beast::tcp_stream> ws_;
};

class RelayTest : public ::testing::Test {
 protected:
  // Starts a relay on a free port; `adjust` changes the options first.
  void start(const std::function<void(RelayOptions&)>& adjust = {}) {
    RelayOptions options;
    options.port = 0;
    options.threads = 2;
    if (adjust) adjust(options);
    relay_ = std::make_unique<Relay>(options);
    std::string error;
    ASSERT_TRUE(relay_->start(&error)) << error;
    port_ = relay_->port();
  }
  void TearDown() override {
    if (relay_) relay_->stop();
  }

  std::string url(const std::string& path, const std::string& scheme = "ws") const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
  }
  common::ConnectResult dial(const std::string& path) {
    return common::connect_websocket(url(path));
  }
  std::unique_ptr<WsClient> client(const std::string& path) {
    auto result = dial(path);
    EXPECT_TRUE(result.transport) << path << ": " << result.error;
    if (!result.transport) return nullptr;
    return std::make_unique<WsClient>(std::move(result.transport));
  }
  // A client that has sent `opening` and got a reply starting with `expected`.
  std::unique_ptr<WsClient> opened(const std::string& path, const std::string& opening,
                                   const std::string& expected) {
    auto c = client(path);
    if (!c) return nullptr;
    c->send(opening);
    const auto reply = c->next();
    EXPECT_TRUE(reply && reply->starts_with(expected))
        << opening << " got " << reply.value_or("(nothing)");
    return c;
  }
  // The count of drops for `reason`, once it has reached `at_least` (the
  // client may see the close before the relay has finished counting it).
  std::uint64_t dropped(DropReason reason, std::uint64_t at_least = 1) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    auto& counter = relay_->metrics().dropped[static_cast<int>(reason)];
    while (counter.load() < at_least && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(2ms);
    }
    return counter.load();
  }
  // Waits (bounded) until the relay counts at most `n` open connections.
  bool open_connections_fall_to(std::int64_t n) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (relay_->metrics().connections.load() > n) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  std::unique_ptr<Relay> relay_;
  std::uint16_t port_ = 0;
};

}  // namespace quatrane::relay::testing
