/*
 * Works out which game program to run, with what environment and arguments, and starts it through
 * QProcess. The overloads without parameters read the real process state and pass it to the ones
 * with parameters, which depend on their inputs and, for the path, on the files present. A local
 * game is detached and left alone; a network game stays a QProcess that the caller owns.
 */
#include "lobby/core/launch_game.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "common/game_command_line.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#endif

namespace quatrane::lobbycore {

namespace {
#ifdef _WIN32
constexpr const char* GAME_FILE = "QuatraneGame.exe";
#else
constexpr const char* GAME_FILE = "QuatraneGame";
#endif
}  // namespace

QString get_game_executable(const QString& lobby_dir, const QProcessEnvironment& env) {
  const QString given = env.value("QUATRANE_GAME");
  if (!given.isEmpty()) return given;
  const QDir dir(lobby_dir);
  const QString beside = dir.absoluteFilePath(GAME_FILE);
  if (QFileInfo(beside).isFile()) return beside;
  // From /opt/q/lobby the joined path /opt/q/lobby/../QuatraneGame/QuatraneGame is cleaned to
  // /opt/q/QuatraneGame/QuatraneGame. It is answered without a check, so a missing game shows up
  // when it is started.
  return QDir::cleanPath(dir.absoluteFilePath(QString("../QuatraneGame/") + GAME_FILE));
}

QString get_game_executable() {
  return get_game_executable(QCoreApplication::applicationDirPath(),
                             QProcessEnvironment::systemEnvironment());
}

bool lobby_has_stdout() {
#ifdef _WIN32
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  return out != nullptr && out != INVALID_HANDLE_VALUE;
#else
  // Asking for the descriptor's flags changes nothing and fails when descriptor 1 is closed.
  return fcntl(1, F_GETFD) != -1;
#endif
}

QProcessEnvironment get_game_environment(const QProcessEnvironment& base, bool has_stdout) {
  QProcessEnvironment env = base;
  if (!has_stdout) env.insert("QUATRANE_USE_OWN_CONSOLE", "1");
  return env;
}

QProcessEnvironment get_game_environment() {
  return get_game_environment(QProcessEnvironment::systemEnvironment(), lobby_has_stdout());
}

QString game_server_argument(const QString& connection_type, const QString& server_address,
                             const QString& session_id) {
  if (connection_type == "INTERNET") return "SESSION:" + session_id;
  return server_address;
}

QStringList network_game_arguments(const QString& player_name, const QMap<QString, QString>& owners,
                                   const QString& server_argument, bool is_host,
                                   const QString& session_id) {
  common::BoardAssignments boards;
  // owner is a reference into boards, so the loop fills it in place; a board missing from the map
  // gets an empty string.
  for (auto& [board, owner] : boards.boards) owner = owners.value(QString(board)).toStdString();
  QStringList out;
  for (const std::string& arg :
       common::make_game_arguments(player_name.toStdString(), boards, server_argument.toStdString(),
                                   is_host, session_id.toStdString()))
    out << QString::fromStdString(arg);
  return out;
}

bool start_local_game(const QString& program) {
  return QProcess::startDetached(program, {});
}

std::unique_ptr<QProcess> start_network_game(const QString& program, const QStringList& arguments,
                                             const QProcessEnvironment& env, QString* error) {
  auto process = std::make_unique<QProcess>();
  process->setProcessEnvironment(env);
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  process->start(program, arguments);
  // Blocks the calling thread until the program runs or fails to start, for up to 10 seconds.
  if (!process->waitForStarted(10000)) {
    if (error) *error = process->errorString();
    return nullptr;
  }
  return process;
}

}  // namespace quatrane::lobbycore
