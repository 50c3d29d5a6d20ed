// The host dialog, the Browse Games window with a scripted games list behind
// its worker, and the waiting-for-host dialog.
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "lobby/ui/browse_games_window.h"
#include "lobby/ui/host_game_dialog.h"
#include "lobby/ui/tests/ui_test_support.h"
#include "lobby/ui/waiting_for_host_dialog.h"

using namespace quatrane::lobbyui;

namespace {

// The games list as a relay would answer it; a closed gate holds the worker
// inside the fetch until the test opens it.
class ScriptedGames {
 public:
  // Locked because the worker copies result_ in fetch(). A fetch still held at the gate returns
  // the result set last, not the one that stood when it began.
  void set(GameListResult result) {
    std::lock_guard lock(mutex_);
    result_ = std::move(result);
  }
  void close_gate() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  void open_gate() {
    {
      // The inner scope gives the mutex back before the notification, so the woken worker can take
      // it at once.
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    cv_.notify_all();
  }
  // Read on the test's thread while the worker may be counting, hence the atomic; no lock is
  // needed.
  int calls() const { return calls_.load(); }

  static FetchGamesFunction function(const std::shared_ptr<ScriptedGames>& games) {
    // The function holds its own shared_ptr, so the script stays alive as long as a worker can
    // still call it, even after the window is gone.
    return [games] { return games->fetch(); };
  }

 private:
  GameListResult fetch() {
    // Counted before the gate, so calls() reaching 1 tells a test that the worker is inside the
    // fetch, even while it is held there.
    ++calls_;
    std::unique_lock lock(mutex_);
    // Waiting releases the mutex, so set() and open_gate() can still get in. The predicate lets an
    // open gate pass straight through and sends a spurious wakeup back to waiting.
    cv_.wait(lock, [this] { return open_; });
    return result_;
  }

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = true;
  GameListResult result_;
  std::atomic<int> calls_{0};
};

// Builds one entry of the games list. The default numbers stand for one player, no watchers and
// one of twelve seats taken, so a test spells out only what it checks.
QVariantMap game(const QString& session, const QString& host, const QString& status,
                 int playing = 1, int watching = 0, int seats = 1, int max_seats = 12) {
  return {{"session", session},   {"host", host},   {"status", status},      {"playing", playing},
          {"watching", watching}, {"seats", seats}, {"max_seats", max_seats}};
}

// Needs an item in every cell of the row, as item() returns null for a cell that has none.
QStringList row_texts(QTableWidget* table, int row) {
  QStringList out;
  for (int column = 0; column < table->columnCount(); ++column) {
    out << table->item(row, column)->text();
  }
  return out;
}

// visualItemRect() is in viewport coordinates, so the events go to the viewport and not to the
// table. The row has to be laid out and in view.
void click_row(QTableWidget* table, int row, bool twice = false) {
  const QRect rect = table->visualItemRect(table->item(row, 1));
  if (twice) {
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, rect.center());
  } else {
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
  }
}

}  // namespace

// Qt Test runs each private slot as a test; a slot ending in _data supplies the rows for the slot
// of the same name without that ending.
class BrowseGamesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { testing::style_test_app(); }

  void host_dialog_password_rules_data() {
    QTest::addColumn<bool>("make_public");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("password");
    QTest::newRow("public, no password") << true << "" << true << "";
    // Optional does not mean unchecked: a public game may go without a password, but one that is
    // typed must still have four characters.
    QTest::newRow("public, three characters") << true << "abc" << false << "";
    QTest::newRow("public, trimmed") << true << " abcd " << true << "abcd";
    QTest::newRow("private, no password") << false << "" << false << "";
    // Six spaces fit the length rule as typed but trim to nothing, so this row shows that trimming
    // comes before the check.
    QTest::newRow("private, only spaces") << false << "      " << false << "";
    QTest::newRow("private, four") << false << "abcd" << true << "abcd";
    // Ten characters are typed and eight come back: the extra keys are ignored and the dialog
    // accepts, with no refusal for length.
    QTest::newRow("private, typed past eight") << false << "abcdefghij" << true << "abcdefgh";
  }
  void host_dialog_password_rules() {
    QFETCH(bool, make_public);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(QString, password);
    HostGameDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.private_choice()->isChecked());
    // The dialog opens on the private choice, so only rows for a public game need a click.
    if (make_public) QTest::mouseClick(dialog.public_choice(), Qt::LeftButton);
    QCOMPARE(dialog.is_public(), make_public);
    QTest::keyClicks(dialog.password_edit(), typed);
    QTest::keyClick(dialog.password_edit(), Qt::Key_Return);  // Host is the default button
    // A cancelled dialog is not Accepted either, so the next line also checks visibility: a
    // refused one must still be open.
    QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
    QCOMPARE(dialog.isVisible(), !accepted);
    if (accepted) {
      QCOMPARE(dialog.password(), password);
      QVERIFY(dialog.message_label()->text().isEmpty());
    } else {
      QCOMPARE(dialog.message_label()->text(), QString("The password needs 4 to 8 characters."));
    }
  }

  void host_dialog_caption_follows_the_choice() {
    HostGameDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.width() >= 440);
    QCOMPARE(dialog.caption_label()->text(), QString::fromUtf8("Game password (4–8 characters)"));
    // Pressing Host with an empty password raises the refusal on purpose; the later check that
    // switching to public clears the message depends on it.
    QTest::mouseClick(dialog.host_button(), Qt::LeftButton);
    QVERIFY(!dialog.message_label()->text().isEmpty());
    testing::save_shot(dialog, "host_dialog_private_refused");
    QTest::mouseClick(dialog.public_choice(), Qt::LeftButton);
    QCOMPARE(dialog.caption_label()->text(),
             QString::fromUtf8("Game password (optional, 4–8 characters). Players with it join "
                               "without asking."));
    QVERIFY(dialog.message_label()->text().isEmpty());
    // The longer public caption has to wrap, and a label that kept its one-line height would cut
    // it off. Two line spacings are the least it needs.
    QVERIFY(dialog.caption_label()->height() >=
            2 * dialog.caption_label()->fontMetrics().lineSpacing());
    testing::save_shot(dialog, "host_dialog_public");
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
  }

  void listed_games_show_with_their_defaults() {
    auto games = std::make_shared<ScriptedGames>();
    // The counts are playing, watching, seats and maximum seats, so 2, 1, 3, 12 must appear as
    // "2/4", "1" and "3/12". S4 has only a session, to show the fallback for each other field, and
    // S5 has a status with no wording of its own, which is shown as it came.
    GameList list = {game("S1", "Ann", "open", 2, 1, 3, 12),
                     game("S2", "Bob", "in_progress", 4, 5, 9, 12),
                     game("S3", "Cy", "full", 4, 8, 12, 12), QVariantMap{{"session", "S4"}},
                     game("S5", "Di", "paused")};
    games->set({list, QString()});
    BrowseGamesWindow window(ScriptedGames::function(games));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), QString("Browse Games"));
    // The list arrives from the worker through the event loop, so the rows have to be waited for
    // before a cell is read.
    QTRY_COMPARE(window.table()->rowCount(), 5);
    QTableWidget* table = window.table();
    QCOMPARE(row_texts(table, 0),
             (QStringList{"Ann's game", "Waiting for players", "2/4", "1", "3/12"}));
    QCOMPARE(row_texts(table, 1),
             (QStringList{"Bob's game", "In progress (watch)", "4/4", "5", "9/12"}));
    QCOMPARE(row_texts(table, 2), (QStringList{"Cy's game", "Full", "4/4", "8", "12/12"}));
    QCOMPARE(row_texts(table, 3), (QStringList{"Player's game", "", "0/4", "0", "0/12"}));
    QCOMPARE(row_texts(table, 4)[1], QString("paused"));
    QVERIFY(window.status_label()->text().isEmpty());
    QVERIFY(!table->verticalHeader()->isVisible());
    QCOMPARE(table->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
    // A full game is grey in every cell; the others are not.
    for (int column = 0; column < 5; ++column) {
      QCOMPARE(table->item(2, column)->foreground().color(), QColor(0x99, 0x99, 0x99));
    }
    // An unset foreground has no brush, which means the cell keeps the table's normal text colour.
    QVERIFY(table->item(0, 0)->foreground().style() == Qt::NoBrush);
    // The first column's item carries the whole game map, so a row can be traced back to its
    // session.
    QCOMPARE(table->item(1, 0)->data(Qt::UserRole).toMap().value("session").toString(),
             QString("S2"));
    testing::save_shot(window, "browse_games");
  }

  void a_full_game_cannot_be_requested_but_an_open_one_can() {
    auto games = std::make_shared<ScriptedGames>();
    games->set({{game("S1", "Ann", "open"), game("S3", "Cy", "full")}, QString()});
    BrowseGamesWindow window(ScriptedGames::function(games));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(window.table()->rowCount(), 2);
    // The spy is set up before the first click, so the zero below covers every attempt on the full
    // game.
    QSignalSpy join(&window, &BrowseGamesWindow::join_requested);
    QVERIFY(!window.join_button()->isEnabled());

    click_row(window.table(), 1);
    QVERIFY(!window.join_button()->isEnabled());
    // A double-click and a click on the disabled button are the two ways to ask for a game;
    // neither may emit for a full one.
    click_row(window.table(), 1, true);
    QTest::mouseClick(window.join_button(), Qt::LeftButton);
    QCOMPARE(join.count(), 0);

    click_row(window.table(), 0);
    QVERIFY(window.join_button()->isEnabled());
    QTest::mouseClick(window.join_button(), Qt::LeftButton);
    click_row(window.table(), 0, true);
    // One request comes from the button and one from the double-click.
    QCOMPARE(join.count(), 2);
    QCOMPARE(join[0][0].toString(), QString("S1"));
    QCOMPARE(join[0][1].toString(), QString("Ann"));
    QVERIFY(window.isVisible());  // the lobby hides it, not the window
  }

  void the_selection_survives_refreshes_while_the_game_is_listed() {
    auto games = std::make_shared<ScriptedGames>();
    games->set({{game("S1", "Ann", "open"), game("S2", "Bob", "open")}, QString()});
    BrowseGamesWindow window(ScriptedGames::function(games));
    // Checked before the test shortens the interval below.
    QCOMPARE(window.refresh_timer()->interval(), REFRESH_MS);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.refresh_timer()->isActive());
    QTRY_COMPARE(window.table()->rowCount(), 2);
    click_row(window.table(), 1);

    // The repeating refresh, sped up: a new list with Bob's game moved down.
    games->set({{game("S0", "Cy", "open"), game("S1", "Ann", "open"), game("S2", "Bob", "open")},
                QString()});
    // At 20 ms the next refresh falls well within the time QTRY_COMPARE waits, so the timer itself
    // is tested and not a direct call.
    window.refresh_timer()->setInterval(20);
    QTRY_COMPARE(window.table()->rowCount(), 3);
    // Bob's game moved from row 1 to row 2 and the selection went with it, so it follows the
    // session and not the row number.
    QCOMPARE(window.table()->selectedItems().front()->row(), 2);
    QVERIFY(window.join_button()->isEnabled());

    // Bob's game is gone and one other row is left. The selection has to be dropped, not handed to
    // whichever game now stands in the list.
    games->set({{game("S1", "Ann", "full")}, QString()});
    QTRY_COMPARE(window.table()->rowCount(), 1);
    QVERIFY(window.table()->selectedItems().isEmpty());
    QVERIFY(!window.join_button()->isEnabled());

    window.hide();
    QVERIFY(!window.refresh_timer()->isActive());
  }

  void one_fetch_at_a_time() {
    auto games = std::make_shared<ScriptedGames>();
    games->set({{game("S1", "Ann", "open")}, QString()});
    // The gate must be closed before show(), because showing the window starts the first fetch.
    games->close_gate();
    BrowseGamesWindow window(ScriptedGames::function(games));
    window.show();  // the first fetch starts at once and hangs at the gate
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(games->calls(), 1);
    QVERIFY(window.fetching());
    QCOMPARE(window.status_label()->text(), QString("Looking for games..."));
    // Both clicks come while the first fetch hangs at the gate. They are dropped, not queued: the
    // count is still 1 once that fetch has finished.
    QTest::mouseClick(window.refresh_button(), Qt::LeftButton);
    QTest::mouseClick(window.refresh_button(), Qt::LeftButton);
    games->open_gate();
    QTRY_VERIFY(!window.fetching());
    QCOMPARE(games->calls(), 1);
    QCOMPARE(window.table()->rowCount(), 1);
    // With the worker idle again the same button starts a second fetch, so the guard does not
    // outlast the fetch it belongs to.
    QTest::mouseClick(window.refresh_button(), Qt::LeftButton);
    QTRY_COMPARE(games->calls(), 2);
    QTRY_VERIFY(!window.fetching());
    QVERIFY(window.status_label()->text().isEmpty());  // games shown: no "Looking" line
  }

  void failures_and_an_empty_list_are_said_in_the_status_line() {
    auto games = std::make_shared<ScriptedGames>();
    games->set({{game("S1", "Ann", "open")}, QString()});
    BrowseGamesWindow window(ScriptedGames::function(games));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(window.table()->rowCount(), 1);

    // The second member of the result is the error text. With one set, the old rows go away too,
    // so no game from an earlier answer can be joined.
    games->set({{}, "Can't reach the game server."});
    QTest::mouseClick(window.refresh_button(), Qt::LeftButton);
    QTRY_COMPARE(window.status_label()->text(), QString("Can't reach the game server."));
    QCOMPARE(window.table()->rowCount(), 0);
    QVERIFY(!window.join_button()->isEnabled());
    testing::save_shot(window, "browse_games_error");

    // No games and no error is a normal answer and gets its own wording, distinct from the failure
    // above.
    games->set({{}, QString()});
    QTest::mouseClick(window.refresh_button(), Qt::LeftButton);
    QTRY_COMPARE(window.status_label()->text(), QString("No public games right now."));

    QTest::mouseClick(window.close_button(), Qt::LeftButton);
    QVERIFY(!window.isVisible());
  }

  void a_result_after_the_fetcher_is_gone_is_dropped() {
    auto games = std::make_shared<ScriptedGames>();
    games->close_gate();
    {
      // The window is destroyed while its worker is still held at the gate. Its destructor must
      // not wait for the fetch, or the test would hang here, since the gate opens only after this
      // scope.
      BrowseGamesWindow window(ScriptedGames::function(games));
      window.refresh();
      QTRY_COMPARE(games->calls(), 1);
    }
    games->open_gate();
    // The worker's queued result finds no receiver; nothing may touch freed memory.
    QTest::qWait(50);
  }

  // Three rows are ways for the user to back out and must report it; the fourth is the lobby
  // closing the dialog, which must not look like a cancel.
  void the_waiting_dialog_cancels_once_and_finishes_silently_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("cancel button") << "button";
    QTest::newRow("escape") << "escape";
    QTest::newRow("close box") << "close";
    QTest::newRow("finished by the lobby") << "finish";
  }
  void the_waiting_dialog_cancels_once_and_finishes_silently() {
    QFETCH(QString, how);
    WaitingForHostDialog dialog("Ann");
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), QString("Request to Join"));
    QCOMPARE(dialog.text_label()->text(), QString("Waiting for Ann to let you in..."));
    QVERIFY(dialog.width() >= 320);
    QSignalSpy cancel(&dialog, &WaitingForHostDialog::cancel_requested);
    if (how == "button") QTest::mouseClick(dialog.cancel_button(), Qt::LeftButton);
    if (how == "escape") QTest::keyClick(&dialog, Qt::Key_Escape);
    if (how == "close") dialog.close();
    if (how == "finish") dialog.finish();
    QVERIFY(!dialog.isVisible());
    // The count is compared exactly, so a path that emitted twice, such as a button click followed
    // by the rejection it causes, would fail.
    QCOMPARE(cancel.count(), how == "finish" ? 0 : 1);
    dialog.reject();  // a late second rejection stays silent
    QCOMPARE(cancel.count(), how == "finish" ? 0 : 1);
  }

  void the_waiting_dialog_names_the_host() {
    // An empty host name falls back to "the host", so the sentence never shows a gap.
    WaitingForHostDialog unnamed("");
    QCOMPARE(unnamed.text_label()->text(), QString("Waiting for the host to let you in..."));
    // A host name holding markup must appear letter for letter, which the plain text format
    // ensures.
    WaitingForHostDialog named("<b>Bob</b>");
    QCOMPARE(named.text_label()->textFormat(), Qt::PlainText);
    named.show();
    QVERIFY(QTest::qWaitForWindowExposed(&named));
    testing::save_shot(named, "waiting_for_host");
  }
};

// The test class with Q_OBJECT is declared in a source file, so its moc output has to be included
// after it; without that the program would not link.
QTEST_MAIN(BrowseGamesTest)
#include "browse_games_test.moc"
