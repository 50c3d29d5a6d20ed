/*
 * Serves one TCP connection by running its own io_context on the thread that calls run(), which
 * blocks until the connection is over. Reads, writes, timers and handlers run there, while
 * send_line(), shutdown(), end() and after() hand their work over with post. The mutex guards the
 * send queue, its byte count and the writing, closing and failed flags. Ending goes through
 * reading_over(), which lets queued lines drain for a bounded time before close_socket().
 */
#include "lobby/server/connection.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

namespace quatrane::server {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {
// How long a closing connection may take to hand its last lines over.
constexpr auto MAX_FLUSH = std::chrono::seconds(2);
// Lines gathered into one write.
constexpr std::size_t MAX_BATCH = 64;

bool is_own_loopback(const asio::ip::address& address) {
  if (address.is_v4()) return address.to_v4() == asio::ip::address_v4::loopback();
  const auto v6 = address.to_v6();
  if (v6.is_v4_mapped()) {
    return asio::ip::make_address_v4(asio::ip::v4_mapped, v6) == asio::ip::address_v4::loopback();
  }
  return v6.is_loopback();
}
}  // namespace

Connection::Connection(std::uint64_t id) : socket_(io_), flush_timer_(io_), id_(id) {}

Connection::~Connection() {
  boost::system::error_code ec;
  socket_.close(ec);
}

void Connection::accepted() {
  boost::system::error_code ec;
  const auto remote = socket_.remote_endpoint(ec);
  if (!ec) {
    peer_address_ = remote.address().to_string();
    peer_label_ = peer_address_ + ":" + std::to_string(remote.port());
    from_loopback_ = is_own_loopback(remote.address());
  }
  socket_.set_option(tcp::no_delay(true), ec);
}

// io_.run() returns once no read, write, wait or posted task is left, so the handlers can be
// released after it.
void Connection::run(ConnectionHandlers handlers, std::size_t read_bytes) {
  handlers_ = std::move(handlers);
  read_buffer_.resize(read_bytes);
  read_next();
  io_.run();
  close_socket();
  handlers_ = {};  // they may hold references to their owner
  timers_.clear();
}

// A line costs its length plus the newline: "abc" takes 4 bytes, and a queue filled exactly to
// MAX_QUEUED_BYTES is still accepted. Only the call that finds writing_ false posts write_next(),
// which keeps a single write chain going.
bool Connection::send_line(std::string_view line, std::string* error) {
  bool overflow = false;
  bool kick = false;
  {
    std::lock_guard lock(mutex_);
    if (closing_ || failed_) {
      if (error) *error = "connection is closed";
      return false;
    }
    if (queued_bytes_ + line.size() + 1 > MAX_QUEUED_BYTES) {
      overflow = true;
    } else {
      std::string item;
      item.reserve(line.size() + 1);
      item.append(line);
      item.push_back('\n');
      queued_bytes_ += item.size();
      queue_.push_back(std::move(item));
      kick = !writing_;
      writing_ = true;
    }
  }
  // Handled outside the locked block because shutdown() locks the same mutex.
  if (overflow) {
    if (error) *error = "send queue full, peer is not reading";
    shutdown();
    return false;
  }
  if (kick) asio::post(io_, [this] { write_next(); });
  return true;
}

// Abandons lines still queued, since failed_ makes write_next() stop taking them; end() lets them
// go out first.
void Connection::shutdown() {
  {
    std::lock_guard lock(mutex_);
    if (failed_) return;
    failed_ = true;
    closing_ = true;
  }
  asio::post(io_, [this] {
    if (socket_closed_) return;
    boost::system::error_code ec;
    socket_.shutdown(tcp::socket::shutdown_both, ec);
    socket_.cancel(ec);
  });
}

void Connection::end() {
  asio::post(io_, [this] { stop_reading(); });
}

void Connection::after(std::chrono::milliseconds delay, std::function<void()> task) {
  asio::post(io_, [this, delay, task = std::move(task)]() mutable {
    if (socket_closed_) return;
    auto timer = std::make_unique<asio::steady_timer>(io_, delay);
    timer->async_wait([this, task = std::move(task)](const boost::system::error_code& ec) {
      // A wait that expired just before close_socket() cancelled it can still report success,
      // hence the second check.
      if (!ec && !socket_closed_) task();
    });
    // Destroying a timer cancels its wait, so it is kept here until run() finishes.
    timers_.push_back(std::move(timer));
  });
}

void Connection::read_next() {
  read_pending_ = true;
  socket_.async_read_some(
      asio::buffer(read_buffer_), [this](const boost::system::error_code& ec, std::size_t n) {
        read_pending_ = false;
        if (ec || n == 0 || ending_) {
          reading_over();
          return;
        }
        if (!handlers_.on_data(std::string_view(read_buffer_.data(), n)) || ending_) {
          reading_over();
          return;
        }
        read_next();
      });
}

void Connection::stop_reading() {
  if (reading_done_ || ending_) return;
  ending_ = true;
  if (!read_pending_) return;
  bool writing = false;
  {
    std::lock_guard lock(mutex_);
    writing = writing_;
  }
  // Cancelling would also abort a write under way; then write_next cancels
  // the read once the queue is empty.
  boost::system::error_code ec;
  if (!writing) socket_.cancel(ec);
}

void Connection::reading_over() {
  if (reading_done_) return;
  reading_done_ = true;
  ending_ = true;
  // Runs before closing_ is set, so the handler can still queue last lines with send_line().
  if (handlers_.on_end) handlers_.on_end();
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  flush_timer_.expires_after(MAX_FLUSH);
  flush_timer_.async_wait([this](const boost::system::error_code& ec) {
    if (!ec) close_socket();
  });
  drain_or_close();
}

void Connection::drain_or_close() {
  bool idle = false;
  {
    std::lock_guard lock(mutex_);
    idle = failed_ || (queue_.empty() && !writing_);
  }
  if (idle) close_socket();
}

void Connection::write_next() {
  if (socket_closed_) return;
  std::size_t bytes = 0;
  {
    std::lock_guard lock(mutex_);
    if (failed_ || queue_.empty()) {
      writing_ = false;
    } else {
      batch_.clear();
      // With 100 lines waiting and none added, the first write takes 64 and the next 36.
      while (!queue_.empty() && batch_.size() < MAX_BATCH) {
        bytes += queue_.front().size();
        batch_.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
    }
  }
  // Every queued item has at least its newline, so zero bytes means nothing was taken: the queue
  // is empty or the connection failed.
  if (bytes == 0) {
    boost::system::error_code ec;
    if (ending_ && read_pending_) socket_.cancel(ec);
    if (reading_done_) drain_or_close();
    return;
  }
  buffers_.clear();
  for (const auto& item : batch_) buffers_.emplace_back(asio::buffer(item));
  asio::async_write(socket_, buffers_,
                    [this, bytes](const boost::system::error_code& ec, std::size_t) {
                      if (socket_closed_) return;
                      {
                        std::lock_guard lock(mutex_);
                        // Bytes count against the limit until their write completes. After
                        // close_socket() has zeroed the count, the early return above prevents
                        // subtracting them again.
                        queued_bytes_ -= bytes;
                        if (ec) failed_ = closing_ = true;
                      }
                      if (ec) {
                        // The read sees the end and the clean-up follows.
                        boost::system::error_code ignored;
                        socket_.shutdown(tcp::socket::shutdown_both, ignored);
                        socket_.cancel(ignored);
                        if (reading_done_) close_socket();
                        return;
                      }
                      write_next();
                    });
}

void Connection::close_socket() {
  if (socket_closed_) return;
  socket_closed_ = true;
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    queue_.clear();
    queued_bytes_ = 0;
  }
  boost::system::error_code ec;
  socket_.shutdown(tcp::socket::shutdown_both, ec);
  socket_.close(ec);
  flush_timer_.cancel();
  // Cancelled waits complete with an error, which lets io_.run() return without sitting out their
  // delays.
  for (auto& timer : timers_) timer->cancel();
}

}  // namespace quatrane::server
