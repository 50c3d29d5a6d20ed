// Starting the game program: where it is, its environment and its command
// line for a network game.
#pragma once

#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>

namespace quatrane::lobbycore {

// The game program: $QUATRANE_GAME when set and not empty; else QuatraneGame
// beside the lobby executable when it is there; else the installed layout,
// ../QuatraneGame/QuatraneGame from the lobby's folder (made absolute).
QString get_game_executable(const QString& lobby_dir, const QProcessEnvironment& env);
QString get_game_executable();

// A copy of `base`; a lobby without standard output also sets
// QUATRANE_USE_OWN_CONSOLE=1, so the game keeps its console in its own log.
QProcessEnvironment get_game_environment(const QProcessEnvironment& base, bool lobby_has_stdout);
QProcessEnvironment get_game_environment();
// True when this process's standard output is open.
bool lobby_has_stdout();

// The game's server address argument: "SESSION:{id}" on the relay, else the
// address the lobby's own connection went to.
QString game_server_argument(const QString& connection_type, const QString& server_address,
                             const QString& session_id);

// "--network {name} {assignments} {server} --host|--client {session id}", the
// owners (board letter -> owner) as a JSON object in the waiting room's order
// W, B, R, G, a missing owner as empty.
QStringList network_game_arguments(const QString& player_name, const QMap<QString, QString>& owners,
                                   const QString& server_argument, bool is_host,
                                   const QString& session_id);

// Starts a local game: no arguments, the lobby's environment, no pipe, not
// watched. False when it could not be started.
bool start_local_game(const QString& program);

// Starts a network game with a pipe to its standard input; its output goes
// to the lobby's. The process, running, or null when it could not start
// (the reason in *error).
std::unique_ptr<QProcess> start_network_game(const QString& program, const QStringList& arguments,
                                             const QProcessEnvironment& env, QString* error);

}  // namespace quatrane::lobbycore
