// TCP transport on Asio. Once connected, every operation on the socket runs on
// one I/O thread of the transport's own (an Asio socket is not safe to use
// from several threads at once, and a shutdown while another thread is in a
// read is such a use); the public calls post their work there and block on
// the result. Connecting runs asynchronously only to honour the time-out.
#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <deque>
#include <future>
#include <thread>

#include "common/transport.h"

namespace quatrane::common {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

class TcpTransport final : public Transport {
 public:
  TcpTransport(std::unique_ptr<asio::io_context> io, tcp::socket socket, std::size_t chunk)
      : io_(std::move(io)),
        socket_(std::move(socket)),
        chunk_(chunk),
        buffer_(chunk),
        work_(io_->get_executor()) {
    thread_ = std::thread([this] { io_->run(); });
  }

  ~TcpTransport() override {
    shutdown();
    work_.reset();
    asio::post(*io_, [this] {
      boost::system::error_code ec;
      socket_.close(ec);
    });
    thread_.join();
  }

  std::optional<std::string> send(std::string_view message, LineEnd end) override {
    std::string bytes(message);
    if (end == LineEnd::LF) bytes.push_back('\n');
    auto done = std::make_shared<std::promise<std::optional<std::string>>>();
    auto result = done->get_future();
    asio::post(*io_, [this, bytes = std::move(bytes), done]() mutable {
      queue_.push_back({std::move(bytes), std::move(done)});
      if (queue_.size() == 1) write_next();
    });
    return result.get();
  }

  Received receive() override {
    auto done = std::make_shared<std::promise<Received>>();
    auto result = done->get_future();
    asio::post(*io_, [this, done] {
      if (broken_) {
        done->set_value({Received::Kind::CLOSED, {}});
        return;
      }
      socket_.async_read_some(
          asio::buffer(buffer_.data(), chunk_),
          [this, done](const boost::system::error_code& ec, std::size_t n) {
            // After our own shutdown the stream has simply ended.
            if (ec == asio::error::eof || broken_ || (!ec && n == 0)) {
              done->set_value({Received::Kind::CLOSED, {}});
            } else if (ec) {
              done->set_value({Received::Kind::ERROR, ec.message()});
            } else {
              done->set_value({Received::Kind::DATA, std::string(buffer_.data(), n)});
            }
          });
    });
    return result.get();
  }

  void shutdown() override {
    auto done = std::make_shared<std::promise<void>>();
    auto result = done->get_future();
    asio::post(*io_, [this, done] {
      if (!broken_) {
        broken_ = true;
        boost::system::error_code ec;
        socket_.shutdown(tcp::socket::shutdown_both, ec);
        socket_.cancel(ec);
      }
      done->set_value();
    });
    result.wait();
  }

  void close(std::chrono::milliseconds) override { shutdown(); }

  bool framed() const override { return false; }

 private:
  struct Pending {
    std::string bytes;
    std::shared_ptr<std::promise<std::optional<std::string>>> done;
  };

  // Runs on the I/O thread; one write at a time, so messages never interleave.
  void write_next() {
    if (broken_ || write_error_) {
      const std::string why = write_error_ ? *write_error_ : "connection is closed";
      while (!queue_.empty()) {
        queue_.front().done->set_value(why);
        queue_.pop_front();
      }
      return;
    }
    asio::async_write(socket_, asio::buffer(queue_.front().bytes),
                      [this](const boost::system::error_code& ec, std::size_t) {
                        // A stream whose write failed is done with: a further
                        // write would wait for a readiness that never comes.
                        if (ec) write_error_ = ec.message();
                        queue_.front().done->set_value(write_error_);
                        queue_.pop_front();
                        if (!queue_.empty()) write_next();
                      });
  }

  std::unique_ptr<asio::io_context> io_;
  tcp::socket socket_;
  std::size_t chunk_;
  std::vector<char> buffer_;
  // Everything below is touched on the I/O thread only.
  std::deque<Pending> queue_;
  std::optional<std::string> write_error_;
  bool broken_ = false;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::thread thread_;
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
