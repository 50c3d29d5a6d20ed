/*
 * Runs the start of a LobbyClient on a thread of its own, so the caller is not held up while a
 * connection is made. A start leaves a thread and a shared done flag in a list; stop waits briefly
 * for the newest, and a later call joins it once it is done, the destructor at the latest. The
 * list and running_ have no lock, so start, stop and the destructor belong on one thread.
 */
#include "lobby/core/client_controller.h"

#include <chrono>

#include "common/log.h"

namespace quatrane::lobbycore {

ClientController::ClientController(ClientSignals& client_signals, common::ClientOptions options)
    : client_(std::make_unique<common::LobbyClient>(
          [&client_signals](const std::string& message) {
            emit client_signals.server_message(QString::fromStdString(message));
          },
          std::move(options))) {}

// Joins the start threads, finished or not, before the client goes, as they hold a bare pointer to
// it.
ClientController::~ClientController() {
  if (running_) client_->stop_client();
  join_finished(true);
  client_.reset();
}

void ClientController::start(const common::ClientStart& start) {
  if (running_) return;
  join_finished(false);
  auto done = std::make_shared<std::atomic<bool>>(false);
  common::LobbyClient* client = client_.get();
  threads_.push_back({std::thread([client, start, done] {
                        client->start_client(start);
                        done->store(true);
                      }),
                      done});
  running_ = true;
}

void ClientController::stop() {
  if (!running_) return;
  common::log(common::CLIENT, "Client stop requested.");
  client_->stop_client();
  // A start still connecting ends within its connect time-out; it is joined
  // later rather than holding up the user-interface thread.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!threads_.empty() && !threads_.back().done->load() &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  join_finished(false);
  running_ = false;
}

void ClientController::send_message(const QString& message) {
  client_->send_message(message.toStdString());
}

void ClientController::join_finished(bool all) {
  for (auto it = threads_.begin(); it != threads_.end();) {
    if (all || it->done->load()) {
      it->thread.join();
      // erase answers the following element, so ++it belongs to the other branch alone.
      it = threads_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace quatrane::lobbycore
