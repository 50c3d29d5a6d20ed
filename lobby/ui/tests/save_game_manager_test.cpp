// The saved games manager on real files in a temporary folder, answered by
// a scripted prompter; and the pause window.
#include "lobby/ui/save_game_manager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <mutex>

#include "common/log.h"
#include "lobby/ui/pause_window.h"
#include "lobby/ui/tests/ui_test_support.h"

using namespace quatrane::lobbyui;
using testing::ScriptedPrompter;

namespace {

// Runs the saved games manager on real files in a fresh temporary folder for each test, and the
// pause window at the end. A test writes its files, queues answers in a ScriptedPrompter, acts by
// click or direct call, and then compares three things: the entries in the list, the files on disk
// and the prompts recorded in shown. Answers must be queued before the action that asks for them.
// File ages count back from this fixed moment, so neither the order of the list nor the printed
// times depend on the clock.
const QDateTime BASE_TIME(QDate(2026, 3, 14), QTime(15, 9));

// Writes a saved game file, minutes_old minutes before BASE_TIME.
void write_file(const QDir& dir, const QString& name, int minutes_old,
                const QByteArray& body = "{\"moves\": []}") {
  // WriteOnly creates the file or empties an existing one, so writing the same name twice replaces
  // the content.
  QFile file(dir.filePath(name));
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(body);
  file.close();
  // Writing the body sets the modification time to now, so the wanted time is stamped afterwards
  // through a second opening. ReadWrite is needed because WriteOnly alone would empty the file
  // again.
  QVERIFY(file.open(QIODevice::ReadWrite));
  QVERIFY(
      file.setFileTime(BASE_TIME.addSecs(-60 * minutes_old), QFileDevice::FileModificationTime));
}

// Reads the file name stored behind each entry, in list order. The visible text won't do, since it
// lacks the extension and has the time added.
QStringList entry_names(const SaveGameManager& manager) {
  QStringList out;
  for (int i = 0; i < manager.list()->count(); ++i) {
    out << manager.list()->item(i)->data(Qt::UserRole).toString();
  }
  return out;
}

// Folders are left out. The plain sort goes by character code, so capitals come first, "Game.json"
// before "game.json", whatever order QDir uses.
QStringList files_in(const QDir& dir) {
  QStringList names = dir.entryList(QDir::Files);
  names.sort();
  return names;
}

// Selects by a real click, so the manager's own selection handling runs. The name is compared with
// its case, which keeps "game.json" and "Game.json" apart.
void select(SaveGameManager& manager, const QString& file) {
  for (int i = 0; i < manager.list()->count(); ++i) {
    QListWidgetItem* item = manager.list()->item(i);
    if (item->data(Qt::UserRole).toString() == file) {
      // An item view receives its mouse events on the viewport, and visualItemRect() is given in
      // the viewport's coordinates.
      QTest::mouseClick(manager.list()->viewport(), Qt::LeftButton, {},
                        manager.list()->visualItemRect(item).center());
    }
  }
  // Also fails if no entry had that name, because then nothing was clicked.
  QCOMPARE(manager.selected_file().value_or(QString()), file);
}

// The LOBBY lines written while it lives.
class LogCapture {
 public:
  // The callback holds a pointer to this object, so the object must stay where it is until the
  // destructor takes the callback away.
  LogCapture() {
    quatrane::common::set_callback([this](const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_ << QString::fromStdString(line);
    });
  }
  // Without this a later log line would be written into a destroyed object.
  ~LogCapture() { quatrane::common::set_callback({}); }
  // Returns a copy made under the lock, so a caller can go through it while new lines arrive.
  QStringList lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  // Guards lines_ in case a line is logged from another thread; mutable so that the const lines()
  // can lock it.
  mutable std::mutex mutex_;
  QStringList lines_;
};

}  // namespace

// The tests read prompter.shown after the manager has acted, so both must work on the same
// prompter object. It is declared before the manager in each test and therefore outlives it.
class SaveGameManagerTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { testing::style_test_app(); }

  void lists_saved_games_newest_first() {
    QTemporaryDir temp;
    const QDir dir(temp.path());
    write_file(dir, "older.json", 60);
    // The extension counts in any case, and the list keeps the name as it is on disk.
    write_file(dir, "newer.JSON", 5);
    // This file and the ones after it are newer than both games, so they would stand at the top of
    // the list if the filter let them through.
    write_file(dir, "notes.txt", 1);
    write_file(dir, "almost.json.bak", 1);
    QVERIFY(dir.mkdir("sub"));
    write_file(QDir(dir.filePath("sub")), "deep.json", 1);
    // A folder with a fitting name is no saved game; the filter has to look at the type as well as
    // the name.
    QVERIFY(dir.mkdir("folder.json"));
    ScriptedPrompter prompter;
    SaveGameManager manager(temp.path(), prompter);
    manager.show();
    QVERIFY(QTest::qWaitForWindowExposed(&manager));
    QCOMPARE(manager.windowTitle(), QString("Save Game Management"));
    QCOMPARE(entry_names(manager), (QStringList{"newer.JSON", "older.json"}));
    // "older.json" is 60 minutes old, so its stamp is 3600 seconds before 15:09, which is 14:09.
    const QString stamp = BASE_TIME.addSecs(-3600).toString("yyyy-MM-dd HH:mm");
    QCOMPARE(manager.list()->item(1)->text(), QString("older    (%1)").arg(stamp));
    QVERIFY(!manager.empty_label()->isVisible());
    // Nothing is selected at the start, even with games in the list, and both buttons depend on a
    // selection.
    QVERIFY(!manager.rename_button()->isEnabled());
    QVERIFY(!manager.delete_button()->isEnabled());
    select(manager, "older.json");
    QVERIFY(manager.rename_button()->isEnabled());
    QVERIFY(manager.delete_button()->isEnabled());
    testing::save_shot(manager, "save_game_manager");
    QTest::mouseClick(manager.close_button(), Qt::LeftButton);
    QCOMPARE(manager.result(), int(QDialog::Accepted));
  }

  void an_empty_folder_says_so() {
    QTemporaryDir temp;
    ScriptedPrompter prompter;
    SaveGameManager manager(temp.path(), prompter);
    manager.show();
    QVERIFY(QTest::qWaitForWindowExposed(&manager));
    QCOMPARE(manager.list()->count(), 0);
    QVERIFY(manager.empty_label()->isVisible());
    QCOMPARE(manager.empty_label()->text(), QString("No saved games yet."));
    QVERIFY(!manager.rename_button()->isEnabled());
    QVERIFY(!manager.delete_button()->isEnabled());
    // Called directly, because a click on a disabled button would never reach these methods. They
    // have to check the selection themselves.
    manager.rename_selected();  // nothing selected: nothing asked
    manager.delete_selected();
    QVERIFY(prompter.shown.empty());
    testing::save_shot(manager, "save_game_manager_empty");
  }

  void rename_checks_data() {
    // An optional, because cancelling and typing nothing are different answers: the empty optional
    // is Cancel, a blank string is OK on a blank field.
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<QStringList>("files_after");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("selected_after");
    const QStringList untouched = {"game.json", "other.json"};
    QTest::newRow("new name") << std::optional<QString>("fresh")
                              << QStringList{"fresh.json", "other.json"} << ""
                              << "fresh.json";
    QTest::newRow("typed with .json")
        << std::optional<QString>("fresh.json") << QStringList{"fresh.json", "other.json"} << ""
        << "fresh.json";
    // The ends are trimmed first, giving "fresh .JSON"; without the extension that leaves "fresh
    // ", which needs trimming again. The file then gets a lower-case ".json".
    QTest::newRow("spaces and .JSON")
        << std::optional<QString>("  fresh .JSON ") << QStringList{"fresh.json", "other.json"} << ""
        << "fresh.json";
    // The name differs from the game's own file only in case, so the check for taken names must
    // not count the file being renamed.
    QTest::newRow("case only") << std::optional<QString>("Game")
                               << QStringList{"Game.json", "other.json"} << ""
                               << "Game.json";
    QTest::newRow("cancelled") << std::optional<QString>() << untouched << ""
                               << "game.json";
    QTest::newRow("blank") << std::optional<QString>("   ") << untouched << ""
                           << "game.json";
    // Typing the present name is no error and no rename: no warning, no log line.
    QTest::newRow("same name") << std::optional<QString>("game") << untouched << ""
                               << "game.json";
    QTest::newRow("forbidden character") << std::optional<QString>("my:game") << untouched
                                         << "A name can't contain any of these: <>:\"/\\|?*"
                                         << "game.json";
    // The slashes are among the forbidden characters, so a typed name can't lead to another
    // folder.
    QTest::newRow("out of the folder") << std::optional<QString>("../escaped") << untouched
                                       << "A name can't contain any of these: <>:\"/\\|?*"
                                       << "game.json";
    // The null character is added as a QChar because a C string literal would end at it.
    QTest::newRow("control character")
        << std::optional<QString>(QString("two") + QChar(0) + "names") << untouched
        << "A name can't contain control characters."
        << "game.json";
    QTest::newRow("taken") << std::optional<QString>("Other") << untouched
                           << "There is already a saved game called \"Other\"."
                           << "game.json";
  }
  void rename_checks() {
    QFETCH(std::optional<QString>, answer);
    QFETCH(QStringList, files_after);
    QFETCH(QString, warning);
    QFETCH(QString, selected_after);
    QTemporaryDir temp;
    const QDir dir(temp.path());
    write_file(dir, "game.json", 10, "GAME");
    write_file(dir, "other.json", 20, "OTHER");
    // "Other" is taken on a case-folding disk only; make it taken here too.
    if (QTest::currentDataTag() == QString("taken")) write_file(dir, "Other.json", 30, "OTHER2");
    ScriptedPrompter prompter;
    // Queued before the click, since the manager asks while the click is being handled.
    prompter.text_answers.push_back(answer);
    SaveGameManager manager(temp.path(), prompter);
    manager.show();
    QVERIFY(QTest::qWaitForWindowExposed(&manager));
    select(manager, "game.json");
    // Starts after the selection, so only lines logged by the rename are counted.
    LogCapture log;
    QTest::mouseClick(manager.rename_button(), Qt::LeftButton);

    QCOMPARE(prompter.shown.front().title, QString("Rename Saved Game"));
    // The prompter records a text question as label and suggested text with a bar between them.
    // The suggestion is the name without ".json".
    QCOMPARE(prompter.shown.front().text, QString("New name:|game"));
    // The extra file written for this row is not in the table, so it is added to the expected
    // names here.
    if (QTest::currentDataTag() == QString("taken")) files_after << "Other.json";
    files_after.sort();
    QCOMPARE(files_in(dir), files_after);
    if (warning.isEmpty()) {
      QCOMPARE(prompter.shown.size(), size_t(1));
    } else {
      // The question comes first and the warning second; after the warning the manager doesn't ask
      // again.
      QCOMPARE(prompter.shown.size(), size_t(2));
      QCOMPARE(prompter.shown[1].kind, QString("warning"));
      QCOMPARE(prompter.shown[1].title, QString("Rename Saved Game"));
      QCOMPARE(prompter.shown[1].text, warning);
    }
    QCOMPARE(manager.selected_file().value_or(QString()), selected_after);
    // The rows that change nothing keep "game.json" selected, so the selection tells whether a log
    // line is due.
    const bool renamed = selected_after != "game.json";
    QCOMPARE(log.lines().size(), renamed ? 1 : 0);
    if (renamed) {
      QVERIFY(
          log.lines()[0].startsWith("LOBBY   Saved game renamed: game.json -> " + selected_after));
      // The content shows that the selected game was moved, and not the other one.
      QFile moved(dir.filePath(selected_after));
      QVERIFY(moved.open(QIODevice::ReadOnly));
      QCOMPARE(moved.readAll(), QByteArray("GAME"));
    }
  }

  void a_case_twin_is_never_overwritten() {
    // On a case-sensitive disk "game.json" and "Game.json" are two games;
    // renaming one to the other's name must fail, not replace it.
    QTemporaryDir temp;
    const QDir dir(temp.path());
    write_file(dir, "game.json", 10, "LOWER");
    write_file(dir, "Game.json", 20, "UPPER");
    // Where case is folded, the second write went into the first file and only one is left, so
    // there is no twin to protect.
    if (files_in(dir).size() != 2) QSKIP("case-folding file system");
    ScriptedPrompter prompter;
    prompter.text_answers.push_back(QString("Game"));
    SaveGameManager manager(temp.path(), prompter);
    select(manager, "game.json");
    manager.rename_selected();
    QCOMPARE(prompter.shown.size(), size_t(2));
    // "Game" differs from the selected file only in case, so it passes the check for taken names.
    // It is the renaming itself that fails, which is why the warning is this one and not "There is
    // already a saved game".
    QVERIFY(prompter.shown[1].text.startsWith("Couldn't rename the saved game.\n"));
    QFile upper(dir.filePath("Game.json"));
    QVERIFY(upper.open(QIODevice::ReadOnly));
    QCOMPARE(upper.readAll(), QByteArray("UPPER"));
    QCOMPARE(files_in(dir), (QStringList{"Game.json", "game.json"}));
  }

  void failures_are_warned_and_the_list_stays() {
    QTemporaryDir temp;
    const QDir dir(temp.path());
    write_file(dir, "gone.json", 10);
    ScriptedPrompter prompter;
    prompter.text_answers.push_back(QString("renamed"));
    prompter.yes_no_answers.push_back(true);
    SaveGameManager manager(temp.path(), prompter);
    select(manager, "gone.json");
    QVERIFY(QFile::remove(dir.filePath("gone.json")));  // taken away behind its back

    manager.rename_selected();
    // The prompts pile up in order: 0 is the rename question, 1 its warning, 2 the delete question
    // and 3 its warning.
    QCOMPARE(prompter.shown[1].title, QString("Rename Saved Game"));
    QVERIFY(prompter.shown[1].text.startsWith("Couldn't rename the saved game.\n"));
    // The text must be longer than its first line, so a reason has to follow it.
    QVERIFY(prompter.shown[1].text.size() > QString("Couldn't rename the saved game.\n").size());
    QCOMPARE(entry_names(manager), QStringList{"gone.json"});

    // Gets as far as asking only because the failed rename left the entry in the list and
    // selected.
    manager.delete_selected();
    QCOMPARE(prompter.shown[3].title, QString("Delete Saved Game"));
    QVERIFY(prompter.shown[3].text.startsWith("Couldn't delete the saved game.\n"));
    QCOMPARE(entry_names(manager), QStringList{"gone.json"});
  }

  void delete_asks_first() {
    QTemporaryDir temp;
    const QDir dir(temp.path());
    write_file(dir, "keep.json", 10);
    write_file(dir, "drop.json", 20);
    ScriptedPrompter prompter;
    // The first click is answered with No and must leave the files alone; the second is answered
    // with Yes.
    prompter.yes_no_answers = {false, true};
    SaveGameManager manager(temp.path(), prompter);
    manager.show();
    QVERIFY(QTest::qWaitForWindowExposed(&manager));
    select(manager, "drop.json");
    QTest::mouseClick(manager.delete_button(), Qt::LeftButton);
    QCOMPARE(prompter.shown[0].kind, QString("question"));
    QCOMPARE(prompter.shown[0].title, QString("Delete Saved Game"));
    QCOMPARE(prompter.shown[0].text, QString("Delete \"drop\"? This can't be undone."));
    QCOMPARE(files_in(dir), (QStringList{"drop.json", "keep.json"}));

    // Created after the refused deletion, so the single line expected below belongs to the second
    // click.
    LogCapture log;
    QTest::mouseClick(manager.delete_button(), Qt::LeftButton);
    QCOMPARE(files_in(dir), QStringList{"keep.json"});
    QCOMPARE(entry_names(manager), QStringList{"keep.json"});
    // The selection must not slide to the neighbouring entry, or another click on Delete would be
    // aimed at a game the player never chose.
    QVERIFY(!manager.selected_file().has_value());
    QVERIFY(!manager.delete_button()->isEnabled());
    QCOMPARE(log.lines().size(), 1);
    QVERIFY(log.lines()[0].contains("Saved game deleted: drop.json"));
  }

  void a_double_click_renames() {
    QTemporaryDir temp;
    write_file(QDir(temp.path()), "game.json", 10);
    ScriptedPrompter prompter;
    // Only one answer is queued, for the one rename that the clicks below should bring about.
    prompter.text_answers.push_back(QString("renamed"));
    SaveGameManager manager(temp.path(), prompter);
    manager.show();
    QVERIFY(QTest::qWaitForWindowExposed(&manager));
    QListWidget* list = manager.list();
    // Taken before the rename, while the entry is still where the clicks should land.
    const QPoint at = list->visualItemRect(list->item(0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(entry_names(manager), QStringList{"renamed.json"});
    QCOMPARE(manager.selected_file().value_or(QString()), QString("renamed.json"));
  }

  void the_pause_window_data() {
    QTest::addColumn<bool>("host");
    QTest::newRow("host") << true;
    QTest::newRow("guest") << false;
  }
  void the_pause_window() {
    QFETCH(bool, host);
    PauseWindow window(host);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), QString("Game Paused"));
    // The size is compared exactly and is the same for host and guest, although only the host's
    // window has a button.
    QCOMPARE(window.size(), QSize(225, 143));
    QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(window.message(),
             host ? QString("The game is paused.") : QString("Waiting for the host..."));
    // The button is made only when the window is built for the host; otherwise the pointer is
    // null, so callers must check it before use.
    QCOMPARE(window.resume_button() != nullptr, host);
    testing::save_shot(window, host ? "pause_window_host" : "pause_window");
    if (host) {
      QSignalSpy resume(&window, &PauseWindow::resume_requested);
      QTest::mouseClick(window.resume_button(), Qt::LeftButton);
      QCOMPARE(resume.count(), 1);
    } else {
      // The lobby's one pause window is made as a guest and only retold.
      window.set_is_host(true);
      // Changing the role doesn't change the text by itself here; the new message is set in a
      // separate call.
      window.set_message("The game is paused.");
      QVERIFY(window.is_host());
      QCOMPARE(window.message_label()->text(), QString("The game is paused."));
      // Becoming host later sets the flag but adds no button: what the constructor was told
      // decides that for good.
      QVERIFY(window.resume_button() == nullptr);
    }
  }
};

// Gives this file its own main(), so it runs as a test program separate from the other window
// tests.
QTEST_MAIN(SaveGameManagerTest)
#include "save_game_manager_test.moc"
