// The main window, its Settings menu, the debug window, the name and join
// dialogs and the lobby's style, driven by clicks and keys.
#include "lobby/ui/main_window.h"

#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

#include "lobby/ui/chat_window.h"
#include "lobby/ui/debug_window.h"
#include "lobby/ui/host_game_dialog.h"
#include "lobby/ui/join_dialog.h"
#include "lobby/ui/name_dialog.h"
#include "lobby/ui/tests/ui_test_support.h"

using namespace quatrane::lobbyui;

// Drives the lobby's main window, debug window and dialogs with synthetic clicks and key presses,
// then checks what a user or the rest of the lobby would notice: texts, sizes, enabled states,
// signals and dialog results. Qt Test runs the private slots as tests; a slot ending in _data
// fills a table, and the slot with the same name minus that suffix runs once per row. Windows are
// built as locals in the test that uses them, so no widget state carries over. Most tests wait for
// a window to be exposed before sending input, and QSignalSpy objects are created before the
// action they count.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this slot by its name, once, before the first test. Style, palette and fonts
  // belong to the application, so one call covers the windows built later.
  void initTestCase() { testing::style_test_app(); }

  void the_lobby_style_is_set_up() {
    QCOMPARE(QApplication::style()->name().toLower(), QString("fusion"));
    const QPalette palette = QApplication::palette();
    QCOMPARE(palette.color(QPalette::Window), QColor("#F0F0F0"));
    QCOMPARE(palette.color(QPalette::Button), QColor("#E0E0E0"));
    QCOMPARE(palette.color(QPalette::Highlight), QColor("#3874C8"));
    QCOMPARE(palette.color(QPalette::AlternateBase), QColor("#F5F5F5"));
    // The inactive group applies while another window has the focus; button text has to stay black
    // there instead of greying out.
    QCOMPARE(palette.color(QPalette::Inactive, QPalette::ButtonText), QColor("#000000"));
    // A disabled button must still look disabled.
    QVERIFY(palette.color(QPalette::Disabled, QPalette::ButtonText) != QColor("#000000"));
    // Text covers input fields and lists, ButtonText the buttons; each role has its own disabled
    // colour, so one check can't stand for the other.
    QVERIFY(palette.color(QPalette::Disabled, QPalette::Text) != QColor("#000000"));
    QCOMPARE(palette.color(QPalette::Disabled, QPalette::Button), QColor("#E0E0E0"));
    QVERIFY(!QApplication::windowIcon().isNull());
    // The Windows fonts fall back to DejaVu, not to whatever font is first.
    QCOMPARE(QFontInfo(QFont("Segoe UI", 12)).family(), QString("DejaVu Sans"));
    // QFontInfo reports the font that was really matched, while QFont::family() would only echo
    // the requested name.
    QCOMPARE(QFontInfo(QFont("Consolas", 10)).family(), QString("DejaVu Sans Mono"));
    QVERIFY(lobby_icon(QString()).isNull());
  }

  void the_main_window_reports_each_button() {
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), QString("Quatrane: Tessavoro"));
    QVERIFY(window.width() >= 700);
    QCOMPARE(window.status(), QString("Status: Ready"));
    QVERIFY(window.styleSheet().contains("#f0e7d8"));
    // Listed from top to bottom, in step with texts below. The loop compares neighbours and the
    // clicks further down use these indexes, so a new button has to go into both lists at its
    // place on screen.
    const QList<QPushButton*> buttons = {window.host_button(),   window.join_button(),
                                         window.browse_button(), window.local_button(),
                                         window.leave_button(),  window.settings_button(),
                                         window.debug_button()};
    const QStringList texts = {"Host Game", "Join Game", "Browse Games", "Local Game",
                               "Leave",     "Settings",  "Show Debug"};
    for (int i = 0; i < buttons.size(); ++i) {
      QCOMPARE(buttons[i]->text(), texts[i]);
      QCOMPARE(buttons[i]->size(), QSize(BUTTON_WIDTH, BUTTON_HEIGHT));
      // Centred, and each below the one before without overlap.
      QVERIFY(qAbs(buttons[i]->geometry().center().x() - window.width() / 2) <= 1);
      // QRect::bottom() is the last row inside the button, not the first one below it. A button at
      // y 100 with height 40 has bottom 139, so the next may start at 151 at the earliest, which
      // leaves 11 free rows.
      if (i > 0) QVERIFY(buttons[i]->y() >= buttons[i - 1]->geometry().bottom() + 12);
    }
    QSignalSpy host(&window, &MainWindow::host_requested);
    QSignalSpy join(&window, &MainWindow::join_requested);
    QSignalSpy browse(&window, &MainWindow::browse_requested);
    QSignalSpy local(&window, &MainWindow::local_game_requested);
    QSignalSpy debug(&window, &MainWindow::debug_toggle_requested);
    // Indexes 4 and 5 are left out: Leave closes the window, which is tested last, and Settings
    // opens a menu, which has its own test.
    for (int i : {0, 1, 2, 3, 6}) QTest::mouseClick(buttons[i], Qt::LeftButton);
    // Five clicks must add up to five signals; the next line pins one of them to Show Debug.
    QCOMPARE(host.count() + join.count() + browse.count() + local.count() + debug.count(), 5);
    QCOMPARE(debug.count(), 1);
    testing::save_shot(window, "main_window");

    const QSize before = window.size();
    // The repeated part is 30 characters long, so the status comes to 8 + 6 * 30 = 188 characters,
    // too long for one line of a window this wide.
    window.set_status("Status: " + QString("a long reason from the server ").repeated(6));
    // A layout reacts to a changed text through posted events. Without this call the sizes below
    // would be read before the window had a chance to grow.
    QApplication::processEvents();
    QVERIFY(window.minimumSizeHint().width() <= before.width());  // wrapped, not widened
    QCOMPARE(window.size(), before);
    window.set_status("Status: Ready");

    QSignalSpy closing(&window, &MainWindow::close_requested);
    // Leave must both announce the closing and hide the window, so it comes after the checks that
    // need the window on screen.
    QTest::mouseClick(window.leave_button(), Qt::LeftButton);
    QCOMPARE(closing.count(), 1);
    QVERIFY(!window.isVisible());
  }

  // The window is never shown here: enabled states and button texts can be read without it.
  void online_buttons_go_together_and_browse_stays_off_on_lan() {
    MainWindow window;
    window.set_online_buttons_enabled(false);
    QVERIFY(!window.host_button()->isEnabled());
    QVERIFY(!window.join_button()->isEnabled());
    QVERIFY(!window.browse_button()->isEnabled());
    QVERIFY(window.local_button()->isEnabled());
    window.set_online_buttons_enabled(true);
    QVERIFY(window.browse_button()->isEnabled());
    // Browse needs two conditions at once, the online buttons being on and browsing being
    // available. Going off and on again shows that the second one is remembered and not
    // overwritten by the first.
    window.set_browse_available(false);
    window.set_online_buttons_enabled(false);
    window.set_online_buttons_enabled(true);
    QVERIFY(window.host_button()->isEnabled());
    QVERIFY(!window.browse_button()->isEnabled());
    // The button names what a click would do next, so a debug window that is shown gives "Hide
    // Debug".
    window.set_debug_shown(true);
    QCOMPARE(window.debug_button()->text(), QString("Hide Debug"));
    window.set_debug_shown(false);
    QCOMPARE(window.debug_button()->text(), QString("Show Debug"));
  }

  void the_settings_menu_opens_under_its_button() {
    MainWindow window;
    // The top left corner leaves the menu the most room below and to the right, so the position
    // checks further down are more likely to apply.
    window.move(0, 0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy user_name(&window, &MainWindow::user_name_requested);
    QSignalSpy saves(&window, &MainWindow::save_game_management_requested);
    // The click has to return while the menu is still open, since the test goes on to drive it
    // with keys. A menu run with a blocking exec() would stop the test here.
    QTest::mouseClick(window.settings_button(), Qt::LeftButton);
    QMenu* menu = window.settings_menu();
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->actions().size(), 2);
    QCOMPARE(menu->actions()[0]->text(), QString("User Name"));
    QCOMPARE(menu->actions()[1]->text(), QString("Save Game Management"));
    QVERIFY(menu->styleSheet().contains("padding: 6px 24px"));
    QVERIFY(menu->styleSheet().contains("#2E7D32"));
    const QPoint corner =
        window.settings_button()->mapToGlobal(window.settings_button()->rect().bottomLeft());
    // Qt shifts a menu that would leave the screen (the small offscreen
    // screen at 200 %); where it fits it starts at the button's corner.
    const QRect screen = window.screen()->availableGeometry();
    // QRect::right() is the last column inside the screen, so right() + 1 is the first one
    // outside. On a screen 800 wide starting at 0, a menu 200 wide fits up to x = 600.
    if (corner.x() + menu->width() <= screen.right() + 1) {
      QCOMPARE(menu->pos().x(), corner.x());
    }
    if (corner.y() + menu->height() <= screen.bottom() + 1) {
      QCOMPARE(menu->pos().y(), corner.y());
    }
    // A freshly opened menu has no entry highlighted: the first Down goes to "User Name", the
    // second to "Save Game Management", which Return then triggers.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    testing::save_shot(*menu, "settings_menu");
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_VERIFY(!menu->isVisible());
    QCOMPARE(saves.count(), 1);
    QCOMPARE(user_name.count(), 0);

    // Opened through the method this time, without a click. One Down reaches the first entry
    // again, so the earlier highlight must not survive the reopening.
    window.open_settings_menu();
    QTRY_VERIFY(menu->isVisible());
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_COMPARE(user_name.count(), 1);
  }

  void the_debug_window_only_hides_until_the_lobby_closes() {
    DebugWindow debug;
    // Connected before the first show(), so that the showing is counted as well as the hiding.
    QSignalSpy visible(&debug, &DebugWindow::visibility_changed);
    debug.show();
    QVERIFY(QTest::qWaitForWindowExposed(&debug));
    QCOMPARE(debug.windowTitle(), QString("Quatrane Debug"));
    QCOMPARE(debug.size(), QSize(700, 250));
    debug.append_line("LOBBY   Quatrane Debug Started.                   04:00:00");
    debug.append_line("LOBBY   Lobby initialized.                        04:00:00");
    // Two appended lines are separated by one line break, with none after the last.
    QCOMPARE(debug.text().count('\n'), 1);
    testing::save_shot(debug, "debug_window");
    // close() returns false when the window refuses the close event. It must still disappear, so
    // refusing and hiding go together.
    QVERIFY(!debug.close());
    QVERIFY(!debug.isVisible());
    // One signal for show() and one for the refused close; the last one carries false.
    QCOMPARE(visible.count(), 2);
    QCOMPARE(visible.last()[0].toBool(), false);
    debug.show();
    // After this the same close() is accepted, which lets the debug window go when the lobby
    // itself shuts down.
    debug.set_allow_close(true);
    QVERIFY(debug.close());
  }

  // The kind travels as an int and is cast back in the test, so the enum needs no registration
  // with Qt's meta types. The two kinds differ in title, size and in whether a blank name is
  // accepted.
  void name_dialogs_accept_with_enter_and_cancel_with_escape_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("blank_accepted");
    QTest::newRow("player name") << int(NameDialog::Kind::PlayerName) << "Player Name"
                                 << QSize(300, 130) << true;
    QTest::newRow("user name") << int(NameDialog::Kind::UserName) << "User Name" << QSize(350, 160)
                               << false;
  }
  void name_dialogs_accept_with_enter_and_cancel_with_escape() {
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(QSize, size);
    QFETCH(bool, blank_accepted);
    const auto k = static_cast<NameDialog::Kind>(kind);
    {
      NameDialog dialog(k, "", nullptr);
      dialog.show();
      QVERIFY(QTest::qWaitForWindowExposed(&dialog));
      QCOMPARE(dialog.windowTitle(), title);
      // Only the width from the table is compared, and only as a lower limit, since fonts may make
      // the dialog wider.
      QVERIFY(dialog.width() >= size.width());
      QTest::keyClicks(dialog.name_edit(), "   ");
      QTest::keyClick(dialog.name_edit(), Qt::Key_Return);
      // True only if Enter both accepted and closed the dialog. Three spaces do that for a player
      // name; for a user name Enter must not accept.
      QCOMPARE(dialog.result() == QDialog::Accepted && !dialog.isVisible(), blank_accepted);
    }
    {
      NameDialog dialog(k, "Old", nullptr);
      dialog.show();
      QVERIFY(QTest::qWaitForWindowExposed(&dialog));
      QCOMPARE(dialog.name_edit()->text(), QString("Old"));
      // With the old text selected, typing replaces it. Otherwise the new name would be joined to
      // "Old".
      dialog.name_edit()->selectAll();
      // Outer spaces are cut from the name, the one between the words stays: "  Ann Lee " gives
      // "Ann Lee".
      QTest::keyClicks(dialog.name_edit(), "  Ann Lee ");
      testing::save_shot(dialog, title == "User Name" ? "user_name_dialog" : "player_name_dialog");
      QTest::keyClick(dialog.name_edit(), Qt::Key_Return);
      QCOMPARE(dialog.result(), int(QDialog::Accepted));
      QCOMPARE(dialog.name(), QString("Ann Lee"));
    }
    {
      NameDialog dialog(k, "Old", nullptr);
      dialog.show();
      QVERIFY(QTest::qWaitForWindowExposed(&dialog));
      QTest::keyClick(dialog.name_edit(), Qt::Key_Escape);
      QCOMPARE(dialog.result(), int(QDialog::Rejected));
      QVERIFY(!dialog.isVisible());
    }
  }

  void names_the_servers_refuse_are_refused_here_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plain") << "Ann" << true;
    QTest::newRow("reserved bot name") << "ai" << false;
    QTest::newRow("reserved system name") << "System" << false;
    QTest::newRow("separator") << "a|b" << false;
    // U+200B is a zero-width space: the name would look exactly like "Ann" to other players while
    // being a different string.
    QTest::newRow("invisible character") << QString("An") + QChar(0x200B) + "n" << false;
    QTest::newRow("letters beyond ascii") << QString::fromUtf8("Zoë") << true;
  }
  void names_the_servers_refuse_are_refused_here() {
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    for (auto kind : {NameDialog::Kind::PlayerName, NameDialog::Kind::UserName}) {
      NameDialog dialog(kind, "");
      dialog.show();
      QVERIFY(QTest::qWaitForWindowExposed(&dialog));
      dialog.name_edit()->setText(typed);  // QTest types ASCII only
      QTest::keyClick(dialog.name_edit(), Qt::Key_Return);
      QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
      // The message must be empty exactly when the name is accepted, so a refusal always comes
      // with an explanation.
      QCOMPARE(dialog.message_label()->text().isEmpty(), accepted);
      if (!accepted && kind == NameDialog::Kind::UserName) {
        testing::save_shot(dialog, "user_name_refused");
      }
    }
    // The length limit works while typing: of 40 characters the field keeps the first 32, so an
    // overlong name never reaches the check made on Enter.
    NameDialog dialog(NameDialog::Kind::UserName, "");
    QTest::keyClicks(dialog.name_edit(), QString(40, 'x'));
    QCOMPARE(dialog.name_edit()->text().size(), 32);
  }

  void the_join_password_takes_at_most_eight_characters() {
    JoinGameDialog dialog(false);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), QString("Join Game"));
    QCOMPARE(dialog.value_edit()->placeholderText(), QString("Enter 4-8 character password"));
    QSignalSpy pressed(&dialog, &JoinGameDialog::connect_requested);
    // Ten characters are typed and the field keeps eight. The upper limit is enforced by the
    // field, the lower one only by value_is_valid().
    QTest::keyClicks(dialog.value_edit(), "abcdefghij");
    QCOMPARE(dialog.value_edit()->text(), QString("abcdefgh"));

    dialog.value_edit()->clear();
    QTest::keyClicks(dialog.value_edit(), " ab ");
    QTest::keyClick(dialog.value_edit(), Qt::Key_Return);
    // Return emits the request even for a password that is too short: " ab " is trimmed to "ab"
    // and sent. The receiver has to ask value_is_valid() and call show_invalid() itself.
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(pressed[0][0].toString(), QString("ab"));
    QVERIFY(!dialog.value_is_valid());
    dialog.show_invalid();
    QCOMPARE(dialog.message_label()->text(), QString("The password needs 4 to 8 characters."));
    QVERIFY(dialog.isVisible());  // Connect alone never closes it
    testing::save_shot(dialog, "join_dialog");
    dialog.value_edit()->clear();
    QTest::keyClicks(dialog.value_edit(), "abcd");
    QVERIFY(dialog.message_label()->text().isEmpty());  // typing clears the complaint
    QVERIFY(dialog.value_is_valid());
    QTest::mouseClick(dialog.connect_button(), Qt::LeftButton);
    QCOMPARE(pressed.count(), 2);
    QCOMPARE(pressed[1][0].toString(), QString("abcd"));
    QTest::keyClick(dialog.value_edit(), Qt::Key_Escape);
    // Connecting left the dialog open, so it is still there to be cancelled.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
  }

  void the_lan_join_dialog_asks_for_an_address() {
    // With true the same dialog takes a host address in place of a password, so both the length
    // limit and the validity rule change.
    JoinGameDialog dialog(true);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClicks(dialog.value_edit(), "my-host.example.org:5001");
    QCOMPARE(dialog.value(), QString("my-host.example.org:5001"));  // no 8-character limit
    QVERIFY(dialog.value_is_valid());
    // An inner space makes the address invalid, as in the "space inside" row of the host_addresses
    // table.
    dialog.value_edit()->setText("bad host");
    QVERIFY(!dialog.value_is_valid());
    dialog.show_invalid();
    QVERIFY(!dialog.message_label()->text().isEmpty());
    testing::save_shot(dialog, "join_dialog_lan");
  }

  void tab_moves_through_each_window_in_reading_order() {
    // Shows a window, puts the focus on the first widget and presses Tab once for each expected
    // stop. The window must be active, because QApplication::focusWidget() is null while the
    // application has no active window.
    auto walk = [](QWidget& window, QWidget* first, const QList<QWidget*>& then) {
      window.show();
      window.activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&window));
      first->setFocus();
      QTRY_COMPARE(QApplication::focusWidget(), first);
      for (QWidget* next : then) {
        // The key goes to whichever widget has the focus now, so each step starts where the
        // previous one really ended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
      }
      // Hidden so that the next window can become the active one.
      window.hide();
    };
    NameDialog name(NameDialog::Kind::PlayerName, "");
    // This list ends with the field it started from, which also checks that Tab wraps round.
    walk(name, name.name_edit(), {name.ok_button(), name.cancel_button(), name.name_edit()});
    JoinGameDialog join(false);
    walk(join, join.value_edit(), {join.connect_button(), join.cancel_button()});
    HostGameDialog host;
    walk(host, host.password_edit(), {host.host_button(), host.cancel_button()});
    ChatWindow chat("Ann", true);
    walk(chat, chat.message_edit(),
         {chat.send_button(), chat.pause_button(), chat.sync_button(), chat.end_game_button()});
    MainWindow main;
    walk(main, main.host_button(),
         {main.join_button(), main.browse_button(), main.local_button(), main.leave_button(),
          main.settings_button(), main.debug_button()});
  }

  // Port 0 in the table marks text that must be refused, which works because 0 is itself no port a
  // player may type. Where a host comes without a port, 5000 is filled in.
  void host_addresses_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");  // 0: refused
    QTest::newRow("name") << "gamebox"
                          << "gamebox" << 5000;
    QTest::newRow("ip and port") << " 192.168.1.20:6000 "
                                 << "192.168.1.20" << 6000;
    QTest::newRow("bracketed v6") << "[fe80::1]:5002"
                                  << "fe80::1" << 5002;
    // Several colons without brackets are read as a bare IPv6 address, not as a host and a port; a
    // port after such an address needs the brackets.
    QTest::newRow("bare v6") << "::1"
                             << "::1" << 5000;
    QTest::newRow("blank") << "   "
                           << "" << 0;
    QTest::newRow("space inside") << "my host"
                                  << "" << 0;
    QTest::newRow("port zero") << "host:0"
                               << "" << 0;
    // 65535 is the highest port 16 bits can hold, so this is the first value past the end.
    QTest::newRow("port too big") << "host:65536"
                                  << "" << 0;
    QTest::newRow("port not a number") << "host:50a"
                                       << "" << 0;
    QTest::newRow("empty port") << "host:"
                                << "" << 0;
    QTest::newRow("no host") << ":5000"
                             << "" << 0;
    // A host may not start with a dash, because a program given it as an argument could read it as
    // an option.
    QTest::newRow("option-like") << "-oProxy"
                                 << "" << 0;
    QTest::newRow("unclosed bracket") << "[::1:5000"
                                      << "" << 0;
    QTest::newRow("slash") << "host/path"
                           << "" << 0;
  }
  void host_addresses() {
    QFETCH(QString, text);
    QFETCH(QString, host);
    QFETCH(int, port);
    const auto address = parse_host_address(text);
    QCOMPARE(address.has_value(), port != 0);
    // A refused address has no host or port to compare; the line above has already checked that
    // the refusal was expected.
    if (!address) return;
    QCOMPARE(address->host, host);
    QCOMPARE(int(address->port), port);
  }
};

// Supplies main() with a QApplication and runs the slots. The class has Q_OBJECT but is defined in
// a .cpp file, so the moc output has to be included after it.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
