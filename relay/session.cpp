/*
 * Runs one game session: its members, the waiting join requests, the board owners and the rules
 * for who may send what. Public methods take mutex_ and then call helpers that expect it to be
 * held. A link is tied to a member or a request through its role, and a link that is let go is
 * retired first, so that its later close changes nothing. Changes that show in the public list are
 * followed by publish(). When the host's lobby link closes the session ends, and ended_ makes
 * later joins fail and later messages do nothing.
 */
#include "relay/session.h"

#include <algorithm>
#include <random>

#include "common/log.h"

namespace quatrane::relay {

namespace w = common::words;

namespace {

// Puts the separator between parts and not after the last. An empty part still gets its separator,
// which is why a flag, and not out.empty(), marks the first one.
std::string join_line(std::initializer_list<std::string_view> parts) {
  std::string out;
  bool first = true;
  for (const auto part : parts) {
    if (!first) out += common::SEPARATOR;
    out += part;
    first = false;
  }
  return out;
}

void log_line(const std::string& message) {
  common::log(common::SERVER, message);
}

std::string shown(std::string_view outside_text) {
  return common::printable_log_text(outside_text);
}

// Returns false so that callers can refuse and return in one statement. The link is neither bound
// nor closed here.
bool refuse(const LinkPtr& link, std::string_view error) {
  link->deliver(std::string(error));
  return false;
}

}  // namespace

Session::Session(SessionContext& context, std::string id, bool is_public)
    : context_(context), id_(std::move(id)), is_public_(is_public) {}

// ---- openings -------------------------------------------------------------

void Session::start_as_host(const LinkPtr& link, const std::string& name) {
  std::lock_guard lock(mutex_);
  // The host is stored with an empty player id, which find_member_by_id() does not match, so
  // reconnect() cannot hand out the host's seat. HOST_PLAYER_ID is sent to the client but not
  // stored.
  Member& host = add_member(link, name, "");
  host.host = true;
  link->deliver(join_line({w::WELCOME, name, common::HOST_PLAYER_ID, id_}));
  log_line("Session " + id_ + " hosted by " + shown(name) + (is_public_ ? " (public)." : "."));
  publish();
}

bool Session::request_join(const LinkPtr& link, const std::string& name,
                           const std::string& player_id, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (ended_) return refuse(link, "ERROR|Game not found");
  if (full()) return refuse(link, "ERROR|Game is full");
  // Compared with members, not with other requests: two askers may wait with the same player id,
  // and admit() settles it by checking again.
  if (find_member_by_id(player_id)) return refuse(link, "ERROR|Player ID already in use");
  JoinRequest& request = requests_.emplace_back(
      JoinRequest{new_request_id(), name, player_id, link, now + context_.limits.request_timeout});
  bind(link, LinkRole::ASKER, nullptr);
  link->request_id = request.id;
  link->deliver(join_line({w::REQUEST_WAITING, request.id}));
  to_host_lobby(join_line({w::JOIN_REQUEST, request.id, name, started_ ? "watcher" : "player"}));
  log_line(shown(name) + " asks to join session " + id_ + ".");
  // The wake-up just makes expire() look; the deadline stored in the request decides whether it is
  // over.
  context_.scheduler.wake_at(shared_from_this(), request.deadline);
  return true;
}

bool Session::join(const LinkPtr& link, const std::string& name, const std::string& player_id) {
  std::lock_guard lock(mutex_);
  if (ended_) return refuse(link, "ERROR|Game not found");
  if (full()) return refuse(link, "ERROR|Game is full");
  if (find_member_by_id(player_id)) return refuse(link, "ERROR|Player ID already in use");
  // add_member() may change the name to keep it unique, so the lines below use member.name and not
  // name.
  Member& member = add_member(link, name, player_id);
  link->deliver(join_line({w::WELCOME, member.name, player_id, id_}));
  to_host_lobby(join_line({w::JOIN, member.name, player_id}));
  log_line(shown(member.name) + " joined session " + id_ + " by password.");
  publish();
  return true;
}

bool Session::reconnect(const LinkPtr& link, const std::string& player_id) {
  std::lock_guard lock(mutex_);
  if (ended_) return refuse(link, "ERROR|Session has changed");
  Member* member = find_member_by_id(player_id);
  if (!member) return refuse(link, "ERROR|Player ID not found");
  if (member->lobby) {
    // The member's older connection may still look open; the new one wins.
    LinkPtr old = std::move(member->lobby);
    // Retired before finish(), so that when the old connection closes, link_closed() returns early
    // and does not mark the member as away again.
    retire(old);
    old->finish();
  }
  member->lobby = link;
  // A member has this time set just while its lobby link is missing; check_invariants() holds the
  // two to that.
  member->away_until.reset();
  bind(link, LinkRole::LOBBY, member);
  link->deliver(join_line({w::WELCOME, member->name, member->player_id, id_}));
  log_line(shown(member->name) + " rejoined session " + id_ + ".");
  publish();
  return true;
}

bool Session::game_connect(const LinkPtr& link, const std::string& name) {
  std::lock_guard lock(mutex_);
  Member* member = ended_ ? nullptr : find_member(name);
  // A seat's game must come from where its lobby is connected.
  if (!member || !member->lobby || member->lobby->client_address() != link->client_address()) {
    return refuse(link, "ERROR|Player not found");
  }
  if (member->game) {
    LinkPtr old = std::move(member->game);
    retire(old);
    old->finish();
  }
  member->game = link;
  bind(link, LinkRole::GAME, member);
  // A new game link gets the current boards at once, since assignments made before it connected
  // were not sent to it.
  link->deliver(common::make_board_assignments(boards_));
  return true;
}

// ---- messages of bound links ----------------------------------------------

void Session::handle(const LinkPtr& link, std::string_view word, std::string_view line) {
  std::lock_guard lock(mutex_);
  if (ended_ || link->role == LinkRole::RETIRED || link->role == LinkRole::NONE) return;
  if (link->role == LinkRole::GAME) return handle_game(link, word, line);
  if (link->role == LinkRole::ASKER) return link->deliver("ERROR|Not allowed");

  // A lobby connection.
  if (word == w::CHAT) return handle_chat(link, line);
  static constexpr std::string_view HOST_WORDS[] = {
      w::PLAYER_LIST, w::ASSIGN_BOARD, w::BOARD_ASSIGNMENTS, w::START_GAME, w::PAUSE_GAME,
      w::RESUME_GAME, w::SYNC_GAME,    w::END_GAME,          w::ADMIT,      w::DECLINE};
  const bool host_word =
      std::find(std::begin(HOST_WORDS), std::end(HOST_WORDS), word) != std::end(HOST_WORDS);
  if (host_word && link->member->host) return handle_host_command(link, word, line);
  static constexpr std::string_view OTHER_KNOWN[] = {
      w::HOST,         w::JOIN,      w::REQUEST_JOIN,      w::RECONNECT,
      w::NAME,         w::MOVE,      w::PROMOTE,           w::GAME_STATE,
      w::GAME_CONNECT, w::GAME_TEST, w::REQUEST_GAME_STATE};
  // A host word from another member gets here and is answered "Not allowed", like a known word
  // sent over the wrong kind of link. Anything else is unknown.
  if (host_word ||
      std::find(std::begin(OTHER_KNOWN), std::end(OTHER_KNOWN), word) != std::end(OTHER_KNOWN)) {
    return link->deliver("ERROR|Not allowed");
  }
  link->deliver("ERROR|Unknown command");
}

void Session::handle_chat(const LinkPtr& link, std::string_view line) {
  // The first four characters are replaced by w::CHAT, so the parser sees the word in its standard
  // spelling however the client wrote it.
  const auto chat = common::parse_chat(std::string(w::CHAT) + std::string(line.substr(4)));
  const std::string text = chat ? common::trim(chat->text) : std::string();
  // The sender must be the connection's own member: nobody speaks for another.
  if (!chat || common::trim(chat->sender) != link->member->name || text.empty()) {
    return link->deliver("ERROR|Invalid CHAT message");
  }
  // Built anew from the stored name and the trimmed text instead of passing on the line. The
  // sender gets it back too, but just the copies for others count as relayed.
  const std::string out = common::make_chat(link->member->name, text);
  for (const Member& member : members_) {
    if (!member.lobby) continue;
    if (member.lobby != link)
      context_.metrics.messages_relayed.fetch_add(1, std::memory_order_relaxed);
    member.lobby->deliver(out);
  }
}

void Session::handle_host_command(const LinkPtr& link, std::string_view word,
                                  std::string_view line) {
  const Fields fields = common::split_fields(line);
  if (word == w::ADMIT) return admit(fields);
  if (word == w::DECLINE) return decline(fields);
  // Passed on with the word in capitals (white space around it dropped), the
  // rest as the host sent it.
  const std::string out =
      std::string(word) + std::string(line.substr(common::message_word(line).size()));
  if (word == w::ASSIGN_BOARD) {
    if (fields.size() != 3) return link->deliver("ERROR|Invalid ASSIGN_BOARD command");
    const std::string board = common::to_upper(common::trim(fields[1]));
    // Exactly one character must be left after trimming: " a " becomes "A" and is looked up, while
    // "" and "AB" are refused before board[0] is read.
    std::string* owner = board.size() == 1 ? boards_.owner(board[0]) : nullptr;
    if (!owner) return link->deliver("ERROR|Invalid board");
    *owner = common::trim(fields[2]);
    publish();
  } else if (word == w::BOARD_ASSIGNMENTS) {
    auto boards = common::parse_board_assignments(out);
    if (!boards) return link->deliver("ERROR|Invalid BOARD_ASSIGNMENTS command");
    // The parsed copy replaces all assignments together; a line that does not parse leaves the old
    // ones in place.
    boards_ = *boards;
    publish();
  } else if (word == w::START_GAME) {
    started_ = true;
    publish();
  } else if (word == w::END_GAME) {
    started_ = false;
    publish();
  }
  // END_GAME goes to the games alone. START_GAME, PLAYER_LIST and SYNC_GAME go to the other
  // lobbies, and the board, pause and resume words go to both. SYNC_GAME is also sent to the
  // host's own game.
  if (word != w::END_GAME) to_other_lobbies(out);
  if (word == w::ASSIGN_BOARD || word == w::BOARD_ASSIGNMENTS || word == w::PAUSE_GAME ||
      word == w::RESUME_GAME || word == w::END_GAME) {
    to_games(out);
  }
  if (word == w::SYNC_GAME) {
    if (Member* host = host_member(); host && host->game) relay_to(host->game, out);
  }
}

void Session::handle_game(const LinkPtr& link, std::string_view word, std::string_view line) {
  Member& member = *link->member;
  if (word == w::MOVE || word == w::PROMOTE) {
    // Two separators mean three fields, the word and two more; what the fields say is not looked
    // at here.
    if (std::count(line.begin(), line.end(), common::SEPARATOR) != 2) {
      return link->deliver(word == w::MOVE ? "ERROR|Invalid MOVE command"
                                           : "ERROR|Invalid PROMOTE command");
    }
    if (!member.host && !owns_board(member)) return link->deliver("ERROR|Not allowed");
    // The sender's link is passed as the exception, so a move does not come back to the game that
    // made it.
    return to_games(line, link.get());
  }
  if (word == w::GAME_STATE) {
    if (!member.host) return link->deliver("ERROR|Not allowed");
    return to_games(line, link.get());
  }
  if (word == w::REQUEST_GAME_STATE) {
    // Just the host's game is asked. The request is dropped without an answer when that game is
    // not connected or is itself the one asking.
    Member* host = host_member();
    if (host && host->game && host->game != link) relay_to(host->game, w::REQUEST_GAME_STATE);
    return;
  }
  if (word == w::GAME_TEST) return link->deliver(std::string(w::GAME_TEST_OK));
  static constexpr std::string_view LOBBY_WORDS[] = {
      w::PLAYER_LIST, w::ASSIGN_BOARD, w::BOARD_ASSIGNMENTS,
      w::START_GAME,  w::PAUSE_GAME,   w::RESUME_GAME,
      w::SYNC_GAME,   w::END_GAME,     w::ADMIT,
      w::DECLINE,     w::CHAT,         w::HOST,
      w::JOIN,        w::REQUEST_JOIN, w::RECONNECT,
      w::NAME,        w::GAME_CONNECT};
  if (std::find(std::begin(LOBBY_WORDS), std::end(LOBBY_WORDS), word) != std::end(LOBBY_WORDS)) {
    return link->deliver("ERROR|Not allowed");
  }
  link->deliver("ERROR|Unknown command");
}

void Session::admit(const Fields& fields) {
  // A request that is already over (the asker left, it timed out) is not an
  // error for the host: it got JOIN_REQUEST_CLOSED and its click crossed it.
  JoinRequest* request = fields.size() == 2 ? find_request(common::trim(fields[1])) : nullptr;
  if (!request) return;
  // Seats and player ids may have been taken since request_join() looked at them, so both are
  // checked again.
  if (full()) return close_request(*request, "ERROR|Game is full");
  if (find_member_by_id(request->player_id)) {
    return close_request(*request, "ERROR|Player ID already in use");
  }
  // Copies, because remove_if() destroys the request they come from. The asker's link is not
  // closed: add_member() binds it again as a lobby link, so the same connection goes from waiting
  // to seated.
  LinkPtr asker = request->asker;
  const std::string request_id = request->id;
  const std::string player_id = request->player_id;
  const std::string name = request->name;
  requests_.remove_if([&](const JoinRequest& r) { return r.id == request_id; });
  asker->request_id.clear();
  Member& member = add_member(asker, name, player_id);
  asker->deliver(join_line({w::WELCOME, member.name, player_id, id_}));
  to_host_lobby(join_line({w::JOIN, member.name, player_id}));
  to_host_lobby(join_line({w::JOIN_REQUEST_CLOSED, request_id}));
  log_line(shown(member.name) + " admitted to session " + id_ + ".");
  publish();
}

void Session::decline(const Fields& fields) {
  JoinRequest* request = fields.size() == 2 ? find_request(common::trim(fields[1])) : nullptr;
  if (request) close_request(*request, "DECLINED|The host declined your request.");
}

// The id and the link are copied first, since request refers to an element that remove_if()
// destroys. The last line is delivered before finish(), because a finishing link stops taking
// messages.
void Session::close_request(JoinRequest& request, std::string_view asker_line) {
  const std::string request_id = request.id;
  LinkPtr asker = request.asker;
  requests_.remove_if([&](const JoinRequest& r) { return r.id == request_id; });
  retire(asker);
  asker->deliver(std::string(asker_line));
  asker->finish();
  to_host_lobby(join_line({w::JOIN_REQUEST_CLOSED, request_id}));
}

// ---- connections that end, time that passes --------------------------------

void Session::link_closed(const LinkPtr& link, bool clean, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (ended_) return;
  switch (link->role) {
    case LinkRole::NONE:
    case LinkRole::RETIRED:
      return;
    case LinkRole::ASKER: {
      JoinRequest* request = find_request(link->request_id);
      if (!request) return;
      const std::string request_id = request->id;
      requests_.remove_if([&](const JoinRequest& r) { return r.id == request_id; });
      retire(link);
      to_host_lobby(join_line({w::JOIN_REQUEST_CLOSED, request_id}));
      return;
    }
    case LinkRole::GAME: {
      // Fetched before retire(), which clears link->member. The comparison after it makes sure
      // that just the link the member still holds can change its state.
      Member& member = *link->member;
      retire(link);
      if (member.game != link) return;
      member.game.reset();
      to_host_lobby(join_line({w::GAME_DISCONNECTED, member.name}));
      return;
    }
    case LinkRole::LOBBY: {
      Member& member = *link->member;
      retire(link);
      if (member.lobby != link) return;
      // The host gets no away time: clean or not, the end of its lobby link ends the session.
      if (member.host) {
        log_line("Host of session " + id_ + " has left; the session ends.");
        return end_session();
      }
      if (clean) {
        log_line(shown(member.name) + " left session " + id_ + ".");
        remove_member(member);
      } else {
        // A dropped lobby keeps its seat for a while: it may come back with
        // RECONNECT.
        member.lobby.reset();
        member.away_until = now + context_.limits.away_time;
        log_line(shown(member.name) + " lost the connection to session " + id_ + ".");
        context_.scheduler.wake_at(shared_from_this(), *member.away_until);
      }
      publish();
      return;
    }
  }
}

// A wake-up may come for a deadline that no longer stands, so the times are compared here. Say the
// away time is 60 seconds: a member lost at 0, back at 20 and lost again at 30 has the deadline
// 90. The wake-up at 60 leaves it alone, and the one at 90 removes it.
void Session::expire(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (ended_) return;
  for (auto it = requests_.begin(); it != requests_.end();) {
    // Taken before the element may be erased, since erasing it makes its iterator invalid.
    auto next = std::next(it);
    if (it->deadline <= now) close_request(*it, "DECLINED|The host did not answer.");
    it = next;
  }
  bool changed = false;
  for (auto it = members_.begin(); it != members_.end();) {
    auto next = std::next(it);
    if (!it->lobby && it->away_until && *it->away_until <= now) {
      log_line(shown(it->name) + " did not come back to session " + id_ + ".");
      remove_member(*it);
      changed = true;
    }
    it = next;
  }
  if (changed) publish();
}

void Session::end_session() {
  // Set before anything else, so that the entry points treat the session as over. Farewell lines
  // go out ahead of finish(), and the links are retired so that their closes have no further
  // effect.
  ended_ = true;
  for (Member& member : members_) {
    if (member.lobby && !member.host) member.lobby->deliver(std::string(w::HOST_LEFT));
    if (member.game) member.game->deliver(std::string(w::END_GAME));
    for (LinkPtr* link : {&member.lobby, &member.game}) {
      if (!*link) continue;
      retire(*link);
      (*link)->finish();
      link->reset();
    }
  }
  for (JoinRequest& request : requests_) {
    retire(request.asker);
    request.asker->deliver("DECLINED|The host has left.");
    request.asker->finish();
  }
  members_.clear();
  requests_.clear();
  // With ended_ set, publish() can no longer bring back the listing that release() drops.
  context_.registry.release(id_);
  context_.forget(id_);
}

// ---- helpers ----------------------------------------------------------------

Member& Session::add_member(const LinkPtr& link, const std::string& name,
                            const std::string& player_id) {
  Member& member = members_.emplace_back();
  member.name = unique_name(name);
  member.player_id = player_id;
  member.lobby = link;
  // The pointer stays good while other members come and go, as list elements do not move.
  bind(link, LinkRole::LOBBY, &member);
  return member;
}

// The member is found by its address, so exactly this one goes. Its links are retired first,
// because they point at it, and its name is copied because the LEAVE line is built after the
// member is destroyed.
void Session::remove_member(Member& member) {
  if (member.game) {
    retire(member.game);
    member.game->finish();
  }
  if (member.lobby) {
    retire(member.lobby);
    member.lobby->finish();
  }
  const std::string name = member.name;
  members_.remove_if([&](const Member& m) { return &m == &member; });
  to_host_lobby(join_line({w::LEAVE, name}));
}

void Session::bind(const LinkPtr& link, LinkRole role, Member* member) {
  link->role = role;
  link->member = member;
}

void Session::retire(const LinkPtr& link) {
  link->role = LinkRole::RETIRED;
  link->member = nullptr;
  link->request_id.clear();
}

Member* Session::find_member(std::string_view name) {
  for (Member& member : members_) {
    if (member.name == name) return &member;
  }
  return nullptr;
}

Member* Session::find_member_by_id(std::string_view player_id) {
  // The host's own id is empty, so an empty argument must match nobody.
  if (player_id.empty()) return nullptr;
  for (Member& member : members_) {
    if (member.player_id == player_id) return &member;
  }
  return nullptr;
}

Member* Session::host_member() {
  for (Member& member : members_) {
    if (member.host) return &member;
  }
  return nullptr;
}

JoinRequest* Session::find_request(std::string_view request_id) {
  for (JoinRequest& request : requests_) {
    if (request.id == request_id) return &request;
  }
  return nullptr;
}

std::string Session::unique_name(const std::string& base) const {
  return common::unique_player_name(base, [&](const std::string& name) {
    return std::any_of(members_.begin(), members_.end(),
                       [&](const Member& m) { return m.name == name; });
  });
}

// Eight hex digits, lowest four bits first: the low 32 bits 0x0000001A give "A1000000". An id that
// a waiting request already has is drawn again, so ids are unique among the open requests, not
// over the whole session. The generator is one per thread, so sessions on different threads do not
// share its state.
std::string Session::new_request_id() const {
  static constexpr char HEX[] = "0123456789ABCDEF";
  thread_local std::mt19937_64 random{std::random_device{}()};
  while (true) {
    std::string id;
    std::uint64_t bits = random();
    for (int i = 0; i < 8; ++i, bits >>= 4) id += HEX[bits & 0xF];
    const bool used = std::any_of(requests_.begin(), requests_.end(),
                                  [&](const JoinRequest& r) { return r.id == id; });
    if (!used) return id;
  }
}

// Boards are owned by name, not by member, which is one reason why names must stay unique in a
// session.
bool Session::owns_board(const Member& member) const {
  return std::any_of(boards_.boards.begin(), boards_.boards.end(),
                     [&](const auto& entry) { return entry.second == member.name; });
}

// playing counts boards and watching counts members: a connected member with two boards adds 2 to
// playing and 0 to watching. An away member still fills a seat but is in neither count.
PublicListing Session::listing() const {
  PublicListing out;
  out.session = id_;
  out.seats = static_cast<int>(members_.size());
  out.max_seats = context_.limits.max_seats;
  for (const Member& member : members_) {
    if (member.host) out.host = member.name;
    if (!member.lobby) continue;
    if (!owns_board(member)) ++out.watching;
  }
  for (const auto& [letter, owner] : boards_.boards) {
    if (owner.empty() || owner == common::AI_OWNER) continue;
    const auto it = std::find_if(members_.begin(), members_.end(),
                                 [&](const Member& m) { return m.name == owner; });
    if (it != members_.end() && it->lobby) ++out.playing;
  }
  // Being full comes first, so a full session shows as "full" even while its game is running.
  out.status = full() ? "full" : started_ ? "in_progress" : "open";
  return out;
}

// Expects mutex_ to be held, and the registry takes its own mutex inside the call. The order is
// therefore session first, registry second, and LocalRegistry keeps to it by not calling back into
// sessions.
void Session::publish() {
  if (is_public_ && !ended_) context_.registry.publish(listing());
}

void Session::relay_to(const LinkPtr& link, std::string_view line) {
  // Counts messages passed on from one client to another; direct answers and notices call
  // deliver() themselves and are left out.
  context_.metrics.messages_relayed.fetch_add(1, std::memory_order_relaxed);
  link->deliver(std::string(line));
}

void Session::to_other_lobbies(std::string_view line) {
  for (const Member& member : members_) {
    if (member.lobby && !member.host) relay_to(member.lobby, line);
  }
}

void Session::to_games(std::string_view line, const Link* except) {
  for (const Member& member : members_) {
    if (member.game && member.game.get() != except) relay_to(member.game, line);
  }
}

void Session::to_host_lobby(std::string_view line) {
  // Without a connected host lobby the line is dropped, not kept for later.
  Member* host = host_member();
  if (host && host->lobby) host->lobby->deliver(std::string(line));
}

// ---- views for tests --------------------------------------------------------

bool Session::ended() {
  std::lock_guard lock(mutex_);
  return ended_;
}

SessionView Session::view() {
  std::lock_guard lock(mutex_);
  // Filled with copies under one lock, so the result shows a single moment and stays valid when
  // the session changes.
  SessionView out;
  out.id = id_;
  out.ended = ended_;
  out.started = started_;
  out.is_public = is_public_;
  out.boards = boards_;
  for (const Member& m : members_) {
    out.members.push_back({m.name, m.player_id, m.host, m.lobby != nullptr, m.game != nullptr,
                           m.away_until.has_value()});
  }
  for (const JoinRequest& r : requests_) out.request_ids.push_back(r.id);
  return out;
}

// Returns the first broken rule as text, or an empty string when all of them hold. Links are
// checked against the session first, then members and requests against their links, so a one-sided
// binding shows up from either end.
std::string Session::check_invariants(const std::vector<LinkPtr>& links) {
  std::lock_guard lock(mutex_);
  for (const LinkPtr& link : links) {
    if (link->session.get() != this) continue;
    if (link->role == LinkRole::LOBBY || link->role == LinkRole::GAME) {
      const auto it = std::find_if(members_.begin(), members_.end(),
                                   [&](const Member& m) { return &m == link->member; });
      if (it == members_.end()) return "a link points at a member that is gone";
      if ((link->role == LinkRole::LOBBY ? it->lobby : it->game) != link) {
        return "a link of " + it->name + " is not the one its member holds";
      }
    } else if (link->role == LinkRole::ASKER && !find_request(link->request_id)) {
      return "an asker without its request";
    } else if (link->role == LinkRole::NONE) {
      return "a link bound to a session without a role";
    }
  }
  // An ended session must be empty, and the rules below, such as having exactly one host, no
  // longer apply to it.
  if (ended_) {
    if (!members_.empty() || !requests_.empty()) return "an ended session still has members";
    return {};
  }
  int hosts = 0;
  for (const Member& m : members_) {
    if (m.host) {
      ++hosts;
      if (!m.lobby) return "the host has no lobby connection";
    }
    if (m.lobby && (m.lobby->role != LinkRole::LOBBY || m.lobby->member != &m)) {
      return "lobby link of " + m.name + " is not bound to it";
    }
    if (m.game && (m.game->role != LinkRole::GAME || m.game->member != &m)) {
      return "game link of " + m.name + " is not bound to it";
    }
    // Compares two truth values: it reports a member that has neither a lobby link nor an away
    // time, and one that has both.
    if (!m.lobby != m.away_until.has_value()) return m.name + ": away state out of step";
    if (m.lobby && m.game == m.lobby) return m.name + ": one link is lobby and game";
    for (const Member& other : members_) {
      if (&other == &m) continue;
      if (other.name == m.name) return "two members named " + m.name;
      if (!m.player_id.empty() && other.player_id == m.player_id) return "a player id twice";
    }
  }
  if (hosts != 1) return "the session has " + std::to_string(hosts) + " hosts";
  if (static_cast<int>(members_.size()) > context_.limits.max_seats)
    return "more members than seats";
  for (const JoinRequest& r : requests_) {
    if (r.asker->role != LinkRole::ASKER || r.asker->request_id != r.id) {
      return "asker of request " + r.id + " is not bound to it";
    }
  }
  return {};
}

}  // namespace quatrane::relay
