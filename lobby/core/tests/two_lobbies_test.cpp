// Two lobbies in one process, a host and a guest, on the LAN session server
// that the host's lobby runs: from Host to a started game (two real game
// programs under SDL's dummy drivers), a pause and a resume, the end of the
// game and back to the waiting room.
#include <QApplication>

#include "lobby/core/tests/lobby_test_support.h"
#include "lobby/server/server.h"
#include "lobby/ui/chat_window.h"
#include "lobby/ui/main_window.h"
#include "lobby/ui/pause_window.h"
#include "lobby/ui/waiting_room.h"

using namespace quatrane;
using namespace quatrane::lobbycore;
using namespace quatrane::lobbycore::testing;

class TwoLobbiesTest : public QObject {
  Q_OBJECT

 private slots:
  void host_and_guest_play_a_game_and_come_back() {
    QVERIFY2(!qEnvironmentVariable("QUATRANE_GAME").isEmpty(),
             "QUATRANE_GAME names the game program");
    TestLobby host_t("Ann", NETWORK_LAN);
    TestLobby guest_t("Bo", NETWORK_LAN);
    Lobby& host = host_t.make();
    Lobby& guest = guest_t.make();

    // The host's lobby starts its server and enters its waiting room.
    host.main_window().host_button()->click();
    QVERIFY(QTest::qWaitFor([&] { return host.waiting_room().isVisible(); }, WAIT_MS));
    QVERIFY(host.waiting_room().is_host());
    QVERIFY(host.lan_server()->running());
    const QString address = QString("127.0.0.1:%1").arg(host.lan_server()->server().port());

    // The guest joins by the host's address.
    guest_t.prompter.dialog_answer = answer_dialogs(address);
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
    for (const auto& [board, owner] : owners)
      emit host.waiting_room().board_assignment_changed(board, owner);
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
