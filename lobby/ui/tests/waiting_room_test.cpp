// The waiting room driven as the lobby drives it, with the host's choices
// made by real key presses and mouse clicks.
#include "lobby/ui/waiting_room.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "lobby/ui/tests/ui_test_support.h"

using namespace quatrane::lobbyui;

namespace {

// Row numbers of the boards in the order the window lists them, so board_combo(G) is the fourth
// row and its signals carry the board name "G".
constexpr int W = 0, B = 1, R = 2, G = 3;

// Picks the item with the given data the way a user does: open the list
// (Alt+Down), walk to the item, press Enter. Only the Enter commits a choice.
void choose(QComboBox* combo, const QString& data) {
  // The search goes by item data, not by the visible text: the bot's item reads "Bot" but carries
  // "AI", and a player's item reads "01 — Ann" but carries "Ann".
  const int wanted = combo->findData(data);
  // A failed check here returns from this helper only. The calling test runs on, so the first
  // failure in the log is the one to read.
  QVERIFY2(wanted >= 0, qPrintable(data));
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
  QAbstractItemView* view = combo->view();
  QTRY_VERIFY(view->isVisible());
  // Home makes the walk start at row 0 wherever the current choice stood, so Down is the only
  // other key needed. With Ann, Bob and Cy listed, "Cy" is row 4, after Unassigned, Bot, Ann and
  // Bob, which takes four presses. The count() bound ends the loop even if the list does not
  // react.
  QTest::keyClick(view, Qt::Key_Home);
  for (int i = 0; i < combo->count() && view->currentIndex().row() != wanted; ++i) {
    QTest::keyClick(view, Qt::Key_Down);
  }
  QTest::keyClick(view, Qt::Key_Return);
  // The list closes while events are handled, so the check waits for it. Comparing the data
  // afterwards shows that Enter took the wanted item and not a neighbour.
  QTRY_VERIFY(!view->isVisible());
  QCOMPARE(combo->currentData().toString(), data);
}

// Turns the recorded board_assignment_changed signals into (board, owner) pairs in the order they
// were sent. A board that was freed shows up with an empty owner.
QList<QPair<QString, QString>> assignments_emitted(const QSignalSpy& spy) {
  QList<QPair<QString, QString>> out;
  for (const QList<QVariant>& args : spy) out << qMakePair(args[0].toString(), args[1].toString());
  return out;
}

using Pairs = QList<QPair<QString, QString>>;

}  // namespace

// QTest runs the private slots in the order they are declared. Each case builds its own
// WaitingRoom, so no case depends on what an earlier one left behind. A slot whose name ends in
// _data supplies the rows for the slot with the same name without that ending.
class WaitingRoomTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before the other slots. QTEST_MAIN has created the application by then, which
  // style_test_app() needs because it takes it from QCoreApplication::instance().
  void initTestCase() { testing::style_test_app(); }

  // set_is_host() is deliberately not called here. The window then uses the host's button grid,
  // but with every button except Leave turned off.
  void before_the_role_is_known_only_leave_works() {
    WaitingRoom room;
    QCOMPARE(room.windowTitle(), QString("Waiting Room"));
    QCOMPARE(room.host_label()->text(), QString("Host: Waiting..."));
    QCOMPARE(room.status(), QString("Waiting for players..."));
    for (QPushButton* button : {room.start_button(), room.resume_button(), room.sync_button(),
                                room.save_button(), room.load_button()}) {
      QVERIFY2(!button->isEnabled(), qPrintable(button->text()));
    }
    QVERIFY(room.leave_button()->isEnabled());
    for (int row = 0; row < 4; ++row) {
      QVERIFY(!room.board_combo(row)->isEnabled());
      QCOMPARE(room.owner_label(row)->text(), QString("Unassigned"));
    }
    // Places count from 1 and are padded to two digits, so index 0 reads 01 and index 11 reads 12.
    QCOMPARE(room.player_label(0)->text(), QString("○  01  Empty"));
    QCOMPARE(room.player_label(11)->text(), QString("○  12  Empty"));
    QVERIFY(room.player_label(0)->styleSheet().contains("#F3F3F3"));
    // Labels run down the columns: label 4 starts the second column.
    room.show();
    // Positions mean something only once the layout has run, so the geometry checks wait for the
    // window to be on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&room));
    // Label i sits in row i % 4 and column i / 4: label 4 is row 0 of column 1, label 11 is row 3
    // of column 2, and label 8 is the top of that same column.
    QCOMPARE(room.player_label(4)->y(), room.player_label(0)->y());
    QVERIFY(room.player_label(4)->x() >= room.player_label(0)->geometry().right() + 20);
    QCOMPARE(room.player_label(11)->y(), room.player_label(3)->y());
    QCOMPARE(room.player_label(11)->x(), room.player_label(8)->x());
    // QRect::bottom() is y + height - 1, hence the extra 1. A label at y 100 and 34 high has its
    // bottom at 133; with the next one at 140 the gap is 140 - 133 - 1 = 6.
    QCOMPARE(room.player_label(1)->y() - room.player_label(0)->geometry().bottom() - 1, 6);
    QVERIFY(room.player_label(0)->height() >= 34);
    testing::save_shot(room, "waiting_room_start");
  }

  void start_needs_four_owners_and_no_game() {
    WaitingRoom room;
    room.set_is_host(true);
    room.set_players({"Ann", "Bob", "Cy"});
    room.show_room();
    QVERIFY(QTest::qWaitForWindowExposed(&room));
    // Items 0 and 1 are Unassigned and Bot, so the first player is item 2 and the third is item 4.
    QCOMPARE(room.board_combo(W)->itemText(2), QString("01 — Ann"));
    QCOMPARE(room.board_combo(W)->itemText(4), QString("03 — Cy"));
    QSignalSpy changed(&room, &WaitingRoom::board_assignment_changed);

    choose(room.board_combo(W), "Ann");
    choose(room.board_combo(B), "AI");
    choose(room.board_combo(R), "Bob");
    // Three of four boards have an owner at this point, and the bot counts as one. Only the
    // missing G keeps Start off.
    QVERIFY(!room.start_button()->isEnabled());
    QCOMPARE(room.status(), QString("Waiting for board assignments..."));
    choose(room.board_combo(G), "Cy");
    QVERIFY(room.start_button()->isEnabled());
    QCOMPARE(room.status(), QString("All boards assigned. Ready to start."));
    // The label shows "Bot" while the stored owner stays "AI", which is also what the signal
    // carries.
    QCOMPARE(room.owner_label(B)->text(), QString("Bot"));
    QCOMPARE(room.board_assignments().value("B"), QString("AI"));

    // "Unassigned" is only the data of the list item. It is stored and sent as an empty owner,
    // which is why the last pair below is {"G", ""}.
    choose(room.board_combo(G), "Unassigned");
    QVERIFY(!room.start_button()->isEnabled());
    QCOMPARE(room.status(), QString("Waiting for board assignments..."));
    // Five choices give exactly five signals, so walking through the open list with the arrow keys
    // reports nothing.
    QCOMPARE(assignments_emitted(changed),
             (Pairs{{"W", "Ann"}, {"B", "AI"}, {"R", "Bob"}, {"G", "Cy"}, {"G", ""}}));

    // G gets its owner back first, so that the running game is the only thing left that can turn
    // Start off.
    choose(room.board_combo(G), "Cy");
    room.set_game_in_progress(true);
    QVERIFY(!room.start_button()->isEnabled());
    QCOMPARE(room.status(), QString("Game in progress."));

    QSignalSpy start(&room, &WaitingRoom::start_requested);
    // Ending the game turns Start on again, and the click needs that: a disabled button emits
    // nothing.
    room.set_game_in_progress(false);
    QTest::mouseClick(room.start_button(), Qt::LeftButton);
    QCOMPARE(start.count(), 1);
    testing::save_shot(room, "waiting_room_host");
  }

  // Runs the same scenario once per role, because only the host's window may tell the session that
  // a board is free.
  void an_owner_who_leaves_frees_the_board_only_in_the_hosts_window_data() {
    QTest::addColumn<bool>("host");
    QTest::newRow("host") << true;
    QTest::newRow("guest") << false;
  }
  void an_owner_who_leaves_frees_the_board_only_in_the_hosts_window() {
    QFETCH(bool, host);
    WaitingRoom room;
    room.set_is_host(host);
    room.set_players({"Ann", "Bob"});
    room.set_board_assignments("BOARD_ASSIGNMENTS|W|Ann|B|AI|R|Bob|G|Bob");
    QSignalSpy changed(&room, &WaitingRoom::board_assignment_changed);
    // Ann goes, so her W board has no matching item and its list falls back to Unassigned. Bob
    // moves from item 3 to item 2 but keeps R and G, because the choice is restored by data and
    // not by position.
    room.set_players({"Bob"});
    QCOMPARE(room.board_combo(W)->currentData().toString(), QString("Unassigned"));
    QCOMPARE(room.board_combo(R)->currentData().toString(), QString("Bob"));
    QCOMPARE(room.board_combo(B)->currentData().toString(), QString("AI"));
    if (host) {
      QCOMPARE(assignments_emitted(changed), (Pairs{{"W", ""}}));
      QCOMPARE(room.owner_label(W)->text(), QString("Unassigned"));
      QCOMPARE(room.board_assignments().value("W"), QString());
    } else {
      // A guest's list falls back too, but the stored owner and its label stay as the session last
      // reported them, until the session sends new assignments.
      QCOMPARE(changed.count(), 0);
      QCOMPARE(room.owner_label(W)->text(), QString("Ann"));
      QCOMPARE(room.board_assignments().value("W"), QString("Ann"));
    }
  }

  void assignments_from_the_session_are_shown_without_signals() {
    WaitingRoom room;
    room.set_is_host(true);
    room.set_players({"Ann", "Bob"});
    QSignalSpy changed(&room, &WaitingRoom::board_assignment_changed);
    // These owners come from the session, so sending them back as changes would echo them. The
    // lists are set with their signals blocked.
    room.set_board_assignments("BOARD_ASSIGNMENTS|W|Ann|B|AI|R|Zed|G|Bob");
    QCOMPARE(changed.count(), 0);
    QCOMPARE(room.owner_label(R)->text(), QString("Zed"));  // not listed: shown, not chosen
    QCOMPARE(room.board_combo(R)->currentData().toString(), QString("Unassigned"));
    // Zed counts as an owner although no listed player has that name: a board is assigned as soon
    // as its owner is not empty.
    QVERIFY(room.all_boards_assigned());
    QVERIFY(room.start_button()->isEnabled());
    // A text that names fewer boards leaves the others without an owner.
    room.set_board_assignments("BOARD_ASSIGNMENTS|W|Bob|B");
    // The text splits into four parts, and the trailing B has no owner after it, so only the pair
    // W, Bob is read. The new set replaces the old one whole, which is why B, R and G lose the
    // owners they had above.
    QCOMPARE(room.board_assignments().value("W"), QString("Bob"));
    QCOMPARE(room.owner_label(B)->text(), QString("Unassigned"));
    QCOMPARE(room.owner_label(G)->text(), QString("Unassigned"));
    QVERIFY(!room.all_boards_assigned());
    QVERIFY(!room.start_button()->isEnabled());
    QCOMPARE(changed.count(), 0);
  }

  void players_without_a_board_are_watching_during_a_game() {
    WaitingRoom room;
    room.set_is_host(false);
    room.set_players({"Ann", "Bob", "Cy"});
    room.set_board_assignments("BOARD_ASSIGNMENTS|W|Ann|B|AI|R|Bob|G|AI");
    // Cy owns nothing here, yet the mark is missing because no game is running. It takes both: a
    // game in progress and no board.
    QCOMPARE(room.player_label(2)->text(), QString("●  03  Cy"));
    room.set_game_in_progress(true);
    QCOMPARE(room.player_label(0)->text(), QString("●  01  Ann"));
    QCOMPARE(room.player_label(2)->text(), QString("●  03  Cy  (watching)"));
    // A watching player keeps the white style of a filled place, and an empty place gets no mark.
    QVERIFY(room.player_label(2)->styleSheet().contains("#FFFFFF"));
    QCOMPARE(room.player_label(3)->text(), QString("○  04  Empty"));
    // A new owner stops watching at once.
    room.set_board_assignments("BOARD_ASSIGNMENTS|W|Ann|B|Cy|R|Bob|G|AI");
    QCOMPARE(room.player_label(2)->text(), QString("●  03  Cy"));
    QCOMPARE(room.player_label(1)->text(), QString("●  02  Bob"));
  }

  void long_names_are_shortened_not_widening_the_window() {
    WaitingRoom room;
    room.set_is_host(true);
    const QString long_name = QString("Maximilian").repeated(3) + "XY";  // 32 characters
    room.set_players({"Ann", long_name});
    room.set_board_assignments("BOARD_ASSIGNMENTS|W|Ann|B|AI|R|AI|G|AI");
    room.set_game_in_progress(true);
    // Names are shortened only while the window is visible, so the room has to be shown before the
    // label text is checked.
    room.show_room();
    QVERIFY(QTest::qWaitForWindowExposed(&room));
    // The width is still the 700 pixels the constructor asks for, although the name needs more
    // than its column offers.
    QCOMPARE(room.width(), 700);
    QLabel* label = room.player_label(1);
    QVERIFY(label->text().startsWith("●  02  Maxi"));
    QVERIFY(label->text().endsWith(QString::fromUtf8("…  (watching)")));
    QCOMPARE(label->toolTip(), long_name);
    // The 22 is both sides of the label's frame: 2 * (10 padding + 1 border). Text wider than the
    // rest would be cut off.
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width() - 22);
    QCOMPARE(room.player_label(0)->text(), QString("●  01  Ann"));
    testing::save_shot(room, "waiting_room_long_names");
    // A wider window shows the name whole.
    room.resize(1400, room.height());
    // At 1400 pixels a column is roughly twice as wide as before. The labels get their new width
    // while events are handled, so the comparison retries.
    QTRY_COMPARE(label->text(), "●  02  " + long_name + "  (watching)");
  }

  void more_than_twelve_players_show_the_first_twelve() {
    WaitingRoom room;
    QStringList names;
    for (int i = 1; i <= 14; ++i) names << QString("P%1").arg(i);
    room.set_players(names);
    // The thirteenth and fourteenth players have no label, yet their names are kept and offered in
    // the board lists.
    QCOMPARE(room.player_label(11)->text(), QString("●  12  P12"));
    QCOMPARE(room.board_combo(W)->count(), 2 + 14);  // every player can get a board
  }

  void a_guest_sees_no_host_controls() {
    WaitingRoom room;
    room.set_is_host(false);
    room.set_players({"Ann", "Bob"});
    room.set_board_assignments("BOARD_ASSIGNMENTS|W|AI|B|Ann|R|Bob|G|AI");
    room.show_room();
    QVERIFY(QTest::qWaitForWindowExposed(&room));
    // Children of a hidden window all report isVisible() as false, so this check says something
    // only after show_room(). Buttons and lists are mixed, hence the common QWidget pointer type.
    for (QWidget* widget : std::initializer_list<QWidget*>{
             room.start_button(), room.resume_button(), room.sync_button(), room.load_button(),
             room.board_combo(W), room.board_combo(G), room.level_combo(W), room.level_combo(G)}) {
      QVERIFY2(!widget->isVisible(), qPrintable(widget->objectName()));
    }
    QVERIFY(room.save_button()->isVisible());
    QVERIFY(room.leave_button()->isVisible());
    QVERIFY(!room.save_button()->isEnabled());
    room.set_game_in_progress(true);
    // Saving needs only a running game, while loading needs the host role as well.
    QVERIFY(room.save_button()->isEnabled());
    QVERIFY(!room.load_button()->isEnabled());
    // The guest grid is one row: Save Game, Leave.
    QCOMPARE(room.save_button()->y(), room.leave_button()->y());
    QVERIFY(room.save_button()->x() < room.leave_button()->x());
    // set_status is the only thing that changes a guest's status line.
    QCOMPARE(room.status(), QString("Waiting for players..."));
    room.set_status("Connected.");
    // The two bars after B make an empty owner, so not all boards are assigned. A host's status
    // line would change at this point; the guest's keeps the text it was given.
    room.set_board_assignments("BOARD_ASSIGNMENTS|W|AI|B||R|Bob|G|AI");
    QCOMPARE(room.status(), QString("Connected."));
    testing::save_shot(room, "waiting_room_guest");
  }

  void host_buttons_and_save_load_follow_the_game() {
    WaitingRoom room;
    room.set_is_host(true);
    room.show_room();
    QVERIFY(QTest::qWaitForWindowExposed(&room));
    // Resume and Sync depend on the role alone, Save and Load also wait for a game.
    QVERIFY(room.resume_button()->isEnabled());
    QVERIFY(room.sync_button()->isEnabled());
    QVERIFY(!room.save_button()->isEnabled());
    QVERIFY(!room.load_button()->isEnabled());
    room.set_game_in_progress(true);
    QVERIFY(room.save_button()->isEnabled());
    QVERIFY(room.load_button()->isEnabled());
    // Host grid: Start, Resume, Sync above Save, Load, Leave.
    QCOMPARE(room.start_button()->y(), room.sync_button()->y());
    QVERIFY(room.save_button()->y() > room.start_button()->y());
    QCOMPARE(room.save_button()->x(), room.start_button()->x());
    QCOMPARE(room.leave_button()->x(), room.sync_button()->x());

    QSignalSpy resume(&room, &WaitingRoom::resume_requested);
    QSignalSpy sync(&room, &WaitingRoom::sync_requested);
    QSignalSpy save(&room, &WaitingRoom::save_requested);
    QSignalSpy load(&room, &WaitingRoom::load_requested);
    QSignalSpy leave(&room, &WaitingRoom::leave_requested);
    // The game started above keeps Save and Load enabled, without which their clicks would do
    // nothing. Five clicks must add up to five signals, one of them from Leave.
    for (QPushButton* button : {room.resume_button(), room.sync_button(), room.save_button(),
                                room.load_button(), room.leave_button()}) {
      QTest::mouseClick(button, Qt::LeftButton);
    }
    QCOMPARE(resume.count() + sync.count() + save.count() + load.count() + leave.count(), 5);
    QCOMPARE(leave.count(), 1);

    // Shown from a pause, Leave is off until the lobby enables it again.
    room.show_room(true);
    QVERIFY(!room.leave_button()->isEnabled());
    room.set_leave_enabled(true);
    QVERIFY(room.leave_button()->isEnabled());
    // Shown without the pause flag, the window turns Leave on by itself, whatever
    // set_leave_enabled() said before.
    room.show_room();
    QVERIFY(room.leave_button()->isEnabled());
  }

  void level_choices_only_for_bot_boards_in_the_hosts_window() {
    WaitingRoom room;
    room.set_is_host(true);
    room.set_players({"Ann"});
    room.show_room();
    QVERIFY(QTest::qWaitForWindowExposed(&room));
    QSignalSpy levels(&room, &WaitingRoom::bot_level_changed);
    // "medium" is not one of the choices, so R falls back to the first item, easy. G is not in the
    // map at all and ends up the same way. Setting levels from outside sends no signal.
    room.set_bot_levels({{"W", "hard"}, {"R", "medium"}});
    QCOMPARE(room.level_combo(W)->currentData().toString(), QString("hard"));
    QCOMPARE(room.level_combo(R)->currentData().toString(), QString("easy"));
    QCOMPARE(room.level_combo(G)->currentData().toString(), QString("easy"));
    QCOMPARE(room.level_combo(W)->toolTip(), QString("Bot level"));
    QCOMPARE(room.level_combo(W)->width(), 80);
    QCOMPARE(levels.count(), 0);

    // No board belongs to the bot yet, so all four lists are off, even that of W, whose level is
    // already hard.
    for (int row = 0; row < 4; ++row) QVERIFY(!room.level_combo(row)->isEnabled());
    choose(room.board_combo(B), "AI");
    QVERIFY(room.level_combo(B)->isEnabled());
    QVERIFY(!room.level_combo(W)->isEnabled());
    choose(room.level_combo(B), "hard");
    QCOMPARE(levels.count(), 1);
    // The signal names the board and carries the item's data, "hard", not its visible text "Hard".
    QCOMPARE(levels[0][0].toString(), QString("B"));
    QCOMPARE(levels[0][1].toString(), QString("hard"));
    choose(room.board_combo(B), "Ann");
    QVERIFY(!room.level_combo(B)->isEnabled());

    room.set_is_host(false);
    QVERIFY(!room.level_combo(B)->isVisible());
  }

  void host_left_clears_and_hides_the_window() {
    WaitingRoom room;
    room.set_is_host(true);
    room.set_host_name("Ann");
    QCOMPARE(room.host_label()->text(), QString("Host: Ann"));
    room.set_players({"Ann", "Bob"});
    room.set_board_assignments("BOARD_ASSIGNMENTS|W|Ann|B|AI|R|Bob|G|Bob");
    room.show_room();
    QSignalSpy leave(&room, &WaitingRoom::leave_requested);
    QSignalSpy changed(&room, &WaitingRoom::board_assignment_changed);
    // The host's own window is the harder case: Ann and Bob vanish from the list while they own
    // boards, which would normally report those boards as freed.
    room.host_left();
    QCOMPARE(leave.count(), 1);
    QCOMPARE(changed.count(), 0);  // nothing is sent to a session being left
    QVERIFY(!room.isVisible());
    QCOMPARE(room.host_label()->text(), QString("Host: None"));
    for (int i = 0; i < MAX_LISTED_PLAYERS; ++i) {
      QVERIFY(room.player_label(i)->text().endsWith("Empty"));
    }
    for (int row = 0; row < 4; ++row) {
      QCOMPARE(room.owner_label(row)->text(), QString("Unassigned"));
    }
    QVERIFY(room.board_assignments().value("W").isEmpty());
  }

  void the_close_box_leaves_or_hides() {
    WaitingRoom room;
    room.set_is_host(true);
    QSignalSpy leave(&room, &WaitingRoom::leave_requested);

    room.show_room();
    QVERIFY(QTest::qWaitForWindowExposed(&room));
    // Outside a pause the close box is only a request to leave, so the close event is refused.
    room.close();
    QCOMPARE(leave.count(), 1);
    QVERIFY(room.isVisible());  // the lobby hides it once it has left

    // From a pause the close box just puts the window away, and the count of leave requests stays
    // at 1.
    room.show_room(true);
    room.close();
    QCOMPARE(leave.count(), 1);
    QVERIFY(!room.isVisible());

    room.show_room();
    // show_room() has cleared the pause flag, so it is set_allow_close() alone that lets close()
    // succeed here, without another leave request.
    room.set_allow_close(true);
    QVERIFY(room.close());
    QVERIFY(!room.isVisible());
    QCOMPARE(leave.count(), 1);
  }
};

QTEST_MAIN(WaitingRoomTest)
#include "waiting_room_test.moc"
