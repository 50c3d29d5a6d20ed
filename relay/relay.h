// The relay server: one listening port, Beast async I/O on one io_context run
// by --threads threads, each connection on its own strand. Plain ws/http, or
// wss/https with --cert/--key.
#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "relay/guards.h"
#include "relay/hub.h"
#include "relay/options.h"
#include "relay/registry.h"

namespace quatrane::relay {

class Relay {
 public:
  explicit Relay(RelayOptions options);
  ~Relay();
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  // Loads TLS files, binds, listens and starts the threads. False, with the
  // reason in *error, when any of it fails.
  bool start(std::string* error);
  // The port actually bound (for --port 0).
  std::uint16_t port() const { return port_; }
  bool secure() const;

  // Stops taking connections, closes every open one with a closing
  // handshake (waiting at most `grace` for them), then ends the threads.
  void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

  Hub& hub() { return *hub_; }
  Metrics& metrics() { return metrics_; }
  const RelayOptions& options() const { return options_; }

  struct Impl;

 private:
  RelayOptions options_;
  Metrics metrics_;
  LocalRegistry registry_;
  std::unique_ptr<Scheduler> scheduler_;
  std::unique_ptr<Hub> hub_;
  std::unique_ptr<Impl> impl_;  // sockets and threads; destroyed first
  std::uint16_t port_ = 0;
  std::vector<std::thread> threads_;
  bool stopped_ = false;
};

}  // namespace quatrane::relay
