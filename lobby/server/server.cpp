/*
 * Accepts TCP connections on one thread and serves each accepted one on a thread of its own, which
 * splits the incoming bytes into lines and passes them one by one to the shared session. The
 * accept loop applies the connection limits, refuses or registers the newcomer in handlers_, and
 * joins the threads whose done flag is set. The session is reached only under session_mutex_, the
 * handler list only under handlers_mutex_. Ending a run takes a fixed order: clear
 * server_running_, wake the loop, shut the connections down, then join their threads.
 * ServerController runs all this on a background thread and waits for the listening state.
 */
#include "lobby/server/server.h"

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include "common/line_splitter.h"
#include "common/log.h"

namespace quatrane::server {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {
void log_line(std::string_view message) {
  common::log(common::SERVER, message);
}
constexpr auto ACCEPT_TIMEOUT = std::chrono::seconds(1);

// A token bucket: `rate` lines a second on average, `burst` at once.
class MessageBudget {
 public:
  // The bucket starts full, so with a rate of 100 and a burst of 400 a new connection may send 400
  // lines at once, after which one token returns every 10 ms. Two idle seconds restore 200 tokens,
  // and the total never exceeds the burst.
  MessageBudget(double rate, double burst) : rate_(rate), burst_(burst), tokens_(burst) {}
  bool take() {
    if (rate_ <= 0) return true;
    const auto now = std::chrono::steady_clock::now();
    tokens_ =
        std::min(burst_, tokens_ + rate_ * std::chrono::duration<double>(now - last_).count());
    // Moved forward even when the line is refused, since the elapsed time has already been turned
    // into tokens. Fractions are kept: 5 ms at 100 a second adds half a token.
    last_ = now;
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
  }

 private:
  double rate_;
  double burst_;
  double tokens_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// Whole seconds print without a decimal, and the rest is cut, not rounded, to tenths: 10000 ms
// gives "10", 1250 ms gives "1.2".
std::string seconds_text(std::chrono::milliseconds ms) {
  const auto count = ms.count();
  if (count % 1000 == 0) return std::to_string(count / 1000);
  return std::to_string(count / 1000) + "." + std::to_string(count % 1000 / 100);
}
}  // namespace

Server::Server(ServerOptions options) : options_(std::move(options)) {
  session_.options = options_.session;
}

Server::~Server() {
  // Shutdown must come before the join, because a handler thread stays in serve until its
  // connection closes.
  stop_server();
  close_all_connections();
  reap_handlers(true);
}

void Server::prepare_start() {
  std::lock_guard lock(state_mutex_);
  // Replaces a FAILED or STOPPED left by an earlier run, so that wait_ready does not return on the
  // old result. A READY server is left alone.
  if (state_ != State::READY) state_ = State::STARTING;
}

bool Server::wait_ready(std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_mutex_);
  state_changed_.wait_for(lock, timeout,
                          [this] { return state_ == State::READY || state_ == State::FAILED; });
  return state_ == State::READY;
}

bool Server::server_ready() const {
  std::lock_guard lock(state_mutex_);
  return state_ == State::READY;
}

void Server::start_server() {
  server_running_ = true;
  prepare_start();
  {
    std::lock_guard lock(session_mutex_);
    session_.reset_for_start();
  }

  tcp::acceptor acceptor(io_);
  boost::system::error_code ec;
  // Each step below runs only while ec is clear, so the error logged is that of the first step
  // that failed.
  const auto address = asio::ip::make_address(options_.host, ec);
  if (!ec) acceptor.open(address.is_v6() ? tcp::v6() : tcp::v4(), ec);
  // Lets a restarted server bind at once while old connections linger.
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(tcp::endpoint(address, options_.port), ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    log_line("Could not start server on port " + std::to_string(options_.port) + ": " +
             ec.message());
    server_running_ = false;
    std::lock_guard lock(state_mutex_);
    state_ = State::FAILED;
    state_changed_.notify_all();
    return;
  }
  // With port 0 the system picks the port, so it is read back from the socket. It is stored before
  // READY is announced, so a woken waiter finds it in port().
  bound_port_ = acceptor.local_endpoint().port();
  {
    std::lock_guard lock(state_mutex_);
    state_ = State::READY;
    state_changed_.notify_all();
  }
  log_line("Server listening on " + options_.host + ":" + std::to_string(bound_port_.load()) + ".");

  while (server_running_) {
    // Accepted straight into the connection's socket, which from then on is
    // used on one thread at a time: here until it runs, then its own.
    auto conn = std::make_shared<Connection>(next_id_++);
    bool accepted = false;
    boost::system::error_code accept_ec;
    // The completion runs inside io_ on this same thread, so the two locals it writes need no
    // lock. They must outlive the operation, though.
    acceptor.async_accept(conn->socket(), [&](const boost::system::error_code& e) {
      accepted = true;
      accept_ec = e;
    });
    // An io_context that has run out of work stays stopped, and run_one_for would then return at
    // once on every pass, turning the wait into a busy loop.
    io_.restart();
    // The accept time-out only lets the loop look at server_running_ again;
    // stop_server also wakes it at once.
    while (!accepted && server_running_) io_.run_one_for(ACCEPT_TIMEOUT);
    if (!accepted) {
      // The cancelled accept still has to deliver its completion, which refers to locals of this
      // pass. Running io_ until it is empty does that before they go out of scope.
      acceptor.cancel(ec);
      io_.restart();
      io_.run();
      break;
    }
    if (accept_ec) {
      if (accept_ec != asio::error::operation_aborted) {
        log_line("Accept failed: " + accept_ec.message());
        // Out of descriptors and the like: do not spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      continue;
    }
    conn->accepted();
    // Done before the lock below, as reap_handlers takes the same non-recursive mutex. It also
    // frees the places of finished connections before the limits are checked.
    reap_handlers(false);
    std::lock_guard lock(handlers_mutex_);
    if (handlers_.size() >= options_.max_connections) {
      refuse(*conn, "ERROR|Server is full", "too many open connections");
      continue;
    }
    // Loopback peers are exempt from the per-address limit but still count towards the total. With
    // a limit of 8, the ninth simultaneous connection from a LAN address is refused.
    if (!conn->from_loopback()) {
      const auto same_address =
          static_cast<std::size_t>(std::count_if(handlers_.begin(), handlers_.end(), [&](auto& h) {
            return h.conn->peer_address() == conn->peer_address();
          }));
      if (same_address >= options_.max_connections_per_address) {
        refuse(*conn, "ERROR|Too many connections from your address",
               "too many open connections from that address");
        continue;
      }
    }
    // Shared between the thread and its Handler entry, so the flag stays valid while the entry is
    // moved between lists.
    auto done = std::make_shared<std::atomic<bool>>(false);
    handlers_.push_back(Handler{std::thread([this, conn, done] {
                                  serve(conn);
                                  done->store(true);
                                }),
                                conn, done});
  }

  {
    std::lock_guard lock(state_mutex_);
    state_ = State::STOPPED;
    state_changed_.notify_all();
  }
  acceptor.close(ec);
  // Also reaches connections whose handler thread had not yet added them to session_.clients when
  // stop_server went through that list.
  close_all_connections();
  reap_handlers(true);
  log_line("Server stopped.");
}

void Server::stop_server() {
  // The exchange lets only one caller do the shutdown; later calls, and calls on a server that is
  // not running, return here.
  if (!server_running_.exchange(false)) return;
  log_line("Server shutdown requested.");
  {
    std::lock_guard lock(session_mutex_);
    for (const auto& conn : session_.clients) conn->shutdown();
    for (const auto& record : session_.players) {
      if (record.game_socket) record.game_socket->shutdown();
    }
  }
  asio::post(io_, [] {});  // wakes the accept loop
}

void Server::refuse(Connection& conn, std::string_view error, const std::string& why) {
  log_line("Refused connection from " + conn.peer_label() + ": " + why + ".");
  auto& socket = conn.socket();
  boost::system::error_code ec;
  std::string line(error);
  line.push_back('\n');
  // The fresh socket's send buffer takes the short line at once; never wait
  // on a peer that is not let in.
  socket.non_blocking(true, ec);
  asio::write(socket, asio::buffer(line), ec);
  socket.shutdown(tcp::socket::shutdown_send, ec);
  // What the peer sent already is read away, so that closing does not reset
  // the connection before the refusal is read.
  char sink[4096];
  while (!ec && socket.available(ec) > 0) socket.read_some(asio::buffer(sink), ec);
  socket.close(ec);
  // A refused connection never reaches serve, which does this count for the others.
  ++connections_ended_;
}

void Server::serve(const ConnPtr& conn) {
  {
    std::lock_guard lock(session_mutex_);
    session_.clients.push_back(conn);
  }
  conn->send_line(common::words::REQUEST_NAME);
  if (options_.registration_timeout.count() > 0) {
    // Capturing conn by reference relies on the task running only within run(), while serve's
    // frame still exists.
    conn->after(options_.registration_timeout, [this, &conn] {
      std::lock_guard lock(session_mutex_);
      if (session_.holds_record(conn.get())) return;
      log_line("Closed connection from " + conn->peer_label() + ": not registered within " +
               seconds_text(options_.registration_timeout) + " s.");
      // Queued before end(), because a closing connection takes no more lines.
      conn->send_line("ERROR|Registration timed out");
      conn->end();
    });
  }

  common::LineSplitter splitter;
  MessageBudget budget(options_.message_rate, options_.message_burst);
  std::vector<std::string> lines;
  const auto on_data = [&](std::string_view bytes) {
    lines.clear();
    // On an over-long line the whole read is dropped, including complete lines that came before it
    // in the same bytes.
    if (!splitter.feed(bytes, lines)) {
      log_line("Line longer than " + std::to_string(common::MAX_LINE_BYTES) + " bytes from " +
               conn->peer_label() + "; connection closed.");
      return false;
    }
    for (auto& line : lines) {
      // A terminal's CR LF ends a line as well as LF does.
      if (line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      // Blank lines were skipped above and cost no token. An overdrawn line is turned away before
      // it takes the session lock.
      if (!budget.take()) {
        log_line("Closed connection from " + conn->peer_label() + ": more than " +
                 std::to_string(static_cast<long>(options_.message_rate)) + " messages a second.");
        conn->send_line("ERROR|Too many messages");
        return false;
      }
      if (!common::is_valid_utf8(line)) {
        log_line("Unexpected connection error: received line is not valid UTF-8");
        return false;
      }
      // Locked per line, not per read, so lines from other connections can be handled between two
      // lines of one read. A false result discards the remaining lines.
      std::lock_guard lock(session_mutex_);
      if (!session_.handle_line(conn, line)) return false;
    }
    return true;
  };
  const auto on_end = [&] {
    // Clean-up and the closed mark share one lock, so a snapshot never sees the one without the
    // other.
    std::lock_guard lock(session_mutex_);
    session_.connection_closed(conn);
    conn->mark_closed();
  };
  // Blocks until the connection is closed, which keeps the locals captured by both handlers alive.
  conn->run({on_data, on_end}, BUFFER_SIZE);
  ++connections_ended_;
}

void Server::reap_handlers(bool all) {
  std::list<Handler> finished;
  {
    std::lock_guard lock(handlers_mutex_);
    for (auto it = handlers_.begin(); it != handlers_.end();) {
      if (all || it->done->load()) {
        // The iterator advances before the splice; afterwards the node belongs to the other list
        // and the loop would carry on there.
        finished.splice(finished.end(), handlers_, it++);
      } else {
        ++it;
      }
    }
  }
  // Joined after the mutex is released, so a thread that is slow to finish does not hold up the
  // accept loop's checks or snapshot.
  for (auto& handler : finished) handler.thread.join();
}

void Server::close_all_connections() {
  std::lock_guard lock(handlers_mutex_);
  for (auto& handler : handlers_) handler.conn->shutdown();
}

SessionSnapshot Server::snapshot() {
  SessionSnapshot out;
  {
    std::lock_guard lock(handlers_mutex_);
    for (const auto& handler : handlers_) {
      if (!handler.done->load()) ++out.open_connections;
    }
  }
  // Read before the session is locked: the clean-up of every connection counted here is then
  // already visible in the session data copied below.
  out.connections_ended = connections_ended_.load();
  std::lock_guard lock(session_mutex_);
  out.session_id = session_.session_id;
  out.game_state = session_.game_state;
  out.boards = session_.board_assignments;
  for (const auto& record : session_.players) {
    SessionSnapshot::Player p;
    p.name = record.name;
    p.player_id = record.player_id.value_or("");
    p.connected = record.connected;
    p.has_lobby = record.socket != nullptr;
    p.has_game = record.game_socket != nullptr;
    p.lobby_open = record.socket && !record.socket->closed();
    p.game_open = record.game_socket && !record.game_socket->closed();
    out.players.push_back(std::move(p));
  }
  out.clients = session_.clients.size();
  for (const auto& conn : session_.clients) {
    if (!conn->closed()) ++out.clients_open;
  }
  out.has_host = session_.host_socket != nullptr;
  out.has_game_state = session_.network_game_state.has_value();
  return out;
}

ServerController::ServerController(ServerOptions options)
    : server_(std::make_shared<Server>(std::move(options))) {}

ServerController::~ServerController() {
  stop();
  if (thread_.joinable()) thread_.join();
}

bool ServerController::start() {
  if (running_) return true;
  if (thread_.joinable()) thread_.join();
  server_->prepare_start();
  thread_done_ = std::make_shared<std::atomic<bool>>(false);
  // The thread holds its own references to the server and the flag and does not use the
  // controller, so it may outlive it.
  thread_ = std::thread([server = server_, done = thread_done_] {
    server->start_server();
    done->store(true);
  });
  running_ = server_->wait_ready(std::chrono::seconds(10));
  if (!running_) {
    // Matters when the wait timed out: the accept loop must be told to end, or the join would not
    // return. After a failed bind it does nothing.
    server_->stop_server();
    thread_.join();
  }
  return running_;
}

void ServerController::stop() {
  if (!running_) return;
  server_->stop_server();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // std::thread has no timed join, so the done flag is polled every 5 ms until the deadline.
  while (!thread_done_->load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A thread that overruns keeps its own reference to the server.
  if (thread_done_->load()) {
    thread_.join();
  } else {
    thread_.detach();
  }
  running_ = false;
}

}  // namespace quatrane::server
