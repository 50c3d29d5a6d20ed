/*
 * Takes the text lines of client connections and either answers them or hands them to a session.
 * handle_frame splits a frame into lines, and handle_line passes each on to the link's session or,
 * while there is none, to open, which checks it and attaches the link once a session accepts. The
 * registry holds the claims on ids and passwords, while sessions_ maps ids to sessions under
 * mutex_.
 */
#include "relay/hub.h"

#include <nlohmann/json.hpp>

#include "common/log.h"
#include "common/protocol.h"

namespace quatrane::relay {

namespace w = common::words;

namespace {

bool is_hex_id(std::string_view text) {
  if (text.size() != 8) return false;
  for (const char c : text) {
    // The cast is needed because std::isxdigit is undefined for negative values, which a plain
    // char can hold.
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The query is cut off first, then exactly eight hex digits must remain: "/game/1a2b3c4d?x=1"
// gives "1A2B3C4D", while a trailing slash makes nine characters and gives nullopt.
std::optional<std::string> session_id_from_path(std::string_view target) {
  const std::string_view path = target.substr(0, target.find('?'));
  constexpr std::string_view PREFIX = "/game/";
  if (!path.starts_with(PREFIX)) return std::nullopt;
  const std::string_view id = path.substr(PREFIX.size());
  if (!is_hex_id(id)) return std::nullopt;
  return common::to_upper(id);
}

// nullopt means the target is not /join; an empty string means it is, but without a password. If
// the parameter occurs more than once, the last one counts.
std::optional<std::string> password_from_target(std::string_view target) {
  const std::size_t question = target.find('?');
  if (target.substr(0, question) != "/join") return std::nullopt;
  if (question == std::string_view::npos) return std::string();
  std::string_view query = target.substr(question + 1);
  std::string password;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (!pair.starts_with("password=")) continue;
    const std::string_view raw = pair.substr(9);
    password.clear();
    for (std::size_t i = 0; i < raw.size(); ++i) {
      // An escape is decoded only when two hex digits follow: "%41" becomes 4 * 16 + 1 = 65, the
      // letter A, while a cut-off "%4" stays as typed. A plus sign is kept, not turned into a
      // space.
      if (raw[i] == '%' && i + 2 < raw.size() && hex_value(raw[i + 1]) >= 0 &&
          hex_value(raw[i + 2]) >= 0) {
        password += static_cast<char>(hex_value(raw[i + 1]) * 16 + hex_value(raw[i + 2]));
        i += 2;
      } else {
        password += raw[i];
      }
    }
  }
  return password;
}

std::optional<std::string> normalise_player_id(std::string_view text) {
  const std::string id = common::trim(text);
  if (!is_hex_id(id)) return std::nullopt;
  return common::to_upper(id);
}

Hub::Hub(const Limits& limits, SessionRegistry& registry, Metrics& metrics, Scheduler& scheduler)
    : limits_(limits),
      registry_(registry),
      metrics_(metrics),
      context_{limits, registry, metrics, scheduler, [this](const std::string& id) {
                 // Drops only the map's reference; a link that still holds the session keeps it
                 // alive. The callback takes mutex_ itself and captures this, so the Hub must
                 // outlive its users.
                 std::lock_guard lock(mutex_);
                 sessions_.erase(id);
               }} {}

// One time stamp serves the whole frame. In "PING\r\n\nPING" two lines are handled: the carriage
// return is removed, the blank line is skipped uncounted, and the last line needs no line feed.
void Hub::handle_frame(const LinkPtr& link, std::string_view frame) {
  const auto now = Clock::now();
  // Our clients end each message with a line feed; a frame that holds more
  // than one line is taken line by line, so no line ever reaches another
  // client with a second one inside it.
  while (!frame.empty()) {
    const std::size_t cut = frame.find('\n');
    std::string_view line = frame.substr(0, cut);
    frame = cut == std::string_view::npos ? std::string_view() : frame.substr(cut + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    handle_line(link, line, now);
  }
}

void Hub::handle_line(const LinkPtr& link, std::string_view line, Clock::time_point now) {
  metrics_.messages_received.fetch_add(1, std::memory_order_relaxed);
  const std::string word = common::to_upper(common::trim(common::message_word(line)));
  // Answered before the session check, so PING works with or without a session; it still counts as
  // a received message.
  if (word == w::PING) return link->deliver(std::string(w::PONG));
  if (link->session) return link->session->handle(link, word, line);
  open(link, word, line, now);
}

void Hub::link_closed(const LinkPtr& link, bool clean, Clock::time_point now) {
  if (link->session) link->session->link_closed(link, clean, now);
}

// Handles the first commands of a link that has no session yet. For the joining words,
// link->session is set only when the session's method returns true; otherwise nothing is sent from
// here and the link's next command comes back to this function.
void Hub::open(const LinkPtr& link, std::string_view word, std::string_view line,
               Clock::time_point now) {
  const std::vector<std::string> fields = common::split_fields(line);
  const auto refuse = [&](std::string_view error) { link->deliver(std::string(error)); };
  const auto name_field = [&](std::size_t at) {
    return at < fields.size() && common::is_valid_player_name(fields[at])
               ? std::optional<std::string>(common::trim(fields[at]))
               : std::nullopt;
  };

  // A link that came in by password may send JOIN and nothing else; on other links JOIN is refused
  // further down.
  if (link->joined_by_password) {
    if (word != w::JOIN) return refuse("ERROR|Not allowed");
    const auto name = name_field(1);
    const auto player_id = fields.size() == 3 ? normalise_player_id(fields[2]) : std::nullopt;
    if (!name || !player_id) return refuse("ERROR|Invalid JOIN command");
    auto session = find(link->path_session_id);
    if (!session) return refuse("ERROR|Game not found");
    if (session->join(link, *name, *player_id)) link->session = session;
    return;
  }
  if (word == w::HOST) return open_host(link, fields);
  if (word == w::REQUEST_JOIN) {
    const auto name = name_field(1);
    const auto player_id = fields.size() == 3 ? normalise_player_id(fields[2]) : std::nullopt;
    if (!name || !player_id) return refuse("ERROR|Invalid REQUEST_JOIN command");
    auto session = find(link->path_session_id);
    if (!session) return refuse("ERROR|Game not found");
    if (session->request_join(link, *name, *player_id, now)) link->session = session;
    return;
  }
  if (word == w::GAME_CONNECT) {
    if (fields.size() != 2) return refuse("ERROR|Invalid GAME_CONNECT command");
    auto session = find(link->path_session_id);
    if (!session) return refuse("ERROR|Game not found");
    if (session->game_connect(link, common::trim(fields[1]))) link->session = session;
    return;
  }
  if (word == w::RECONNECT) {
    if (fields.size() != 3) return refuse("ERROR|Invalid RECONNECT command");
    const std::string session_id = common::to_upper(common::trim(fields[1]));
    // The id in the message must match the one in the link's path. A mismatch and a session that
    // is gone get the same answer.
    auto session = session_id == link->path_session_id ? find(session_id) : nullptr;
    if (!session) return refuse("ERROR|Session has changed");
    const auto player_id = normalise_player_id(fields[2]);
    if (!player_id) return refuse("ERROR|Player ID not found");
    if (session->reconnect(link, *player_id)) link->session = session;
    return;
  }
  if (word == w::NAME) {
    // What a lobby sends after "Session has changed": there is no session
    // left to join here, and a live one is entered only through its host.
    return refuse(find(link->path_session_id) ? "ERROR|Not allowed" : "ERROR|Game not found");
  }
  if (word == w::JOIN) return refuse("ERROR|Not allowed");
  refuse("ERROR|Unknown command");
}

// The form of the command is checked in full before claim, so a malformed HOST takes neither the
// id nor the password. With two fields the password is empty and the visibility PRIVATE.
void Hub::open_host(const LinkPtr& link, const std::vector<std::string>& fields) {
  const auto refuse = [&](std::string_view error) { link->deliver(std::string(error)); };
  if (fields.size() < 2 || fields.size() > 4 || !common::is_valid_player_name(fields[1])) {
    return refuse("ERROR|Invalid HOST command");
  }
  const std::string name = common::trim(fields[1]);
  const std::string password = fields.size() > 2 ? fields[2] : std::string();
  const std::string visibility =
      fields.size() > 3 ? common::to_upper(common::trim(fields[3])) : "PRIVATE";
  if (visibility != common::VISIBILITY_PUBLIC && visibility != common::VISIBILITY_PRIVATE) {
    return refuse("ERROR|Invalid HOST command");
  }
  // An empty password skips this check. Unlike the name and visibility, the password is not
  // trimmed, so spaces count towards its length.
  if (!password.empty()) {
    const std::size_t length = common::utf8_length(password);
    if (!common::is_valid_utf8(password) || length < 4 || length > 8) {
      return refuse("ERROR|Game password must have 4 to 8 characters");
    }
  }
  switch (registry_.claim(link->path_session_id, password)) {
    case ClaimResult::ID_IN_USE:
      return refuse("ERROR|Session already exists");
    case ClaimResult::PASSWORD_IN_USE:
      return refuse("ERROR|Game password already in use");
    case ClaimResult::CLAIMED:
      break;
  }
  auto session = std::make_shared<Session>(context_, link->path_session_id,
                                           visibility == common::VISIBILITY_PUBLIC);
  // Hosted before others can find it, so nobody meets a session without host.
  session->start_as_host(link, name);
  link->session = session;
  std::lock_guard lock(mutex_);
  sessions_[session->id()] = session;
}

// The shared pointer is copied under the lock, so the session stays alive for the caller even if
// it is erased from the map right afterwards.
std::shared_ptr<Session> Hub::find(const std::string& session_id) {
  std::lock_guard lock(mutex_);
  const auto it = sessions_.find(session_id);
  return it == sessions_.end() ? nullptr : it->second;
}

// The registry turns the password into an id, and the map turns that into a session. The result is
// also null while an id is claimed but open_host has not yet put its session into the map.
std::shared_ptr<Session> Hub::find_by_password(std::string_view password) {
  const auto id = registry_.find_by_password(password);
  return id ? find(*id) : nullptr;
}

// Copies the pointers so that the caller can walk the list without holding mutex_; a session may
// leave the map meanwhile and still be in the copy.
std::vector<std::shared_ptr<Session>> Hub::sessions() {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<Session>> out;
  for (const auto& [id, session] : sessions_) out.push_back(session);
  return out;
}

std::string Hub::games_json() {
  nlohmann::ordered_json games = nlohmann::ordered_json::array();
  for (const PublicListing& game : registry_.public_games()) {
    games.push_back({{"session", game.session},
                     {"host", game.host},
                     {"status", game.status},
                     {"playing", game.playing},
                     {"watching", game.watching},
                     {"seats", game.seats},
                     {"max_seats", game.max_seats}});
  }
  nlohmann::ordered_json body = {{"games", games}};
  return body.dump(-1, ' ', true);
}

}  // namespace quatrane::relay
