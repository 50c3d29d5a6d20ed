// The lobby's reaction to every message of its session. On the relay the
// host's lobby also keeps the player list (unique names) and pauses the game
// when a board owner drops out; on LAN the server does both.
#include <QTimer>

#include "common/lobby_commands.h"
#include "common/log.h"
#include "lobby/core/lobby.h"
#include "lobby/core/placement.h"
#include "lobby/ui/browse_games_window.h"
#include "lobby/ui/chat_window.h"
#include "lobby/ui/main_window.h"
#include "lobby/ui/pause_window.h"
#include "lobby/ui/waiting_room.h"

namespace quatrane::lobbycore {

namespace {

// Names and error texts from other programs end up in these lines, so each passes through
// printable_log_text.
void lobby_log(const QString& message) {
  common::log(common::LOBBY, common::printable_log_text(message.toStdString()));
}

// The text after the first separator.
QString after_first(const QString& message) {
  // Later separators survive: "ERROR|a|b" gives "a|b". A message without a separator gives an
  // empty text.
  return message.section('|', 1);
}

constexpr int GAME_DISCONNECTED_PAUSE_MS = 500;

}  // namespace

// Each branch returns, so a message is handled once, and one that matches nothing is dropped
// silently. The prefixes include the separator, which keeps "JOIN|" apart from "JOIN_REQUEST|".
// Messages arrive queued, so some may still come in after the lobby has closed; closed_ stops
// those.
void Lobby::handle_server_message(const QString& message) {
  if (closed_) return;
  if (message.startsWith("CHAT|")) {
    const QStringList parts = message.split('|');
    if (parts.size() >= 3) {
      // Chat text may itself contain separators: "CHAT|Ann|1|2" must show "Ann: 1|2", where
      // parts[2] alone would stop at "1".
      const QString text = message.section('|', 2);
      chat_window_->add_message(parts[1] + ": " + text);
    }
    return;
  }
  if (message.startsWith("ERROR|")) {
    show_connection_error(after_first(message));
    return;
  }
  if (message.startsWith("REQUEST_WAITING|")) {
    set_status("Status: Waiting for the host...");
    return;
  }
  if (message.startsWith("DECLINED|")) {
    QString reason = after_first(message).trimmed();
    if (reason.isEmpty()) reason = "Request declined.";
    lobby_log("Join request declined: " + reason);
    // The connection is stopped and the buttons are back before the message box opens, because the
    // box can hold this function until the user answers.
    close_waiting_dialog();
    client_->stop();
    set_online_buttons_enabled(true);
    set_status("Status: Ready");
    prompter_.information(main_window_.get(), "Request to Join", reason);
    // The pointer is a QPointer and turns null when the window is destroyed, which can also happen
    // while the box above is open.
    if (browse_window_) browse_window_->show();
    return;
  }
  if (message.startsWith("JOIN_REQUEST|")) {
    const QStringList f = message.split('|');
    if (f.size() >= 4 && waiting_room_->is_host()) {
      const QString name = f[2].trimmed();
      // The first field is the key under which JOIN_REQUEST_CLOSED later removes this entry from
      // the chat window.
      chat_window_->add_join_request(f[1].trimmed(), name, f[3].trimmed());
      if (game_running()) {
        send_to_game(QString::fromStdString(
            common::make_notice((name + " wants to join \u2014 see chat").toStdString())));
      }
    }
    return;
  }
  if (message.startsWith("JOIN_REQUEST_CLOSED|")) {
    const QStringList f = message.split('|');
    if (f.size() >= 2) chat_window_->remove_join_request(f[1].trimmed());
    return;
  }
  if (message.startsWith("WELCOME|")) {
    handle_welcome(message.split('|'));
    return;
  }
  if (message.startsWith("JOIN|")) {
    // JOIN, GAME_DISCONNECTED and LEAVE are for the host's lobby alone; the others learn of
    // changes through PLAYER_LIST.
    if (waiting_room_->is_host()) handle_join(message.split('|'));
    return;
  }
  if (message.startsWith("GAME_DISCONNECTED|")) {
    if (waiting_room_->is_host()) handle_game_disconnected(message);
    return;
  }
  if (message.startsWith("LEAVE|")) {
    if (waiting_room_->is_host()) handle_leave(message);
    return;
  }
  if (message.startsWith("PLAYER_LIST|")) {
    QStringList names = message.split('|');
    names.removeFirst();
    // Only the waiting room takes these names. players_, from which a host's lobby builds its own
    // list, is not changed.
    waiting_room_->set_players(names);
    return;
  }
  if (message.startsWith("ASSIGN_BOARD|")) {
    const QStringList f = message.split('|');
    if (f.size() != 3) return;
    // Changes one owner in a copy of the current map and applies the whole map the way
    // BOARD_ASSIGNMENTS does. "ASSIGN_BOARD|a|Ann" gives board A to Ann and leaves the other
    // boards alone.
    auto owners = waiting_room_->board_assignments();
    owners[f[1].trimmed().toUpper()] = f[2].trimmed();
    waiting_room_->set_board_assignments(board_assignments_message(owners));
    return;
  }
  if (message.startsWith("BOARD_ASSIGNMENTS|")) {
    waiting_room_->set_board_assignments(message);
    return;
  }
  if (message == "HOST_LEFT") {
    return_to_lobby("The host left the game.");
    return;
  }
  if (message == "SYNC_GAME") {
    if (game_running()) {
      lobby_log("SYNC_GAME received. Game process already exists.");
    } else {
      lobby_log("SYNC_GAME received with no game process. Starting network game.");
      launch_network_game();
    }
    return;
  }
  if (message == "START_GAME" || message == "GAME_STARTED") {
    lobby_log("Game started.");
    // A second start word while the game runs would start a second program.
    if (game_running()) return;
    launch_network_game();
    return;
  }
  if (message == "PAUSE_GAME" || message == "GAME_PAUSED") {
    handle_pause();
    return;
  }
  if (message == "GAME_RESUMED" || message == "RESUME_GAME") {
    lobby_log("Game resumed.");
    pause_window_->hide();
    chat_window_->set_game_paused(false);
    return;
  }
  if (message == "CONNECTION_LOST") {
    lobby_log("Connection to server was lost.");
    // Set before return_to_lobby so that it can tell a loss in mid-game from other returns, and
    // cleared right after so that a later return is not taken for one.
    lost_during_game_ = game_running();
    return_to_lobby("Lost connection to the game.");
    lost_during_game_ = false;
    return;
  }
}

void Lobby::show_connection_error(const QString& error_text) {
  lobby_log("Server error: " + error_text);
  // Closed first, so that the warning does not appear beside a dialog that still waits for the
  // host.
  close_waiting_dialog();
  prompter_.warning(main_window_.get(), "Connection Error", error_text);
  client_->stop();
  set_online_buttons_enabled(true);
  set_status("Status: Ready");
  main_window_->show();
  main_window_->raise();
  main_window_->activateWindow();
}

// The fields are name, id and session, and each is used only if present. "WELCOME|Ann|HOST|s1"
// names this player Ann in session s1 and, because the id is HOST, takes the host's branch. The
// name given here replaces the one the lobby held before.
void Lobby::handle_welcome(const QStringList& f) {
  close_waiting_dialog();
  if (f.size() > 1) {
    local_player_name_ = f[1];
    lobby_log("Local player identified as: " + local_player_name_);
    chat_window_->set_player_name(local_player_name_);
  }
  if (f.size() > 2) {
    local_player_id_ = f[2];
    lobby_log("Local player ID: " + local_player_id_);
  }
  if (f.size() > 3) {
    session_id_ = f[3].trimmed();
    lobby_log("Session ID: " + session_id_);
    store_session();
  }
  // Back in a session whose game still runs (a rejoin): the game stays in front.
  const bool game_on = game_running();
  if (game_on) waiting_room_->set_game_in_progress(true);
  if (f.size() > 2 && f[2] == "HOST") {
    waiting_room_->set_is_host(true);
    chat_window_->set_is_host(true);
    // The host's list starts with the host alone; handle_join appends the others.
    players_ = QStringList{local_player_name_};
    waiting_room_->set_players(players_);
    if (relay_connection()) send_player_list();
    main_window_->hide();
    if (!game_on) waiting_room_->show_room();
    chat_window_->set_join_requests_visible(hosting_public_);
    // Passing the window's own corner keeps it where it is, unless part of it would lie off the
    // screen.
    fit_on_screen(*chat_window_, chat_window_->x(), chat_window_->y());
    chat_window_->show();
  } else {
    waiting_room_->set_is_host(false);
    chat_window_->set_is_host(false);
    main_window_->hide();
    if (!game_on) {
      waiting_room_->show_room();
      waiting_room_->raise();
      waiting_room_->activateWindow();
    }
    chat_window_->show();
    chat_window_->raise();
    chat_window_->activateWindow();
  }
}

void Lobby::send_player_list() {
  send("PLAYER_LIST|" + players_.join('|'));
}

// Names must be unique because LEAVE and board ownership refer to players by name alone. The first
// free number from 2 is taken: with "Ann" and "Ann (2)" present, a third Ann becomes "Ann (3)".
// Messages without a name or an id are ignored.
void Lobby::handle_join(const QStringList& f) {
  if (f.size() < 3) return;
  const QString joined_name = f[1].trimmed();
  const QString joined_id = f[2].trimmed();
  if (joined_name.isEmpty() || joined_id.isEmpty()) return;
  QString unique = joined_name;
  for (int number = 2; players_.contains(unique); ++number)
    unique = QString("%1 (%2)").arg(joined_name).arg(number);
  players_.append(unique);
  lobby_log("Player joined: " + unique + " (" + joined_id + ")");
  waiting_room_->set_players(players_);
  send_player_list();
}

// Only the player's game program is gone, so the player stays in the list, unlike in handle_leave.
// Without a board of their own, nothing is paused.
void Lobby::handle_game_disconnected(const QString& message) {
  if (!game_running()) {
    lobby_log("Ignoring GAME_DISCONNECTED because no game is running.");
    return;
  }
  const QString name = after_first(message).trimmed();
  lobby_log("Game disconnected: " + name);
  if (!owns_a_board(name)) return;
  // A short grace before the pause; the user-interface thread keeps running.
  QTimer::singleShot(GAME_DISCONNECTED_PAUSE_MS, this, [this] {
    // The session may have ended during the grace, so the connection is checked when the timer
    // fires. With this as its context, the timer is dropped if the lobby is destroyed first.
    if (client_->running()) pause_session();
  });
}

void Lobby::handle_leave(const QString& message) {
  const QString name = after_first(message).trimmed();
  // Looked up before the room gets its new player list, so the answer reflects the boards as they
  // stood when the player left.
  const bool owner = owns_a_board(name);
  // A repeated LEAVE, or one for an unknown name, ends here and causes neither a new list nor a
  // second pause.
  if (!players_.contains(name)) return;
  players_.removeAll(name);
  lobby_log("Player left: " + name);
  waiting_room_->set_players(players_);
  send_player_list();
  if (config_.network_mode == NETWORK_INTERNET && owner) pause_session();
}

// The host's game window is minimised and the room comes up in its paused form, with the game
// controls at hand; other players only see a notice and keep their game window as it is. The chat
// is raised last, so it ends up in front.
void Lobby::handle_pause() {
  lobby_log("Game paused.");
  chat_window_->set_game_paused(true);
  const bool host = waiting_room_->is_host();
  pause_window_->set_is_host(host);
  if (host) {
    pause_window_->set_message("The game is paused.");
    set_game_window_state(true);
    waiting_room_->show_room(true);
    waiting_room_->raise();
    waiting_room_->activateWindow();
    // The size must fit the new message before fit_on_screen uses it to choose the position.
    pause_window_->adjustSize();
    const QRect frame = waiting_room_->frameGeometry();
    // right() is the last column inside the frame, so 1 leads to the first free column and 10 is
    // the gap. A frame at x 100 and 400 wide has right() 499, which puts the pause window at 510.
    fit_on_screen(*pause_window_, frame.right() + 1 + 10, frame.top());
  } else {
    pause_window_->set_message("Waiting for the host...");
  }
  pause_window_->show();
  pause_window_->raise();
  pause_window_->activateWindow();
  chat_window_->show();
  chat_window_->raise();
  chat_window_->activateWindow();
}

}  // namespace quatrane::lobbycore
