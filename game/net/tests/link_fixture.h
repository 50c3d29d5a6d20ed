// A game link over a headless shell with its records in a temporary data
// folder, talking to a stand-in server on a free loopback port: the test
// reads what the link sends and writes what it should receive.
#pragma once

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/line_splitter.h"
#include "game/net/net_link.h"
#include "game/net/shell_link_host.h"
#include "game/shell/tests/records_fixture.h"

namespace quatrane::net::testing {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace std::chrono_literals;

// Waits (without a fixed sleep) until the condition holds or the time is up.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = 5s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// One accepted connection: lines read on a thread of its own.
class Peer {
 public:
  explicit Peer(tcp::socket socket) : socket_(std::move(socket)) {
    reader_ = std::thread([this] { read_loop(); });
  }
  ~Peer() {
    close();
    if (reader_.joinable()) reader_.join();
  }

  void send(const std::string& text) {
    boost::system::error_code ec;
    asio::write(socket_, asio::buffer(text), ec);
  }
  void send_line(const std::string& line) { send(line + "\n"); }

  // The next line the link sent, waiting at most `limit`.
  std::optional<std::string> next_line(std::chrono::milliseconds limit = 5s) {
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, limit, [this] { return !lines_.empty() || closed_; })) return {};
    if (lines_.empty()) return {};
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    return line;
  }

  // Skips lines until one begins with the prefix; answers it.
  std::optional<std::string> line_starting(const std::string& prefix,
                                           std::chrono::milliseconds limit = 5s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      auto line = next_line(std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now()));
      if (!line) return {};
      if (line->starts_with(prefix)) return line;
    }
    return {};
  }

  void close() {
    boost::system::error_code ec;
    socket_.shutdown(tcp::socket::shutdown_both, ec);
  }

 private:
  void read_loop() {
    common::LineSplitter splitter;
    char buffer[4096];
    for (;;) {
      boost::system::error_code ec;
      const std::size_t n = socket_.read_some(asio::buffer(buffer), ec);
      if (ec || n == 0) break;
      std::vector<std::string> got;
      splitter.feed(std::string_view(buffer, n), got);
      std::lock_guard lock(mutex_);
      for (auto& l : got) lines_.push_back(std::move(l));
      cv_.notify_all();
    }
    std::lock_guard lock(mutex_);
    closed_ = true;
    cv_.notify_all();
  }

  tcp::socket socket_;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::string> lines_;
  bool closed_ = false;
};

// Accepts connections on a free port.
class StandInServer {
 public:
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

  std::unique_ptr<Peer> accept() {
    tcp::socket socket(io_);
    boost::system::error_code ec;
    acceptor_.accept(socket, ec);
    if (ec) return nullptr;
    return std::make_unique<Peer>(std::move(socket));
  }

 private:
  asio::io_context io_;
  tcp::acceptor acceptor_{io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
};

class LinkFixture : public shell::testing::RecordsFixture {
 protected:
  // Starts the link as `name` with these owners (W, B, R, G order does not
  // matter) and accepts its connection.
  void start_link(const std::string& name, const std::map<char, std::string>& owners, bool is_host,
                  ConnectionOptions options = fast_options()) {
    auto& settings = shell.network.settings;
    settings.network_game = true;
    settings.local_player_name = name;
    settings.network_board_owners = owners;
    settings.server_address = "127.0.0.1";
    settings.network_is_host = is_host;
    options.port = server.port();
    link = std::make_unique<NetLink>(host, sink(), std::move(options));
    install_link_hooks(shell, records, *link);
    std::thread accepting([this] { peer = server.accept(); });
    link->start();
    accepting.join();
    ASSERT_TRUE(peer);
  }

  static ConnectionOptions fast_options() {
    ConnectionOptions options;
    options.backoff = {20ms};
    options.retry_every = 20ms;
    options.connect_timeout = 2s;
    return options;
  }

  LineSink sink() {
    return [this](std::string_view line) {
      std::lock_guard lock(net_mutex);
      net_lines.emplace_back(line);
    };
  }

  bool net_line(const std::string& prefix) {
    std::lock_guard lock(net_mutex);
    for (const auto& l : net_lines) {
      if (l.starts_with(prefix)) return true;
    }
    return false;
  }
  bool wait_net_line(const std::string& prefix) {
    return eventually([&] { return net_line(prefix); });
  }

  // One frame's network sections (lobby commands have nothing to do here).
  void frame(bool simulation_paused = false) {
    ASSERT_FALSE(link->session_ended());
    link->before_lobby_commands();
    link->after_lobby_commands(simulation_paused);
  }

  // Plays a move at this screen as a click would, with its send.
  void play_local(const std::string& from, const std::string& to) {
    auto f = rules::parse_square(from), t = rules::parse_square(to);
    ASSERT_TRUE(f && t);
    shell::handle_board_click(shell, *f);
    ASSERT_TRUE(shell.turn.selected_piece) << from;
    shell::handle_board_click(shell, *t);
    ASSERT_FALSE(shell.turn.selected_piece);
  }

  rules::PiecePtr at(const std::string& square) const {
    return shell.turn.game.piece_ptr_at(*rules::parse_square(square));
  }

  int moves_played() const { return static_cast<int>(shell.turn.move_history.size()); }

  ShellLinkHost host{shell, records};
  StandInServer server;
  std::unique_ptr<Peer> peer;
  std::mutex net_mutex;
  std::vector<std::string> net_lines;
  // Declared last: it goes first, before the server and shell it uses.
  std::unique_ptr<NetLink> link;

  void TearDown() override { link.reset(); }
};

}  // namespace quatrane::net::testing
