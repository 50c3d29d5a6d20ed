/*
 * Keeps the game's link to its server, over a relay WebSocket or plain TCP, and sorts incoming
 * lines into PendingMessages for the frame loop. start_game_connection makes the first attempt on
 * the caller's thread, then starts a detached receiver that reads lines, files them through
 * handle_game_message and reconnects with back-off when the link drops. Caller and receiver share
 * one Shared object, held by shared_ptr so the receiver can outlive GameConnection.
 * transport_mutex guards the current transport and stop_mutex the stop and finish flags; where
 * both are needed, transport_mutex is taken first.
 */
#include "game/net/game_connection.h"

#include <algorithm>
#include <optional>
#include <thread>

#include "common/line_splitter.h"
#include "common/lobby_client.h"
#include "common/log.h"
#include "common/relay_address.h"
#include "game/shell/lobby_commands.h"

namespace quatrane::net {

namespace w = common::words;
using Clock = std::chrono::steady_clock;

namespace {

// Needs the separator right after the word, so with the word "MOVE" the line "MOVE|x" matches,
// while "MOVES|x" and a bare "MOVE" do not.
bool starts_with_word(std::string_view line, std::string_view word) {
  return line.size() > word.size() && line.starts_with(word) && line[word.size()] == '|';
}

// Outside text in a console line: one line, not endless.
std::string shown(std::string_view text) {
  return common::printable_log_text(text);
}

}  // namespace

// Percent-encodes the session id so that it stays a single path segment: "a b" becomes "a%20b" and
// "a/b" becomes "a%2Fb". One trailing slash of the base is dropped to avoid a double one.
std::string relay_game_url(std::string_view relay_url, std::string_view session_id) {
  std::string url(relay_url);
  if (url.ends_with('/')) url.pop_back();
  url += "/game/";
  static constexpr char HEX[] = "0123456789ABCDEF";
  for (const char ch : session_id) {
    // Unsigned, because a byte above 0x7F could be negative as a plain char and would then index
    // outside HEX.
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~';
    if (unreserved) {
      url.push_back(ch);
    } else {
      url.push_back('%');
      url.push_back(HEX[c >> 4]);
      url.push_back(HEX[c & 0x0F]);
    }
  }
  return url;
}

// --- Pending messages ------------------------------------------------------

common::BoardAssignments PendingMessages::assignments() const {
  std::lock_guard lock(assignments_mutex_);
  return assignments_;
}

void PendingMessages::set_assignments(const common::BoardAssignments& owners) {
  std::lock_guard lock(assignments_mutex_);
  assignments_ = owners;
}

// Changes one owner and returns a message describing the whole table, both under one lock so the
// text matches the change. A letter without a slot leaves the table as it was.
std::string PendingMessages::assign_board(char board, const std::string& owner) {
  std::lock_guard lock(assignments_mutex_);
  if (std::string* slot = assignments_.owner(board)) *slot = owner;
  return common::make_board_assignments(assignments_);
}

// Runs on the receiver thread and only files messages or sets flags; the game itself is not
// touched here. Returns false only for the end of the game, which tells the receiver to stop.
// Malformed or unknown messages return true, so they do not cost the connection.
bool handle_game_message(std::string_view message, PendingMessages& pending,
                         const LineSink& console) {
  auto say = [&](const std::string& line) {
    if (console) console(line);
  };
  if (starts_with_word(message, w::BOARD_ASSIGNMENTS)) {
    pending.board_assignments.put(std::string(message), pending.next_order());
    say("GAME NETWORK: Received board assignments: " + shown(message));
    return true;
  }
  // Turned into a full board-assignments message, so the reader handles a single kind.
  // "ASSIGN_BOARD|w|Player" sets board W. Fewer than three fields or a board name longer than one
  // letter is ignored.
  if (starts_with_word(message, w::ASSIGN_BOARD)) {
    const auto fields = common::split_fields(message);
    if (fields.size() >= 3) {
      const std::string board = common::to_upper(common::trim(fields[1]));
      const std::string owner = common::trim(fields[2]);
      if (board.size() == 1) {
        pending.board_assignments.put(pending.assign_board(board[0], owner), pending.next_order());
        say("GAME NETWORK: Board " + shown(board) + " assigned to '" + shown(owner) + "'");
      }
    }
    return true;
  }
  if (starts_with_word(message, w::PROMOTE)) {
    // Promotions and moves can be refused when too many are waiting; the new one is then dropped
    // and logged, and the connection goes on.
    if (!pending.promotion.put(std::string(message), pending.next_order())) {
      say("GAME NETWORK: Too many waiting promotions; dropped: " + shown(message));
      return true;
    }
    say("GAME NETWORK: Received promotion: " + shown(message));
    return true;
  }
  if (message == w::PAUSE_GAME || message == w::GAME_PAUSED) {
    pending.game_paused.store(true, std::memory_order_release);
    say("GAME NETWORK: Game paused.");
    return true;
  }
  if (message == w::RESUME_GAME || message == w::GAME_RESUMED) {
    pending.game_paused.store(false, std::memory_order_release);
    say("GAME NETWORK: Game resumed.");
    return true;
  }
  if (message == w::SYNC_GAME || message == w::REQUEST_GAME_STATE) {
    pending.game_state_request.store(true, std::memory_order_release);
    say("GAME NETWORK: Game state requested.");
    return true;
  }
  // Only the size is logged, not the content.
  if (starts_with_word(message, w::GAME_STATE)) {
    say("GAME NETWORK: Received game state (" + std::to_string(message.size()) + " bytes).");
    pending.game_state.put(std::string(message), pending.next_order());
    return true;
  }
  if (message == w::GAME_TEST) {
    say("GAME NETWORK: GAME_TEST received.");
    return true;
  }
  if (message == w::END_GAME || message == w::GAME_ENDED) {
    pending.game_ended.store(true, std::memory_order_release);
    say("GAME NETWORK: Game ended by the server.");
    return false;
  }
  if (starts_with_word(message, w::MOVE)) {
    if (!pending.move.put(std::string(message), pending.next_order())) {
      say("GAME NETWORK: Too many waiting moves; dropped: " + shown(message));
      return true;
    }
    say("GAME NETWORK: Received move: " + shown(message));
    return true;
  }
  return true;  // GAME_TEST_OK, ERROR|..., REQUEST_NAME and anything unknown
}

// --- The connection --------------------------------------------------------

struct GameConnection::Shared {
  LineSink console;
  ConnectionOptions options;
  std::string server_address;
  std::string player_name;
  PendingMessages pending;

  std::mutex transport_mutex;
  std::shared_ptr<common::Transport> transport;  // the current one, or null
  std::atomic<bool> running{false};
  std::atomic<LinkStatus> status{LinkStatus::Idle};
  std::atomic<bool> reconnected{false};

  std::mutex stop_mutex;
  std::condition_variable stop_cv;
  bool stopping = false;  // under stop_mutex
  // Starts true so that the destructor does not wait for a receiver that was never started.
  bool finished = true;   // the receiver has ended (or never started); under stop_mutex

  bool stop_requested() {
    std::lock_guard lock(stop_mutex);
    return stopping;
  }

  // Every receiver line (a filed message, a drop, a reconnection) also
  // wakes an idle frame loop, which prints it and acts on it.
  void print(const std::string& line) {
    // Takes stop_mutex through stop_requested, so print must not be called with that mutex held.
    // Once stopping is seen, lines are dropped, which keeps a receiver left behind from printing
    // for a closed game.
    if (stop_requested()) return;
    if (console) console(line);
    if (options.wake) options.wake();
  }

  // An address beginning with SESSION_PREFIX names a relay session and goes over WebSocket;
  // anything else is a LAN host reached over TCP. Used for the first attempt and for each
  // reconnection.
  common::ConnectResult connect() {
    const std::string& address = server_address;
    if (address.starts_with(SESSION_PREFIX)) {
      const std::string base =
          options.relay_url.empty() ? common::INTERNET_URL() : options.relay_url;
      const std::string url = relay_game_url(base, address.substr(SESSION_PREFIX.size()));
      print("GAME NETWORK: Connecting to relay: " + url);
      common::WebSocketOptions ws;
      ws.connect_timeout = options.connect_timeout;
      return common::connect_websocket(url, ws);
    }
    // A LAN address may name its port ("host:5123", as typed in the lobby's
    // join dialog); otherwise the LAN server's port.
    std::string host = address;
    std::uint16_t port = options.port;
    // Exactly one colon, because an IPv6 address holds several and must be passed on whole. If the
    // split fails, the whole text is the host and the default port applies.
    if (std::count(address.begin(), address.end(), ':') == 1) {
      if (auto split = common::parse_host_port(address)) {
        host = split->host;
        port = split->port;
      }
    }
    print("GAME NETWORK: Connecting to: " + host + ":" + std::to_string(port));
    common::TcpOptions tcp;
    tcp.connect_timeout = options.connect_timeout;
    return common::connect_tcp(host, port, tcp);
  }

  // GAME_CONNECT on a fresh connection; it becomes the current one.
  bool open(std::shared_ptr<common::Transport> fresh) {
    const std::string hello = std::string(w::GAME_CONNECT) + "|" + player_name;
    if (auto error = fresh->send(hello)) {
      print("GAME NETWORK: Send error: " + *error);
      fresh->shutdown();
      return false;
    }
    {
      std::lock_guard lock(transport_mutex);
      // Checked under transport_mutex because the destructor sets stopping before it takes that
      // mutex. Either the stop is seen here, or the destructor finds the new transport and shuts
      // it down; a connection cannot slip between the two.
      if (stop_requested()) {
        fresh->shutdown();
        return false;
      }
      transport = fresh;
    }
    running.store(true, std::memory_order_release);
    status.store(LinkStatus::Connected, std::memory_order_release);
    print("GAME NETWORK: Connected!");
    print("GAME NETWORK: Sent " + shown(hello));
    return true;
  }

  void receive_messages(common::Transport& t) {
    // One splitter per connection: it carries an unfinished line from one receive to the next, but
    // half a line from a dropped link is not joined to data from the new one.
    common::LineSplitter splitter;
    std::vector<std::string> lines;
    while (running.load(std::memory_order_acquire)) {
      common::Received got = t.receive();
      // On a framed transport an empty message also counts as the end of the connection.
      if (got.kind == common::Received::Kind::CLOSED ||
          (t.framed() && got.kind == common::Received::Kind::DATA && got.data.empty())) {
        print("GAME NETWORK: Server closed connection.");
        return;
      }
      if (got.kind == common::Received::Kind::ERROR) {
        print("GAME NETWORK: Receive error: " + got.data);
        return;
      }
      lines.clear();
      // A framed message is already one whole line; a byte stream has to be cut into lines, and
      // one beyond the limit ends this connection.
      if (t.framed()) {
        lines.push_back(std::move(got.data));
      } else if (!splitter.feed(got.data, lines)) {
        print("GAME NETWORK: Receive error: a line longer than " +
              std::to_string(common::MAX_LINE_BYTES) + " bytes");
        return;
      }
      for (const std::string& raw : lines) {
        const std::string line = common::trim(::quatrane::shell::decode_utf8_lossy(raw));
        if (line.empty()) continue;
        const bool go_on = handle_game_message(
            line, pending, [this](std::string_view l) { print(std::string(l)); });
        // Wakes the loop again after filing: a game state is announced before it is stored, so the
        // wake from its console line may come too early.
        if (options.wake) options.wake();
        // The remaining lines of the same batch are not handled once the game has ended.
        if (!go_on) {
          running.store(false, std::memory_order_release);
          return;
        }
      }
    }
  }

  // Waits, interruptibly; false when asked to stop.
  bool wait(std::chrono::milliseconds delay) {
    std::unique_lock lock(stop_mutex);
    // The predicate covers a stop requested before the wait began as well as spurious wake-ups, so
    // only a real stop cuts the delay short.
    return !stop_cv.wait_for(lock, delay, [this] { return stopping; });
  }

  // Tries again with back-off until connected, stopped or out of time.
  std::shared_ptr<common::Transport> reconnect() {
    const auto began = Clock::now();
    for (std::size_t attempt = 0;; ++attempt) {
      // Uses the back-off table first, then retry_every for each attempt beyond it.
      const auto delay =
          attempt < options.backoff.size() ? options.backoff[attempt] : options.retry_every;
      // The coming delay is counted in, so it gives up at once instead of waiting past the limit.
      // With a limit of 60 s, 50 s gone and a delay of 15 s, 65 > 60 ends it. The connect itself
      // is not counted, so the last attempt may run over.
      if (Clock::now() + delay - began > options.give_up_after) {
        print("GAME NETWORK: Gave up reconnecting.");
        return nullptr;
      }
      if (!wait(delay)) return nullptr;
      print("GAME NETWORK: Reconnecting (attempt " + std::to_string(attempt + 1) + ")...");
      common::ConnectResult result = connect();
      if (!result.transport) {
        print("GAME NETWORK: Reconnect failed: " + result.error);
        continue;
      }
      std::shared_ptr<common::Transport> fresh = std::move(result.transport);
      if (!open(fresh)) {
        if (stop_requested()) return nullptr;
        continue;
      }
      reconnected.store(true, std::memory_order_release);
      return fresh;
    }
  }

  // Clears the current transport only if it is still the given one, so a newer connection is left
  // alone.
  void forget(const std::shared_ptr<common::Transport>& old) {
    std::lock_guard lock(transport_mutex);
    if (transport == old) transport.reset();
  }

  // Body of the receiver thread. The self pointer keeps Shared alive after GameConnection is gone.
  // A null current means the first attempt failed, so it goes straight to reconnecting.
  static void run(std::shared_ptr<Shared> self, std::shared_ptr<common::Transport> current) {
    for (;;) {
      if (current) {
        self->receive_messages(*current);
        self->running.store(false, std::memory_order_release);
        current->shutdown();
        self->forget(current);
        current.reset();
        self->print("GAME NETWORK: Receiver stopped.");
      }
      // No reconnection after a stop, after the server ended the game, or when the options rule it
      // out.
      if (self->stop_requested() || self->pending.game_ended.load(std::memory_order_acquire) ||
          !self->options.reconnect) {
        break;
      }
      self->status.store(LinkStatus::Reconnecting, std::memory_order_release);
      current = self->reconnect();
      if (!current) break;
    }
    // Reached on each way out, so Lost also follows a normal end of the game. finished is set
    // last, since the destructor stops waiting once it sees it.
    self->status.store(LinkStatus::Lost, std::memory_order_release);
    std::lock_guard lock(self->stop_mutex);
    self->finished = true;
    self->stop_cv.notify_all();
  }
};

GameConnection::GameConnection(LineSink console, ConnectionOptions options)
    : shared_(std::make_shared<Shared>()) {
  shared_->console = std::move(console);
  shared_->options = std::move(options);
}

// The order matters: stopping is set first so that open refuses new connections, then the back-off
// wait is woken, and then the current transport is shut down to end a receive in progress.
GameConnection::~GameConnection() {
  {
    std::lock_guard lock(shared_->stop_mutex);
    shared_->stopping = true;
  }
  shared_->stop_cv.notify_all();
  shared_->running.store(false, std::memory_order_release);
  std::shared_ptr<common::Transport> current;
  {
    std::lock_guard lock(shared_->transport_mutex);
    current = shared_->transport;
  }
  if (current) current->shutdown();
  // Give the receiver a moment to end on its own; a connect attempt in
  // progress may take longer, and then it finishes on its own copy.
  std::unique_lock lock(shared_->stop_mutex);
  shared_->stop_cv.wait_for(lock, std::chrono::seconds(2), [this] { return shared_->finished; });
}

bool GameConnection::start_game_connection(const std::string& server_address,
                                           const std::string& player_name) {
  Shared& s = *shared_;
  // Written before the receiver thread starts, which later reads both without a lock when it
  // reconnects.
  s.server_address = server_address;
  s.player_name = player_name;
  common::ConnectResult result = s.connect();
  std::shared_ptr<common::Transport> first;
  if (result.transport) {
    first = std::move(result.transport);
    if (!s.open(first)) first.reset();
  } else {
    s.print("GAME NETWORK: Connection failed: " + result.error);
  }
  // A failed first attempt is not final when reconnecting is on: the receiver still starts and
  // keeps trying, though the return value is false. Without it the status becomes Lost and no
  // thread is started.
  if (!first) s.status.store(LinkStatus::Reconnecting, std::memory_order_release);
  if (!first && !s.options.reconnect) {
    s.status.store(LinkStatus::Lost, std::memory_order_release);
    return false;
  }
  {
    std::lock_guard lock(s.stop_mutex);
    // Set before the thread exists, so a destructor that runs right afterwards does wait for it.
    s.finished = false;
  }
  // Detached, because a connect attempt may outlast the destructor's two-second wait.
  std::thread(&Shared::run, shared_, first).detach();
  return first != nullptr;
}

// Output goes to say if given, otherwise to the shared console, which also wakes the frame loop.
// True means the transport reported no error, not that the server has handled the message.
bool GameConnection::send_game_message(std::string_view message, const LineSink& say) {
  auto print = [&](const std::string& line) {
    if (say) {
      say(line);
    } else {
      shared_->print(line);
    }
  };
  std::shared_ptr<common::Transport> t;
  {
    std::lock_guard lock(shared_->transport_mutex);
    // The pointer is copied so that the send runs without the lock; a slow send then does not hold
    // up the receiver or the destructor, and the transport stays alive until it is done.
    t = shared_->transport;
  }
  if (!t || !shared_->running.load(std::memory_order_acquire)) {
    print("GAME NETWORK: Cannot send message. Game connection is not active.");
    return false;
  }
  if (auto error = t->send(message)) {
    print("GAME NETWORK: Send error: " + *error);
    return false;
  }
  print("GAME NETWORK: Sent: " + shown(message));
  return true;
}

bool GameConnection::running() const {
  return shared_->running.load(std::memory_order_acquire);
}

LinkStatus GameConnection::status() const {
  return shared_->status.load(std::memory_order_acquire);
}

// Reading clears the flag, so several reconnections between two calls count as one. It is also set
// when the first attempt failed and a later one succeeded.
bool GameConnection::take_reconnected() {
  return shared_->reconnected.exchange(false, std::memory_order_acq_rel);
}

// The reference points into Shared, so it should not be kept beyond the life of this
// GameConnection.
PendingMessages& GameConnection::pending() {
  return shared_->pending;
}
const PendingMessages& GameConnection::pending() const {
  return shared_->pending;
}

// Shuts the transport down without setting stopping, so the receiver takes it for a lost link and
// goes through its usual reconnection.
void GameConnection::drop_connection_for_test() {
  std::shared_ptr<common::Transport> t;
  {
    std::lock_guard lock(shared_->transport_mutex);
    t = shared_->transport;
  }
  if (t) t->shutdown();
}

}  // namespace quatrane::net
