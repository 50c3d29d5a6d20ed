// Two lobbies in one process, a host and a guest, on the LAN session server
// that the host's lobby runs and through a real quatrane-relay: from Host to
// a started game (two real game programs under SDL's dummy drivers), a pause
// and a resume, the end of the game and back to the waiting room.
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QListWidget>
#include <QTableWidget>

#include "lobby/core/tests/lobby_test_support.h"
#include "lobby/server/server.h"
#include "lobby/ui/browse_games_window.h"
#include "lobby/ui/chat_window.h"
#include "lobby/ui/main_window.h"
#include "lobby/ui/pause_window.h"
#include "lobby/ui/waiting_room.h"

using namespace quatrane;
using namespace quatrane::lobbycore;
using namespace quatrane::lobbycore::testing;

namespace {

// quatrane-relay on a free loopback port, stopped with the test.
struct RelayProcess {
  RelayProcess() {
    const QString program = QString(QUATRANE_BIN_DIR) + "/quatrane-relay";
    if (!QFileInfo(program).isExecutable()) return;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, {"--bind", "127.0.0.1", "--port", "0"});
    if (!process.waitForStarted(WAIT_MS)) return;
    // It prints its port on a line "PORT {n}".
    QByteArray out;
    while (port == 0 && process.waitForReadyRead(WAIT_MS)) {
      out += process.readAllStandardOutput();
      for (const QByteArray& line : out.split('\n')) {
        if (line.startsWith("PORT ")) port = line.mid(5).trimmed().toInt();
      }
    }
  }
  ~RelayProcess() {
    process.terminate();
    if (!process.waitForFinished(WAIT_MS)) process.kill();
  }
  QString url() const { return QString("ws://127.0.0.1:%1").arg(port); }
  QProcess process;
  int port = 0;
};

}  // namespace

class TwoLobbiesTest : public QObject {
  Q_OBJECT

 private slots:
  void host_and_guest_play_a_game_and_come_back_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("lan") << QString(NETWORK_LAN);
    QTest::newRow("relay") << QString(NETWORK_INTERNET);
  }

  void host_and_guest_play_a_game_and_come_back() {
    QFETCH(QString, mode);
    QVERIFY2(!qEnvironmentVariable("QUATRANE_GAME").isEmpty(),
             "QUATRANE_GAME names the game program");
    std::unique_ptr<RelayProcess> relay;
    if (mode == NETWORK_INTERNET) {
      relay = std::make_unique<RelayProcess>();
      if (relay->process.state() == QProcess::NotRunning) QSKIP("quatrane-relay is not built");
      QVERIFY(relay->port > 0);
    }
    const QString relay_url = relay ? relay->url() : QString();
    TestLobby host_t("Ann", mode, relay_url);
    TestLobby guest_t("Bo", mode, relay_url);
    Lobby& host = host_t.make();
    Lobby& guest = guest_t.make();

    // The host's lobby enters its waiting room: on LAN with its own server,
    // on the relay as a private game with a password.
    host_t.prompter.dialog_answer = answer_dialogs({}, false, "abcd");
    host.main_window().host_button()->click();
    QVERIFY(QTest::qWaitFor([&] { return host.waiting_room().isVisible(); }, WAIT_MS));
    QVERIFY(host.waiting_room().is_host());
    QString join_value = "abcd";
    if (mode == NETWORK_LAN) {
      QVERIFY(host.lan_server()->running());
      join_value = QString("127.0.0.1:%1").arg(host.lan_server()->server().port());
    }

    // The guest joins by the host's address or the game's password.
    guest_t.prompter.dialog_answer = answer_dialogs(join_value);
    guest.main_window().join_button()->click();
    QVERIFY(QTest::qWaitFor([&] { return guest.waiting_room().isVisible(); }, WAIT_MS));
    QVERIFY(!guest.waiting_room().is_host());
    QVERIFY(QTest::qWaitFor(
        [&] {
          return host.waiting_room().player_names() == QStringList({"Ann", "Bo"});
        },
        WAIT_MS));
    QCOMPARE(guest.session_id(), host.session_id());

    // Chat reaches both.
    emit guest.chat_window().message_sent("hi all");
    QVERIFY(QTest::qWaitFor([&] { return host.chat_window().log_text().contains("Bo: hi all"); },
                            WAIT_MS));
    QVERIFY(QTest::qWaitFor([&] { return guest.chat_window().log_text().contains("Bo: hi all"); },
                            WAIT_MS));

    // The host hands out the boards through its waiting room.
    const QList<QPair<QString, QString>> owners = {
        {"W", "Ann"}, {"B", "Bo"}, {"R", "AI"}, {"G", "AI"}};
    for (int row = 0; row < 4; ++row) {
      QComboBox* choice = host.waiting_room().board_combo(row);
      QCOMPARE(QString(lobbyui::ROOM_BOARDS[row]), owners[row].first);
      const int index = choice->findData(owners[row].second);
      QVERIFY2(index >= 0, qPrintable(owners[row].second));
      choice->setCurrentIndex(index);
    }
    QVERIFY(QTest::qWaitFor(
        [&] {
          const auto got = guest.waiting_room().board_assignments();
          return got.value("W") == "Ann" && got.value("B") == "Bo" && got.value("R") == "AI" &&
                 got.value("G") == "AI";
        },
        WAIT_MS));

    // Start: each lobby starts its own game program.
    emit host.waiting_room().start_requested();
    QVERIFY(QTest::qWaitFor([&] { return host.game_process() && guest.game_process(); }, WAIT_MS));
    QCOMPARE(host.game_process()->state(), QProcess::Running);
    QCOMPARE(guest.game_process()->state(), QProcess::Running);
    QVERIFY(!host.waiting_room().isVisible());
    QVERIFY(!guest.waiting_room().isVisible());
    QVERIFY(guest.waiting_room().game_in_progress());

    // Pause: the host sees its waiting room from the pause, the guest waits.
    emit host.chat_window().pause_requested();
    QVERIFY(QTest::qWaitFor([&] { return guest.pause_window().isVisible(); }, WAIT_MS));
    QVERIFY(QTest::qWaitFor([&] { return host.waiting_room().isVisible(); }, WAIT_MS));
    QCOMPARE(guest.pause_window().message(), QString("Waiting for the host..."));
    QCOMPARE(host.pause_window().message(), QString("The game is paused."));
    QVERIFY(!host.waiting_room().leave_button()->isEnabled());

    // Resume from the waiting room.
    emit host.waiting_room().resume_requested();
    QVERIFY(QTest::qWaitFor([&] { return !guest.pause_window().isVisible(); }, WAIT_MS));
    QVERIFY(!host.waiting_room().isVisible());
    QVERIFY(!host.pause_window().isVisible());
    QCOMPARE(host.game_process()->state(), QProcess::Running);

    // End: the host confirms; the players' games close and both lobbies
    // return to their waiting rooms.
    host_t.prompter.yes = true;
    emit host.chat_window().end_game_requested();
    QCOMPARE(host_t.prompter.last("question"),
             QString("End Game?: Are you sure you want to end the current game?"));
    for (Lobby* lobby : {&host, &guest}) {
      if (QProcess* game = lobby->game_process()) game->terminate();
    }
    QVERIFY(
        QTest::qWaitFor([&] { return !host.game_process() && !guest.game_process(); }, WAIT_MS));
    QVERIFY(QTest::qWaitFor(
        [&] { return host.waiting_room().isVisible() && guest.waiting_room().isVisible(); },
        WAIT_MS));
    QVERIFY(host.chat_window().isVisible());
    QVERIFY(!host.waiting_room().game_in_progress());
    QVERIFY(!guest.waiting_room().game_in_progress());
    QVERIFY(host.client().running() && guest.client().running());

    // The host leaves: the guest is told and returns to its main window.
    emit host.waiting_room().leave_requested();
    QVERIFY(QTest::qWaitFor([&] { return guest.main_window().isVisible(); }, WAIT_MS));
    QVERIFY(host.main_window().isVisible());
    QVERIFY(!guest.client().running());
    QVERIFY(guest_t.prompter.last("information").startsWith("Game Ended: "));
  }

  // A public game through the relay: listed in Browse Games, asked for,
  // admitted by the host in its chat window.
  void public_game_is_browsed_asked_for_and_admitted() {
    RelayProcess relay;
    if (relay.process.state() == QProcess::NotRunning) QSKIP("quatrane-relay is not built");
    QVERIFY(relay.port > 0);
    TestLobby host_t("Ann", NETWORK_INTERNET, relay.url());
    TestLobby guest_t("Bo", NETWORK_INTERNET, relay.url());
    Lobby& host = host_t.make();
    Lobby& guest = guest_t.make();
    host_t.prompter.dialog_answer = answer_dialogs({}, true, {});
    host.host_game();
    QVERIFY(QTest::qWaitFor([&] { return host.waiting_room().isVisible(); }, WAIT_MS));
    QVERIFY(host.chat_window().join_requests_visible());

    guest.browse_games();
    lobbyui::BrowseGamesWindow* browse = guest.browse_window();
    QVERIFY(QTest::qWaitFor([&] { return browse->games().size() == 1; }, WAIT_MS));
    QCOMPARE(browse->games()[0].value("host").toString(), QString("Ann"));
    QCOMPARE(browse->games()[0].value("session").toString(), host.session_id());
    browse->table()->selectRow(0);
    browse->join_button()->click();
    QVERIFY(guest.waiting_dialog());

    QVERIFY(QTest::qWaitFor([&] { return host.chat_window().join_request_count() == 1; }, WAIT_MS));
    host.chat_window().request_list()->setCurrentRow(0);
    host.chat_window().admit_button()->click();
    QVERIFY(QTest::qWaitFor([&] { return guest.waiting_room().isVisible(); }, WAIT_MS));
    QVERIFY(!guest.waiting_dialog());
    QCOMPARE(guest.session_id(), host.session_id());
    QVERIFY(QTest::qWaitFor(
        [&] {
          return guest.waiting_room().player_names() == QStringList({"Ann", "Bo"});
        },
        WAIT_MS));
  }
};

int main(int argc, char** argv) {
  // The game programs write their logs and recordings into a data folder of
  // the test's own.
  QTemporaryDir appdata;
  qputenv("APPDATA", appdata.path().toUtf8());
  QApplication app(argc, argv);
  TwoLobbiesTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "two_lobbies_test.moc"
