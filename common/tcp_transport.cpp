// TCP transport: synchronous reads and writes on an Asio socket; connecting
// runs asynchronously only to honour the time-out.
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <mutex>

#include "common/transport.h"

namespace quatrane::common {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

class TcpTransport final : public Transport {
 public:
  TcpTransport(std::unique_ptr<asio::io_context> io, tcp::socket socket, std::size_t chunk)
      : io_(std::move(io)), socket_(std::move(socket)), chunk_(chunk), buffer_(chunk) {}

  ~TcpTransport() override {
    shutdown();
    boost::system::error_code ec;
    socket_.close(ec);
  }

  std::optional<std::string> send(std::string_view message, LineEnd end) override {
    std::lock_guard lock(send_mutex_);
    boost::system::error_code ec;
    if (end == LineEnd::LF) {
      static constexpr char LF = '\n';
      const std::array<asio::const_buffer, 2> parts{asio::buffer(message.data(), message.size()),
                                                    asio::buffer(&LF, 1)};
      asio::write(socket_, parts, ec);
    } else {
      asio::write(socket_, asio::buffer(message.data(), message.size()), ec);
    }
    if (ec) return ec.message();
    return std::nullopt;
  }

  Received receive() override {
    boost::system::error_code ec;
    const std::size_t n = socket_.read_some(asio::buffer(buffer_.data(), chunk_), ec);
    if (ec == asio::error::eof || (!ec && n == 0)) return {Received::Kind::CLOSED, {}};
    if (ec) return {Received::Kind::ERROR, ec.message()};
    return {Received::Kind::DATA, std::string(buffer_.data(), n)};
  }

  void shutdown() override {
    std::lock_guard lock(shut_mutex_);
    if (shut_) return;
    shut_ = true;
    boost::system::error_code ec;
    socket_.shutdown(tcp::socket::shutdown_both, ec);
  }

  void close(std::chrono::milliseconds) override { shutdown(); }

  bool framed() const override { return false; }

 private:
  std::unique_ptr<asio::io_context> io_;
  tcp::socket socket_;
  std::size_t chunk_;
  std::vector<char> buffer_;
  std::mutex send_mutex_;
  std::mutex shut_mutex_;
  bool shut_ = false;
};

}  // namespace

ConnectResult connect_tcp(const std::string& host, std::uint16_t port, const TcpOptions& options) {
  auto io = std::make_unique<asio::io_context>();
  tcp::socket socket(*io);
  boost::system::error_code result = asio::error::timed_out;
  bool finished = false;

  tcp::resolver resolver(*io);
  tcp::resolver::results_type endpoints;
  boost::system::error_code ec;
  endpoints = resolver.resolve(host, std::to_string(port), ec);
  if (ec) return connect_failed("cannot resolve " + host + ": " + ec.message());

  if (!options.local_address.empty()) {
    const auto local = asio::ip::make_address(options.local_address, ec);
    if (!ec) socket.open(local.is_v6() ? tcp::v6() : tcp::v4(), ec);
    if (!ec) socket.bind(tcp::endpoint(local, 0), ec);
    if (ec) return connect_failed("cannot bind " + options.local_address + ": " + ec.message());
    // Connect only to endpoints of the bound address family.
    for (const auto& entry : endpoints) {
      if (entry.endpoint().protocol() != (local.is_v6() ? tcp::v6() : tcp::v4())) continue;
      socket.async_connect(entry.endpoint(), [&](const boost::system::error_code& e) {
        result = e;
        finished = true;
      });
      break;
    }
  } else {
    asio::async_connect(socket, endpoints,
                        [&](const boost::system::error_code& e, const tcp::endpoint&) {
                          result = e;
                          finished = true;
                        });
  }
  io->run_for(options.connect_timeout);
  if (!finished) {
    socket.close(ec);
    io->run();  // lets the aborted handler finish before the locals go
    return connect_failed("connection to " + host + " timed out");
  }
  if (result) return connect_failed("cannot connect to " + host + ": " + result.message());
  socket.set_option(tcp::no_delay(true), ec);
  io->restart();
  return connect_succeeded(
      std::make_unique<TcpTransport>(std::move(io), std::move(socket), options.chunk_bytes));
}

}  // namespace quatrane::common
