// The game program of a network game: starting and watching it, lobby
// commands on its standard input, the host's game controls, bot levels, and
// saving and loading through the game.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "common/file_io.h"
#include "common/json_reader.h"
#include "common/lobby_commands.h"
#include "common/log.h"
#include "common/platform.h"
#include "common/settings.h"
#include "lobby/core/launch_game.h"
#include "lobby/core/lobby.h"
#include "lobby/ui/chat_window.h"
#include "lobby/ui/main_window.h"
#include "lobby/ui/pause_window.h"
#include "lobby/ui/waiting_room.h"

namespace quatrane::lobbycore {

namespace {

// Lines logged here can carry file paths and process error text, so each one passes through
// printable_log_text first.
void lobby_log(const QString& message) {
  common::log(common::LOBBY, common::printable_log_text(message.toStdString()));
}

constexpr const char* SAVED_GAMES_FILTER = "Saved games (*.json)";

}  // namespace

// game_process_ can still be set for a moment after the program has ended, until the finished
// handler empties it, so the state is tested as well. A program that is still starting counts as
// running.
bool Lobby::game_running() const {
  return game_process_ && game_process_->state() != QProcess::NotRunning;
}

// Collects board owners, session and connection into the command line and environment, then starts
// the program and watches for its end. handle_server_message checks game_running() before both of
// its calls: assigning game_process_ destroys any QProcess it still holds, and QProcess's
// destructor kills a running program.
void Lobby::launch_network_game() {
  waiting_room_->hide();
  const QString program =
      config_.game_program.isEmpty() ? get_game_executable() : config_.game_program;
  const common::LobbyClient& link = client_->client();
  const QString server_argument =
      game_server_argument(QString::fromStdString(link.connection_type()),
                           QString::fromStdString(link.server_address()), session_id_);
  const QStringList arguments =
      network_game_arguments(local_player_name_, waiting_room_->board_assignments(),
                             server_argument, waiting_room_->is_host(), session_id_);
  // The game inherits the lobby's own environment; a has_stdout set in the config wins over the
  // detected value.
  QProcessEnvironment env = get_game_environment(
      QProcessEnvironment::systemEnvironment(), config_.has_stdout.value_or(lobby_has_stdout()));
  // On the relay the game must meet its session on the relay this lobby
  // uses, which may be another than the environment names (a setting, a test).
  if (link.connection_type() == common::MODE_INTERNET && !config_.client.internet_url.empty()) {
    env.insert("QUATRANE_RELAY_URL", QString::fromStdString(config_.client.internet_url));
  }
  QString error;
  game_process_ = lobbycore::start_network_game(program, arguments, env, &error);
  // The room was hidden at the top, so a failed start has to show it again. game_process_ is null
  // here, so a later start message can try once more.
  if (!game_process_) {
    lobby_log("Could not start the game program " + program + ": " + error);
    waiting_room_->show_room();
    waiting_room_->set_status("Could not start the game program.");
    return;
  }
  waiting_room_->set_game_in_progress(true);
  QProcess* process = game_process_.get();
  lobby_log(QString("Waiting for chess game process. PID=%1").arg(process->processId()));
  connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus) {
    lobby_log(QString("Chess game closed. Return code=%1").arg(code));
    if (game_process_.get() == process) {
      // The process is the sender of this signal and must not be deleted inside its own slot,
      // hence deleteLater. Releasing it first empties game_process_, so receivers of game_finished
      // already see no running game.
      game_process_.release()->deleteLater();
    } else {
      process->deleteLater();
    }
    emit game_handler_.game_finished();
  });
}

void Lobby::handle_game_process_finished() {
  lobby_log("Chess game process finished. Returning to waiting room.");
  pause_window_->hide();
  waiting_room_->set_game_in_progress(false);
  // With an empty connection_mode_ there is no session to return to: only the pause window and the
  // progress mark are cleared.
  if (connection_mode_.isEmpty()) return;
  const auto bring_back = [this] {
    waiting_room_->raise();
    waiting_room_->activateWindow();
  };
  if (connection_mode_ == "HOST") {
    // handle_pause puts only the host's room into its paused form, so only the host has to undo
    // that here.
    waiting_room_->set_from_pause(false);
    waiting_room_->show_room();
    bring_back();
    chat_window_->show();
  } else {
    waiting_room_->show_room();
    bring_back();
  }
  // Pending window events run first, and the second call then brings the room forward again over
  // whatever they raised. Other slots may run in here too, so the code after it relies on nothing
  // but the waiting room.
  QCoreApplication::processEvents();
  bring_back();
}

void Lobby::set_game_window_state(bool minimise) {
  if (!game_running()) return;
  // The game answers these words itself (SDL minimise / restore and raise).
  send_to_game(QString::fromStdString(minimise ? common::make_window_minimize()
                                               : common::make_window_restore()));
}

// Writes one command as one UTF-8 line to the game's standard input. True means the line was
// handed over, not that the game has acted on it; false means no game, a line break in the command
// or a failed write.
bool Lobby::send_to_game(const QString& command) {
  if (!game_running()) {
    lobby_log("No game running for: " + command);
    return false;
  }
  if (command.contains('\n') || command.contains('\r')) {
    // One command a line: a line break inside would let the rest pass as another command.
    lobby_log("Could not send to game: a line break inside the command");
    return false;
  }
  const QByteArray bytes = (command + "\n").toUtf8();
  if (game_process_->write(bytes) != bytes.size()) {
    lobby_log("Could not send to game: " + game_process_->errorString());
    return false;
  }
  // Pushes the line out now instead of on the next pass of the event loop. This blocks the
  // user-interface thread for at most a second; after a timeout the rest stays in QProcess's
  // buffer.
  game_process_->waitForBytesWritten(1000);
  return true;
}

void Lobby::request_pause_game() {
  lobby_log("Host requested: Pause Game.");
  pause_session();
}

// The host's own windows change at once, without waiting for an answer. The GAME_RESUMED branch of
// handle_server_message neither hides the room nor restores the game window, so both must happen
// here.
void Lobby::request_resume_game() {
  lobby_log("Host requested: Resume Game.");
  send("RESUME_GAME");
  pause_window_->hide();
  waiting_room_->set_from_pause(false);
  waiting_room_->set_leave_enabled(true);
  if (game_process_) {
    waiting_room_->hide();
    chat_window_->set_game_paused(false);
    set_game_window_state(false);
  } else {
    lobby_log("Resume requested with no active game. Keeping waiting room visible.");
  }
}

void Lobby::request_sync_game() {
  lobby_log("Host requested: Sync Game.");
  // The owners must go out before SYNC_GAME: a lobby without a game starts one on that word and
  // puts the owners it knows on the command line.
  send_full_board_assignments();
  send("SYNC_GAME");
}

void Lobby::confirm_end_game() {
  if (!prompter_.ask_yes_no(chat_window_.get(), "End Game?",
                            "Are you sure you want to end the current game?"))
    return;
  lobby_log("Host confirmed: End Game.");
  send("END_GAME");
}

void Lobby::change_bot_level(const QString& board, const QString& level) {
  // The level is stored before the game hears of it, so when storing fails the running game keeps
  // its old level too.
  if (const auto ec = common::set_bot_level(level.toStdString(), board.toStdString(),
                                            config_.paths.settings_file)) {
    lobby_log("Bot level not stored: " + QString::fromStdString(ec.message()));
    return;
  }
  const auto parsed = common::parse_bot_level(level.toStdString());
  // The command names its board by a single character, so at(0) needs a text of exactly one.
  // Without a running game send_to_game only logs, and the stored level remains.
  if (board.size() != 1 || !parsed) return;
  send_to_game(QString::fromStdString(common::make_bot_level(board.at(0).toLatin1(), *parsed)));
}

QString Lobby::get_saved_games_dir() const {
  const QString dir = QString::fromStdString(common::path_to_utf8(config_.paths.saved_games_dir));
  // Creates the folder and its parents when they are absent, so the file choosers have somewhere
  // to open; an existing folder is left as it is.
  QDir().mkpath(dir);
  return dir;
}

void Lobby::request_save_game() {
  const QString name =
      QDateTime::currentDateTime().toString("'network_game_'yyyy-MM-dd_HHmm'.json'");
  const auto path =
      prompter_.save_file(waiting_room_.get(), "Save Game",
                          QDir(get_saved_games_dir()).filePath(name), SAVED_GAMES_FILTER);
  if (!path) return;
  lobby_log("Save Game requested: " + *path);
  if (send_to_game(QString::fromStdString(common::make_save_game(path->toStdString())))) {
    waiting_room_->set_status("Game saved: " + QFileInfo(*path).fileName());
  } else {
    waiting_room_->set_status("Save failed: no game running.");
  }
}

void Lobby::request_load_game() {
  const auto path = prompter_.open_file(waiting_room_.get(), "Load Game", get_saved_games_dir(),
                                        SAVED_GAMES_FILTER);
  if (!path) return;
  std::string why;
  const auto text = common::read_file(common::path_from_utf8(path->toStdString()));
  std::optional<nlohmann::json> json;
  if (!text) {
    why = "cannot read the file";
  } else {
    json = common::parse_json(*text, &why);
    // The order of the tests matters: operator[] on a non-const json would insert a missing key,
    // so contains comes first. {"game_metadata": {"moves": []}} passes, {"moves": []} does not.
    if (json &&
        !(json->is_object() && json->contains("game_metadata") &&
          (*json)["game_metadata"].is_object() && (*json)["game_metadata"].contains("moves"))) {
      why = "no game_metadata.moves";
      json.reset();
    }
  }
  if (!json) {
    lobby_log("Load Game: not a saved game: " + QString::fromStdString(why));
    waiting_room_->set_status("Load failed: not a saved game file.");
    return;
  }
  lobby_log("Load Game requested: " + *path);
  if (send_to_game(QString::fromStdString(common::make_load_game(path->toStdString())))) {
    waiting_room_->set_status("Game loaded. Press Sync to send it to all players.");
  } else {
    waiting_room_->set_status("Load failed: no game running.");
  }
}

}  // namespace quatrane::lobbycore
