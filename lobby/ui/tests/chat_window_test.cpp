// The chat window and its floating button, with a stepped clock for the
// waiting times of join requests.
#include "lobby/ui/chat_window.h"

#include <QFontInfo>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "lobby/ui/tests/ui_test_support.h"

using namespace quatrane::lobbyui;

namespace {

// The floating button shows this alone with no requests waiting, or followed by a space and their
// number, as in the glyph and " 2".
const QString GLYPH = QString::fromUtf8("💬");

// A clock that moves only when a test adds to *now. Copies share one value through the pointer, so
// a step made by the test is seen by the window holding the function.
struct SteppedClock {
  // The start value is arbitrary; the tests look only at differences from it.
  std::shared_ptr<double> now = std::make_shared<double>(1000.0);
  SecondsClock clock() const {
    return [now = now] { return *now; };
  }
};

// A host's chat with the request panel open and a stepped clock.
struct HostChat {
  // Tests unpack this struct with a structured binding, which depends on there being exactly these
  // two members in this order.
  SteppedClock time;
  ChatWindow chat{"Ann", true};

  // The clock is set before a request can be added, so the arrival and the later reading come from
  // the same stepped time. With shown false the window stays hidden, which is enough for tests
  // that only read its list.
  explicit HostChat(bool shown) {
    chat.set_clock(time.clock());
    chat.set_join_requests_visible(true);
    if (shown) chat.show_chat();
  }
};

// For an empty panel this returns the placeholder row as well, so "No requests" counts as one
// entry.
QStringList list_texts(QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

}  // namespace

class ChatWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { testing::style_test_app(); }

  void a_new_window_is_a_guest_chat() {
    ChatWindow chat("", false);
    chat.add_message("Welcome to Quatrane!");
    chat.show_chat();
    QVERIFY(QTest::qWaitForWindowExposed(&chat));
    QCOMPARE(chat.windowTitle(), QString("Quatrane Chat"));
    QCOMPARE(chat.size(), QSize(CHAT_WIDTH, CHAT_HEIGHT));
    QCOMPARE(chat.message_edit()->placeholderText(), QString("Type a message..."));
    QVERIFY(chat.log_view()->isReadOnly());
    // QFontInfo reports the font really in use and not the one asked for, so this fails if the
    // family is not available.
    QCOMPARE(QFontInfo(chat.log_view()->font()).family(), QString("DejaVu Sans Mono"));
    QVERIFY(!chat.pause_button()->isVisible());
    QVERIFY(!chat.sync_button()->isVisible());
    QVERIFY(!chat.end_game_button()->isVisible());
    QVERIFY(!chat.request_panel()->isVisible());
    // A guest never gets the panel, even when asked for it.
    chat.set_join_requests_visible(true);
    QVERIFY(!chat.request_panel()->isVisible());
    QCOMPARE(chat.height(), CHAT_HEIGHT);
    // A host who becomes a guest loses it.
    chat.set_is_host(true);
    chat.set_join_requests_visible(true);
    // A waiting request is put in first, so the change to guest below has something to drop, not
    // just a panel to hide.
    chat.add_join_request("r1", "Bob", "player");
    QVERIFY(chat.request_panel()->isVisible());
    // Losing the host role hides the panel and the host's buttons, forgets the requests and takes
    // back the extra height.
    chat.set_is_host(false);
    QVERIFY(!chat.request_panel()->isVisible());
    QVERIFY(!chat.pause_button()->isVisible());
    QCOMPARE(chat.join_request_count(), 0);
    QCOMPARE(chat.height(), CHAT_HEIGHT);
    QVERIFY(!chat.chat_button()->isVisible());
    chat.add_message("Ann: hello | world");
    // The first line was added before the window was shown and must still be there. Lines are
    // joined by one newline, and "|" passes through unchanged.
    QCOMPARE(chat.log_text(), QString("Welcome to Quatrane!\nAnn: hello | world"));
    testing::save_shot(chat, "chat_guest");
  }

  void enter_and_send_emit_the_trimmed_text_without_echo() {
    ChatWindow chat("Ann", false);
    chat.show_chat();
    QVERIFY(QTest::qWaitForWindowExposed(&chat));
    QSignalSpy sent(&chat, &ChatWindow::message_sent);
    QLineEdit* line = chat.message_edit();
    line->setFocus();

    // Both ways of sending are tried on a blank line; neither may emit.
    QTest::keyClicks(line, "   ");
    QTest::keyClick(line, Qt::Key_Return);
    QTest::mouseClick(chat.send_button(), Qt::LeftButton);
    QCOMPARE(sent.count(), 0);
    QCOMPARE(line->text(), QString("   "));  // spaces are kept

    line->clear();
    QTest::keyClicks(line, "  good move  ");
    QTest::keyClick(line, Qt::Key_Return);
    QTest::keyClicks(line, "a|b");
    QTest::mouseClick(chat.send_button(), Qt::LeftButton);
    // One message went by Enter and one by the Send button, each leaving the line empty for the
    // next.
    QCOMPARE(sent.count(), 2);
    QCOMPARE(sent[0][0].toString(), QString("good move"));
    QCOMPARE(sent[1][0].toString(), QString("a|b"));
    QVERIFY(line->text().isEmpty());
    QVERIFY(chat.log_text().isEmpty());  // the session echoes, not the window
  }

  // The caption changes with the click itself, without waiting for the session to confirm, and a
  // later set_game_paused() can still correct it.
  void the_pause_button_flips_at_once() {
    ChatWindow chat("Ann", true);
    chat.show_chat();
    QVERIFY(QTest::qWaitForWindowExposed(&chat));
    QSignalSpy pause(&chat, &ChatWindow::pause_requested);
    QSignalSpy resume(&chat, &ChatWindow::resume_requested);
    QSignalSpy sync(&chat, &ChatWindow::sync_requested);
    QSignalSpy end(&chat, &ChatWindow::end_game_requested);
    QVERIFY(chat.pause_button()->isVisible());
    QCOMPARE(chat.pause_button()->text(), QString("PAUSE GAME"));

    QTest::mouseClick(chat.pause_button(), Qt::LeftButton);
    QCOMPARE(chat.pause_button()->text(), QString("RESUME GAME"));
    QCOMPARE(pause.count(), 1);
    QTest::mouseClick(chat.pause_button(), Qt::LeftButton);
    QCOMPARE(chat.pause_button()->text(), QString("PAUSE GAME"));
    QCOMPARE(resume.count(), 1);

    // The session's state arrives through this call. It must move the caption without emitting, or
    // a notice from the session would be sent back as a new request.
    chat.set_game_paused(true);
    QCOMPARE(chat.pause_button()->text(), QString("RESUME GAME"));
    chat.set_game_paused(false);
    QCOMPARE(pause.count() + resume.count(), 2);  // the session's word emits nothing

    QTest::mouseClick(chat.sync_button(), Qt::LeftButton);
    QTest::mouseClick(chat.end_game_button(), Qt::LeftButton);
    QCOMPARE(sync.count(), 1);
    QCOMPARE(end.count(), 1);
  }

  void waiting_times_count_up_every_second() {
    // The window is never shown here, so the times have to advance even while the chat is hidden.
    HostChat host(false);
    // Bound by reference, so these names are the members of host itself and not copies.
    auto& [time, chat] = host;
    chat.add_join_request("r1", "Bob", "player");
    // The waiting time is minutes and two-digit seconds, starting from the moment the request was
    // added. After 75.4 seconds it reads 1:15, with the fraction dropped.
    QCOMPARE(list_texts(chat.request_list()), QStringList{"Bob — player — 0:00"});
    *time.now += 75.4;
    // No message arrives: the window's own timer brings the new time.
    QTRY_COMPARE_WITH_TIMEOUT(list_texts(chat.request_list()), QStringList{"Bob — player — 1:15"},
                              3000);
    *time.now += 600;
    // Refreshed by hand to skip the wait for the next tick: 75.4 + 600 is 675.4 seconds, or 11:15.
    chat.refresh_request_list();
    QCOMPARE(list_texts(chat.request_list()), QStringList{"Bob — player — 11:15"});
  }

  void the_oldest_request_is_selected_and_answers_move_on() {
    HostChat host(true);
    auto& [time, chat] = host;
    QVERIFY(QTest::qWaitForWindowExposed(&chat));
    QVERIFY(!chat.admit_button()->isEnabled());
    QCOMPARE(list_texts(chat.request_list()), QStringList{"No requests"});
    // The placeholder has no flags at all, so it can't be selected or answered like a request.
    QCOMPARE(chat.request_list()->item(0)->flags(), Qt::NoItemFlags);

    // The older request has the id that sorts last, so ordering by id instead of by arrival would
    // fail the checks below.
    chat.add_join_request("zz", "Old", "player");
    *time.now += 3;
    chat.add_join_request("aa", "New", "watcher");
    QCOMPARE(list_texts(chat.request_list()),
             (QStringList{"Old — player — 0:03", "New — watcher — 0:00"}));
    // Nothing was clicked; the oldest request is chosen by the window itself.
    QCOMPARE(chat.selected_request(), QString("zz"));
    QCOMPARE(chat.chat_button()->text(), GLYPH + " 2");

    QSignalSpy admit(&chat, &ChatWindow::admit_requested);
    QSignalSpy decline(&chat, &ChatWindow::decline_requested);
    QTest::mouseClick(chat.admit_button(), Qt::LeftButton);
    QCOMPARE(admit.count(), 1);
    QCOMPARE(admit[0][0].toString(), QString("zz"));
    // The answered request leaves at once and the selection moves on, so the host can answer a
    // queue with repeated clicks and without picking each one.
    QCOMPARE(chat.selected_request(), QString("aa"));
    QCOMPARE(chat.chat_button()->text(), GLYPH + " 1");
    // The session's notice for an answered request changes nothing.
    chat.remove_join_request("zz");
    QCOMPARE(chat.join_request_count(), 1);

    testing::save_shot(chat, "chat_host_requests");
    QTest::mouseClick(chat.decline_button(), Qt::LeftButton);
    QCOMPARE(decline.count(), 1);
    QCOMPARE(decline[0][0].toString(), QString("aa"));
    // With the last request answered the number disappears altogether and does not read 0.
    QCOMPARE(chat.chat_button()->text(), GLYPH);
    QVERIFY(!chat.admit_button()->isEnabled());
    QVERIFY(!chat.decline_button()->isEnabled());
  }

  void a_users_pick_survives_the_ticks() {
    HostChat host(true);
    auto& [time, chat] = host;
    QVERIFY(QTest::qWaitForWindowExposed(&chat));
    chat.add_join_request("r1", "One", "player");
    *time.now += 1;
    chat.add_join_request("r2", "Two", "player");
    QListWidget* list = chat.request_list();
    // The second row is picked because the window would choose the first by itself, which would
    // prove nothing about the user's choice.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    QCOMPARE(chat.selected_request(), QString("r2"));
    *time.now += 5;
    chat.refresh_request_list();
    QCOMPARE(chat.selected_request(), QString("r2"));
    QSignalSpy admit(&chat, &ChatWindow::admit_requested);
    QTest::mouseClick(chat.admit_button(), Qt::LeftButton);
    QCOMPARE(admit[0][0].toString(), QString("r2"));
    // The answered request was the last in the list, so the selection falls back to the one left
    // above it.
    QCOMPARE(chat.selected_request(), QString("r1"));

    // With more requests than the list shows, a pick further down stays in
    // view while the times tick.
    for (int i = 0; i < 8; ++i) {
      *time.now += 1;
      chat.add_join_request(QString("later%1").arg(i), QString("P%1").arg(i), "player");
    }
    // Nine requests are waiting now, r1 and the eight new ones, which is more than the list's
    // height can show, so there is something to scroll.
    list->scrollToBottom();
    const int bottom = list->verticalScrollBar()->value();
    QVERIFY(bottom > 0);
    // Used only before the refresh below, as a refresh may replace the items and leave this
    // pointer dangling.
    QListWidgetItem* last = list->item(list->count() - 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(last).center());
    QCOMPARE(chat.selected_request(), QString("later7"));
    chat.refresh_request_list();
    QApplication::processEvents();  // the list lays itself out again
    QCOMPARE(list->verticalScrollBar()->value(), bottom);
    QCOMPARE(chat.selected_request(), QString("later7"));
  }

  void hiding_the_panel_clears_it_and_the_window_shrinks_back() {
    ChatWindow chat("Ann", true);
    chat.show_chat();
    QVERIFY(QTest::qWaitForWindowExposed(&chat));
    // The expected growth is worked out from the panel's own size hint plus one layout gap, so the
    // test does not depend on the font's size.
    const int panel = chat.request_panel()->sizeHint().height() + chat.layout()->spacing();
    QVERIFY(panel > 0);
    chat.set_join_requests_visible(true);
    QCOMPARE(chat.height(), CHAT_HEIGHT + panel);
    chat.set_join_requests_visible(true);  // already shown: no second growth
    QCOMPARE(chat.height(), CHAT_HEIGHT + panel);
    chat.add_join_request("r1", "Bob", "player");
    chat.add_join_request("r2", "Cy", "player");
    QCOMPARE(chat.chat_button()->text(), GLYPH + " 2");
    // The list keeps a height of four text lines plus 12 pixels although only two requests are
    // waiting, so the window does not jump as they come and go.
    QCOMPARE(chat.request_list()->height(),
             chat.request_list()->fontMetrics().lineSpacing() * 4 + 12);

    chat.set_join_requests_visible(false);
    QCOMPARE(chat.height(), CHAT_HEIGHT);
    // Hiding the panel also discards its requests, so the number on the chat button can't refer to
    // requests nobody can see.
    QCOMPARE(chat.join_request_count(), 0);
    QCOMPARE(chat.chat_button()->text(), GLYPH);
    QVERIFY(!chat.request_panel()->isVisible());

    // A user-shrunk window never goes below the first height.
    chat.set_join_requests_visible(true);
    // Only 10 pixels above the base height while the panel is still shown; taking off the panel's
    // full height would end below CHAT_HEIGHT, so the result has to be held there.
    chat.resize(CHAT_WIDTH, CHAT_HEIGHT + 10);
    chat.set_join_requests_visible(false);
    QCOMPARE(chat.height(), CHAT_HEIGHT);
  }

  void the_chat_button_stands_at_the_windows_corner() {
    ChatWindow chat("Ann", true);
    chat.set_join_requests_visible(true);
    // Added before the window is shown, to check further down that the button carries the number
    // when it appears.
    chat.add_join_request("r1", "Bob", "player");
    chat.show_chat();
    QVERIFY(QTest::qWaitForWindowExposed(&chat));
    chat.move(120, 80);
    // The window system may apply a move later, and the button's place is worked out from the
    // final position, so the test waits for it.
    QTRY_COMPARE(chat.pos(), QPoint(120, 80));
    ChatButton* button = chat.chat_button();
    QCOMPARE(button->size(), QSize(CHAT_BUTTON_SIZE, CHAT_BUTTON_SIZE));
    QVERIFY(button->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(button->windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(!button->isVisible());

    chat.close();  // the close box only hides
    QVERIFY(!chat.isVisible());
    QVERIFY(button->isVisible());
    // The button's top left corner stands 50 pixels in from the window's right and bottom edges,
    // measured from the position 120, 80 set above.
    QCOMPARE(button->pos(), QPoint(120 + chat.width() - 50, 80 + chat.height() - 50));
    QCOMPARE(button->text(), GLYPH + " 1");
    testing::save_shot(*button, "chat_button");

    // The two windows take turns: clicking the button brings the chat back and hides the button.
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(chat.isVisible());
    QVERIFY(!button->isVisible());

    // At lobby close the button is closed first; hiding the window then
    // must not bring it back.
    button->close();
    chat.hide();
    QVERIFY(!button->isVisible());
  }
};

QTEST_MAIN(ChatWindowTest)
#include "chat_window_test.moc"
