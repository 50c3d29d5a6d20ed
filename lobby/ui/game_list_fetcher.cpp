#include "lobby/ui/game_list_fetcher.h"

#include <QCoreApplication>
#include <QPointer>
#include <thread>

namespace quatrane::lobbyui {

GameListFetcher::GameListFetcher(FetchGamesFunction fetch, QObject* parent)
    : QObject(parent), fetch_(std::move(fetch)) {}

void GameListFetcher::fetch() {
  // The worker only runs the fetch; the result is handed to this object's
  // thread as a queued call, and dropped when the fetcher is gone by then.
  // Detached, so a slow fetch never keeps the program from exiting.
  QPointer<GameListFetcher> self(this);
  std::thread([self, fetch = fetch_]() mutable {
    GameListResult result = fetch ? fetch() : GameListResult{{}, "No games list available."};
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    QMetaObject::invokeMethod(
        app,
        [self, result = std::move(result)] {
          if (self) emit self->finished(result.games, result.error);
        },
        Qt::QueuedConnection);
  }).detach();
}

}  // namespace quatrane::lobbyui
