// One accepted TCP connection of the LAN session server. Its own thread runs
// its own I/O context, and every operation on the socket (reads, writes,
// shutdown, close) happens there: other threads only queue lines and post
// requests. A bounded queue of outgoing lines means that a peer that stops
// reading never blocks the others.
#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quatrane::server {

// Bytes that may wait for a slow reader before the connection is dropped:
// room for a few full game states on top of the socket's own buffers.
inline constexpr std::size_t MAX_QUEUED_BYTES = 4 * 1024 * 1024;

// What the owner does with a running connection; both run on its thread.
struct ConnectionHandlers {
  // Bytes as they arrive. False ends the connection (lines already queued
  // are still sent).
  std::function<bool(std::string_view bytes)> on_data;
  // Reading is over (end of stream, an error, shutdown or end). Runs once.
  std::function<void()> on_end;
};

class Connection {
 public:
  explicit Connection(std::uint64_t id);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The socket to accept into; touched by the accepting thread only until
  // run() starts.
  boost::asio::ip::tcp::socket& socket() { return socket_; }
  // Reads the peer's address once the socket is accepted.
  void accepted();

  std::uint64_t id() const { return id_; }
  // The peer's IP address as text ("127.0.0.1"), without the port.
  const std::string& peer_address() const { return peer_address_; }
  // "address:port", for log lines.
  const std::string& peer_label() const { return peer_label_; }
  // The peer is this computer's own 127.0.0.1 or ::1. The rest of 127/8
  // counts as another machine: a local lobby and game always use 127.0.0.1,
  // and tests stand for LAN machines with addresses such as 127.0.0.2.
  bool from_loopback() const { return from_loopback_; }

  // Serves the connection on the calling thread until it is closed, reading
  // at most `read_bytes` at a time.
  void run(ConnectionHandlers handlers, std::size_t read_bytes);

  // Queues the line and its line feed as one write. Never blocks on the
  // peer. False, with the reason in `error`, once the connection is closing
  // or when its queue is full; a full queue drops the connection.
  bool send_line(std::string_view line, std::string* error = nullptr);

  // Drops the connection at once, queued lines included. Any thread.
  void shutdown();
  // Stops reading, sends what is queued (for at most a moment), then
  // closes. Any thread.
  void end();
  // Runs `task` on the connection's thread after `delay`, unless the
  // connection has closed by then.
  void after(std::chrono::milliseconds delay, std::function<void()> task);

  // Set by the server once the connection's clean-up has run; nothing in the
  // session may refer to it after that.
  void mark_closed() { closed_.store(true); }
  bool closed() const { return closed_.load(); }

 private:
  void read_next();
  void stop_reading();
  void reading_over();
  void write_next();
  void drain_or_close();
  void close_socket();

  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  boost::asio::steady_timer flush_timer_;
  const std::uint64_t id_;
  std::string peer_address_ = "unknown";
  std::string peer_label_ = "unknown";
  bool from_loopback_ = false;

  // Touched on the connection's thread only.
  ConnectionHandlers handlers_;
  std::vector<char> read_buffer_;
  std::vector<std::string> batch_;
  std::vector<boost::asio::const_buffer> buffers_;
  std::vector<std::unique_ptr<boost::asio::steady_timer>> timers_;
  bool read_pending_ = false;
  bool ending_ = false;        // no more reads
  bool reading_done_ = false;  // on_end has run
  bool socket_closed_ = false;

  // Shared with the threads that send.
  std::mutex mutex_;
  std::deque<std::string> queue_;
  std::size_t queued_bytes_ = 0;
  bool writing_ = false;  // a write_next is posted or under way
  bool closing_ = false;  // no more lines are taken
  bool failed_ = false;   // dropped: a write failed, the queue overflowed or shutdown()
  std::atomic<bool> closed_{false};
};

using ConnPtr = std::shared_ptr<Connection>;

}  // namespace quatrane::server
