/*
 * Keeps one connection to a game server, over WebSocket for the relay or plain TCP for a LAN, and
 * passes its messages to a sink. start_client connects on the caller's thread, then starts a
 * receiving thread and, for the relay, a heartbeat thread. mutex_ guards current_, the stop flags,
 * the worker list and the stored start data. A worker counts as live only while current_ is its
 * own Link, so replacing or clearing current_ silences the old connection. Ended threads are
 * joined at the next start, the rest in the destructor.
 */
#include "common/lobby_client.h"

#include <atomic>

#include "common/line_splitter.h"
#include "common/log.h"
#include "common/protocol.h"
#include "common/relay_address.h"

namespace quatrane::common {

namespace {

using Clock = std::chrono::steady_clock;

void client_log(std::string_view message) {
  log(CLIENT, message);
}

// Accepts 1 to 65535 in plain digits and writes port only on success. The cap of five characters
// keeps value at 99999 or less, so the sum cannot overflow.
bool parse_port(std::string_view text, std::uint16_t& port) {
  if (text.empty() || text.size() > 5) return false;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

// Everything but the unreserved characters of an address becomes %XX.
std::string percent_encode(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    // The shift and mask need an unsigned value, as char may be signed. Byte 0xC3 gives 12 and 3,
    // hence %C3.
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += HEX[c >> 4];
      out += HEX[c & 0xF];
    }
  }
  return out;
}

}  // namespace

// A host followed by one colon must have a valid port, so "h:" fails, while "h" alone leaves the
// port at HostPort's default. The views point into the trimmed copy, so that copy has to outlive
// them.
std::optional<HostPort> parse_host_port(std::string_view address) {
  const std::string text = trim(address);
  std::string_view rest = text;
  HostPort out;
  if (rest.starts_with("[")) {  // [v6 address] or [v6 address]:port
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    out.host = std::string(rest.substr(1, close - 1));
    rest.remove_prefix(close + 1);
    if (!rest.empty() && (!rest.starts_with(":") || !parse_port(rest.substr(1), out.port)))
      return std::nullopt;
  } else {
    const std::size_t colon = rest.find(':');
    // More than one colon: a bare IPv6 address without a port.
    if (colon != std::string_view::npos && rest.find(':', colon + 1) == std::string_view::npos) {
      out.host = std::string(rest.substr(0, colon));
      if (!parse_port(rest.substr(colon + 1), out.port)) return std::nullopt;
    } else {
      out.host = std::string(rest);
    }
  }
  // Rejects characters that end or split the host part of a URL, so a pasted path or user name is
  // not taken for a host.
  if (out.host.empty() || out.host.find_first_of(" \t/?#@") != std::string::npos)
    return std::nullopt;
  return out;
}

// The order of the tests matters. A host or a join request may also carry both ids and must not be
// taken for a reconnect, and a reconnect has to be recognised before the plain relay join, which
// would drop the session id.
std::string opening_message(const ClientStart& s) {
  const char sep = SEPARATOR;
  if (s.is_host) {
    return std::string(words::HOST) + sep + s.player_name + sep + s.game_password + sep +
           std::string(s.is_public ? VISIBILITY_PUBLIC : VISIBILITY_PRIVATE);
  }
  if (s.join_request)
    return std::string(words::REQUEST_JOIN) + sep + s.player_name + sep + s.player_id;
  if (!s.session_id.empty() && !s.player_id.empty())
    return std::string(words::RECONNECT) + sep + s.session_id + sep + s.player_id;
  if (s.mode == MODE_INTERNET)
    return std::string(words::JOIN) + sep + s.player_name + sep + s.player_id;
  std::string out = std::string(words::NAME) + sep + s.player_name;
  if (!s.player_id.empty()) out += sep + s.player_id;
  return out;
}

// Uses the same reconnect condition as opening_message, so the address and the first message agree
// on the kind of start. A password "a b" ends up as a%20b in the query.
std::string relay_url_for(const std::string& internet_url, const ClientStart& s) {
  // A reconnect goes back to its game, like a host or a join request.
  const bool reconnect = !s.session_id.empty() && !s.player_id.empty();
  if (s.is_host || s.join_request || reconnect)
    return internet_url + "/game/" + percent_encode(s.session_id);
  return internet_url + "/join?password=" + percent_encode(s.game_password);
}

// Masks the third field of a host message, which is where opening_message puts the game password.
// An empty password is left as it is, so the log shows that none was set.
std::string loggable_message(std::string_view message) {
  std::vector<std::string> fields = split_fields(message);
  if (fields[0] == words::HOST && fields.size() >= 3 && !fields[2].empty()) {
    fields[2] = "***";
    return printable_log_text(join_fields(fields, 0));
  }
  return printable_log_text(message);
}

// State of one connection, shared by start_client, the workers and current_, so it lives until the
// last of them lets go. last_received is atomic because the receiving thread writes it while the
// heartbeat thread reads it without the lock.
struct LobbyClient::Link {
  std::unique_ptr<Transport> transport;
  bool internet = false;
  std::atomic<Clock::rep> last_received{0};

  void touch() { last_received.store(Clock::now().time_since_epoch().count()); }
  Clock::duration silence() const {
    return Clock::now().time_since_epoch() - Clock::duration(last_received.load());
  }
};

LobbyClient::LobbyClient(MessageSink sink, ClientOptions options)
    : sink_(std::move(sink)), options_(std::move(options)) {
  if (options_.internet_url.empty()) options_.internet_url = INTERNET_URL();
}

// The order is needed: the flags stop the heartbeat loop and silence the sink, the shutdown ends a
// blocked receive, and only then can the threads be joined without waiting for traffic.
LobbyClient::~LobbyClient() {
  LinkPtr link;
  {
    std::lock_guard lock(mutex_);
    shutting_down_ = true;
    intentional_disconnect_ = true;
    link = std::move(current_);
  }
  wake_.notify_all();
  if (link) link->transport->shutdown();
  reap_threads(true);
}

// Blocks for the whole connection attempt, without holding mutex_, so stop_client can be called
// meanwhile. The stop flag is therefore checked again before the result is used. A failed attempt
// is reported to the sink from this thread.
void LobbyClient::start_client(const ClientStart& given) {
  ClientStart start = given;
  {
    std::lock_guard lock(mutex_);
    if (shutting_down_) return;
    connection_type_ = start.mode;
    server_address_ = start.address;
    player_name_ = start.player_name;
    player_id_ = start.player_id;
    session_id_ = start.session_id;
    intentional_disconnect_ = false;
    // A host needs a session id because its URL names the game; other players get a player id. New
    // ids are written to start too, since the URL and the opening message are built from it.
    if (start.mode == MODE_INTERNET) {
      if (start.is_host && start.session_id.empty())
        session_id_ = start.session_id = make_session_id();
      if (!start.is_host && start.player_id.empty())
        player_id_ = start.player_id = make_session_id();
    }
  }
  // Joins only workers that have marked themselves done, so a connection still running does not
  // hold up the new start.
  reap_threads(false);

  const bool internet = start.mode == MODE_INTERNET;
  ConnectResult result;
  if (internet) {
    const std::string url = relay_url_for(options_.internet_url, start);
    client_log("Relay: " + printable_log_text(options_.internet_url));
    // The password stays out of the log.
    const std::size_t query = url.find("?password=");
    client_log("Connecting to " + printable_log_text(query == std::string::npos
                                                         ? url
                                                         : url.substr(0, query) + "?password=***"));
    WebSocketOptions ws;
    ws.connect_timeout = options_.connect_timeout;
    result = connect_websocket(url, ws);
  } else {
    const auto target = parse_host_port(start.address);
    if (!target) {
      result = connect_failed("not a server address: " + start.address);
    } else {
      client_log("Connecting to " + printable_log_text(target->host) + ":" +
                 std::to_string(target->port));
      TcpOptions tcp;
      tcp.connect_timeout = options_.connect_timeout;
      result = connect_tcp(target->host, target->port, tcp);
    }
  }

  if (!result.transport) {
    std::string lobby_message;
    if (result.handshake_status != 0) {
      client_log("Connection rejected: " + printable_log_text(result.error));
      // A refusal by the server is cut down to one of two fixed texts. The reply is searched
      // rather than compared, so the known error is found even inside a longer body.
      lobby_message =
          result.handshake_text.find("ERROR|Game password not found") != std::string::npos
              ? "ERROR|Game password not found"
              : "ERROR|Connection rejected";
    } else {
      client_log("Could not connect: " + printable_log_text(result.error));
      lobby_message = std::string(UNREACHABLE_ERROR);
    }
    // A stop during the attempt means nobody waits for this start any more.
    std::lock_guard lock(mutex_);
    if (!intentional_disconnect_) sink_(lobby_message);
    return;
  }

  client_log("Connected!");
  auto link = std::make_shared<Link>();
  link->transport = std::move(result.transport);
  link->internet = internet;
  link->touch();
  LinkPtr old;
  {
    std::lock_guard lock(mutex_);
    if (intentional_disconnect_) {
      // Stopped while connecting: the new connection is not wanted.
      link->transport->close(std::chrono::milliseconds(200));
      return;
    }
    // current_ is set before the workers start, and the lock is held throughout. A worker that
    // asks whether its link is current waits for the lock and then finds it so.
    old = std::exchange(current_, link);
    // Pairs each thread with a flag on the heap, which both the thread and its workers_ entry
    // hold. The flag is set under mutex_ as the thread's last step, so reap_threads can read it
    // under the same lock and then join almost at once.
    auto add = [this](auto body) {
      auto done = std::make_shared<bool>(false);
      workers_.push_back({std::thread([this, body, done] {
                            body();
                            std::lock_guard lock(mutex_);
                            *done = true;
                          }),
                          done});
    };
    add([this, link] { receive_loop(link); });
    if (internet) add([this, link] { heartbeat_loop(link); });
  }
  // By now current_ is the new link, so the old receiving thread's loss report is dropped in
  // deliver.
  if (old) old->transport->shutdown();
  send_on(link, opening_message(start));
}

// Copies the pointer under the lock and sends outside it, so a slow send does not hold up
// stop_client, and the link stays alive even if it is replaced meanwhile.
void LobbyClient::send_message(std::string_view message) {
  LinkPtr link;
  {
    std::lock_guard lock(mutex_);
    link = current_;
  }
  send_on(link, message);
}

// Failures are logged and not returned, so a caller gets no sign that a message was not sent.
void LobbyClient::send_on(const LinkPtr& link, std::string_view message) {
  if (!link) {
    client_log("Cannot send message: client is not connected.");
    return;
  }
  if (auto error = link->transport->send(message, LineEnd::LF)) {
    client_log("Error sending message: " + *error);
    return;
  }
  client_log("Sent: " + loggable_message(message));
}

// Does not wait for the workers; they end by themselves and are joined later. The flag is set even
// when there is no link, because it also tells a start_client still connecting to discard its new
// connection.
void LobbyClient::stop_client() {
  client_log("Disconnect requested.");
  LinkPtr link;
  {
    std::lock_guard lock(mutex_);
    intentional_disconnect_ = true;
    link = std::move(current_);
  }
  wake_.notify_all();
  if (!link) return;
  if (link->internet) {
    link->transport->close(std::chrono::milliseconds(200));
  } else {
    link->transport->shutdown();
  }
}

// Reads until the transport fails or closes, then reports the loss. A framed transport yields one
// message per receive; otherwise the bytes pass through a LineSplitter, which lives as long as
// this loop, so a partial line never carries over to another connection.
void LobbyClient::receive_loop(const LinkPtr& link) {
  LineSplitter splitter;
  std::vector<std::string> lines;
  for (;;) {
    Received got = link->transport->receive();
    if (got.kind == Received::Kind::ERROR) {
      client_log("Receive socket closed: " + got.data);
      break;
    }
    if (got.kind == Received::Kind::CLOSED) {
      client_log("Server connection closed.");
      break;
    }
    // Whatever arrives counts as a sign of life for the heartbeat, not just a reply to a ping.
    link->touch();
    if (link->transport->framed()) {
      std::string message = std::move(got.data);
      if (message == words::PONG) continue;
      // Our own peers end a frame with a line feed; the relay does not.
      while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
      // The second comparison catches a reply that had a line end, which the first one misses.
      if (message.empty() || message == words::PONG) continue;
      client_log("Received message: " + printable_log_text(message));
      process(link, message);
    } else {
      lines.clear();
      const bool ok = splitter.feed(got.data, lines);
      // Runs before ok is checked, so whole lines that came ahead of an overlong one are still
      // delivered.
      for (std::string& line : lines) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line == words::PONG) continue;
        process(link, line);
      }
      if (!ok) {
        client_log("Receive socket closed: a line longer than the limit");
        link->transport->shutdown();
        break;
      }
    }
  }
  report_lost(link);
}

// Handles two server messages itself and passes the others on. When the saved session is refused,
// it introduces the player by name on the same connection, and the sink hears nothing of the
// refusal.
void LobbyClient::process(const LinkPtr& link, const std::string& message) {
  if (message == words::REQUEST_NAME) return;
  if (message == "ERROR|Session has changed") {
    client_log("Saved session is no longer active.");
    client_log("Joining as a new player.");
    std::string name;
    {
      std::lock_guard lock(mutex_);
      name = player_name_;
    }
    if (!name.empty()) send_on(link, std::string(words::NAME) + SEPARATOR + name);
    return;
  }
  deliver(link, message);
}

void LobbyClient::report_lost(const LinkPtr& link) {
  deliver(link, std::string(words::CONNECTION_LOST));
}

// The sink runs while mutex_ is held, so a slow sink holds up stop_client, new sends and the
// getters on other threads.
void LobbyClient::deliver(const LinkPtr& link, const std::string& message) {
  // Checked and handed over under the lock, so nothing of an old or stopped
  // connection slips out after stop_client has returned.
  std::lock_guard lock(mutex_);
  if (current_ == link && !intentional_disconnect_) sink_(message);
}

// Sends a ping each interval and shuts the link down after too long a silence; receive_loop then
// reports the loss. Silence is checked once per round: with an interval of 10 s and a timeout of
// 25 s, a relay silent from the start is noticed after about 30 s. The lock is released around
// logging and network calls.
void LobbyClient::heartbeat_loop(const LinkPtr& link) {
  link->touch();
  std::unique_lock lock(mutex_);
  while (!intentional_disconnect_ && current_ == link) {
    if (link->silence() > options_.heartbeat_timeout) {
      lock.unlock();
      client_log("No reply from the relay. Connection lost.");
      link->transport->shutdown();
      return;
    }
    lock.unlock();
    // A failed ping does not end the loop; the silence check decides whether the connection is
    // lost.
    if (auto error = link->transport->send(words::PING, LineEnd::NONE))
      client_log("Heartbeat send failed: " + *error);
    lock.lock();
    // The predicate lets a stop or a new connection end the wait early instead of after a full
    // interval.
    wake_.wait_for(lock, options_.heartbeat_interval,
                   [&] { return intentional_disconnect_ || current_ != link; });
  }
}

// Takes the threads out of the list under the lock but joins them after releasing it. Each worker
// needs mutex_ once more to set its done flag, so joining under the lock would deadlock.
void LobbyClient::reap_threads(bool all) {
  std::vector<std::thread> finished;
  {
    std::lock_guard lock(mutex_);
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (all || *it->done) {
        finished.push_back(std::move(it->thread));
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& t : finished) t.join();
}

// Returns a copy made under the lock, since start_client may be changing the string on another
// thread. The getters below do the same.
std::string LobbyClient::connection_type() const {
  std::lock_guard lock(mutex_);
  return connection_type_;
}
std::string LobbyClient::server_address() const {
  std::lock_guard lock(mutex_);
  return server_address_;
}
std::string LobbyClient::current_player_name() const {
  std::lock_guard lock(mutex_);
  return player_name_;
}
std::string LobbyClient::current_player_id() const {
  std::lock_guard lock(mutex_);
  return player_id_;
}
// Can differ from the id given to start_client, which makes one up for a relay host that has none.
std::string LobbyClient::current_session_id() const {
  std::lock_guard lock(mutex_);
  return session_id_;
}
bool LobbyClient::connected() const {
  std::lock_guard lock(mutex_);
  return current_ != nullptr;
}

}  // namespace quatrane::common
