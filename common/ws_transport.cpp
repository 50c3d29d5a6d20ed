// WebSocket transport (ws and wss) on Boost.Beast. All operations run on one
// I/O thread of the transport's own, so the automatic control frames of a
// read never interleave with a send; the public calls block on the result.
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <future>
#include <thread>

#include "common/transport.h"

namespace quatrane::common {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using asio::ip::tcp;

namespace {

struct Url {
  bool secure = false;
  std::string host;
  std::string port;
  std::string target;  // path and query
};

// Splits the address by hand. With wss, "host?x=1" gives port 443 and target "/?x=1". The port
// text is not checked here; a bad one surfaces as a resolve error in connect_lowest.
std::optional<Url> parse_url(const std::string& url) {
  Url out;
  std::string_view rest = url;
  if (rest.starts_with("wss://")) {
    out.secure = true;
    rest.remove_prefix(6);
  } else if (rest.starts_with("ws://")) {
    rest.remove_prefix(5);
  } else {
    return std::nullopt;
  }
  const std::size_t slash = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, slash);
  out.target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  if (out.target.front() == '?') out.target.insert(0, "/");
  if (authority.starts_with("[")) {  // [v6 address]:port
    // For "[::1]:81" close is 4, the host becomes "::1", and ":81" is left for the port. The
    // brackets keep the address's own colons out of the port search.
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    out.host = std::string(authority.substr(1, close - 1));
    authority.remove_prefix(close + 1);
    if (authority.starts_with(":")) out.port = std::string(authority.substr(1));
  } else {
    const std::size_t colon = authority.rfind(':');
    out.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) out.port = std::string(authority.substr(colon + 1));
  }
  if (out.host.empty()) return std::nullopt;
  if (out.port.empty()) out.port = out.secure ? "443" : "80";
  return out;
}

// Set-up runs on the caller's thread: connect, handshakes, then start_thread. From then on the
// queue, the read buffer and the broken flag belong to the I/O thread, so they need no lock. A
// send or receive before start_thread would wait forever, as nobody runs what it posts; on the I/O
// thread it would wait for itself.
template <class Stream>
class WsTransport final : public Transport {
 public:
  // `keep` holds what the stream refers to (the TLS context) for its life.
  template <class... Args>
  explicit WsTransport(std::shared_ptr<void> keep, Args&&... args)
      : keep_(std::move(keep)), ws_(io_, std::forward<Args>(args)...) {}

  // shutdown goes through the I/O thread, so it has to come before that thread is stopped. If
  // connecting failed there is no thread, and neither call waits.
  ~WsTransport() override {
    shutdown();
    stop_thread();
  }

  asio::io_context& io() { return io_; }
  websocket::stream<Stream>& ws() { return ws_; }

  // Called once the handshake is done: from now on the I/O thread serves.
  void start_thread() {
    // The work guard keeps run() from returning while nothing is pending. restart() clears the
    // stopped state left by the handshake's run(); without it the new thread would end at once.
    work_.emplace(io_.get_executor());
    io_.restart();
    thread_ = std::thread([this] { io_.run(); });
  }

  std::optional<std::string> send(std::string_view message, LineEnd end) override {
    std::string frame(message);
    if (end == LineEnd::LF) frame.push_back('\n');
    auto done = std::make_shared<std::promise<std::optional<std::string>>>();
    auto result = done->get_future();
    asio::post(io_, [this, frame = std::move(frame), done]() mutable {
      queue_.push_back({std::move(frame), std::move(done)});
      // Beast allows one write at a time. A frame that finds the queue empty starts writing; with
      // three quick sends the sizes are 1, 2 and 3, so the first starts, and each completed write
      // starts the next.
      if (queue_.size() == 1) write_next();
    });
    return result.get();
  }

  Received receive() override {
    auto done = std::make_shared<std::promise<Received>>();
    auto result = done->get_future();
    asio::post(io_, [this, done] {
      if (broken_) {
        done->set_value({Received::Kind::CLOSED, {}});
        return;
      }
      ws_.async_read(read_buffer_, [this, done](beast::error_code ec, std::size_t) {
        // CLOSED covers both a closing handshake and a bare end of the stream. A read cut off by
        // our own drop_socket may come back as ERROR instead.
        if (ec == websocket::error::closed || ec == asio::error::eof) {
          done->set_value({Received::Kind::CLOSED, {}});
        } else if (ec) {
          done->set_value({Received::Kind::ERROR, ec.message()});
        } else {
          done->set_value({Received::Kind::DATA, beast::buffers_to_string(read_buffer_.data())});
        }
        // Reads append to the buffer, so without this "B" after "A" would arrive as "AB". A
        // receive posted meanwhile still runs after this handler, on the same thread.
        read_buffer_.consume(read_buffer_.size());
      });
    });
    return result.get();
  }

  void shutdown() override {
    // Shared with the handler, because the wait below may time out and return while the handler
    // still has to set the result.
    auto done = std::make_shared<std::promise<void>>();
    auto result = done->get_future();
    asio::post(io_, [this, done] {
      drop_socket();
      done->set_value();
    });
    if (thread_.joinable()) result.wait_for(std::chrono::seconds(2));
  }

  void close(std::chrono::milliseconds timeout) override {
    auto done = std::make_shared<std::promise<void>>();
    auto result = done->get_future();
    asio::post(io_, [this, done] {
      if (broken_) {
        done->set_value();
        return;
      }
      ws_.async_close(websocket::close_code::normal,
                      [done](beast::error_code) { done->set_value(); });
    });
    if (thread_.joinable()) result.wait_for(timeout);
    shutdown();
  }

  bool framed() const override { return true; }

 private:
  // The write refers to the frame's own bytes. A deque does not move its elements on push_back,
  // and the front is popped only once no write uses it, so the bytes stay put.
  struct Pending {
    std::string frame;
    std::shared_ptr<std::promise<std::optional<std::string>>> done;
  };

  void write_next() {
    if (broken_) {
      fail_queue("connection is closed");
      return;
    }
    ws_.text(true);
    ws_.async_write(asio::buffer(queue_.front().frame), [this](beast::error_code ec, std::size_t) {
      queue_.front().done->set_value(ec ? std::optional<std::string>(ec.message()) : std::nullopt);
      queue_.pop_front();
      // After a failed write the rest still get their turn; once the socket is dropped, write_next
      // fails them all together.
      if (!queue_.empty()) write_next();
    });
  }

  // Each waiting send blocks on its future, so each promise must be set or its caller would never
  // return.
  void fail_queue(const std::string& why) {
    while (!queue_.empty()) {
      queue_.front().done->set_value(why);
      queue_.pop_front();
    }
  }

  void drop_socket() {
    // close, shutdown and the destructor all end here, so a second call does nothing. The flag
    // turns later reads into CLOSED and makes waiting sends fail.
    if (broken_) return;
    broken_ = true;
    beast::error_code ec;
    auto& socket = beast::get_lowest_layer(ws_).socket();
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
  }

  void stop_thread() {
    work_.reset();
    // The socket is closed by now; what is still pending (an unanswered
    // closing handshake keeps its own 30 s timer) is abandoned.
    io_.stop();
    if (thread_.joinable()) thread_.join();
  }

  // Order matters: members are destroyed from last to first, so the stream goes before the TLS
  // context it refers to, and both before the io_context.
  asio::io_context io_;
  std::shared_ptr<void> keep_;
  websocket::stream<Stream> ws_;
  beast::flat_buffer read_buffer_;
  std::deque<Pending> queue_;
  bool broken_ = false;  // touched on the I/O thread only
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  std::thread thread_;
};

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// Resolves and connects the lowest layer, running the transport's own
// io_context on this thread until done or timed out.
template <class T>
std::string connect_lowest(T& transport, const Url& url, std::chrono::milliseconds timeout) {
  tcp::resolver resolver(transport.io());
  beast::error_code ec;
  const auto endpoints = resolver.resolve(url.host, url.port, ec);
  if (ec) return "cannot resolve " + url.host + ": " + ec.message();
  auto& lowest = beast::get_lowest_layer(transport.ws());
  lowest.expires_after(timeout);
  // Counts as failure unless the handler overwrites it. run() returns once no work is left, so the
  // handler's references to locals stay valid.
  beast::error_code result = asio::error::timed_out;
  lowest.async_connect(endpoints, [&](beast::error_code e, const tcp::endpoint&) { result = e; });
  transport.io().restart();
  transport.io().run();
  if (result) return "cannot connect to " + url.host + ":" + url.port + ": " + result.message();
  return {};
}

template <class T>
ConnectResult finish_handshake(std::unique_ptr<T> transport, const Url& url,
                               std::chrono::milliseconds timeout) {
  auto& ws = transport->ws();
  // Each stage starts a fresh time-out: with the default 10 s, a wss connection may spend 10 s
  // each on connecting, TLS and the upgrade.
  beast::get_lowest_layer(ws).expires_after(timeout);
  websocket::response_type response;
  beast::error_code result;
  const std::string host_field = url.host + ":" + url.port;
  ws.async_handshake(response, host_field, url.target, [&](beast::error_code e) { result = e; });
  transport->io().restart();
  transport->io().run();
  if (result) {
    ConnectResult out = connect_failed("WebSocket handshake failed: " + result.message());
    if (response.result_int() != 0 &&
        response.result() != beast::http::status::switching_protocols) {
      out.handshake_status = static_cast<int>(response.result_int());
      out.handshake_text =
          response.body().empty() ? std::string(response.reason()) : response.body();
      // A 403 with body "ERROR|Game password not found" ends in "(403): ERROR|Game password not
      // found". An empty body is replaced by the reason phrase.
      out.error = "server refused the WebSocket upgrade (" + std::to_string(out.handshake_status) +
                  "): " + out.handshake_text;
    }
    return out;
  }
  // The deadline set above would otherwise still be armed and cut off the live connection.
  beast::get_lowest_layer(ws).expires_never();
  // No idle pings of our own: the lobby runs its own heartbeat.
  ws.set_option(websocket::stream_base::timeout{std::chrono::seconds(30),
                                                websocket::stream_base::none(), false});
  transport->start_thread();
  return connect_succeeded(std::move(transport));
}

}  // namespace

ConnectResult connect_websocket(const std::string& url_text, const WebSocketOptions& options) {
  const auto url = parse_url(url_text);
  if (!url) return connect_failed("not a ws:// or wss:// address: " + url_text);

  if (!url->secure) {
    auto transport = std::make_unique<WsTransport<PlainStream>>(nullptr);
    if (auto error = connect_lowest(*transport, *url, options.connect_timeout); !error.empty()) {
      return connect_failed(error);
    }
    return finish_handshake(std::move(transport), *url, options.connect_timeout);
  }

  // The context must outlive the stream: it is shared with the transport.
  auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
  beast::error_code ec;
  context->set_default_verify_paths(ec);
  if (ec) return connect_failed("cannot load the system certificate store: " + ec.message());
  if (!options.extra_ca_pem.empty()) {
    context->add_certificate_authority(asio::buffer(options.extra_ca_pem), ec);
    if (ec) return connect_failed("cannot read the extra certificate authority: " + ec.message());
  }
  // Without this a client would accept an unverified certificate. It has to precede the stream,
  // which takes its settings from the context when built.
  context->set_verify_mode(asio::ssl::verify_peer);

  auto transport = std::make_unique<WsTransport<TlsStream>>(context, *context);
  auto& tls = transport->ws().next_layer();
  // The server name goes out for host names only; an address is not one.
  beast::error_code not_address;
  asio::ip::make_address(url->host, not_address);
  if (not_address && !SSL_set_tlsext_host_name(tls.native_handle(), url->host.c_str())) {
    return connect_failed("cannot set the TLS server name");
  }
  // The chain check alone would accept a trusted certificate issued for another host; this also
  // compares the name or address.
  tls.set_verify_callback(asio::ssl::host_name_verification(url->host));
  if (auto error = connect_lowest(*transport, *url, options.connect_timeout); !error.empty()) {
    return connect_failed(error);
  }
  beast::get_lowest_layer(transport->ws()).expires_after(options.connect_timeout);
  beast::error_code tls_result;
  // TLS must stand before the upgrade request is written through it. A rejected certificate shows
  // up in tls_result with OpenSSL's reason.
  tls.async_handshake(asio::ssl::stream_base::client, [&](beast::error_code e) { tls_result = e; });
  transport->io().restart();
  transport->io().run();
  if (tls_result) {
    return connect_failed("TLS handshake with " + url->host + " failed: " + tls_result.message());
  }
  return finish_handshake(std::move(transport), *url, options.connect_timeout);
}

}  // namespace quatrane::common
