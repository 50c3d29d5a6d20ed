#include "lobby/server/connection.h"

#include <boost/asio/write.hpp>
#include <chrono>
#include <vector>

namespace quatrane::server {

namespace asio = boost::asio;

namespace {
// How long a closing connection may take to hand its last lines over.
constexpr auto MAX_FLUSH = std::chrono::seconds(2);
// Lines gathered into one write.
constexpr std::size_t MAX_BATCH = 64;
}  // namespace

Connection::Connection(asio::ip::tcp::socket socket, std::uint64_t id)
    : socket_(std::move(socket)), id_(id) {
  boost::system::error_code ec;
  const auto remote = socket_.remote_endpoint(ec);
  if (!ec) {
    peer_address_ = remote.address().to_string();
    peer_label_ = peer_address_ + ":" + std::to_string(remote.port());
  } else {
    peer_address_ = peer_label_ = "unknown";
  }
  socket_.set_option(asio::ip::tcp::no_delay(true), ec);
  writer_ = std::thread([this] { writer_loop(); });
}

Connection::~Connection() {
  shutdown();
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake_.notify_all();
  if (writer_.joinable()) writer_.join();
  boost::system::error_code ec;
  socket_.close(ec);
}

bool Connection::send_line(std::string_view line, std::string* error) {
  bool overflow = false;
  {
    std::lock_guard lock(mutex_);
    if (closing_ || failed_) {
      if (error) *error = "connection is closed";
      return false;
    }
    if (queued_bytes_ + line.size() + 1 > MAX_QUEUED_BYTES) {
      failed_ = true;
      overflow = true;
    } else {
      std::string item;
      item.reserve(line.size() + 1);
      item.append(line);
      item.push_back('\n');
      queued_bytes_ += item.size();
      queue_.push_back(std::move(item));
    }
  }
  if (overflow) {
    if (error) *error = "send queue full, peer is not reading";
    shutdown();
    wake_.notify_all();
    return false;
  }
  wake_.notify_one();
  return true;
}

std::size_t Connection::read_some(char* data, std::size_t size, boost::system::error_code& ec) {
  return socket_.read_some(asio::buffer(data, size), ec);
}

void Connection::shutdown() {
  std::lock_guard lock(mutex_);
  if (shut_) return;
  shut_ = true;
  boost::system::error_code ec;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
}

void Connection::finish() {
  {
    std::unique_lock lock(mutex_);
    closing_ = true;
    wake_.notify_all();
    wake_.wait_for(lock, MAX_FLUSH, [this] { return queue_.empty() || failed_; });
  }
  shutdown();
  wake_.notify_all();
  if (writer_.joinable()) writer_.join();
}

void Connection::writer_loop() {
  std::vector<std::string> batch;
  std::vector<asio::const_buffer> buffers;
  while (true) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return !queue_.empty() || closing_ || failed_; });
      if (failed_ || (queue_.empty() && closing_)) return;
      batch.clear();
      while (!queue_.empty() && batch.size() < MAX_BATCH) {
        batch.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
    }
    buffers.clear();
    std::size_t bytes = 0;
    for (const auto& item : batch) {
      buffers.emplace_back(asio::buffer(item));
      bytes += item.size();
    }
    boost::system::error_code ec;
    asio::write(socket_, buffers, ec);
    {
      std::lock_guard lock(mutex_);
      queued_bytes_ -= bytes;
      if (ec) failed_ = true;
      if (queue_.empty() || ec) wake_.notify_all();  // finish() waits for the drain
    }
    if (ec) {
      shutdown();
      return;
    }
  }
}

}  // namespace quatrane::server
