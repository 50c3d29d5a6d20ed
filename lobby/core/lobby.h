// The lobby: its state, the user's flows (host, join, browse, leave, local
// game, settings), its reaction to every session message and the control of
// the game program it starts. It owns the windows and talks to them only
// through their signals and operations; everything here runs on the
// user-interface thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "common/lobby_client.h"
#include "common/paths.h"
#include "lobby/core/client_controller.h"
#include "lobby/core/log_emitter.h"
#include "lobby/ui/browse_games_window.h"
#include "lobby/ui/prompter.h"
#include "lobby/ui/waiting_for_host_dialog.h"

namespace quatrane::server {
class ServerController;
}

namespace quatrane::lobbyui {
class ChatWindow;
class DebugWindow;
class JoinGameDialog;
class MainWindow;
class PauseWindow;
class WaitingRoom;
}  // namespace quatrane::lobbyui

namespace quatrane::lobbycore {

inline constexpr const char* NETWORK_INTERNET = "INTERNET";
inline constexpr const char* NETWORK_LAN = "LAN";

// The questions and file choosers of the lobby, on top of the windows' own
// message boxes: one seam that tests answer without blocking.
class LobbyPrompter : public lobbyui::Prompter {
 public:
  // "Game Ended" with Rejoin and OK; true for Rejoin.
  virtual bool ask_rejoin(QWidget* parent, const QString& title, const QString& text);
  // A file to save to / to open; nullopt when cancelled.
  virtual std::optional<QString> save_file(QWidget* parent, const QString& title,
                                           const QString& suggested_path, const QString& filter);
  virtual std::optional<QString> open_file(QWidget* parent, const QString& title,
                                           const QString& folder, const QString& filter);
};

// "LAN" for the argument "--lan", else the settings' "network_mode" when it
// is "LAN" or "INTERNET" (any letter case), else "INTERNET".
QString resolve_network_mode(const QStringList& arguments, const QString& settings_mode);

struct LobbyConfig {
  common::DataPaths paths = common::data_paths();
  QString network_mode = NETWORK_INTERNET;
  common::ClientOptions client;
  // The port of the LAN session server this lobby runs when it hosts on LAN
  // (0: any free port, for tests).
  std::uint16_t lan_port = common::PORT;
  QString assets_dir;
  QString game_program;  // empty: get_game_executable()
  // Sets QUATRANE_USE_OWN_CONSOLE for the game (a lobby without a console).
  std::optional<bool> has_stdout;
  // The public games fetch; empty: the relay of `client.internet_url`.
  std::function<common::GamesResult()> fetch_games;
};

class Lobby;

// Takes every message of the connection client, queued, on the
// user-interface thread.
class ServerMessageHandler : public QObject {
  Q_OBJECT

 public:
  explicit ServerMessageHandler(Lobby& lobby) : lobby_(lobby) {}
 public slots:
  void handle(const QString& message);

 private:
  Lobby& lobby_;
};

// Tells the user-interface thread that the watched game program has ended.
class GameProcessHandler : public QObject {
  Q_OBJECT

 signals:
  void game_finished();
};

class Lobby : public QObject {
  Q_OBJECT

 public:
  Lobby(LobbyConfig config, LobbyPrompter& prompter);
  ~Lobby() override;

  // Logs the start lines, places the windows and shows the main window.
  void start();

  // The user's flows.
  void host_game();
  void join_game();
  void browse_games();
  void local_game();
  void request_to_join(const QString& session_id, const QString& host_name);
  void cancel_join_request();
  void close_waiting_dialog();
  void answer_join_request(const QString& command, const QString& request_id);
  void leave_waiting_room();
  void return_to_lobby(const QString& reason);
  void lobby_close();
  void start_network_game();  // the host's Start: sends START_GAME
  void assign_board(const QString& board, const QString& owner);
  void send_full_board_assignments();
  void send_chat_message(const QString& text);
  void set_online_buttons_enabled(bool enabled);
  void toggle_debug();
  void open_settings_menu();
  void open_user_name_settings();
  void open_save_game_manager();
  void position_session_windows();
  bool owns_a_board(const QString& name) const;

  // Every message of the session, and the client's CONNECTION_LOST.
  void handle_server_message(const QString& message);

  // The game program.
  void launch_network_game();
  void handle_game_process_finished();
  void set_game_window_state(bool minimise);
  bool send_to_game(const QString& command);
  void request_pause_game();
  void request_resume_game();
  void request_sync_game();
  void confirm_end_game();
  void change_bot_level(const QString& board, const QString& level);
  void request_save_game();
  void request_load_game();
  QString get_saved_games_dir() const;

  // What tests and the windows' wiring look at.
  lobbyui::MainWindow& main_window() { return *main_window_; }
  lobbyui::WaitingRoom& waiting_room() { return *waiting_room_; }
  lobbyui::ChatWindow& chat_window() { return *chat_window_; }
  lobbyui::PauseWindow& pause_window() { return *pause_window_; }
  lobbyui::DebugWindow& debug_window() { return *debug_window_; }
  lobbyui::BrowseGamesWindow* browse_window() const { return browse_window_; }
  lobbyui::WaitingForHostDialog* waiting_dialog() const { return waiting_dialog_; }
  ClientController& client() { return *client_; }
  server::ServerController* lan_server() const { return server_.get(); }
  QProcess* game_process() const { return game_process_.get(); }
  const QString& network_mode() const { return config_.network_mode; }
  const QString& connection_mode() const { return connection_mode_; }
  const QString& player_name() const { return player_name_; }
  const QString& local_player_name() const { return local_player_name_; }
  const QString& local_player_id() const { return local_player_id_; }
  const QString& session_id() const { return session_id_; }
  const QStringList& players() const { return players_; }
  bool closed() const { return closed_; }

 signals:
  // The lobby has closed down (lobby_close); main quits the application.
  void lobby_closed();

 private:
  void wire_windows();
  bool ask_player_name();
  void on_join_connect(lobbyui::JoinGameDialog& dialog, const QString& value);
  void show_connection_error(const QString& error_text);
  void set_status(const QString& text);
  bool relay_connection();
  void send(const QString& message);
  void send_player_list();
  // Sends PAUSE_GAME; on the relay the host's own pause steps run at once.
  void pause_session();
  QString board_assignments_message(const QMap<QString, QString>& owners) const;
  void handle_welcome(const QStringList& fields);
  void handle_join(const QStringList& fields);
  void handle_leave(const QString& message);
  void handle_game_disconnected(const QString& message);
  void handle_pause();
  void store_session();
  bool game_running() const;
  void rejoin();

  LobbyConfig config_;
  LobbyPrompter& prompter_;

  // Lobby state.
  QString connection_mode_;  // "HOST", "CLIENT" or empty
  QString player_name_;
  QString local_player_name_;
  QString local_player_id_;
  QString session_id_;
  bool hosting_public_ = false;
  QString game_password_;
  QStringList players_;
  bool closed_ = false;
  // Set while "Game Ended" is being shown for a connection lost mid-game.
  bool lost_during_game_ = false;

  LogEmitter log_emitter_;
  ClientSignals client_signals_;
  std::unique_ptr<ClientController> client_;
  std::unique_ptr<server::ServerController> server_;
  std::unique_ptr<ServerMessageHandler> message_handler_;
  GameProcessHandler game_handler_;
  std::unique_ptr<QProcess> game_process_;

  std::unique_ptr<lobbyui::WaitingRoom> waiting_room_;
  std::unique_ptr<lobbyui::DebugWindow> debug_window_;
  std::unique_ptr<lobbyui::ChatWindow> chat_window_;
  std::unique_ptr<lobbyui::PauseWindow> pause_window_;
  std::unique_ptr<lobbyui::MainWindow> main_window_;
  QPointer<lobbyui::BrowseGamesWindow> browse_window_;
  QPointer<lobbyui::WaitingForHostDialog> waiting_dialog_;
};

}  // namespace quatrane::lobbycore
