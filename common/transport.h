// One connection that carries protocol messages: TCP (a byte stream cut into
// lines by the receiver) or WebSocket (one message per text frame). Both the
// game program and the lobby use it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quatrane::common {

enum class LineEnd { LF, NONE };

struct Received {
  enum class Kind { DATA, CLOSED, ERROR };
  Kind kind = Kind::CLOSED;
  // DATA: the chunk (TCP) or the frame's text (WebSocket). ERROR: the reason.
  std::string data;
};

class Transport {
 public:
  virtual ~Transport() = default;

  // Sends one message whole, followed by a line feed unless `end` is NONE
  // (the relay's bare "PING"). Safe from several threads: messages never
  // interleave. Returns the error text, or nothing on success.
  virtual std::optional<std::string> send(std::string_view message, LineEnd end = LineEnd::LF) = 0;

  // Blocks for the next chunk of the stream or the next frame. One thread
  // receives at a time.
  virtual Received receive() = 0;

  // Ends the connection in both directions; a blocked receive returns.
  // Safe from any thread; errors are ignored.
  virtual void shutdown() = 0;

  // Closes politely (the WebSocket closing handshake), waiting at most
  // `timeout`, then drops the connection. Errors are ignored.
  virtual void close(std::chrono::milliseconds timeout) = 0;

  // True when every receive is one whole message (WebSocket).
  virtual bool framed() const = 0;
};

struct ConnectResult {
  std::unique_ptr<Transport> transport;  // null on failure
  std::string error;                     // why it failed
  // A WebSocket upgrade that the server refused: its HTTP status and text.
  int handshake_status = 0;
  std::string handshake_text;
};

inline ConnectResult connect_failed(std::string error) {
  ConnectResult result;
  result.error = std::move(error);
  return result;
}
inline ConnectResult connect_succeeded(std::unique_ptr<Transport> transport) {
  ConnectResult result;
  result.transport = std::move(transport);
  return result;
}

inline constexpr std::size_t TCP_CHUNK_BYTES = 4096;
inline constexpr auto CONNECT_TIMEOUT = std::chrono::seconds(10);

struct TcpOptions {
  std::size_t chunk_bytes = TCP_CHUNK_BYTES;  // most bytes one receive returns
  std::chrono::milliseconds connect_timeout = CONNECT_TIMEOUT;
  std::string local_address;  // bind before connecting (tests); empty = any
};

ConnectResult connect_tcp(const std::string& host, std::uint16_t port,
                          const TcpOptions& options = {});

struct WebSocketOptions {
  std::chrono::milliseconds connect_timeout = CONNECT_TIMEOUT;
  // PEM text of a further certificate authority to trust besides the system
  // store (a relay with its own certificate, tests). Verification stays on.
  std::string extra_ca_pem;
};

// `url` is "ws://host[:port]/path?query" or "wss://...". wss verifies the
// server certificate and its host name against the system store.
ConnectResult connect_websocket(const std::string& url, const WebSocketOptions& options = {});

}  // namespace quatrane::common
