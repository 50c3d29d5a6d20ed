// The lobby's flows and message handling against scripted session peers on
// loopback and a stand-in game program, with real windows on the offscreen
// platform.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <atomic>
#include <csignal>

#include "common/file_io.h"
#include "lobby/core/launch_game.h"
#include "lobby/core/placement.h"
#include "lobby/core/session_file.h"
#include "lobby/core/tests/lobby_test_support.h"
#include "lobby/server/server.h"
#include "lobby/ui/browse_games_window.h"
#include "lobby/ui/chat_window.h"
#include "lobby/ui/debug_window.h"
#include "lobby/ui/main_window.h"
#include "lobby/ui/pause_window.h"
#include "lobby/ui/waiting_for_host_dialog.h"
#include "lobby/ui/waiting_room.h"

using namespace quatrane;
using namespace quatrane::lobbycore;
using namespace quatrane::lobbycore::testing;

namespace {

// A guest lobby that joined a LAN line peer and received its WELCOME.
struct Guest {
  // Joins at once. The dialog answer has to be set before join_game(), which opens the join dialog
  // and takes the peer's address from that answer.
  explicit Guest(const QString& program = {}) : t("Bo", NETWORK_LAN, {}, program) {
    t.prompter.dialog_answer = answer_dialogs(peer.address());
    Lobby& lobby = t.make();
    lobby.join_game();
  }
  // Plays the peer's half of the handshake: the guest gives its name first, then gets name, player
  // id and session id. The last wait runs the event loop until the lobby has acted on the WELCOME;
  // false means that a step timed out.
  bool welcome() {
    if (!peer.wait_line("NAME|Bo")) return false;
    peer.send("WELCOME|Bo|P1|S1");
    return QTest::qWaitFor([&] { return t.lobby->waiting_room().isVisible(); }, WAIT_MS);
  }
  Lobby& lobby() { return *t.lobby; }
  // Declared before t, so it is destroyed after the lobby that is connected to it.
  LinePeer peer;
  TestLobby t;
};

// A host lobby on a relay peer, after its WELCOME.
struct RelayHost {
  // The two arguments become the answers to the host dialog. The password is left to the caller
  // because a private game needs one, as in the cases that pass "abcd".
  explicit RelayHost(bool is_public, const QString& password, const QString& program = {})
      : t("Ann", NETWORK_INTERNET, relay.url(), program) {
    t.prompter.dialog_answer = answer_dialogs({}, is_public, password);
    t.make().host_game();
  }
  // Waits for the lobby's first frame, whatever it says, before answering. The id given here is
  // what the lobby then uses as its session id, so a test can look for it in the saved file or on
  // the game's command line.
  bool welcome(const QString& session = "CAFE0001") {
    if (!QTest::qWaitFor([&] { return !relay.frames.isEmpty(); }, WAIT_MS)) return false;
    relay.send("WELCOME|Ann|HOST|" + session);
    return QTest::qWaitFor([&] { return t.lobby->waiting_room().isVisible(); }, WAIT_MS);
  }
  Lobby& lobby() { return *t.lobby; }
  // Must stay before t: the constructor passes relay.url() to t's initialiser, and members are
  // built in the order of their declaration.
  RelayPeer relay;
  TestLobby t;
};

}  // namespace

// Each case builds its own lobby, peers and stub program, so the cases share no state and can run
// in any order. Messages from a peer are handled in the order sent. A case can therefore send
// several and wait for the effect of the last, after which the earlier ones have been handled too.
// Games a case starts are ended before it returns, since they are real processes.
class LobbyFlowsTest : public QObject {
  Q_OBJECT

 private slots:
  void session_file_round_trip_and_broken_files() {
    QTemporaryDir dir;
    const std::filesystem::path file = dir.filePath("session.json").toStdString();
    QVERIFY(load_session(file).session == std::nullopt);
    QVERIFY(load_session(file).error.empty());
    const SavedSession saved{"CAFE0001", "HOST", "Ann \xc3\xa9"};
    QVERIFY(save_session(file, saved).empty());
    const std::string text = *common::read_file(file);
    QVERIFY(text.find("\n    \"session_id\": \"CAFE0001\"") != std::string::npos);
    QVERIFY(text.find("\\u00e9") != std::string::npos);  // plain ASCII
    QCOMPARE(load_session(file).session, saved);

    // One input for each way to be unusable: an unfinished object, an array in place of an object,
    // a session_id that is a number, and nesting 100000 deep, which has to come back as an error
    // and not exhaust the stack.
    for (const std::string& broken :
         {std::string("{"), std::string("[1]"), std::string(R"({"session_id": 5})"),
          std::string(100000, '[')}) {
      common::write_file_replacing(file, broken);
      const SessionLoad got = load_session(file);
      QVERIFY(!got.session);
      QVERIFY(!got.error.empty());
    }

    // The lobby starts with the stored session.
    TestLobby t("Ann");
    // Written before make(), because the stored ids are expected as soon as the lobby exists,
    // without any connection.
    QVERIFY(save_session(t.config.paths.session_file, saved).empty());
    Lobby& lobby = t.make();
    QCOMPARE(lobby.session_id(), QString("CAFE0001"));
    QCOMPARE(lobby.local_player_id(), QString("HOST"));
  }

  // The --lan argument wins over the stored setting. The setting is matched without regard to
  // case, and an empty or unknown one falls back to INTERNET.
  void network_mode_comes_from_the_argument_or_settings() {
    QCOMPARE(resolve_network_mode({"lobby", "--lan"}, "INTERNET"), QString("LAN"));
    QCOMPARE(resolve_network_mode({"lobby"}, "lan"), QString("LAN"));
    QCOMPARE(resolve_network_mode({"lobby"}, ""), QString("INTERNET"));
    QCOMPARE(resolve_network_mode({"lobby"}, "carrier pigeon"), QString("INTERNET"));
    TestLobby t("Ann", NETWORK_LAN);
    // Browsing lists games from the relay, so the button is off in LAN mode.
    QVERIFY(!t.make().main_window().browse_button()->isEnabled());
  }

  void windows_are_placed_on_the_screen() {
    // The lobby is centred across: (1920 - 700) / 2 = 610. The chat is centred in height: (1040 -
    // 450) / 2 = 295. The lobby's top, 95, is 200 above that same centred height, and the debug
    // window starts 120 below the lobby's lower edge at 95 + 450 = 545.
    const SessionPlacement at = session_placement({0, 0, 1920, 1040}, {700, 450}, {400, 450});
    QCOMPARE(at.lobby, QPoint(610, 95));
    QCOMPARE(at.chat, QPoint(50, 295));
    QCOMPARE(at.debug, QPoint(610, 665));

    // Spans x from 100 to 900 and y from 50 to 650. An origin other than (0, 0) shows up code that
    // takes the area's width or height for its right or bottom edge.
    const QRect area(100, 50, 800, 600);
    QWidget big;
    big.resize(2000, 2000);
    fit_on_screen(big, 700, 500, area);
    // The height loses the title bar, 600 - 32 = 568, because the widget's own size doesn't
    // include it.
    QCOMPARE(big.size(), QSize(800, 600 - TITLE_BAR_HEIGHT));
    QCOMPARE(big.pos(), QPoint(100, 50));
    QWidget stiff;
    stiff.setMinimumSize(1000, 900);
    fit_on_screen(stiff, 300, 300, area);
    QCOMPARE(stiff.pos(), QPoint(100, 50));  // too big to fit: the area's left and top
    QWidget small;
    small.resize(200, 100);
    // Both directions overflow and are shifted back without shrinking: x becomes 900 - 200 = 700,
    // and y becomes 650 - 100 - 32 = 518, with the title bar counted in.
    fit_on_screen(small, 850, 640, area);
    QCOMPARE(small.pos(), QPoint(700, 518));
  }

  // Goes up the order of precedence: first the fallback with nothing in place, then a program in
  // the given directory, then the environment variable, which wins over both.
  void game_program_location_and_environment() {
    QTemporaryDir dir;
    QProcessEnvironment env;
    // Nothing exists at either place yet. The path beside the given directory is returned all the
    // same, so a missing program shows only when it is started.
    QCOMPARE(get_game_executable(dir.path() + "/bin", env),
             QDir::cleanPath(dir.path() + "/QuatraneGame/QuatraneGame"));
    QDir().mkpath(dir.path() + "/bin");
    // An empty file is enough for the lookup. The temporary QFile closes it at the end of the
    // statement.
    QFile(dir.path() + "/bin/QuatraneGame").open(QIODevice::WriteOnly);
    QCOMPARE(get_game_executable(dir.path() + "/bin", env), dir.path() + "/bin/QuatraneGame");
    env.insert("QUATRANE_GAME", "/opt/game");
    QCOMPARE(get_game_executable(dir.path() + "/bin", env), QString("/opt/game"));

    // The second argument says whether the lobby has a stdout. With one the variable is left out;
    // without one it is set to 1, so that the game opens a console of its own.
    QVERIFY(!get_game_environment(env, true).contains("QUATRANE_USE_OWN_CONSOLE"));
    QCOMPARE(get_game_environment(env, false).value("QUATRANE_USE_OWN_CONSOLE"), QString("1"));
    // On a LAN the game gets the server's address. On the internet the address is ignored and the
    // session id, marked with SESSION:, takes its place.
    QCOMPARE(game_server_argument("LAN", "127.0.0.1", "S1"), QString("127.0.0.1"));
    QCOMPARE(game_server_argument("INTERNET", "ignored", "S1"), QString("SESSION:S1"));
  }

  // The exact command line of a LAN guest, with the lobby's console rule.
  void lan_guest_game_command_line() {
    StubGame stub;
    Guest g(stub.program);
    // Guest's constructor has already made a lobby and joined. That lobby is dropped and a new one
    // made so that the changed has_stdout is in place from its start; the dialog answer set by the
    // constructor still serves the second join.
    g.t.lobby.reset();
    g.t.config.has_stdout = false;  // a lobby without a console
    g.t.make().join_game();
    QVERIFY(g.welcome());
    // Board and owner alternate. The closing bar gives G an empty owner, which must reach the game
    // as "G":"" and not be dropped. The boards are sent before the start word because the command
    // line is built from what the lobby knows at that moment.
    g.peer.send("BOARD_ASSIGNMENTS|W|Ann|B|Bo|R|AI|G|");
    g.peer.send("GAME_STARTED");
    QVERIFY(stub.wait_args());
    // The order is fixed: mode, player name, boards as JSON in the order W, B, R, G, server, role
    // and session id. The game reads these by position, so a change here has to be made on both
    // sides.
    QCOMPARE(stub.read("args.txt"),
             QStringList({"--network", "Bo", R"({"W":"Ann","B":"Bo","R":"AI","G":""})",
                          g.peer.address(), "--client", "S1"}));
    QVERIFY(stub.read("env.txt").contains("QUATRANE_USE_OWN_CONSOLE=1"));
    QVERIFY(!g.lobby().waiting_room().isVisible());
    QVERIFY(g.lobby().waiting_room().game_in_progress());

    // The game ends: the waiting room comes back.
    g.lobby().game_process()->terminate();
    // terminate() only asks the program to end. The lobby learns of the exit through the event
    // loop, then clears its process pointer and shows the waiting room again.
    QVERIFY(QTest::qWaitFor([&] { return g.lobby().waiting_room().isVisible(); }, WAIT_MS));
    QVERIFY(!g.lobby().game_process());
    QVERIFY(!g.lobby().waiting_room().game_in_progress());
  }

  void a_sync_before_any_session_id_starts_the_game_with_the_stored_one() {
    StubGame stub;
    LinePeer peer;
    TestLobby t("Bo", NETWORK_LAN, {}, stub.program);
    // The stored session has to be in place before make(), as it is the only source of an id in
    // this case.
    QVERIFY(save_session(t.config.paths.session_file, {"0LD5E551", "P0", "Bo"}).empty());
    t.prompter.dialog_answer = answer_dialogs(peer.address());
    Lobby& lobby = t.make();
    lobby.join_game();
    QVERIFY(peer.wait_line("NAME|Bo"));
    // There is no fourth field here, so the lobby keeps the id from the file, and that id ends up
    // as the last argument of the game.
    peer.send("WELCOME|Bo|P1");
    peer.send("SYNC_GAME");  // with no game running, a sync starts one
    QVERIFY(stub.wait_args());
    QCOMPARE(stub.read("args.txt").last(), QString("0LD5E551"));
    QVERIFY(lobby.waiting_room().game_in_progress());
    lobby.game_process()->terminate();
    QVERIFY(QTest::qWaitFor([&] { return !lobby.game_process(); }, WAIT_MS));
  }

  void internet_game_command_line_uses_the_session() {
    StubGame stub;
    RelayHost h(false, "abcd", stub.program);
    QVERIFY(h.welcome("BEEF0002"));
    h.relay.send("BOARD_ASSIGNMENTS|W|Ann|B|AI|R|AI|G|AI");
    h.relay.send("START_GAME");
    QVERIFY(stub.wait_args());
    // Unlike a LAN game, the server argument names the session. The role is --host because the
    // WELCOME gave this lobby the player id HOST.
    QCOMPARE(stub.read("args.txt"),
             QStringList({"--network", "Ann", R"({"W":"Ann","B":"AI","R":"AI","G":"AI"})",
                          "SESSION:BEEF0002", "--host", "BEEF0002"}));
    QVERIFY(!stub.read("env.txt").contains("QUATRANE_USE_OWN_CONSOLE=1"));
    // The game meets its session on the relay this lobby uses.
    QVERIFY(stub.read("env.txt").join('\n').contains("QUATRANE_RELAY_URL=ws://127.0.0.1:"));
    // A second start word does not start a second program.
    const qint64 pid = h.lobby().game_process()->processId();
    h.relay.send("GAME_STARTED");
    h.relay.send("SYNC_GAME");
    // There is no event to wait for when nothing should happen, so a fixed pause gives the lobby
    // time to handle both words before the process id is compared.
    QTest::qWait(200);
    QCOMPARE(h.lobby().game_process()->processId(), pid);

    // Pause, bot level, resume reach the game as lobby commands.
    h.relay.send("PAUSE_GAME");
    // The stub records the commands it gets from the lobby. Pausing minimises the game, brings
    // back the waiting room and blocks Leave while the game is paused.
    QVERIFY(stub.wait_command("WINDOW|MINIMIZE"));
    QVERIFY(h.lobby().waiting_room().isVisible());
    QVERIFY(!h.lobby().waiting_room().leave_button()->isEnabled());
    QCOMPARE(h.lobby().pause_window().message(), QString("The game is paused."));
    h.lobby().change_bot_level("R", "hard");
    QVERIFY(stub.wait_command("BOT_LEVEL|R|hard"));
    // The level goes two ways: to the running game as a command and into the settings file.
    QCOMPARE(common::get_bot_levels(h.t.config.paths.settings_file).level("R"), "hard");
    // The relay scripts no reply to this. The game is restored and the windows are hidden by the
    // lobby's own request, without waiting for a resume word to come back.
    h.lobby().request_resume_game();
    QVERIFY(h.relay.wait_frame("RESUME_GAME"));
    QVERIFY(stub.wait_command("WINDOW|RESTORE"));
    QVERIFY(!h.lobby().waiting_room().isVisible());
    QVERIFY(!h.lobby().pause_window().isVisible());

    // A join request tells the game.
    h.relay.send("JOIN_REQUEST|r1|Cy|player");
    QVERIFY(stub.wait_command("NOTICE|Cy wants to join \u2014 see chat"));
    h.lobby().game_process()->terminate();
    QVERIFY(QTest::qWaitFor([&] { return !h.lobby().game_process(); }, WAIT_MS));
  }

  // No scripted peer here: the lobby starts its own LAN server and joins it over loopback, so the
  // WELCOME comes from the real server.
  void lan_host_game_command_line() {
    StubGame stub;
    TestLobby t("Ann", NETWORK_LAN, {}, stub.program);
    Lobby& lobby = t.make();
    lobby.host_game();
    QVERIFY(QTest::qWaitFor([&] { return lobby.waiting_room().isVisible(); }, WAIT_MS));
    QVERIFY(lobby.lan_server() && lobby.lan_server()->running());
    // The port is read back from the running server, since the game has to be pointed at the one
    // really in use.
    const QString address = QString("127.0.0.1:%1").arg(lobby.lan_server()->server().port());
    for (const char* board : {"W", "B", "R", "G"}) lobby.assign_board(board, "AI");
    // G is the last of the four to be assigned, so once it shows its owner the others are in place
    // and the command line will hold all four.
    QVERIFY(QTest::qWaitFor(
        [&] { return lobby.waiting_room().board_assignments().value("G") == "AI"; }, WAIT_MS));
    lobby.start_network_game();
    QVERIFY(stub.wait_args());
    QCOMPARE(stub.read("args.txt"),
             QStringList({"--network", "Ann", R"({"W":"AI","B":"AI","R":"AI","G":"AI"})", address,
                          "--host", lobby.session_id()}));
    lobby.leave_waiting_room();  // the game program is left running
    // Leaving stops the server and the session but not the game program, which the lobby still
    // watches.
    QVERIFY(lobby.game_process() && lobby.game_process()->state() == QProcess::Running);
    QVERIFY(!lobby.lan_server()->running());
    lobby.game_process()->terminate();
    QVERIFY(QTest::qWaitFor([&] { return !lobby.game_process(); }, WAIT_MS));
    // In the guest's case the waiting room came back when the game ended. Here the session was
    // left first, so the main window stays and the waiting room must not reappear.
    QVERIFY(lobby.main_window().isVisible());
    QVERIFY(!lobby.waiting_room().isVisible());
  }

  void guest_message_rules_and_their_visible_results() {
    Guest g;
    QVERIFY(g.welcome());
    Lobby& lobby = g.lobby();
    QVERIFY(!lobby.main_window().isVisible());
    QVERIFY(lobby.chat_window().isVisible());
    QVERIFY(!lobby.waiting_room().is_host());
    QCOMPARE(lobby.local_player_name(), QString("Bo"));

    // Only the first bar after the sender separates fields. The rest is the text, so "a|b||c" has
    // to arrive with its bars intact.
    g.peer.send("CHAT|Ann|a|b||c");
    g.peer.send("PLAYER_LIST|Ann|Bo");
    // The board letter is sent in lower case and looked up below as R.
    g.peer.send("ASSIGN_BOARD|r|Bo");
    g.peer.send("ASSIGN_BOARD|W|Ann|extra");  // not three fields: ignored
    g.peer.send("REQUEST_WAITING|1");
    // REQUEST_WAITING was sent last and changes the status, so seeing the new status means that
    // the four lines before it have been handled. The status is kept up even while the main window
    // is hidden.
    QVERIFY(
        QTest::qWaitFor([&] { return lobby.main_window().status().contains("Waiting"); }, WAIT_MS));
    QVERIFY(lobby.chat_window().log_text().contains("Ann: a|b||c"));
    QCOMPARE(lobby.waiting_room().player_names(), QStringList({"Ann", "Bo"}));
    QCOMPARE(lobby.waiting_room().board_assignments().value("R"), QString("Bo"));
    QCOMPARE(lobby.waiting_room().board_assignments().value("W"), QString());
    QCOMPARE(lobby.main_window().status(), QString("Status: Waiting for the host..."));

    lobby.send_chat_message("hello | there");
    // Bars in outgoing text are sent as they are, matching how incoming text is read.
    QVERIFY(g.peer.wait_line("CHAT|Bo|hello | there"));

    // Pausing twice ends as pausing once; a guest waits for the host.
    for (int i = 0; i < 2; ++i) {
      // On the second pass the window is already up and the wait returns at once. The second line
      // is still handled before GAME_RESUMED, as lines keep their order, so a single resume must
      // undo both pauses.
      g.peer.send("GAME_PAUSED");
      QVERIFY(QTest::qWaitFor([&] { return lobby.pause_window().isVisible(); }, WAIT_MS));
    }
    QCOMPARE(lobby.pause_window().message(), QString("Waiting for the host..."));
    QVERIFY(lobby.chat_window().game_paused());
    g.peer.send("GAME_RESUMED");
    QVERIFY(QTest::qWaitFor([&] { return !lobby.pause_window().isVisible(); }, WAIT_MS));
    QVERIFY(!lobby.chat_window().game_paused());

    // Words for the host only change nothing here.
    g.peer.send("JOIN|Cy|P9");
    g.peer.send("JOIN_REQUEST|r1|Cy|player");
    // Ends the session for a guest: the player list is emptied, the session's windows close, the
    // client stops and the connection mode is cleared, which leaves the lobby free to host or join
    // again.
    g.peer.send("HOST_LEFT");
    QVERIFY(QTest::qWaitFor([&] { return lobby.main_window().isVisible(); }, WAIT_MS));
    QCOMPARE(lobby.waiting_room().player_names(), QStringList());
    QCOMPARE(lobby.chat_window().join_request_count(), 0);
    QCOMPARE(lobby.main_window().status(), QString("Status: The host left the game."));
    QCOMPARE(g.t.prompter.last("information"), QString("Game Ended: The host left the game."));
    QVERIFY(!lobby.waiting_room().isVisible());
    QVERIFY(!lobby.chat_window().isVisible());
    QVERIFY(!lobby.client().running());
    QVERIFY(lobby.connection_mode().isEmpty());
  }

  void error_from_any_state_brings_the_main_window_back() {
    // In the waiting room.
    Guest g;
    QVERIFY(g.welcome());
    g.peer.send("ERROR|Game is full");
    QVERIFY(QTest::qWaitFor([&] { return g.lobby().main_window().isVisible(); }, WAIT_MS));
    QCOMPARE(g.t.prompter.last("warning"), QString("Connection Error: Game is full"));
    // The client stops and the buttons work again, so the player can try another game without
    // restarting the lobby.
    QVERIFY(!g.lobby().client().running());
    QCOMPARE(g.lobby().main_window().status(), QString("Status: Ready"));
    QVERIFY(g.lobby().main_window().host_button()->isEnabled());
    QVERIFY(g.lobby().waiting_room().isVisible());  // left as it was

    // While connecting to nothing at all.
    TestLobby t("Bo");
    // Listening on port 0 makes the system pick a free port. Once this server is closed nothing
    // listens there, so the connection attempt is refused quickly instead of running into a
    // timeout.
    QTcpServer gone;
    gone.listen(QHostAddress::LocalHost, 0);
    const QString address = QString("127.0.0.1:%1").arg(gone.serverPort());
    gone.close();
    t.prompter.dialog_answer = answer_dialogs(address);
    Lobby& lobby = t.make();
    lobby.join_game();
    // The main window is hidden as soon as joining starts, so seeing it again below can only come
    // from the failure.
    QVERIFY(!lobby.main_window().isVisible());
    QVERIFY(QTest::qWaitFor([&] { return lobby.main_window().isVisible(); }, WAIT_MS));
    QCOMPARE(t.prompter.last("warning"), QString("Connection Error: Can't reach the game server."));
  }

  void join_dialog_keeps_bad_input_open() {
    TestLobby t("");  // no name stored yet
    int connects = 0;
    // Called for both dialogs. Pressing Connect without a stored name opens the name dialog from
    // inside click(), so this function is entered again while the join dialog's own call is still
    // running; the casts tell the two apart.
    t.prompter.dialog_answer = [&](QDialog& dialog) {
      if (auto* named = qobject_cast<lobbyui::NameDialog*>(&dialog)) {
        if (connects == 1) return int(QDialog::Rejected);  // first press: name dialog cancelled
        named->name_edit()->setText("  Cy  ");
        return int(QDialog::Accepted);
      }
      auto* join = qobject_cast<lobbyui::JoinGameDialog*>(&dialog);
      // Press 1 has a usable password, but the name dialog is cancelled. Press 2 has the too short
      // "ab ". Press 3 gets both a password and a name and is accepted. An earlier acceptance
      // would leave the loop, so the count of 3 checked below shows that the first two kept the
      // dialog open.
      for (const char* text : {"abcd", "ab ", "abcd"}) {
        ++connects;
        join->value_edit()->setText(text);
        join->connect_button()->click();
        if (join->result() == QDialog::Accepted) break;
      }
      return join->result();
    };
    // Changed after TestLobby is built but before make(), which is when the lobby is created from
    // these settings.
    t.config.network_mode = NETWORK_INTERNET;
    RelayPeer relay;
    t.config.client.internet_url = relay.url().toStdString();
    Lobby& lobby = t.make();
    lobby.join_game();
    QCOMPARE(connects, 3);
    // Typed as "  Cy  ": the spaces are trimmed before the name is used and stored.
    QCOMPARE(lobby.player_name(), QString("Cy"));
    QCOMPARE(common::get_player_name(t.config.paths.settings_file), "Cy");
    QVERIFY(QTest::qWaitFor([&] { return !relay.frames.isEmpty(); }, WAIT_MS));
    // The player id is one the client already holds before any WELCOME; it is sent along with the
    // name.
    QCOMPARE(relay.frames[0],
             "JOIN|Cy|" + QString::fromStdString(lobby.client().client().current_player_id()));
    // The password travels in the connection's path and not in the JOIN frame.
    QCOMPARE(relay.paths, QStringList({"/join?password=abcd"}));
  }

  void host_on_the_relay_keeps_the_player_list() {
    RelayHost h(true, "");
    QVERIFY(h.relay.wait_frame("HOST|Ann||PUBLIC"));
    QVERIFY(h.welcome());
    Lobby& lobby = h.lobby();
    // On the relay the host keeps the player list, so it sends one as soon as it is welcomed, with
    // only itself on it.
    QVERIFY(h.relay.wait_frame("PLAYER_LIST|Ann"));
    QVERIFY(lobby.chat_window().join_requests_visible());
    QVERIFY(lobby.waiting_room().is_host());
    const auto saved = load_session(h.t.config.paths.session_file).session;
    QVERIFY(saved && saved->session_id == "CAFE0001" && saved->player_id == "HOST");

    h.relay.send("JOIN|Bo|P1");
    // The name is trimmed and then clashes with the Bo already listed, so this player becomes "Bo
    // (2)". The number keeps names unique, which matters because boards and leaving go by name.
    h.relay.send("JOIN| Bo |P2");
    h.relay.send("JOIN|Cy|");  // no player id: ignored
    QVERIFY(h.relay.wait_frame("PLAYER_LIST|Ann|Bo|Bo (2)"));
    QCOMPARE(lobby.waiting_room().player_names(), QStringList({"Ann", "Bo", "Bo (2)"}));

    h.relay.send("JOIN_REQUEST|r1|Cy|player");
    QVERIFY(
        QTest::qWaitFor([&] { return lobby.chat_window().join_request_count() == 1; }, WAIT_MS));
    lobby.answer_join_request("ADMIT", "r1");
    QVERIFY(h.relay.wait_frame("ADMIT|r1"));
    h.relay.send("JOIN_REQUEST_CLOSED|r1");
    QVERIFY(
        QTest::qWaitFor([&] { return lobby.chat_window().join_request_count() == 0; }, WAIT_MS));

    // Boards: the owner is recorded first, then both messages go out.
    lobby.waiting_room().set_board_assignments("BOARD_ASSIGNMENTS|W|Ann|B|Bo|R|AI|G|");
    // "Unassigned" is the wording of the window. On the wire it becomes an empty owner, both in
    // the single message and in the full list.
    lobby.assign_board("G", "Unassigned");
    QVERIFY(h.relay.wait_frame("ASSIGN_BOARD|G|"));
    QVERIFY(h.relay.wait_frame("BOARD_ASSIGNMENTS|W|Ann|B|Bo|R|AI|G|"));

    // No game: GAME_DISCONNECTED sends nothing. LEAVE of an owner pauses anyway.
    h.relay.frames.clear();
    h.relay.send("GAME_DISCONNECTED|Bo");
    // Not on the list, so it must cause no frame at all; the exact comparison of the frames below
    // would show one.
    h.relay.send("LEAVE|Nobody");
    h.relay.send("LEAVE|Bo");
    // The whole name is compared, so "Bo (2)" stays when Bo leaves.
    QVERIFY(h.relay.wait_frame("PLAYER_LIST|Ann|Bo (2)"));
    QVERIFY(h.relay.wait_frame("PAUSE_GAME"));
    // The host's window reports Bo's board as freed before the list changes.
    QCOMPARE(h.relay.frames, QStringList({"ASSIGN_BOARD|B|", "BOARD_ASSIGNMENTS|W|Ann|B||R|AI|G|",
                                          "PLAYER_LIST|Ann|Bo (2)", "PAUSE_GAME"}));

    // Resume without a game: sent all the same, the waiting room stays.
    lobby.request_resume_game();
    // RESUME_GAME goes out so that the other lobbies can carry on, even though this lobby has no
    // game window to bring back.
    QVERIFY(h.relay.wait_frame("RESUME_GAME"));
    QVERIFY(lobby.waiting_room().isVisible());
    QVERIFY(lobby.waiting_room().leave_button()->isEnabled());
  }

  void game_disconnected_pauses_only_for_an_owner() {
    StubGame stub;
    RelayHost h(false, "abcd", stub.program);
    QVERIFY(h.welcome());
    h.relay.send("JOIN|Bo|P1");
    h.relay.send("JOIN|Cy|P2");
    h.relay.send("BOARD_ASSIGNMENTS|W|Ann|B|Bo|R|AI|G|AI");
    h.relay.send("START_GAME");
    QVERIFY(stub.wait_args());
    // Waits until the list with both players has gone out before the frames are cleared; a late
    // one would otherwise spoil the exact comparison below.
    QVERIFY(h.relay.wait_frame("PLAYER_LIST|Ann|Bo|Cy"));
    h.relay.frames.clear();
    // Cy owns no board, so play can go on without a pause. Bo owns B and is recognised in spite of
    // the spaces. Cy's line goes first, so a wrong pause for Cy would already be among the frames
    // when the one for Bo arrives, making two.
    h.relay.send("GAME_DISCONNECTED|Cy");
    h.relay.send("GAME_DISCONNECTED| Bo ");
    QVERIFY(h.relay.wait_frame("PAUSE_GAME"));
    QCOMPARE(h.relay.frames, QStringList({"PAUSE_GAME"}));
    h.lobby().game_process()->terminate();
    QVERIFY(QTest::qWaitFor([&] { return !h.lobby().game_process(); }, WAIT_MS));
  }

  void browse_lists_the_relays_games_and_asks_to_join() {
    RelayPeer relay;
    TestLobby t("Bo", NETWORK_INTERNET, relay.url());
    std::atomic<int> fetches{0};
    // Replaces the request to the relay's game list with a fixed answer of one open game; it has
    // to be set before make().
    t.config.fetch_games = [&fetches] {
      ++fetches;
      return common::GamesResult{
          {nlohmann::json{{"session", "CAFE0001"}, {"host", "Ann"}, {"status", "open"}}},
          std::nullopt};
    };
    Lobby& lobby = t.make();
    lobby.main_window().browse_button()->click();
    QVERIFY(lobby.browse_window() && lobby.browse_window()->isVisible());
    // The window opens first and its list is filled later, when the fetch has delivered its
    // result.
    QVERIFY(QTest::qWaitFor([&] { return lobby.browse_window()->games().size() == 1; }, WAIT_MS));
    QCOMPARE(lobby.browse_window()->games()[0].value("host").toString(), QString("Ann"));
    QVERIFY(fetches >= 1);
    // Emits the signal directly in place of picking a row, so this covers what the lobby does with
    // the request and not the window's own selection.
    emit lobby.browse_window()->join_requested("CAFE0001", "Ann");
    QVERIFY(!lobby.browse_window()->isVisible());
    QVERIFY(QTest::qWaitFor([&] { return !relay.frames.isEmpty(); }, WAIT_MS));
    // A game chosen from the list is reached by its session id, without a password.
    QCOMPARE(relay.paths, QStringList({"/game/CAFE0001"}));
    // Admitted: the WELCOME closes the waiting dialog and opens the waiting room.
    relay.send("WELCOME|Bo|" + QString::fromStdString(lobby.client().client().current_player_id()) +
               "|CAFE0001");
    QVERIFY(QTest::qWaitFor([&] { return lobby.waiting_room().isVisible(); }, WAIT_MS));
    QVERIFY(!lobby.waiting_dialog());
    QCOMPARE(lobby.session_id(), QString("CAFE0001"));
  }

  void lan_host_whose_port_is_taken_comes_back() {
    QTcpServer squatter;
    // Port 0 gives the squatter some free port, which the lobby is then told to use for its own
    // server, so that starting it has to fail.
    QVERIFY(squatter.listen(QHostAddress::Any, 0));
    TestLobby t("Ann", NETWORK_LAN);
    t.config.lan_port = squatter.serverPort();
    Lobby& lobby = t.make();
    lobby.host_game();
    // The failed start doesn't end host_game(): the lobby goes on as a host that is connecting,
    // with the Host button still disabled.
    QVERIFY(!lobby.lan_server()->running());
    QVERIFY(!lobby.main_window().host_button()->isEnabled());
    QVERIFY(QTest::qWaitFor(
        [&] { return lobby.debug_window().text().contains("Server failed to start."); }, WAIT_MS));
    // The connection goes to whoever holds the port; this one never answers,
    // and Leave still brings the main window back.
    QVERIFY(QTest::qWaitFor([&] { return squatter.hasPendingConnections(); }, WAIT_MS));
    lobby.leave_waiting_room();
    QVERIFY(lobby.main_window().isVisible());
    QVERIFY(lobby.main_window().host_button()->isEnabled());
    QVERIFY(!lobby.client().running());
  }

  void asking_to_join_and_being_declined() {
    RelayPeer relay;
    TestLobby t("Bo", NETWORK_INTERNET, relay.url());
    Lobby& lobby = t.make();
    lobby.request_to_join("CAFE0001", "Ann");
    lobby.request_to_join("BEEF0002", "Cy");  // ignored while one is pending
    QVERIFY(QTest::qWaitFor([&] { return !relay.frames.isEmpty(); }, WAIT_MS));
    // A single path shows that the second request opened no connection of its own.
    QCOMPARE(relay.paths, QStringList({"/game/CAFE0001"}));
    QVERIFY(relay.frames[0].startsWith("REQUEST_JOIN|Bo|"));
    QVERIFY(lobby.waiting_dialog() && lobby.waiting_dialog()->isVisible());
    QCOMPARE(lobby.main_window().status(), QString("Status: Asking to join..."));
    relay.send("REQUEST_WAITING|host is deciding");
    // The reason is empty, so the message shown to the player is the lobby's own wording.
    relay.send("DECLINED|");
    QVERIFY(QTest::qWaitFor([&] { return !lobby.client().running(); }, WAIT_MS));
    // A refusal is shown as information and not as a connection error. The dialog is gone and the
    // buttons are enabled, which makes the next request possible.
    QCOMPARE(t.prompter.last("information"), QString("Request to Join: Request declined."));
    QVERIFY(!lobby.waiting_dialog());
    QCOMPARE(lobby.main_window().status(), QString("Status: Ready"));
    QVERIFY(lobby.main_window().host_button()->isEnabled());

    // Cancelling a pending request stops the client.
    lobby.request_to_join("BEEF0002", "Cy");
    QVERIFY(QTest::qWaitFor([&] { return relay.paths.size() == 2; }, WAIT_MS));
    // Checked without waiting: cancelling stops the client and resets the status within the click
    // itself.
    lobby.waiting_dialog()->cancel_button()->click();
    QVERIFY(!lobby.client().running());
    QVERIFY(lobby.connection_mode().isEmpty());
    QCOMPARE(lobby.main_window().status(), QString("Status: Ready"));

    // An ERROR while waiting for the host closes the dialog too.
    lobby.request_to_join("BEEF0003", "Dee");
    QVERIFY(QTest::qWaitFor([&] { return relay.paths.size() == 3; }, WAIT_MS));
    // Takes the same way out as an error in the waiting room, but the dialog that waits for the
    // host has to close as well, or it would stay open for a request that no longer exists.
    relay.send("ERROR|Session is full");
    QVERIFY(QTest::qWaitFor([&] { return !lobby.client().running(); }, WAIT_MS));
    QVERIFY(!lobby.waiting_dialog());
    QCOMPARE(t.prompter.last("warning"), QString("Connection Error: Session is full"));
    QVERIFY(lobby.main_window().isVisible());
  }

  void save_and_load_status_texts() {
    StubGame stub;
    TestLobby t("Ann", NETWORK_LAN, {}, stub.program);
    Lobby& lobby = t.make();
    const QString dir = lobby.get_saved_games_dir();
    // Stands for the file the player picks. The save still fails, since only a running game can
    // write the file.
    t.prompter.save_path = dir + "/mine.json";
    lobby.request_save_game();
    QCOMPARE(lobby.waiting_room().status(), QString("Save failed: no game running."));

    // The QFile closes when the lambda returns, so the text is on disk before the lobby opens the
    // path it gets back.
    const auto write_file = [&](const QString& name, const QByteArray& text) {
      QFile file(dir + "/" + name);
      file.open(QIODevice::WriteOnly);
      file.write(text);
      return file.fileName();
    };
    // Valid JSON with game_metadata, but without the moves that the good file below has. The file
    // is checked before the game is looked for, as the status speaks of the file although no game
    // is running.
    t.prompter.open_path = write_file("bad.json", R"({"game_metadata": {"players": 4}})");
    lobby.request_load_game();
    QCOMPARE(lobby.waiting_room().status(), QString("Load failed: not a saved game file."));

    // With a game running.
    LinePeer peer;
    t.prompter.dialog_answer = answer_dialogs(peer.address());
    lobby.join_game();
    QVERIFY(peer.wait_line("NAME|Ann"));
    peer.send("WELCOME|Ann|P1|S1");
    peer.send("GAME_STARTED");
    QVERIFY(stub.wait_args());
    lobby.request_load_game();
    QCOMPARE(lobby.waiting_room().status(), QString("Load failed: not a saved game file."));
    const QString good = write_file("good.json", R"({"game_metadata": {"moves": []}})");
    t.prompter.open_path = good;
    lobby.request_load_game();
    // Loading reaches only this lobby's own game, hence the hint to press Sync.
    QCOMPARE(lobby.waiting_room().status(),
             QString("Game loaded. Press Sync to send it to all players."));
    lobby.request_save_game();
    QCOMPARE(lobby.waiting_room().status(), QString("Game saved: mine.json"));
    QVERIFY(stub.wait_command("SAVE_GAME|" + dir + "/mine.json"));
    const QStringList got = stub.read("stdin.txt");
    // Exactly two lines in this order: the refused file sent nothing to the game.
    QCOMPARE(got, QStringList({"LOAD_GAME|" + good, "SAVE_GAME|" + dir + "/mine.json"}));
    // Commands to the game are single lines, so a path with a line break would arrive as a second
    // command, here LOAD_GAME. Nothing may be sent, and the status is the same as with no game
    // running.
    t.prompter.save_path = dir + "/two\nLOAD_GAME|x.json";
    lobby.request_save_game();
    QCOMPARE(lobby.waiting_room().status(), QString("Save failed: no game running."));
    lobby.game_process()->terminate();
    QVERIFY(QTest::qWaitFor([&] { return !lobby.game_process(); }, WAIT_MS));
    // Counted after the program has ended, when no further line can arrive.
    QCOMPARE(stub.read("stdin.txt").size(), 2);
  }

  void lost_connection_during_a_game_can_be_rejoined() {
    StubGame stub;
    Guest g(stub.program);
    QVERIFY(g.welcome());
    g.peer.send("GAME_STARTED");
    QVERIFY(stub.wait_args());
    // Set before the connection drops, because the question is put to the player as soon as the
    // loss is noticed.
    g.t.prompter.rejoin = true;
    g.peer.drop();
    QVERIFY(QTest::qWaitFor([&] { return g.peer.connections == 2; }, WAIT_MS));
    // The ids come from the first WELCOME, S1 and P1. They let the player take up the old place
    // again instead of joining as someone new.
    QVERIFY(g.peer.wait_line("RECONNECT|S1|P1"));
    QCOMPARE(g.t.prompter.last("rejoin"), QString("Game Ended: Lost connection to the game."));
    QVERIFY(g.lobby().game_process() &&
            g.lobby().game_process()->state() == QProcess::Running);  // kept
    g.peer.send("WELCOME|Bo|P1");  // no session id: the stored one stays
    QVERIFY(QTest::qWaitFor([&] { return g.lobby().chat_window().isVisible(); }, WAIT_MS));
    QCOMPARE(g.lobby().session_id(), QString("S1"));
    QCOMPARE(load_session(g.t.config.paths.session_file).session->session_id, "S1");
    QVERIFY(!g.lobby().waiting_room().isVisible());  // the game stays in front

    // Without a rejoin the game ends with the session.
    g.t.prompter.rejoin = false;
    g.peer.drop();
    // No terminate() here: the lobby itself ends the game once the player declines to rejoin.
    QVERIFY(QTest::qWaitFor([&] { return !g.lobby().game_process(); }, WAIT_MS));
    QVERIFY(g.lobby().main_window().isVisible());
    QVERIFY(!g.lobby().waiting_room().isVisible());
  }

  void debug_window_settings_and_log_lines() {
    TestLobby t("Ann");
    Lobby& lobby = t.make();
    // Log lines reach the window through the event loop and are collected while it is still
    // hidden, so nothing is lost before it is first opened.
    QVERIFY(QTest::qWaitFor(
        [&] { return lobby.debug_window().text().contains("Lobby initialized."); }, WAIT_MS));
    QVERIFY(!lobby.debug_window().isVisible());
    lobby.main_window().debug_button()->click();
    QVERIFY(lobby.debug_window().isVisible());
    QCOMPARE(lobby.main_window().debug_button()->text(), QString("Hide Debug"));
    lobby.main_window().debug_button()->click();
    QVERIFY(!lobby.debug_window().isVisible());
    QCOMPARE(lobby.main_window().debug_button()->text(), QString("Show Debug"));

    // "User Name" from the settings menu: a blank name changes nothing.
    t.prompter.dialog_answer = answer_dialogs({}, false, {}, "   ");
    // Three spaces trim to nothing, so the old name stays, even though the dialog was accepted.
    lobby.open_user_name_settings();
    QCOMPARE(lobby.player_name(), QString("Ann"));
    t.prompter.dialog_answer = answer_dialogs({}, false, {}, "Dee");
    // The menu's signal leads to the same dialog as the direct call above. A new name takes effect
    // in the lobby, in the settings file and on the waiting room's label at once.
    emit lobby.main_window().user_name_requested();
    QCOMPARE(lobby.player_name(), QString("Dee"));
    QCOMPARE(common::get_player_name(t.config.paths.settings_file), "Dee");
    QVERIFY(lobby.waiting_room().host_label()->text().contains("Dee"));
  }

  void rejoin_on_the_relay_goes_back_to_the_game() {
    StubGame stub;
    RelayPeer relay;
    TestLobby t("Bo", NETWORK_INTERNET, relay.url(), stub.program);
    t.prompter.dialog_answer = answer_dialogs("abcd");
    Lobby& lobby = t.make();
    lobby.join_game();
    QVERIFY(QTest::qWaitFor([&] { return !relay.frames.isEmpty(); }, WAIT_MS));
    // The WELCOME below repeats the client's own id, and the RECONNECT has to carry the same one.
    const QString id = QString::fromStdString(lobby.client().client().current_player_id());
    relay.send("WELCOME|Bo|" + id + "|CAFE0001");
    relay.send("START_GAME");
    QVERIFY(stub.wait_args());
    t.prompter.rejoin = true;
    relay.drop();
    QVERIFY(relay.wait_frame("RECONNECT|CAFE0001|" + id));
    // The first connection used the password. The second goes straight to the session by its id,
    // which the WELCOME supplied.
    QCOMPARE(relay.paths, QStringList({"/join?password=abcd", "/game/CAFE0001"}));
    QCOMPARE(lobby.game_process()->state(), QProcess::Running);
    lobby.game_process()->terminate();
    QVERIFY(QTest::qWaitFor([&] { return !lobby.game_process(); }, WAIT_MS));
  }

  void local_game_starts_the_game_alone() {
    StubGame stub;
    TestLobby t("Ann", NETWORK_INTERNET, {}, stub.program);
    t.config.has_stdout = false;
    Lobby& lobby = t.make();
    lobby.main_window().local_button()->click();
    QVERIFY(stub.wait_args());
    // The stub's environment file is waited for separately, since having the arguments doesn't
    // mean that this file is written yet.
    QVERIFY(QTest::qWaitFor([&] { return !stub.read("env.txt").isEmpty(); }, WAIT_MS));
    QCOMPARE(stub.read("args.txt"), QStringList({""}));  // no arguments
    // Absent even though has_stdout is false: the console rule of network games isn't applied to a
    // local one.
    QVERIFY(!stub.read("env.txt").join('\n').contains("QUATRANE_USE_OWN_CONSOLE"));
    QVERIFY(!lobby.game_process());  // not kept, not watched
  }

  void closing_the_lobby_stops_the_session() {
    StubGame stub;
    Guest g(stub.program);
    QVERIFY(g.welcome());
    g.peer.send("GAME_STARTED");
    QVERIFY(stub.wait_args());
    // Noted now, because the process object goes away with the lobby.
    const qint64 pid = g.lobby().game_process()->processId();
    // Has to be connected before the click: the signal is emitted during it, and the count is
    // checked right after.
    QSignalSpy closed(g.t.lobby.get(), &Lobby::lobby_closed);
    g.lobby().main_window().leave_button()->click();
    QCOMPARE(closed.count(), 1);
    QVERIFY(g.lobby().closed());
    QVERIFY(!g.lobby().client().running());
    QVERIFY(!g.lobby().chat_window().isVisible());
    QVERIFY(!g.lobby().waiting_room().isVisible());
    QVERIFY(g.lobby().chat_window().chat_button()->closed());
    // The game program outlives the lobby.
    g.t.lobby.reset();
#ifndef _WIN32
    // Signal 0 delivers nothing and only tells whether the process exists. The SIGTERM after it
    // ends the stub, which no lobby is left to stop.
    QCOMPARE(::kill(pid_t(pid), 0), 0);
    ::kill(pid_t(pid), SIGTERM);
#else
    Q_UNUSED(pid);
#endif
  }
};

// Creates a QApplication, which these cases need for their real widgets; the guiless variant would
// not do.
QTEST_MAIN(LobbyFlowsTest)
#include "lobby_flows_test.moc"
