// One accepted TCP connection of the LAN session server: the handler thread
// reads from it, and a writer thread of its own drains a bounded queue of
// outgoing lines, so a peer that stops reading never blocks the others.
#pragma once

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace quatrane::server {

// Bytes that may wait for a slow reader before the connection is dropped:
// room for a few full game states on top of the socket's own buffers.
inline constexpr std::size_t MAX_QUEUED_BYTES = 4 * 1024 * 1024;

class Connection {
 public:
  Connection(boost::asio::ip::tcp::socket socket, std::uint64_t id);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  std::uint64_t id() const { return id_; }
  // The peer's IP address as text ("127.0.0.1"), without the port.
  const std::string& peer_address() const { return peer_address_; }
  // "address:port", for log lines.
  const std::string& peer_label() const { return peer_label_; }

  // Queues the line and its line feed as one write. Never blocks on the
  // peer. False, with the reason in `error`, once the connection is closed
  // or when its queue is full; a full queue drops the connection.
  bool send_line(std::string_view line, std::string* error = nullptr);

  // Blocks for up to `size` bytes; 0 bytes with `ec` set at the end.
  std::size_t read_some(char* data, std::size_t size, boost::system::error_code& ec);

  // Shuts the socket down in both directions: a blocked read returns and the
  // writer stops. Safe from any thread, errors ignored.
  void shutdown();

  // Lets the writer send what is queued (bounded by `MAX_FLUSH`), then shuts
  // the connection down and waits for the writer. Called once by the handler.
  void finish();

  // Set by the server once the connection's clean-up has run; nothing in the
  // session may refer to it after that.
  void mark_closed() { closed_.store(true); }
  bool closed() const { return closed_.load(); }

 private:
  void writer_loop();

  boost::asio::ip::tcp::socket socket_;
  const std::uint64_t id_;
  std::string peer_address_;
  std::string peer_label_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> queue_;
  std::size_t queued_bytes_ = 0;
  bool closing_ = false;  // no more lines are taken
  bool failed_ = false;   // a write failed or the queue overflowed
  bool shut_ = false;
  std::atomic<bool> closed_{false};
  std::thread writer_;
};

using ConnPtr = std::shared_ptr<Connection>;

}  // namespace quatrane::server
