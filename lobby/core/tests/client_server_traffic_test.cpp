// Starts are written with designated initialisers; the fields left out keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

// Our connection client against our LAN session server, driven with seeded
// random chat traffic from two lobbies at once: both must see every line of
// both senders, whole and in each sender's order, as the server passes it on.
#include <QObject>
#include <QTest>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <random>

#include "common/lobby_client.h"
#include "common/protocol.h"
#include "lobby/server/server.h"

using namespace quatrane;

namespace {

class Inbox {
 public:
  common::LobbyClient::MessageSink sink() {
    return [this](const std::string& message) {
      std::lock_guard lock(mutex_);
      lines_.push_back(message);
      cv_.notify_all();
    };
  }
  // Waits until `count` lines that `keep` accepts arrived; all of them.
  std::vector<std::string> wait_for(const std::function<bool(const std::string&)>& keep,
                                    std::size_t count) {
    std::unique_lock lock(mutex_);
    std::vector<std::string> out;
    cv_.wait_for(lock, std::chrono::seconds(20), [&] {
      out.clear();
      for (const auto& line : lines_) {
        if (keep(line)) out.push_back(line);
      }
      return out.size() >= count;
    });
    return out;
  }
  std::vector<std::string> wait_for(const std::string& prefix, std::size_t count) {
    return wait_for([&](const std::string& line) { return line.starts_with(prefix); }, count);
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::string> lines_;
};

}  // namespace

class ClientServerTrafficTest : public QObject {
  Q_OBJECT

 private slots:
  void random_chat_reaches_both_lobbies_whole_and_in_order() {
    server::ServerOptions options;
    options.host = "127.0.0.1";
    options.port = 0;
    server::ServerController controller(options);
    QVERIFY(controller.start());
    const std::string address = "127.0.0.1:" + std::to_string(controller.server().port());

    Inbox ann_in, bo_in;
    common::LobbyClient ann(ann_in.sink()), bo(bo_in.sink());
    ann.start_client({.address = address, .player_name = "Ann", .is_host = true});
    QCOMPARE(ann_in.wait_for("WELCOME|", 1).size(), std::size_t(1));
    bo.start_client({.address = address, .player_name = "Bo"});
    QCOMPARE(bo_in.wait_for("WELCOME|", 1).size(), std::size_t(1));

    std::mt19937 rng(1221);
    const std::vector<std::string> pieces = {"a", "Z",  " ",    "|", "\xc3\xa9", "\xe2\x80\x94",
                                             "9", "  ", "CHAT", "||"};
    std::vector<std::string> ann_said, bo_said;
    for (int i = 0; i < 200; ++i) {
      std::string text = "m" + std::to_string(i);
      const int n = int(rng() % 8);
      for (int k = 0; k < n; ++k) text += pieces[rng() % pieces.size()];
      if (rng() % 3 == 0) text = "  " + text + " ";
      const bool from_ann = rng() % 2 == 0;
      (from_ann ? ann_said : bo_said).push_back(common::trim(text));
      (from_ann ? ann : bo).send_message(common::make_chat(from_ann ? "Ann" : "Bo", text));
    }

    // The server's own notices (sender SYSTEM) may come between them.
    const auto from_players = [](const std::string& line) {
      return line.starts_with("CHAT|Ann|") || line.starts_with("CHAT|Bo|");
    };
    for (Inbox* inbox : {&ann_in, &bo_in}) {
      const auto got = inbox->wait_for(from_players, 200);
      QCOMPARE(got.size(), std::size_t(200));
      std::vector<std::string> from_ann, from_bo;
      for (const auto& line : got) {
        const auto chat = common::parse_chat(line);
        QVERIFY(chat);
        (chat->sender == "Ann" ? from_ann : from_bo).push_back(chat->text);
      }
      QVERIFY(from_ann == ann_said);
      QVERIFY(from_bo == bo_said);
    }
    ann.stop_client();
    bo.stop_client();
    controller.stop();
  }
};

QTEST_GUILESS_MAIN(ClientServerTrafficTest)
#include "client_server_traffic_test.moc"
