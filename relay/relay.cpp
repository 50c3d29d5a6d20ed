/*
 * Accepts TCP connections, answers plain HTTP requests and turns WebSocket upgrades into links
 * that feed the hub. A Connection is kept alive by its own pending handlers: run() leads to one
 * request, on_request() sorts it, and the read loop passes messages on until closed() gives
 * everything back. Outgoing messages come from other threads through deliver(), wait in a queue
 * under queue_mutex_ and are written one at a time on the connection's strand. Relay::start()
 * opens the listener before the threads, and stop() joins them.
 */
#include "relay/relay.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <mutex>
#include <unordered_set>

#include "common/log.h"

namespace quatrane::relay {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// Requests are a GET line and a few headers; nothing bigger is ours.
constexpr std::uint32_t MAX_REQUEST_HEADER_BYTES = 8 * 1024;
constexpr std::uint64_t MAX_REQUEST_BODY_BYTES = 1024;
// A read buffer that grew for a big message is given back past this size,
// so idle connections stay small.
constexpr std::size_t KEEP_READ_BUFFER_BYTES = 4 * 1024;

void log_line(const std::string& message) {
  common::log(common::SERVER, message);
}

class AsioScheduler final : public Scheduler {
 public:
  explicit AsioScheduler(asio::io_context& io) : io_(io) {}
  void wake_at(const std::shared_ptr<Session>& session, Clock::time_point when) override {
    // The handler owns the timer, since destroying a timer cancels its wait. The session is held
    // weakly, so a pending wake-up does not keep it in memory. Sessions call this with their mutex
    // held and expire() takes that same mutex; this works because async_wait() does not run its
    // handler inside the call.
    auto timer = std::make_shared<asio::steady_timer>(io_, when);
    timer->async_wait([timer, weak = std::weak_ptr<Session>(session)](beast::error_code ec) {
      if (ec) return;
      if (auto s = weak.lock()) s->expire(Clock::now());
    });
  }

 private:
  asio::io_context& io_;
};

// What stop() needs of every connection, plain or TLS.
class Closable {
 public:
  virtual ~Closable() = default;
  virtual void close_for_stop() = 0;
};

}  // namespace

struct Relay::Impl {
  Impl(Relay& relay, int threads) : relay(relay), io(threads), acceptor(io) {}

  // Declared before the io_context, so they outlive the handlers (and the
  // connections in them) that its destruction destroys.
  Relay& relay;
  std::optional<asio::ssl::context> tls;
  std::unique_ptr<AddressGuard> guard;
  std::atomic<bool> stopping{false};
  std::mutex open_mutex;  // taken when a connection opens or closes
  // Raw pointers, valid while open_mutex is held: a connection erases itself under that lock in
  // closed() or, at the latest, in its destructor.
  std::unordered_set<Closable*> open;

  asio::io_context io;
  tcp::acceptor acceptor;

  void accept();
  template <class Stream>
  void start_connection(Stream stream, tcp::endpoint peer);
};

namespace {

template <class Stream>
class Connection final : public Link,
                         public Closable,
                         public std::enable_shared_from_this<Connection<Stream>> {
 public:
  // Members are initialised in the order they are declared, so limits_ must stay ahead of budget_,
  // and ws_ ahead of opening_timer_, which takes its executor. The base gets peer_address before
  // the last member moves it away.
  Connection(Relay::Impl& impl, Stream&& stream, std::string peer_address)
      : Link(peer_address),
        impl_(impl),
        hub_(impl.relay.hub()),
        limits_(impl.relay.options().limits),
        ws_(std::move(stream)),
        budget_(limits_.message_rate, limits_.message_burst),
        opening_timer_(ws_.get_executor()),
        socket_address_(std::move(peer_address)) {}

  void run() {
    {
      std::lock_guard lock(impl_.open_mutex);
      impl_.open.insert(this);
    }
    // One deadline covers the TLS handshake and the reading of the request together; it is not
    // renewed between the two.
    beast::get_lowest_layer(ws_).expires_after(limits_.opening_timeout);
    if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
      read_request();
    } else {
      ws_.next_layer().async_handshake(asio::ssl::stream_base::server,
                                       [self = this->shared_from_this()](beast::error_code ec) {
                                         if (ec) return self->closed(false);
                                         self->read_request();
                                       });
    }
  }

  // ---- Link ----

  void deliver(std::string message) override {
    {
      std::lock_guard lock(queue_mutex_);
      if (finishing_ || gone_) return;
      // The sum includes the message being sent right now. With a limit of 100 and 60 bytes in
      // flight, a new message of 50 makes 110 and drops the connection, although queue_ itself is
      // empty.
      queued_bytes_ += message.size();
      if (queued_bytes_ > limits_.max_send_queue_bytes) {
        // A reader this far behind is dropped; nobody else waits for it.
        gone_ = true;
        queue_.clear();
        asio::post(ws_.get_executor(),
                   [self = this->shared_from_this()] { self->drop(DropReason::SLOW_READER); });
        return;
      }
      queue_.push_back(std::move(message));
      // writing_ says that a chain of writes is posted or running. Just the message that finds it
      // false starts a chain, so two writes do not overlap on the stream.
      if (writing_) return;
      writing_ = true;
    }
    asio::post(ws_.get_executor(), [self = this->shared_from_this()] { self->write_next(); });
  }

  void finish() override {
    // Posted, so that messages queued earlier go out first: an active write chain empties the
    // queue and then closes, otherwise the close starts here. Once finishing_ is set, deliver()
    // discards what still comes.
    asio::post(ws_.get_executor(), [self = this->shared_from_this()] {
      {
        std::lock_guard lock(self->queue_mutex_);
        self->finishing_ = true;
        if (self->writing_) return;  // write_next closes once the queue is empty
      }
      self->start_close();
    });
  }

  ~Connection() override {
    // Whatever way it ended, stop() must not find it any more.
    std::lock_guard lock(impl_.open_mutex);
    impl_.open.erase(this);
  }

  void close_for_stop() override {
    // Called under the open table's lock: a connection that is being
    // destroyed right now has no owner left and needs no closing.
    if (auto self = this->weak_from_this().lock()) finish();
  }

 private:
  void read_request() {
    parser_.emplace();
    parser_->header_limit(MAX_REQUEST_HEADER_BYTES);
    parser_->body_limit(MAX_REQUEST_BODY_BYTES);
    http::async_read(ws_.next_layer(), buffer_, *parser_,
                     [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                       if (ec) return self->closed(false);
                       self->on_request();
                     });
  }

  // The header counts just with trust_proxy set. From "a, b" the text after the last comma is "
  // b", trimmed to "b"; without a comma the whole value is used. Text that does not parse as an
  // address falls back to the socket's, and parsing gives an address one spelling for the
  // per-address counts.
  std::string client_address_of(const http::request<http::string_body>& request) const {
    if (!impl_.relay.options().trust_proxy) return socket_address_;
    const auto header = request.find("X-Forwarded-For");
    if (header == request.end()) return socket_address_;
    // The proxy appends the address it saw: the last entry is the one we can
    // trust; earlier ones come from the client and may be anything.
    std::string_view value(header->value().data(), header->value().size());
    const std::size_t comma = value.rfind(',');
    const std::string last =
        common::trim(comma == std::string_view::npos ? value : value.substr(comma + 1));
    beast::error_code ec;
    const auto address = asio::ip::make_address(last, ec);
    return ec ? socket_address_ : address.to_string();
  }

  void on_request() {
    request_ = parser_->release();
    parser_.reset();
    set_client_address(client_address_of(request_));
    // The address must be set before this, because closed() gives the place back under the same
    // client_address(). counted_ stays false on a refusal, so a place that was not taken is not
    // returned.
    if (!impl_.guard->add_connection(client_address())) {
      impl_.relay.metrics().drop(DropReason::ADDRESS_CAP);
      return respond(http::status::too_many_requests, "ERROR|Too many connections");
    }
    counted_ = true;
    const std::string target(request_.target());
    if (!websocket::is_upgrade(request_)) return answer_http(target);

    if (auto id = session_id_from_path(target)) {
      path_session_id = *id;
    } else if (auto password = password_from_target(target)) {
      const auto now = Clock::now();
      // Asked before the lookup, so a blocked address gets the same answer for a right password as
      // for a wrong one.
      if (impl_.guard->password_blocked(client_address(), now)) {
        return respond(http::status::too_many_requests, "ERROR|Too many password attempts");
      }
      auto session = hub_.find_by_password(*password);
      if (!session) {
        impl_.guard->password_failed(client_address(), now);
        impl_.relay.metrics().password_failures.fetch_add(1, std::memory_order_relaxed);
        return respond(http::status::forbidden, "ERROR|Game password not found");
      }
      path_session_id = session->id();
      joined_by_password = true;
    } else {
      return respond(http::status::not_found, "Not found");
    }
    accept_websocket();
  }

  void answer_http(const std::string& target) {
    // Cuts off the query: "/games?x=1" becomes "/games", and without a '?' find() gives npos,
    // which keeps the whole string. The path is judged before the method, so a POST gets 404 on an
    // unknown path but 405 on "/games".
    const std::string path = target.substr(0, target.find('?'));
    const bool known = path == "/games" || path == "/health" || path == "/metrics";
    if (!known) return respond(http::status::not_found, "Not found");
    if (request_.method() != http::verb::get && request_.method() != http::verb::head) {
      return respond(http::status::method_not_allowed, "Only GET");
    }
    if (path == "/health") return respond(http::status::ok, "ok");
    if (path == "/metrics") {
      return respond(http::status::ok, impl_.relay.metrics().prometheus_text(hub_.session_count()),
                     "text/plain; version=0.0.4");
    }
    respond(http::status::ok, hub_.games_json(), "application/json");
  }

  void respond(http::status status, std::string body,
               const char* type = "text/plain; charset=utf-8") {
    // Shared with the completion handler, because async_write() refers to the message until it is
    // done.
    auto response = std::make_shared<http::response<http::string_body>>(status, request_.version());
    response->set(http::field::server, "quatrane-relay");
    response->set(http::field::content_type, type);
    response->keep_alive(false);
    response->body() = std::move(body);
    response->prepare_payload();
    // prepare_payload() has already set Content-Length from the full body, so a HEAD reply
    // announces the length GET would have and carries no body.
    if (request_.method() == http::verb::head) response->body().clear();
    beast::get_lowest_layer(ws_).expires_after(limits_.opening_timeout);
    http::async_write(ws_.next_layer(), *response,
                      [self = this->shared_from_this(), response](beast::error_code, std::size_t) {
                        self->close_transport();
                        self->closed(false);
                      });
  }

  void accept_websocket() {
    // The TCP stream's own deadline must go here: from now on the WebSocket's timeouts watch the
    // connection, and the old one would cut it off while in use.
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = limits_.opening_timeout;
    timeouts.idle_timeout = limits_.idle_timeout;
    timeouts.keep_alive_pings = true;  // game programs send no heartbeat of their own
    ws_.set_option(timeouts);
    ws_.read_message_max(limits_.max_message_bytes);
    ws_.auto_fragment(false);
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& r) { r.set(http::field::server, "quatrane-relay"); }));
    ws_.async_accept(request_, [self = this->shared_from_this()](beast::error_code ec) {
      if (ec) return self->closed(false);
      // The request and its read buffer would otherwise take up memory for as long as the
      // connection lasts.
      self->request_ = {};
      self->buffer_ = beast::flat_buffer();
      self->accepted_ = true;
      self->arm_opening_timer();
      self->read_next();
    });
  }

  void arm_opening_timer() {
    opening_timer_.expires_after(limits_.opening_timeout);
    opening_timer_.async_wait([self = this->shared_from_this()](beast::error_code ec) {
      // A timer that ran out just before cancel() still arrives without an error, hence the check
      // of ended_.
      if (ec || self->session || self->ended_) return;
      self->drop(DropReason::OPENING_TIMEOUT);
    });
  }

  void read_next() {
    ws_.async_read(buffer_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
      self->on_read(ec);
    });
  }

  void on_read(beast::error_code ec) {
    if (ec) {
      if (ec == websocket::error::message_too_big) {
        impl_.relay.metrics().drop(DropReason::MESSAGE_TOO_BIG);
      } else if (ec == beast::error::timeout && !ended_) {
        impl_.relay.metrics().drop(DropReason::IDLE_TIMEOUT);
      }
      // Clean means that a closing handshake ended the connection and no limit had dropped it.
      // Session::link_closed() frees a player's seat at once after a clean end and holds it for a
      // while after any other.
      return closed(ec == websocket::error::closed && !dropped_);
    }
    if (dropped_) return closed(false);
    if (!budget_.take(Clock::now())) {
      drop(DropReason::RATE_LIMIT);
      // No read is pending at this point, so nothing else would report the end. Drops from the
      // opening timer or from deliver() rely on the pending read failing instead.
      return closed(false);
    }
    // The view points into buffer_, so it holds good during the call and not after consume().
    const auto data = buffer_.cdata();
    hub_.handle_frame(this->shared_from_this(),
                      std::string_view(static_cast<const char*>(data.data()), data.size()));
    buffer_.consume(buffer_.size());
    if (buffer_.capacity() > KEEP_READ_BUFFER_BYTES) buffer_ = beast::flat_buffer();
    read_next();
  }

  // Sends one message per round and is called again from the completion handler. Under the lock it
  // either takes the next message or clears writing_, so a deliver() that comes just afterwards
  // sees an idle connection and starts a new chain.
  void write_next() {
    {
      std::lock_guard lock(queue_mutex_);
      if (queue_.empty() || gone_) {
        writing_ = false;
        if (!finishing_) return;
      } else {
        current_ = std::move(queue_.front());
        queue_.pop_front();
      }
    }
    // writing_ is false here when there was nothing left to send and finishing_ is set, so the
    // close can follow.
    if (!writing_) return start_close();
    if (!accepted_ || ended_) {
      std::lock_guard lock(queue_mutex_);
      writing_ = false;
      return;
    }
    ws_.text(true);
    // current_ must stay unchanged until the handler runs, as asio::buffer() refers to it without
    // copying.
    ws_.async_write(asio::buffer(current_),
                    [self = this->shared_from_this()](beast::error_code ec, std::size_t size) {
                      {
                        std::lock_guard lock(self->queue_mutex_);
                        self->queued_bytes_ -= std::min(self->queued_bytes_, size);
                      }
                      std::string().swap(self->current_);
                      if (ec) {
                        {
                          std::lock_guard lock(self->queue_mutex_);
                          self->gone_ = true;
                          self->writing_ = false;
                        }
                        // The pending read then fails and ends the connection.
                        self->close_transport();
                        return;
                      }
                      self->write_next();
                    });
  }

  // Reached with no write in flight, which async_close() needs because it sends a frame itself.
  // Before the upgrade there is no closing handshake to make, so the transport is simply closed.
  void start_close() {
    if (close_started_ || ended_) return;
    close_started_ = true;
    if (!accepted_) return close_transport();
    ws_.async_close(websocket::close_code::normal,
                    [self = this->shared_from_this()](beast::error_code ec) {
                      // The read loop ends on the client's answer; without a
                      // working transport there is none to wait for.
                      if (ec) self->close_transport();
                    });
  }

  // Dropped by a limit: counted once, transport closed at once.
  void drop(DropReason reason) {
    // Leaves the final accounting to closed(): with a read pending, closing the transport makes it
    // fail, and on_read() goes on from there.
    if (dropped_ || ended_) return;
    dropped_ = true;
    impl_.relay.metrics().drop(reason);
    {
      std::lock_guard lock(queue_mutex_);
      gone_ = true;
      queue_.clear();
    }
    log_line("Connection from " + client_address() + " dropped: " + drop_reason_name(reason) + ".");
    close_transport();
  }

  void close_transport() {
    beast::error_code ec;
    auto& socket = beast::get_lowest_layer(ws_).socket();
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
  }

  // The connection is over; runs once.
  void closed(bool clean) {
    // Set before the hub is told, since session code may call finish() on a link that has just
    // closed; start_close() then sees ended_ and does nothing.
    if (ended_) return;
    ended_ = true;
    opening_timer_.cancel();
    {
      std::lock_guard lock(queue_mutex_);
      gone_ = true;
      queue_.clear();
    }
    close_transport();
    hub_.link_closed(this->shared_from_this(), clean, Clock::now());
    if (counted_) impl_.guard->remove_connection(client_address());
    // Matches the increment in Impl::accept(). stop() waits for this count to reach zero, so it
    // goes down after the hub has heard of the end.
    impl_.relay.metrics().connections.fetch_sub(1);
    std::lock_guard lock(impl_.open_mutex);
    impl_.open.erase(this);
  }

  Relay::Impl& impl_;
  Hub& hub_;
  const Limits& limits_;
  websocket::stream<Stream> ws_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  http::request<http::string_body> request_;
  MessageBudget budget_;
  asio::steady_timer opening_timer_;
  std::string socket_address_;

  std::mutex queue_mutex_;  // deliver() comes from any session's thread
  std::deque<std::string> queue_;
  std::size_t queued_bytes_ = 0;
  bool writing_ = false;
  bool finishing_ = false;
  bool gone_ = false;

  // The strand's own.
  std::string current_;
  bool accepted_ = false;
  bool counted_ = false;
  bool close_started_ = false;
  bool dropped_ = false;
  bool ended_ = false;
};

}  // namespace

void Relay::Impl::accept() {
  // make_strand() gives the new socket a strand of its own. One accept is pending at a time, so
  // two handlers do not race between the check of max_connections and the increment. With a limit
  // of 2, a further client is closed while two are counted.
  acceptor.async_accept(asio::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
    // Returning without a new accept() is what ends the loop.
    if (stopping) return;
    if (!ec) {
      beast::error_code peer_ec;
      const auto peer = socket.remote_endpoint(peer_ec);
      if (peer_ec) {
        socket.close(peer_ec);
      } else if (static_cast<std::size_t>(relay.metrics().connections.load()) >=
                 relay.options().limits.max_connections) {
        relay.metrics().drop(DropReason::GLOBAL_CAP);
        socket.close(peer_ec);
      } else {
        socket.set_option(tcp::no_delay(true), peer_ec);
        relay.metrics().connections.fetch_add(1);
        relay.metrics().connections_total.fetch_add(1, std::memory_order_relaxed);
        if (tls) {
          start_connection(beast::ssl_stream<beast::tcp_stream>(std::move(socket), *tls), peer);
        } else {
          start_connection(beast::tcp_stream(std::move(socket)), peer);
        }
      }
    }
    accept();
  });
}

template <class Stream>
void Relay::Impl::start_connection(Stream stream, tcp::endpoint peer) {
  // An IPv4 client on an IPv6 listener shows up as a mapped address. It is turned back into plain
  // IPv4, so that both forms count as the same address.
  auto address = peer.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  }
  // The pointer is not kept here: the handlers that run() starts hold the connection.
  std::make_shared<Connection<Stream>>(*this, std::move(stream), address.to_string())->run();
}

// The order matters: the scheduler needs the io_context inside impl_, and the hub needs the
// scheduler.
Relay::Relay(RelayOptions options) : options_(std::move(options)) {
  impl_ = std::make_unique<Impl>(*this, options_.threads);
  impl_->guard = std::make_unique<AddressGuard>(options_.limits);
  scheduler_ = std::make_unique<AsioScheduler>(impl_->io);
  hub_ = std::make_unique<Hub>(options_.limits, registry_, metrics_, *scheduler_);
}

// The threads must be joined before threads_ is destroyed, since destroying a joinable std::thread
// terminates the program. After an earlier stop() this call does nothing.
Relay::~Relay() {
  stop(std::chrono::milliseconds(200));
}

bool Relay::secure() const {
  return impl_->tls.has_value();
}

bool Relay::start(std::string* error) {
  const auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  beast::error_code ec;
  if (!options_.cert_file.empty()) {
    impl_->tls.emplace(asio::ssl::context::tls_server);
    auto& tls = *impl_->tls;
    tls.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                    asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                    asio::ssl::context::no_tlsv1_1 | asio::ssl::context::single_dh_use);
    tls.use_certificate_chain_file(options_.cert_file, ec);
    if (ec) return fail("cannot read the certificate " + options_.cert_file + ": " + ec.message());
    tls.use_private_key_file(options_.key_file, asio::ssl::context::pem, ec);
    if (ec) return fail("cannot read the key " + options_.key_file + ": " + ec.message());
    // Idle TLS connections give their read and write buffers back.
    SSL_CTX_set_mode(tls.native_handle(), SSL_MODE_RELEASE_BUFFERS);
  }
  const auto address = asio::ip::make_address(options_.bind, ec);
  if (ec) return fail("not an address: " + options_.bind);
  const tcp::endpoint endpoint(address, options_.port);
  auto& acceptor = impl_->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  // A step runs just if the ones before it succeeded, so ec still holds the first error at the
  // check below.
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    return fail("cannot listen on " + options_.bind + ":" + std::to_string(options_.port) + ": " +
                ec.message());
  }
  port_ = acceptor.local_endpoint().port();
  // Must come before the threads: run() returns at once when there is no work, and the pending
  // accept is what keeps it going.
  impl_->accept();
  for (int i = 0; i < options_.threads; ++i) {
    threads_.emplace_back([this] { impl_->io.run(); });
  }
  return true;
}

void Relay::stop(std::chrono::milliseconds grace) {
  if (stopped_) return;
  stopped_ = true;
  // Set before the acceptor closes, so that the accept handler woken by the close returns instead
  // of accepting again.
  impl_->stopping = true;
  asio::post(impl_->io, [this] {
    beast::error_code ec;
    impl_->acceptor.close(ec);
  });
  {
    std::lock_guard lock(impl_->open_mutex);
    for (Closable* connection : impl_->open) connection->close_for_stop();
  }
  const auto deadline = Clock::now() + grace;
  // Without threads, as after a failed start(), no handler could bring the count down, so there is
  // nothing to wait for.
  while (metrics_.connections.load() > 0 && Clock::now() < deadline && !threads_.empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Handlers still pending after the grace time are not run; they and the connections they hold
  // are destroyed with the io_context.
  impl_->io.stop();
  for (auto& thread : threads_) thread.join();
  threads_.clear();
}

}  // namespace quatrane::relay
