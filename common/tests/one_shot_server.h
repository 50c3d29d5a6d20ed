// A loopback peer for transport and client tests: serves exactly one
// connection on a free port, on its own thread.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/error.hpp>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace quatrane::common::testing {

class OneShotServer {
 public:
  using tcp = boost::asio::ip::tcp;

  explicit OneShotServer(std::function<void(tcp::socket)> serve) {
    port_ = acceptor_.local_endpoint().port();
    thread_ = std::thread([this, serve = std::move(serve)] {
      tcp::socket socket(io_);
      boost::beast::error_code ec;
      acceptor_.accept(socket, ec);
      if (!ec) serve(std::move(socket));
    });
  }
  ~OneShotServer() {
    // A client that never came must not keep the accept waiting.
    boost::beast::error_code ec;
    acceptor_.close(ec);
    thread_.join();
  }
  OneShotServer(const OneShotServer&) = delete;
  OneShotServer& operator=(const OneShotServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string url(const std::string& scheme, const std::string& path = {}) const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  boost::asio::io_context io_;
  tcp::acceptor acceptor_{io_, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0)};
  std::uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace quatrane::common::testing
