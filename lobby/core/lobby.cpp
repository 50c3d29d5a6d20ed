// The lobby's start-up and the user's flows: hosting, joining, asking to
// join, leaving, returning after a session ended, the settings and closing.
#include "lobby/core/lobby.h"

#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>

#include "common/log.h"
#include "common/relay_address.h"
#include "common/settings.h"
#include "lobby/core/launch_game.h"
#include "lobby/core/placement.h"
#include "lobby/core/session_file.h"
#include "lobby/server/server.h"
#include "lobby/ui/browse_games_window.h"
#include "lobby/ui/chat_window.h"
#include "lobby/ui/debug_window.h"
#include "lobby/ui/host_game_dialog.h"
#include "lobby/ui/join_dialog.h"
#include "lobby/ui/main_window.h"
#include "lobby/ui/name_dialog.h"
#include "lobby/ui/pause_window.h"
#include "lobby/ui/save_game_manager.h"
#include "lobby/ui/waiting_for_host_dialog.h"
#include "lobby/ui/waiting_room.h"

namespace quatrane::lobbycore {

namespace {

void lobby_log(const QString& message) {
  common::log(common::LOBBY, message.toStdString());
}

// The relay's games as the browse window shows them.
lobbyui::GameListResult to_game_list(const common::GamesResult& result) {
  // A game is written out as JSON text and parsed again by Qt, which turns the relay's JSON type
  // into the QVariantMap the window takes. Games and error are carried over independently, so a
  // result may hold both.
  lobbyui::GameListResult out;
  for (const auto& game : result.first) {
    const auto doc = QJsonDocument::fromJson(QByteArray::fromStdString(game.dump()));
    out.games.push_back(doc.object().toVariantMap());
  }
  if (result.second) out.error = QString::fromStdString(*result.second);
  return out;
}

}  // namespace

// Built by hand so that one button can read Rejoin. That button is the default, so Enter picks it;
// OK answers false.
bool LobbyPrompter::ask_rejoin(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Information, title, text, QMessageBox::NoButton, parent);
  QPushButton* rejoin = box.addButton("Rejoin", QMessageBox::AcceptRole);
  box.addButton(QMessageBox::Ok);
  box.setDefaultButton(rejoin);
  box.exec();
  return box.clickedButton() == rejoin;
}

std::optional<QString> LobbyPrompter::save_file(QWidget* parent, const QString& title,
                                                const QString& suggested_path,
                                                const QString& filter) {
  const QString path = QFileDialog::getSaveFileName(parent, title, suggested_path, filter);
  if (path.isEmpty()) return std::nullopt;
  return path;
}

std::optional<QString> LobbyPrompter::open_file(QWidget* parent, const QString& title,
                                                const QString& folder, const QString& filter) {
  const QString path = QFileDialog::getOpenFileName(parent, title, folder, filter);
  if (path.isEmpty()) return std::nullopt;
  return path;
}

// --lan on the command line wins over the settings. A settings value that is not the LAN mode,
// ignoring case, gives Internet, and so does a misspelt one.
QString resolve_network_mode(const QStringList& arguments, const QString& settings_mode) {
  if (arguments.contains("--lan")) return NETWORK_LAN;
  if (settings_mode.compare(NETWORK_LAN, Qt::CaseInsensitive) == 0) return NETWORK_LAN;
  return NETWORK_INTERNET;
}

void ServerMessageHandler::handle(const QString& message) {
  lobby_.handle_server_message(message);
}

// The order matters: logging is hooked up first so that the lines below reach it, and the client,
// message handler and windows exist before wire_windows connects them. No client is started here.
Lobby::Lobby(LobbyConfig config, LobbyPrompter& prompter)
    : config_(std::move(config)), prompter_(prompter) {
  // Log lines from any thread reach the debug window on this thread.
  connect(
      &log_emitter_, &LogEmitter::log_signal, this,
      [this](const QString& line) {
        if (debug_window_) debug_window_->append_line(line);
      },
      Qt::QueuedConnection);
  // The callback holds a bare pointer to log_emitter_ and may run on another thread, so it does no
  // more than emit; the destructor must remove it before the emitter goes.
  common::set_callback([emitter = &log_emitter_](const std::string& line) {
    emit emitter->log_signal(QString::fromStdString(line));
  });

  // The saved session comes first.
  const SessionLoad saved = load_session(config_.paths.session_file);
  if (!saved.error.empty()) {
    std::printf("SESSION: Error loading session: %s\n",
                common::printable_log_text(saved.error).c_str());
    std::fflush(stdout);
  }
  if (saved.session) {
    session_id_ = QString::fromStdString(saved.session->session_id);
    local_player_id_ = QString::fromStdString(saved.session->player_id);
    lobby_log("Saved session found: " + session_id_);
    lobby_log("Saved player ID: " + local_player_id_);
  }

  client_ = std::make_unique<ClientController>(client_signals_, config_.client);
  message_handler_ = std::make_unique<ServerMessageHandler>(*this);

  player_name_ = QString::fromStdString(common::get_player_name(config_.paths.settings_file));
  waiting_room_ = std::make_unique<lobbyui::WaitingRoom>();
  const common::BotLevels levels = common::get_bot_levels(config_.paths.settings_file);
  QMap<QString, QString> level_map;
  for (const auto& [board, level] : levels.entries)
    level_map[QString::fromStdString(board)] = QString::fromStdString(level);
  waiting_room_->set_bot_levels(level_map);
  waiting_room_->set_host_name(player_name_);

  debug_window_ = std::make_unique<lobbyui::DebugWindow>();
  chat_window_ = std::make_unique<lobbyui::ChatWindow>(QString(), false);
  pause_window_ = std::make_unique<lobbyui::PauseWindow>(false);
  main_window_ = std::make_unique<lobbyui::MainWindow>();
  main_window_->set_browse_available(config_.network_mode != NETWORK_LAN);
  wire_windows();
}

Lobby::~Lobby() {
  // Removed first, because a thread that is still being stopped may log, and the callback points
  // into this object.
  common::set_callback({});
  client_.reset();  // joins the client's threads before its signals object goes
  if (server_) server_->stop();
  // A running game program is not ours to end: let it run on.
  if (game_process_) {
    // Deleting a QProcess kills the program it runs, so the object is let go and not deleted. Its
    // signals are cut first, since this lobby will be gone when the game ends.
    game_process_->disconnect();
    (void)game_process_.release();
  }
}

// Runs at the end of the constructor, when the windows and the message handler exist; a second run
// would connect everything twice. The browse window, join dialog and waiting dialog are connected
// where they are made.
void Lobby::wire_windows() {
  using lobbyui::ChatWindow;
  using lobbyui::MainWindow;
  using lobbyui::WaitingRoom;
  ChatWindow* chat = chat_window_.get();
  connect(chat, &ChatWindow::message_sent, this, &Lobby::send_chat_message);
  connect(chat, &ChatWindow::end_game_requested, this, &Lobby::confirm_end_game);
  connect(chat, &ChatWindow::pause_requested, this, &Lobby::request_pause_game);
  connect(chat, &ChatWindow::sync_requested, this, &Lobby::request_sync_game);
  connect(chat, &ChatWindow::resume_requested, this, &Lobby::request_resume_game);
  connect(chat, &ChatWindow::admit_requested, this,
          [this](const QString& id) { answer_join_request("ADMIT", id); });
  connect(chat, &ChatWindow::decline_requested, this,
          [this](const QString& id) { answer_join_request("DECLINE", id); });
  connect(pause_window_.get(), &lobbyui::PauseWindow::resume_requested, this,
          &Lobby::request_resume_game);

  WaitingRoom* room = waiting_room_.get();
  connect(room, &WaitingRoom::leave_requested, this, &Lobby::leave_waiting_room);
  connect(room, &WaitingRoom::start_requested, this, &Lobby::start_network_game);
  connect(room, &WaitingRoom::board_assignment_changed, this, &Lobby::assign_board);
  connect(room, &WaitingRoom::bot_level_changed, this, &Lobby::change_bot_level);
  connect(room, &WaitingRoom::resume_requested, this, &Lobby::request_resume_game);
  connect(room, &WaitingRoom::sync_requested, this, &Lobby::request_sync_game);
  connect(room, &WaitingRoom::save_requested, this, &Lobby::request_save_game);
  connect(room, &WaitingRoom::load_requested, this, &Lobby::request_load_game);

  connect(&client_signals_, &ClientSignals::server_message, message_handler_.get(),
          &ServerMessageHandler::handle, Qt::QueuedConnection);
  connect(&game_handler_, &GameProcessHandler::game_finished, this,
          &Lobby::handle_game_process_finished, Qt::QueuedConnection);

  MainWindow* main = main_window_.get();
  connect(main, &MainWindow::host_requested, this, &Lobby::host_game);
  connect(main, &MainWindow::join_requested, this, &Lobby::join_game);
  connect(main, &MainWindow::browse_requested, this, &Lobby::browse_games);
  connect(main, &MainWindow::local_game_requested, this, &Lobby::local_game);
  connect(main, &MainWindow::debug_toggle_requested, this, &Lobby::toggle_debug);
  connect(main, &MainWindow::user_name_requested, this, &Lobby::open_user_name_settings);
  connect(main, &MainWindow::save_game_management_requested, this, &Lobby::open_save_game_manager);
  connect(main, &MainWindow::close_requested, this, &Lobby::lobby_close);
  connect(debug_window_.get(), &lobbyui::DebugWindow::visibility_changed, main,
          &MainWindow::set_debug_shown);
}

void Lobby::start() {
  chat_window_->add_message("Welcome to Quatrane!");
  lobby_log("Quatrane Debug Started.");
  lobby_log("Lobby initialized.");
  if (config_.network_mode == NETWORK_LAN) lobby_log("Network mode: LAN.");
  position_session_windows();
  main_window_->show();
}

void Lobby::set_status(const QString& text) {
  main_window_->set_status(text);
}

void Lobby::send(const QString& message) {
  client_->send_message(message);
}

// Asks the client how it is connected instead of reading the configured mode. Callers use it where
// the relay needs handling that a LAN server does not.
bool Lobby::relay_connection() {
  return client_->client().connection_type() == common::MODE_INTERNET;
}

// A name of blanks counts as none, so the dialog opens only when there is nothing usable. Answers
// false when it is cancelled or left blank, and the callers then stop before a client is started.
// A failed save is just logged: the name still holds for this run.
bool Lobby::ask_player_name() {
  if (!player_name_.trimmed().isEmpty()) return true;
  lobbyui::NameDialog dialog(lobbyui::NameDialog::Kind::PlayerName, QString(), main_window_.get());
  if (prompter_.run_dialog(dialog) != QDialog::Accepted) return false;
  const QString name = dialog.name().trimmed();
  if (name.isEmpty()) return false;
  player_name_ = name;
  if (const auto ec = common::set_player_name(name.toStdString(), config_.paths.settings_file))
    lobby_log("Could not save the player name: " + QString::fromStdString(ec.message()));
  waiting_room_->set_host_name(name);
  return true;
}

// On a LAN it starts its own server and then a client to that server; otherwise it starts a client
// alone, which hosts through the relay. Nothing is started until the name and, for the relay, the
// host dialog are settled.
void Lobby::host_game() {
  lobby_log("Host button clicked.");
  if (!ask_player_name()) {
    lobby_log("Host cancelled.");
    return;
  }
  // Reset before the dialog, so that a cancelled attempt does not leave an earlier game's password
  // or public flag behind.
  hosting_public_ = false;
  game_password_.clear();
  if (config_.network_mode != NETWORK_LAN) {
    lobbyui::HostGameDialog dialog(main_window_.get());
    if (prompter_.run_dialog(dialog) != QDialog::Accepted) {
      lobby_log("Host cancelled.");
      return;
    }
    hosting_public_ = dialog.is_public();
    game_password_ = dialog.password();
  }
  connection_mode_ = "HOST";
  set_status("Status: Hosting...");
  common::ClientStart start;
  start.player_name = player_name_.toStdString();
  start.is_host = true;
  if (config_.network_mode == NETWORK_LAN) {
    // Made at the first hosting and kept: later hostings start the same controller again with the
    // options given here.
    if (!server_) {
      server::ServerOptions options;
      options.port = config_.lan_port;
      // Only this lobby may host on the server it runs for itself.
      options.session.host_from_loopback_only = true;
      server_ = std::make_unique<server::ServerController>(options);
    }
    server_->start();
    lobby_log("Server thread started.");
    const std::uint16_t port = server_->running() ? server_->server().port() : config_.lan_port;
    // The game program is given the same address; the default port stays implicit.
    start.address = port == common::PORT ? "127.0.0.1" : "127.0.0.1:" + std::to_string(port);
    start.mode = common::MODE_LAN;
    client_->start(start);
    lobby_log(server_->running() ? "Server is running." : "Server failed to start.");
  } else {
    lobby_log("Starting Internet host.");
    start.address = "ignored";
    start.mode = common::MODE_INTERNET;
    start.game_password = game_password_.toStdString();
    start.is_public = hosting_public_;
    client_->start(start);
  }
  set_online_buttons_enabled(false);
}

void Lobby::join_game() {
  set_status("Status: Joining...");
  lobbyui::JoinGameDialog dialog(config_.network_mode == NETWORK_LAN, main_window_.get());
  // The lambda refers to a dialog on this stack frame. That relies on run_dialog not returning
  // while the dialog is in use; the connection ends with the dialog.
  connect(&dialog, &lobbyui::JoinGameDialog::connect_requested, this,
          [this, &dialog](const QString& value) { on_join_connect(dialog, value); });
  prompter_.run_dialog(dialog);
}

// Runs while the dialog is still open. A missing name or an invalid value returns early and leaves
// it open for another try; otherwise the client is started before accept closes it.
void Lobby::on_join_connect(lobbyui::JoinGameDialog& dialog, const QString& value) {
  if (!ask_player_name()) return;  // the dialog stays open
  if (!dialog.value_is_valid()) {
    dialog.show_invalid();
    return;
  }
  connection_mode_ = "CLIENT";
  common::ClientStart start;
  start.player_name = player_name_.toStdString();
  if (dialog.lan_mode()) {
    start.address = value.trimmed().toStdString();
    start.mode = common::MODE_LAN;
  } else {
    start.address = "ignored";
    start.mode = common::MODE_INTERNET;
    start.game_password = value.trimmed().toStdString();
  }
  client_->start(start);
  dialog.accept();
  set_online_buttons_enabled(false);
  main_window_->hide();
}

void Lobby::browse_games() {
  if (config_.network_mode == NETWORK_LAN) return;  // no public list on a LAN
  if (!browse_window_) {
    // The function holds copies of what it needs and does not refer to this lobby. A fetch
    // function from the configuration wins; otherwise the relay is asked at the configured
    // address, or at the default one when that is empty.
    lobbyui::FetchGamesFunction fetch =
        [fetch_games = config_.fetch_games,
         base = common::relay_http_base(config_.client.internet_url.empty()
                                            ? common::INTERNET_URL()
                                            : config_.client.internet_url)] {
          return to_game_list(fetch_games ? fetch_games() : common::fetch_public_games(base));
        };
    browse_window_ = new lobbyui::BrowseGamesWindow(fetch, main_window_.get());
    connect(browse_window_, &lobbyui::BrowseGamesWindow::join_requested, this,
            &Lobby::request_to_join);
  }
  browse_window_->show();
  browse_window_->raise();
  browse_window_->activateWindow();
}

void Lobby::local_game() {
  lobby_log("Starting local game.");
  const QString program =
      config_.game_program.isEmpty() ? get_game_executable() : config_.game_program;
  if (!start_local_game(program)) lobby_log("Could not start the game program: " + program);
}

void Lobby::request_to_join(const QString& session_id, const QString& host_name) {
  // The browse window can still be open while a session runs; a second start is refused before any
  // state is changed.
  if (client_->running()) return;
  if (!ask_player_name()) return;
  lobby_log("Requesting to join " + host_name + "'s game (" + session_id + ").");
  connection_mode_ = "CLIENT";
  set_online_buttons_enabled(false);
  set_status("Status: Asking to join...");
  if (browse_window_) browse_window_->hide();
  common::ClientStart start;
  start.address = "ignored";
  start.player_name = player_name_.toStdString();
  start.session_id = session_id.toStdString();
  start.mode = common::MODE_INTERNET;
  start.join_request = true;
  client_->start(start);
  waiting_dialog_ = new lobbyui::WaitingForHostDialog(host_name, main_window_.get());
  waiting_dialog_->setAttribute(Qt::WA_DeleteOnClose);
  connect(waiting_dialog_, &lobbyui::WaitingForHostDialog::cancel_requested, this,
          &Lobby::cancel_join_request);
  waiting_dialog_->show();
}

void Lobby::cancel_join_request() {
  waiting_dialog_ = nullptr;
  lobby_log("Join request cancelled.");
  client_->stop();
  connection_mode_.clear();
  set_online_buttons_enabled(true);
  set_status("Status: Ready");
}

void Lobby::close_waiting_dialog() {
  if (!waiting_dialog_) return;
  // The member is emptied before finish runs, so a call back into this function during finish
  // returns at once. The local QPointer still holds the dialog for the call.
  QPointer<lobbyui::WaitingForHostDialog> dialog = waiting_dialog_;
  waiting_dialog_ = nullptr;
  dialog->finish();
}

// Request id 17, for instance, is answered with ADMIT|17 or DECLINE|17.
void Lobby::answer_join_request(const QString& command, const QString& request_id) {
  lobby_log("Join request " + request_id + ": " + command);
  send(command + "|" + request_id);
}

// Undoes a session and brings the main window back. session_id_ is left as it is, because
// return_to_lobby needs it for a rejoin.
void Lobby::leave_waiting_room() {
  lobby_log("Leaving waiting room.");
  // Checked before connection_mode_ is cleared below, since the mode tells whether the server is
  // in use for this session.
  if (connection_mode_ == "HOST" && server_ && server_->running()) server_->stop();
  client_->stop();
  local_player_id_.clear();
  connection_mode_.clear();
  chat_window_->set_join_requests_visible(false);
  chat_window_->hide();
  chat_window_->chat_button()->hide();
  waiting_room_->hide();
  main_window_->show();
  main_window_->raise();
  main_window_->activateWindow();
  set_online_buttons_enabled(true);
  set_status("Status: Ready");
}

// Ends a session that broke off, with an offer to rejoin if a running game lost its connection.
// leave_waiting_room, run from inside, empties connection_mode_ and stops the client, so a second
// call for the same loss does nothing.
void Lobby::return_to_lobby(const QString& reason) {
  if (connection_mode_.isEmpty() || !client_->running()) return;
  lobby_log("Returning to the lobby: " + reason);
  // A connection lost under a running game can be rejoined: its game
  // program keeps going and finds its own way back.
  const bool rejoinable =
      lost_during_game_ && game_running() && !session_id_.isEmpty() && !local_player_id_.isEmpty();
  // Copied now because leave_waiting_room clears both before the rejoin needs them.
  const QString mode = connection_mode_;
  const QString rejoin_id = local_player_id_;
  // A game that cannot be rejoined is asked to end; a rejoinable one plays on while the question
  // is open.
  if (!rejoinable && game_process_) game_process_->terminate();
  pause_window_->hide();
  close_waiting_dialog();
  waiting_room_->host_left();  // emits leave_requested: leave_waiting_room runs now
  // Set after host_left, whose leave_waiting_room would otherwise put "Status: Ready" over the
  // reason.
  set_status("Status: " + reason);
  if (!rejoinable) {
    prompter_.information(main_window_.get(), "Game Ended", reason);
    return;
  }
  // Read after the client has been stopped, so the client must keep its last mode and address past
  // a stop. They lead the rejoin to the same place.
  const common::LobbyClient& link = client_->client();
  const std::string type = link.connection_type();
  const std::string address = link.server_address();
  if (!prompter_.ask_rejoin(main_window_.get(), "Game Ended", reason)) {
    // Declining gives up the game too. The pointer is tested again because events were handled
    // while the question was open.
    if (game_process_) game_process_->terminate();
    return;
  }
  lobby_log("Rejoining session " + session_id_ + ".");
  // Puts back what leave_waiting_room cleared; without the mode a later return_to_lobby would do
  // nothing.
  connection_mode_ = mode;
  local_player_id_ = rejoin_id;
  common::ClientStart start;
  start.address = address;
  start.player_name = player_name_.toStdString();
  start.player_id = rejoin_id.toStdString();
  start.session_id = session_id_.toStdString();
  start.mode = type;
  client_->start(start);
  set_online_buttons_enabled(false);
  set_status("Status: Rejoining...");
}

// Takes effect once: the flag turns away a second request, such as one raised while the windows
// below are closing. A running game is not ended here; the destructor lets it go.
void Lobby::lobby_close() {
  if (closed_) return;
  closed_ = true;
  lobby_log("Lobby closing.");
  if (server_ && server_->running()) server_->stop();
  client_->stop();
  chat_window_->chat_button()->close();
  chat_window_->hide();
  waiting_room_->set_allow_close(true);
  debug_window_->set_allow_close(true);
  waiting_room_->close();
  debug_window_->close();
  if (browse_window_) browse_window_->close();
  pause_window_->hide();
  main_window_->hide();
  // Last, so that whoever listens finds the server and client told to stop and the windows put
  // away.
  emit lobby_closed();
}

void Lobby::start_network_game() {
  send("START_GAME");
  // The relay passes the host's START_GAME to the other lobbies only; the
  // host's own game starts here, as a LAN host's does on GAME_STARTED.
  if (relay_connection() && waiting_room_->is_host()) handle_server_message("START_GAME");
}

void Lobby::pause_session() {
  send("PAUSE_GAME");
  // Likewise no pause comes back from the relay to the host that sent it;
  // without a game the host has nothing to pause.
  if (relay_connection() && waiting_room_->is_host() && game_running())
    handle_server_message("PAUSE_GAME");
}

// Lists the boards in the fixed order W, B, R, G, with an empty field for one without an owner: W
// owned by Ann and G by Bob gives BOARD_ASSIGNMENTS|W|Ann|B||R||G|Bob. Both placeholders are
// filled in one arg call, so a name containing %1 is not taken for one.
QString Lobby::board_assignments_message(const QMap<QString, QString>& owners) const {
  QString out = "BOARD_ASSIGNMENTS";
  for (const char* board : {"W", "B", "R", "G"})
    out += QString("|%1|%2").arg(board, owners.value(board));
  return out;
}

// Clearing board W sends ASSIGN_BOARD|W| with nothing after the last bar. The full list that
// follows is read from the waiting room, so the room must hold the new owner before it emits
// board_assignment_changed.
void Lobby::assign_board(const QString& board, const QString& owner) {
  lobby_log("Board assignment requested: " + board + " -> " + owner);
  const QString shown = owner == lobbyui::UNASSIGNED ? QString() : owner;
  send("ASSIGN_BOARD|" + board + "|" + shown);
  send_full_board_assignments();
}

void Lobby::send_full_board_assignments() {
  if (!relay_connection()) return;
  const QString message = board_assignments_message(waiting_room_->board_assignments());
  lobby_log("Sending full board assignments: " + message);
  send(message);
}

void Lobby::send_chat_message(const QString& text) {
  if (local_player_name_.isEmpty()) return;
  send("CHAT|" + local_player_name_ + "|" + text);
}

void Lobby::set_online_buttons_enabled(bool enabled) {
  main_window_->set_online_buttons_enabled(enabled);
}

void Lobby::toggle_debug() {
  debug_window_->setVisible(!debug_window_->isVisible());
  main_window_->set_debug_shown(debug_window_->isVisible());
}

void Lobby::open_settings_menu() {
  main_window_->open_settings_menu();
}

// Asks even when a name is set, offering the current one to edit, where ask_player_name asks just
// for a missing one. The next start reads the new name from player_name_.
void Lobby::open_user_name_settings() {
  lobbyui::NameDialog dialog(lobbyui::NameDialog::Kind::UserName, player_name_, main_window_.get());
  if (prompter_.run_dialog(dialog) != QDialog::Accepted) return;
  const QString name = dialog.name().trimmed();
  if (name.isEmpty()) return;
  player_name_ = name;
  if (const auto ec = common::set_player_name(name.toStdString(), config_.paths.settings_file))
    lobby_log("Could not save the player name: " + QString::fromStdString(ec.message()));
  waiting_room_->set_host_name(name);
}

void Lobby::open_save_game_manager() {
  lobbyui::SaveGameManager manager(get_saved_games_dir(), prompter_, main_window_.get());
  prompter_.run_dialog(manager);
}

// The main window and the waiting room share one place, as one gives way to the other. An empty
// area leaves the windows where they are.
void Lobby::position_session_windows() {
  const QRect area = available_area();
  if (area.isEmpty()) return;
  const SessionPlacement at = session_placement(area, main_window_->size(), chat_window_->size());
  fit_on_screen(*main_window_, at.lobby.x(), at.lobby.y(), area);
  fit_on_screen(*waiting_room_, at.lobby.x(), at.lobby.y(), area);
  fit_on_screen(*chat_window_, at.chat.x(), at.chat.y(), area);
  fit_on_screen(*debug_window_, at.debug.x(), at.debug.y(), area);
}

bool Lobby::owns_a_board(const QString& name) const {
  const auto owners = waiting_room_->board_assignments();
  for (const char* board : {"W", "B", "R", "G"}) {
    // A board without an owner yields an empty string, which an empty name would match; hence the
    // test.
    if (!name.isEmpty() && owners.value(board) == name) return true;
  }
  return false;
}

void Lobby::store_session() {
  const SavedSession session{session_id_.toStdString(), local_player_id_.toStdString(),
                             local_player_name_.toStdString()};
  // A failed write is reported and the session goes on, with the ids still in memory.
  const std::string error = save_session(config_.paths.session_file, session);
  if (!error.empty()) {
    std::printf("SESSION: Error saving session: %s\n", error.c_str());
    std::fflush(stdout);
  }
}

}  // namespace quatrane::lobbycore
