// Fetches the public games list on a short-lived background worker. The
// fetch itself is injected: the lobby passes the connection client's
// public-games fetch, tests pass their own.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

namespace quatrane::lobbyui {

// One listed game as the relay sends it: "session", "host", "status",
// "playing", "watching", "seats", "max_seats".
using GameList = QList<QVariantMap>;

struct GameListResult {
  GameList games;
  QString error;  // empty when the fetch worked
};

// Blocking; runs on the worker thread, so it must not touch any window.
using FetchGamesFunction = std::function<GameListResult()>;

class GameListFetcher : public QObject {
  Q_OBJECT

 public:
  explicit GameListFetcher(FetchGamesFunction fetch, QObject* parent = nullptr);

  // Starts one fetch on a new worker and returns at once. The result arrives
  // through finished on this object's thread (unless the object is gone by then).
  void fetch();

 signals:
  void finished(const quatrane::lobbyui::GameList& games, const QString& error);

 private:
  FetchGamesFunction fetch_;
};

}  // namespace quatrane::lobbyui
