// Network play end to end: the LAN session server (quatrane-tool lan-server)
// and real QuatraneGame processes under SDL's dummy drivers, each with its
// own data folder; the test plays the four lobbies as protocol peers and one
// board owner's game (Pete's, built from the same link over a headless
// shell). Moves of the host's bots and of Pete must reach every game; a cut
// connection, a killed and restarted client and a late client catch up;
// pause stops play; END_GAME closes every game. The time from a move's
// click (or the bot's send) to its arrival in the other games is printed.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>

#include "common/game_command_line.h"
#include "common/lobby_commands.h"
#include "game/net/net_link.h"
#include "game/net/shell_link_host.h"
#include "game/net/tests/headless_game.h"
#include "game/net/tests/process_harness.h"
#include "game/shell/ai_turn.h"
#include "game/shell/move_records.h"
#include "game/shell/recordings.h"
#include "game/shell/records.h"
#include "game/shell/turns.h"
#include "rules/legality.h"

namespace quatrane::net {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::CuttableProxy;
using testing::LineLog;
using testing::ProtocolPeer;
using testing::TimedLine;
using Json = nlohmann::json;

const std::string BIN = QUATRANE_BIN_DIR;

struct Latency {
  std::vector<double> ms;
  void add(testing::SteadyTime from, testing::SteadyTime to) {
    ms.push_back(std::chrono::duration<double, std::milli>(to - from).count());
  }
  std::string summary() {
    if (ms.empty()) return "no samples";
    std::sort(ms.begin(), ms.end());
    auto pick = [&](double q) { return ms[std::min(ms.size() - 1, std::size_t(q * ms.size()))]; };
    char text[160];
    std::snprintf(text, sizeof text, "%zu samples, median %.1f ms, p99 %.1f ms, max %.1f ms",
                  ms.size(), pick(0.5), pick(0.99), ms.back());
    return text;
  }
};

class NetworkPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quatrane_netplay_XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    start_server();
  }
  virtual void start_server() {
    server = std::make_unique<ChildProcess>(BIN + "/quatrane-tool",
                                            std::vector<std::string>{"lan-server", "--port", "0"},
                                            std::map<std::string, std::string>{});
    ASSERT_TRUE(server->started());
    auto at = server->log.wait_for(
        [](const std::string& l) { return l.find("Server listening on ") != std::string::npos; });
    ASSERT_TRUE(at) << server->log.dump();
    const std::string line = server->log.at(*at).text;
    const auto colon = line.rfind(':', line.find(". "));
    port = static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1)));
    ASSERT_GT(port, 0);
    proxy = std::make_unique<CuttableProxy>(port);
  }

  void TearDown() override {
    if (HasFailure()) {
      for (auto& [name, g] : games) {
        std::ofstream out(fs::path(root) / (name + ".out"));
        out << g->log.dump(100000);
      }
      for (std::size_t i = 0; i < retired.size(); ++i) {
        std::ofstream out(fs::path(root) / (retired[i].first + "_" + std::to_string(i) + ".out"));
        out << retired[i].second->log.dump(100000);
      }
      std::ofstream out(fs::path(root) / "server.out");
      out << server->log.dump(100000);
      if (pete_game) {
        std::ofstream peer(fs::path(root) / "Pete_peer.out");
        for (auto& l : pete_game->lines) peer << l << "\n";
      }
    }
    pete_game.reset();
    games.clear();
    retired.clear();
    for (auto* lobby : {&hana, &pete, &cy1, &cy2}) lobby->close();
    proxy.reset();
    if (server) {
      server->signal(SIGTERM);
      server->wait(5s);
    }
    std::error_code ec;
    if (!HasFailure()) {
      fs::remove_all(root, ec);
    } else {
      std::cerr << "Outputs kept in " << root << "\n";
    }
  }

  // A lobby connection that is accepted with this opening line.
  void open_lobby(ProtocolPeer& lobby, const std::string& opening) {
    ASSERT_TRUE(lobby.connect(port));
    ASSERT_TRUE(lobby.log.wait_prefix("REQUEST_NAME"));
    lobby.send(opening);
    auto welcome = lobby.log.wait_prefix("WELCOME|");
    ASSERT_TRUE(welcome) << opening;
    const auto fields = common::split_fields(lobby.log.at(*welcome).text);
    if (fields.size() >= 4) session_id = fields[3];
  }

  // Host commands wait for the server's answer, so the next step sees it.
  void host_command(const std::string& line, const std::string& answer) {
    const std::size_t from = hana.log.size();
    hana.send(line);
    ASSERT_TRUE(hana.log.wait_prefix(answer, from)) << line << "\n" << hana.log.dump();
  }

  // The host's Sync: the host's game answers with its state, which the
  // server hands to every game (the host lobby hears nothing back).
  // Play waits for it to reach Pete's game too: a move made while a state
  // is on its way would be undone in its own game by that older state.
  void sync() {
    const auto applied = [this] {
      return pete_game ? pete_game->count("NETWORK GAME: Game state synchronized.") : 0;
    };
    const auto before = applied();
    // Only the lines of this Sync count.
    for (auto& [name, g] : games) cursor[name] = g->log.size();
    hana.send("SYNC_GAME");
    ASSERT_TRUE(await("Hana", "NETWORK GAME: Sending current game state to server."));
    ASSERT_TRUE(await("Hana", "NETWORK GAME: Game state synchronized."));
    if (pete_game && pete_game->link) {
      ASSERT_TRUE(pump_until([&] { return applied() > before; }));
    }
  }

  // The game's server address and the environment that points it there.
  virtual std::string server_address() const { return "127.0.0.1"; }
  virtual std::map<std::string, std::string> server_env(bool through_proxy) const {
    return {{LAN_PORT_ENV, std::to_string(through_proxy ? proxy->port() : port)}};
  }

  ChildProcess& start_game(const std::string& name, bool host, bool through_proxy = false) {
    auto args = common::make_game_arguments(name, owners, server_address(), host, session_id);
    std::map<std::string, std::string> env{{"APPDATA", (fs::path(root) / name).string()},
                                           {"SDL_VIDEODRIVER", "dummy"},
                                           {"SDL_AUDIODRIVER", "dummy"},
                                           {"QUATRANE_USE_OWN_CONSOLE", "0"}};
    env.merge(server_env(through_proxy));
    auto child = std::make_unique<ChildProcess>(BIN + "/QuatraneGame", args, env);
    EXPECT_TRUE(child->started());
    ChildProcess& ref = *child;
    if (games.contains(name)) retired.push_back({name, std::move(games[name])});
    games[name] = std::move(child);
    cursor[name] = 0;
    return ref;
  }

  // Waits for a line in a game's output from its cursor on, running Pete's
  // frames meanwhile; moves the cursor past it.
  bool await(const std::string& name, const std::string& prefix, std::chrono::seconds limit = 20s) {
    ChildProcess& g = *games.at(name);
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (auto i = g.log.wait_prefix(prefix, cursor[name], 2ms)) {
        cursor[name] = *i + 1;
        last_found = g.log.at(*i);
        return true;
      }
      if (pete_game) pete_game->frame();
    }
    ADD_FAILURE() << name << " never printed '" << prefix << "'\n" << g.log.dump();
    return false;
  }

  bool pump_until(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      if (pete_game) pete_game->frame();
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }

  // Plays `plies` moves: Pete picks seeded random legal moves for his boards
  // and clicks them; the host's bots answer. Each move must reach every game
  // in `followers` before the next is made (as people would play).
  void play(int plies, const std::vector<std::string>& followers) {
    for (int n = 0; n < plies; ++n) {
      shell::GameShell& s = pete_game->shell;
      if (game_finished(s)) return;  // a whole game: nothing more to play
      const rules::Color color = s.current_turn();
      const std::size_t before = pete_game->plies();
      std::string from, to;
      testing::SteadyTime made;
      std::vector<std::string> receivers = followers;
      if (shell::is_human_player(s.player_control, color)) {
        // Pete's screen must have seen the end of any pause before he clicks.
        ASSERT_TRUE(pump_until([&] {
          return !s.network.paused && !pete_game->link->connection().pending().game_paused.load();
        }));
        auto moves = rules::get_all_legal_moves(color, s.game());
        ASSERT_FALSE(moves.empty());
        const rules::Move& m = moves[rng() % moves.size()];
        from = rules::square_text(m.from_pos);
        to = rules::square_text(m.to_pos);
        made = std::chrono::steady_clock::now();
        shell::handle_board_click(s, m.from_pos);
        shell::handle_board_click(s, m.to_pos);
        ASSERT_EQ(pete_game->plies(), before + 1) << from << " -> " << to;
        if (s.turn.promotion_pending) shell::choose_promotion(s, rules::PieceType::Queen);
        receivers.push_back("Hana");
      } else {
        // A bot on the host: its send is the moment of the move.
        ASSERT_TRUE(await("Hana", "GAME NETWORK: Sent: MOVE|"));
        const TimedLine sent = last_found;
        const auto fields = common::split_fields(sent.text.substr(sent.text.find("MOVE|")));
        from = fields[1];
        to = fields[2];
        made = sent.at;
        ASSERT_TRUE(pump_until([&] { return pete_game->plies() == before + 1; }))
            << "Pete never got " << from << " -> " << to;
        latency.add(made, pete_arrival());
      }
      for (const auto& name : receivers) {
        ASSERT_TRUE(await(name, "NETWORK MOVE ACCEPTED: " + from + " -> " + to));
        latency.add(made, last_found.at);
      }
      const auto& records = s.turn.game_metadata["moves"];
      if (!records.empty() && (records.back().value("promotion", Json()).is_string() ||
                               shell::is_promotion_only_record(records.back()))) {
        for (const auto& name : receivers) ASSERT_TRUE(await(name, "NETWORK PROMOTION: "));
      }
    }
  }
  // Over, or the colour to move has no move left (the rules end such a game).
  static bool game_finished(shell::GameShell& s) {
    return s.turn.game_over || rules::get_all_legal_moves(s.current_turn(), s.game()).empty();
  }

  testing::SteadyTime pete_arrival() { return std::chrono::steady_clock::now(); }

  // Every game saves through its standard input; answers the move records.
  Json saved_moves(const std::string& name) {
    const std::string path = (fs::path(root) / (name + "_final.json")).string();
    games.at(name)->write_line(common::make_save_game(path));
    if (!await(name, "GAME SAVED: " + path)) return Json();
    std::ifstream in(path);
    Json saved = Json::parse(in, nullptr, false);
    return saved.is_object() ? saved["game_metadata"]["moves"] : Json();
  }
  Json peer_moves() { return Json(pete_game->shell.turn.game_metadata["moves"]); }

  std::string root;
  std::unique_ptr<ChildProcess> server;
  std::uint16_t port = 0;
  std::unique_ptr<CuttableProxy> proxy;
  ProtocolPeer hana, pete, cy1, cy2;
  std::string session_id;
  common::BoardAssignments owners;
  std::map<std::string, std::unique_ptr<ChildProcess>> games;
  std::vector<std::pair<std::string, std::unique_ptr<ChildProcess>>> retired;
  std::map<std::string, std::size_t> cursor;
  testing::TimedLine last_found;
  std::unique_ptr<testing::HeadlessGame> pete_game;
  std::mt19937 rng{20261221};
  Latency latency;
};

TEST_F(NetworkPlay, FourGamesPlayOneGameThroughTheLanServer) {
  // The lobbies meet; the host hands out the boards and starts.
  open_lobby(hana, "HOST|Hana||PRIVATE");
  open_lobby(pete, "NAME|Pete");
  open_lobby(cy1, "NAME|Cy");
  open_lobby(cy2, "NAME|Dee");
  for (const auto& [board, owner] :
       {std::pair{"W", "AI"}, {"B", "AI"}, {"R", "Pete"}, {"G", "Pete"}}) {
    host_command(std::string("ASSIGN_BOARD|") + board + "|" + owner, "BOARD_ASSIGNMENTS|");
    *owners.owner(board[0]) = owner;
  }
  host_command("START_GAME", "GAME_STARTED");

  // Pete's game and Cy's (through the forwarder) join first, then the host's.
  // Pete's game is played by the test: our own link over a headless shell,
  // its frames run whenever the test waits.
  pete_game = std::make_unique<testing::HeadlessGame>("Pete", fs::path(root) / "Pete_peer", false);
  pete_game->start(owners, port);
  start_game("Cy", false, /*through_proxy=*/true);
  ASSERT_TRUE(await("Cy", "GAME NETWORK: Received board assignments"));
  ASSERT_TRUE(await(
      "Cy",
      "NETWORK PLAYER CONTROL: {'W': 'network', 'R': 'network', 'B': 'network', 'G': 'network'}"));
  start_game("Hana", true);
  ASSERT_TRUE(await(
      "Hana",
      "NETWORK PLAYER CONTROL: {'W': 'ai_easy', 'R': 'network', 'B': 'ai_easy', 'G': 'network'}"));

  play(12, {"Cy"});

  if (HasFatalFailure()) return;

  // Pause: nobody plays; the host's bots stop; resume lets them go on.
  {
    host_command("PAUSE_GAME", "GAME_PAUSED");
    ASSERT_TRUE(await("Hana", "NETWORK GAME: Selection cleared on pause."));
    ASSERT_TRUE(await("Cy", "NETWORK GAME: Selection cleared on pause."));
    const std::size_t host_at = cursor["Hana"];
    const std::size_t peer_plies = pete_game->plies();
    // Long enough for a bot to have moved twice over if it still played.
    pump_until([] { return false; }, 1s);
    EXPECT_EQ(games["Hana"]->log.count_prefix("GAME NETWORK: Sent: MOVE|", host_at), 0u);
    EXPECT_EQ(pete_game->plies(), peer_plies);
    // The lobby minimises the host's game while paused and brings it back.
    games["Hana"]->write_line(common::make_window_minimize());
    games["Hana"]->write_line(common::make_window_restore());
    host_command("RESUME_GAME", "GAME_RESUMED");
    ASSERT_TRUE(await("Hana", "NETWORK GAME: Resuming play."));
    ASSERT_TRUE(await("Cy", "NETWORK GAME: Resuming play."));
  }
  play(6, {"Cy"});
  if (HasFatalFailure()) return;

  // Cy's connection is cut on the server's side and held off while play goes
  // on; once back, Cy rejoins, and the host's Sync brings the game.
  {
    proxy->hold();
    proxy->cut();
    ASSERT_TRUE(await("Cy", "GAME NETWORK: Receiver stopped."));
    ASSERT_TRUE(await("Cy", "GAME NETWORK: Reconnecting (attempt 1)..."));
    ASSERT_TRUE(hana.log.wait_prefix("GAME_PAUSED", hana.log.size() > 0 ? 0 : 0));
    ASSERT_TRUE(await("Hana", "NETWORK GAME: Selection cleared on pause."));
    host_command("RESUME_GAME", "GAME_RESUMED");
    ASSERT_TRUE(await("Hana", "NETWORK GAME: Resuming play."));
    play(4, {});
    if (HasFatalFailure()) return;
    proxy->release();
    ASSERT_TRUE(await("Cy", "NETWORK GAME: Rejoining the session."));
    ASSERT_TRUE(pump_until([&] {
      return server->log
          .wait_for(
              [](const std::string& l) {
                return l.find("Received: GAME_CONNECT|Cy") != std::string::npos;
              },
              0, 0ms)
          .has_value();
    }));
    sync();
    ASSERT_TRUE(await("Cy", "NETWORK GAME: Game state synchronized."));
  }
  play(4, {"Cy"});
  if (HasFatalFailure()) return;

  // Cy's game is killed and started again; a late client (Dee) joins.
  {
    games["Cy"]->signal(SIGKILL);
    games["Cy"]->wait(5s);
    ASSERT_TRUE(await("Hana", "NETWORK GAME: Selection cleared on pause."));
    host_command("RESUME_GAME", "GAME_RESUMED");
    play(4, {});
    if (HasFatalFailure()) return;
    start_game("Cy", false, true);
    ASSERT_TRUE(await("Cy", "GAME NETWORK: Received board assignments"));
    start_game("Dee", false);
    ASSERT_TRUE(await("Dee", "GAME NETWORK: Received board assignments"));
    sync();
    ASSERT_TRUE(await("Cy", "NETWORK GAME: Game state synchronized."));
    ASSERT_TRUE(await("Dee", "NETWORK GAME: Game state synchronized."));
  }
  play(8, {"Cy", "Dee"});
  if (HasFatalFailure()) return;
  // Until a quiet moment: Pete's turn, so nobody moves until he does.
  for (int n = 0;
       n < 4 && !game_finished(pete_game->shell) &&
       !shell::is_human_player(pete_game->shell.player_control, pete_game->shell.current_turn());
       ++n) {
    play(1, {"Cy", "Dee"});
    if (HasFatalFailure()) return;
  }

  // Every game holds the same move records.
  {
    ASSERT_TRUE(
        game_finished(pete_game->shell) ||
        shell::is_human_player(pete_game->shell.player_control, pete_game->shell.current_turn()));
    const Json expected = peer_moves();
    EXPECT_TRUE(expected.size() >= 38u || game_finished(pete_game->shell)) << expected.size();
    for (const std::string name : {"Hana", "Cy", "Dee"}) {
      EXPECT_EQ(saved_moves(name), expected) << name;
    }
  }

  // Pete hands his boards to bots and starts his own game program late.
  {
    {
      std::ofstream peer(fs::path(root) / "Pete_peer.out");
      for (auto& l : pete_game->lines) peer << l << "\n";
    }
    // Its game connection closes (the server pauses); its shell stays as the
    // test's own copy of the game, following the host's moves from here.
    pete_game->link.reset();
    shell::GameShell& mirror = pete_game->shell;
    mirror.hooks.send_move = nullptr;
    mirror.hooks.send_promote = nullptr;
    mirror.network.settings.network_game = false;
    ASSERT_TRUE(await("Hana", "NETWORK GAME: Selection cleared on pause."));
    for (const char* board : {"R", "G"}) {
      host_command(std::string("ASSIGN_BOARD|") + board + "|AI", "BOARD_ASSIGNMENTS|");
      *owners.owner(board[0]) = "AI";
    }
    start_game("Pete", false);
    ASSERT_TRUE(await("Pete", "GAME NETWORK: Received board assignments"));
    sync();
    ASSERT_TRUE(await("Pete", "NETWORK GAME: Game state synchronized."));
    host_command("RESUME_GAME", "GAME_RESUMED");
    ASSERT_TRUE(await("Hana",
                      "NETWORK PLAYER CONTROL: {'W': 'ai_easy', 'R': 'ai_easy', 'B': 'ai_easy', "
                      "'G': 'ai_easy'}"));
    // The host's bots play all four boards now, at their own pace. Each move
    // waits for the game it was sent from, not for the others: a game whose
    // frame stalls past two bot moves keeps only the later one (the
    // single-value move slot), so the Sync below is what brings them all to
    // the same records here.
    for (int n = 0; n < 8 && !game_finished(mirror); ++n) {
      ASSERT_TRUE(await("Hana", "GAME NETWORK: Sent: MOVE|"));
      const auto fields =
          common::split_fields(last_found.text.substr(last_found.text.find("MOVE|")));
      auto piece = mirror.game().piece_ptr_at(*rules::parse_square(fields[1]));
      ASSERT_TRUE(piece);
      shell::play_bot_move(mirror,
                           shell::build_move(mirror, *piece, *rules::parse_square(fields[2])));
    }
    // Pete's game, started late, plays along.
    if (!game_finished(mirror)) {
      EXPECT_TRUE(await("Pete", "NETWORK MOVE ACCEPTED: "));
    }
    host_command("PAUSE_GAME", "GAME_PAUSED");
    for (const std::string name : {"Hana", "Cy", "Dee", "Pete"}) {
      ASSERT_TRUE(await(name, "NETWORK GAME: Selection cleared on pause."));
    }
    sync();
    for (const std::string name : {"Cy", "Dee", "Pete"}) {
      ASSERT_TRUE(await(name, "NETWORK GAME: Game state synchronized."));
    }
    const Json host_moves = saved_moves("Hana");
    ASSERT_TRUE(host_moves.is_array());
    for (const std::string name : {"Cy", "Dee", "Pete"})
      EXPECT_EQ(saved_moves(name), host_moves) << name;
  }

  EXPECT_EQ(games["Hana"]->log.count_prefix("LOBBY COMMAND IGNORED"), 0u);

  // The host ends the game: all four game programs close by themselves.
  hana.send("END_GAME");
  for (const std::string name : {"Hana", "Cy", "Dee", "Pete"}) {
    EXPECT_EQ(games[name]->wait(10s), 0) << name << "\n" << games[name]->log.dump();
    EXPECT_TRUE(await(name, "NETWORK GAME: Server ended the game.")) << name;
  }
  std::cout << "[ latency ] click to arrival in the other games (loopback): " << latency.summary()
            << std::endl;
}

// The same four games in a session of the internet relay (quatrane-relay):
// the lobbies speak WebSocket to it, the games reach it as "SESSION:{id}".
class RelayPlay : public NetworkPlay {
 protected:
  static constexpr const char* SESSION = "5E55A001";
  static constexpr const char* PASSWORD = "tess1";

  void start_server() override {
    server = std::make_unique<ChildProcess>(BIN + "/quatrane-relay",
                                            std::vector<std::string>{"--port", "0"},
                                            std::map<std::string, std::string>{});
    ASSERT_TRUE(server->started());
    auto at = server->log.wait_prefix("PORT ");
    ASSERT_TRUE(at) << server->log.dump();
    port = static_cast<std::uint16_t>(std::stoi(server->log.at(*at).text.substr(5)));
    ASSERT_GT(port, 0);
    proxy = std::make_unique<CuttableProxy>(port);
  }
  std::string server_address() const override { return "SESSION:" + session_id; }
  std::map<std::string, std::string> server_env(bool through_proxy) const override {
    return {{"QUATRANE_RELAY_URL", relay_url(through_proxy)}};
  }
  std::string relay_url(bool through_proxy = false) const {
    return "ws://127.0.0.1:" + std::to_string(through_proxy ? proxy->port() : port);
  }

  // The host opens the session on its path; the others join by its password.
  void host_lobby() {
    ASSERT_TRUE(hana.connect_ws(relay_url() + "/game/" + SESSION));
    hana.send(std::string("HOST|Hana|") + PASSWORD + "|PRIVATE");
    auto welcome = hana.log.wait_prefix("WELCOME|");
    ASSERT_TRUE(welcome) << hana.log.dump();
    EXPECT_EQ(hana.log.at(*welcome).text, std::string("WELCOME|Hana|HOST|") + SESSION);
    session_id = SESSION;
  }
  void join_lobby(ProtocolPeer& lobby, const std::string& name, const std::string& player_id) {
    ASSERT_TRUE(lobby.connect_ws(relay_url() + "/join?password=" + PASSWORD));
    lobby.send("JOIN|" + name + "|" + player_id);
    auto welcome = lobby.log.wait_prefix("WELCOME|");
    ASSERT_TRUE(welcome) << lobby.log.dump();
    EXPECT_EQ(lobby.log.at(*welcome).text, "WELCOME|" + name + "|" + player_id + "|" + SESSION);
    ASSERT_TRUE(hana.log.wait_prefix("JOIN|" + name + "|"));
  }
  // The relay passes a host word on to the other lobbies, not back: the
  // step is done once the last lobby has it.
  void host_says(const std::string& line) {
    const std::size_t from = cy2.log.size();
    hana.send(line);
    ASSERT_TRUE(cy2.log.wait_prefix(std::string(common::message_word(line)), from))
        << line << "\n"
        << cy2.log.dump();
  }
  // A game started now asks the host's game for the running game; wait for
  // it to be there, and for Pete to have taken the same state (sent to every
  // game) before anyone moves again.
  void start_late(const std::string& name) {
    const int before = pete_game->count("NETWORK GAME: Game state synchronized.");
    for (auto& [n, g] : games) cursor[n] = g->log.size();
    start_game(name, false);
    ASSERT_TRUE(await(name, "GAME NETWORK: Received board assignments"));
    ASSERT_TRUE(await(name, "NETWORK GAME: Game state synchronized."));
    ASSERT_TRUE(await("Hana", "NETWORK GAME: Sending current game state to server."));
    ASSERT_TRUE(pump_until(
        [&] { return pete_game->count("NETWORK GAME: Game state synchronized.") > before; }));
  }
};

TEST_F(RelayPlay, FourGamesPlayOneGameThroughTheRelay) {
  host_lobby();
  join_lobby(pete, "Pete", "A1B2C3D4");
  join_lobby(cy1, "Cy", "C1C2C3C4");
  join_lobby(cy2, "Dee", "D1D2D3D4");
  for (const auto& [board, owner] :
       {std::pair{'W', "AI"}, {'B', "AI"}, {'R', "Pete"}, {'G', "Pete"}})
    *owners.owner(board) = owner;
  host_says(common::make_board_assignments(owners));
  host_says("START_GAME");

  pete_game = std::make_unique<testing::HeadlessGame>("Pete", fs::path(root) / "Pete_peer", false);
  pete_game->start(owners, port, server_address(), relay_url());
  start_game("Cy", false);
  ASSERT_TRUE(await("Cy", "GAME NETWORK: Received board assignments"));
  ASSERT_TRUE(await(
      "Cy",
      "NETWORK PLAYER CONTROL: {'W': 'network', 'R': 'network', 'B': 'network', 'G': 'network'}"));
  start_game("Hana", true);
  ASSERT_TRUE(await(
      "Hana",
      "NETWORK PLAYER CONTROL: {'W': 'ai_easy', 'R': 'network', 'B': 'ai_easy', 'G': 'network'}"));

  play(16, {"Cy"});
  if (HasFatalFailure()) return;

  // Dee's game starts late and gets the running game from the host's game.
  start_late("Dee");
  if (HasFatalFailure()) return;
  play(8, {"Cy", "Dee"});
  if (HasFatalFailure()) return;

  // Until a quiet moment: Pete's turn, so nobody moves until he does.
  for (int n = 0;
       n < 4 && !game_finished(pete_game->shell) &&
       !shell::is_human_player(pete_game->shell.player_control, pete_game->shell.current_turn());
       ++n) {
    play(1, {"Cy", "Dee"});
    if (HasFatalFailure()) return;
  }
  {
    const Json expected = peer_moves();
    EXPECT_GE(expected.size(), 24u);
    for (const std::string name : {"Hana", "Cy", "Dee"}) {
      EXPECT_EQ(saved_moves(name), expected) << name;
    }
  }
  EXPECT_EQ(games["Hana"]->log.count_prefix("LOBBY COMMAND IGNORED"), 0u);

  // The host lobby ends the game: every game program closes by itself.
  hana.send("END_GAME");
  for (const std::string name : {"Hana", "Cy", "Dee"}) {
    EXPECT_EQ(games[name]->wait(10s), 0) << name << "\n" << games[name]->log.dump();
    EXPECT_TRUE(await(name, "NETWORK GAME: Server ended the game.")) << name;
  }
  std::cout << "[ latency ] through the relay, send to arrival in the other games (loopback): "
            << latency.summary() << std::endl;
}

}  // namespace
}  // namespace quatrane::net

#endif
