// The Qt face of the lobby connection client: ClientSignals carries every
// message from the network threads to the user-interface thread, and
// ClientController runs one start at a time on a thread of its own.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "common/lobby_client.h"

namespace quatrane::lobbycore {

class ClientSignals : public QObject {
  Q_OBJECT

 signals:
  // Emitted on a network thread; connect it queued to the user-interface thread.
  void server_message(const QString& message);
};

class ClientController {
 public:
  explicit ClientController(ClientSignals& client_signals, common::ClientOptions options = {});
  ~ClientController();
  ClientController(const ClientController&) = delete;
  ClientController& operator=(const ClientController&) = delete;

  // Starts the client on a new thread unless running; running at once.
  void start(const common::ClientStart& start);
  // Stops the client unless not running, waiting at most 2 seconds for the
  // start thread.
  void stop();
  bool running() const { return running_; }

  void send_message(const QString& message);
  common::LobbyClient& client() { return *client_; }

 private:
  struct StartThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void join_finished(bool all);

  std::unique_ptr<common::LobbyClient> client_;
  std::vector<StartThread> threads_;  // the current start and any that outlived stop
  bool running_ = false;
};

}  // namespace quatrane::lobbycore
