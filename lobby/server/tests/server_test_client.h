// A protocol client for the server tests: a real TCP connection on loopback
// whose received lines are collected by a reader thread.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "common/line_splitter.h"
#include "common/transport.h"
#include "lobby/server/server.h"

namespace quatrane::server::testing {

using namespace std::chrono_literals;

class TestClient {
 public:
  explicit TestClient(std::uint16_t port, const std::string& local_address = {}) {
    common::TcpOptions options;
    options.local_address = local_address;
    auto result = common::connect_tcp("127.0.0.1", port, options);
    EXPECT_TRUE(result.transport) << result.error;
    transport_ = std::move(result.transport);
    if (transport_) reader_ = std::thread([this] { read_loop(); });
  }
  ~TestClient() {
    close();
    if (reader_.joinable()) reader_.join();
  }

  void send(const std::string& line) { EXPECT_FALSE(transport_->send(line)) << line; }
  void send_raw(const std::string& bytes) {
    EXPECT_FALSE(transport_->send(bytes, common::LineEnd::NONE));
  }
  // For traffic that the server may cut off at any time.
  void send_unchecked(const std::string& bytes) { transport_->send(bytes, common::LineEnd::NONE); }
  void close() {
    if (transport_) transport_->shutdown();
  }

  // The next line, or nothing after the time-out.
  std::optional<std::string> next(std::chrono::milliseconds timeout = 5s) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, timeout, [this] { return !lines_.empty() || ended_; });
    if (lines_.empty()) return std::nullopt;
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    return line;
  }
  // Reads lines until one equals `line`; false if it never comes.
  bool wait_for(const std::string& line, std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      auto got = next(std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now()));
      if (!got) return false;
      if (*got == line) return true;
    }
    return false;
  }
  // Reads lines until one starts with `prefix` and returns it.
  std::optional<std::string> wait_prefix(const std::string& prefix,
                                         std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      auto got = next(left);
      if (!got) return std::nullopt;
      if (got->rfind(prefix, 0) == 0) return got;
    }
  }
  // Takes what has arrived so far, after a round trip through the server so
  // that every earlier line is in, and returns it.
  std::vector<std::string> drain() {
    send("PING");
    std::vector<std::string> skipped;
    while (auto line = next()) {
      if (*line == "PONG") return skipped;
      skipped.push_back(*line);
    }
    ADD_FAILURE() << "no PONG";
    return skipped;
  }
  bool ended() {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, 5s, [this] { return ended_; });
    return ended_;
  }

 private:
  void read_loop() {
    common::LineSplitter splitter(64 * 1024 * 1024);
    std::vector<std::string> got;
    while (true) {
      auto r = transport_->receive();
      if (r.kind != common::Received::Kind::DATA) break;
      got.clear();
      splitter.feed(r.data, got);
      std::lock_guard lock(mutex_);
      for (auto& line : got) lines_.push_back(std::move(line));
      cv_.notify_all();
    }
    std::lock_guard lock(mutex_);
    ended_ = true;
    cv_.notify_all();
  }

  std::unique_ptr<common::Transport> transport_;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::string> lines_;
  bool ended_ = false;
};

// A server on a free loopback port, run by its controller.
class ServerFixture : public ::testing::Test {
 protected:
  void SetUp() override { start(ServerOptions{"127.0.0.1", 0}); }
  void TearDown() override { controller_->stop(); }

  // Replaces the running server by one with these options.
  void start(const ServerOptions& options) {
    if (controller_) controller_->stop();
    controller_ = std::make_unique<ServerController>(options);
    ASSERT_TRUE(controller_->start());
    port_ = controller_->server().port();
  }

  // A lobby connection past its greeting.
  std::unique_ptr<TestClient> lobby(const std::string& local_address = {}) {
    auto client = std::make_unique<TestClient>(port_, local_address);
    EXPECT_EQ(client->next(), "REQUEST_NAME");
    return client;
  }
  // Joins with NAME and returns the connection past its WELCOME.
  std::unique_ptr<TestClient> join(const std::string& name, std::string* player_id = nullptr,
                                   const std::string& local_address = {}) {
    auto client = lobby(local_address);
    client->send("NAME|" + name);
    const auto welcome = client->wait_prefix("WELCOME|");
    EXPECT_TRUE(welcome) << name;
    if (welcome && player_id) *player_id = common::split_fields(*welcome)[2];
    return client;
  }
  std::unique_ptr<TestClient> host(const std::string& name = "Hana") {
    auto client = lobby();
    client->send("HOST|" + name + "||PRIVATE");
    EXPECT_TRUE(client->wait_prefix("WELCOME|" + name + "|HOST|"));
    return client;
  }
  std::unique_ptr<TestClient> game(const std::string& name, const std::string& local = {}) {
    auto client = lobby(local);
    client->send("GAME_CONNECT|" + name);
    return client;
  }
  SessionSnapshot snapshot() { return controller_->server().snapshot(); }

  std::unique_ptr<ServerController> controller_;
  std::uint16_t port_ = 0;
};

}  // namespace quatrane::server::testing
