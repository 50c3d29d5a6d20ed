#include "lobby/server/server.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>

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
}  // namespace

Server::Server(ServerOptions options) : options_(std::move(options)) {}

Server::~Server() {
  stop_server();
  close_all_connections();
  reap_handlers(true);
}

void Server::prepare_start() {
  std::lock_guard lock(state_mutex_);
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
  bound_port_ = acceptor.local_endpoint().port();
  {
    std::lock_guard lock(state_mutex_);
    state_ = State::READY;
    state_changed_.notify_all();
  }
  log_line("Server listening on " + options_.host + ":" + std::to_string(bound_port_.load()) + ".");

  while (server_running_) {
    tcp::socket socket(io_);
    bool accepted = false;
    boost::system::error_code accept_ec;
    acceptor.async_accept(socket, [&](const boost::system::error_code& e) {
      accepted = true;
      accept_ec = e;
    });
    io_.restart();
    // The accept time-out only lets the loop look at server_running_ again;
    // stop_server also wakes it at once.
    while (!accepted && server_running_) io_.run_one_for(ACCEPT_TIMEOUT);
    if (!accepted) {
      acceptor.cancel(ec);
      io_.restart();
      io_.run();
      if (!accept_ec && socket.is_open()) socket.close(ec);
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
    reap_handlers(false);
    std::lock_guard lock(handlers_mutex_);
    if (handlers_.size() >= MAX_CONNECTIONS) {
      const auto remote = socket.remote_endpoint(ec);
      log_line("Too many open connections; closed connection from " +
               (ec ? std::string("unknown") : remote.address().to_string()) + ".");
      socket.shutdown(tcp::socket::shutdown_both, ec);
      socket.close(ec);
      continue;
    }
    auto conn = std::make_shared<Connection>(std::move(socket), next_id_++);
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
  close_all_connections();
  reap_handlers(true);
  log_line("Server stopped.");
}

void Server::stop_server() {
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

void Server::serve(const ConnPtr& conn) {
  {
    std::lock_guard lock(session_mutex_);
    session_.clients.push_back(conn);
  }
  conn->send_line(common::words::REQUEST_NAME);

  common::LineSplitter splitter;
  std::vector<std::string> lines;
  char buffer[BUFFER_SIZE];
  bool open = true;
  while (open) {
    boost::system::error_code ec;
    const std::size_t n = conn->read_some(buffer, sizeof buffer, ec);
    if (ec || n == 0) break;  // end of stream, reset or another socket error
    lines.clear();
    if (!splitter.feed(std::string_view(buffer, n), lines)) {
      log_line("Line longer than " + std::to_string(common::MAX_LINE_BYTES) + " bytes from " +
               conn->peer_label() + "; connection closed.");
      break;
    }
    for (auto& line : lines) {
      // A terminal's CR LF ends a line as well as LF does.
      if (line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      if (!common::is_valid_utf8(line)) {
        log_line("Unexpected connection error: received line is not valid UTF-8");
        open = false;
        break;
      }
      std::lock_guard lock(session_mutex_);
      if (!session_.handle_line(conn, line)) {
        open = false;
        break;
      }
    }
  }
  {
    std::lock_guard lock(session_mutex_);
    session_.connection_closed(conn);
    conn->mark_closed();
  }
  conn->finish();
}

void Server::reap_handlers(bool all) {
  std::list<Handler> finished;
  {
    std::lock_guard lock(handlers_mutex_);
    for (auto it = handlers_.begin(); it != handlers_.end();) {
      if (all || it->done->load()) {
        finished.splice(finished.end(), handlers_, it++);
      } else {
        ++it;
      }
    }
  }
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
  thread_ = std::thread([server = server_, done = thread_done_] {
    server->start_server();
    done->store(true);
  });
  running_ = server_->wait_ready(std::chrono::seconds(10));
  if (!running_) {
    server_->stop_server();
    thread_.join();
  }
  return running_;
}

void ServerController::stop() {
  if (!running_) return;
  server_->stop_server();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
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
