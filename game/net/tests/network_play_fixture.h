// The end-to-end fixture: a session server as a child process, the four
// lobbies played by the test as protocol peers, real QuatraneGame processes
// under SDL's dummy drivers (each with its own data folder) and one board
// owner's game (Pete's) built from our own link over a headless shell, whose
// frames run whenever the test waits. The steps both servers share (play,
// pause, the same records, a late game, the end) live here; a server's own
// words are the virtual hooks.
#pragma once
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

namespace quatrane::net::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;

inline const std::string BIN = QUATRANE_BIN_DIR;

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
  virtual void host_command(const std::string& line, const std::string& answer) {
    const std::size_t from = hana.log.size();
    hana.send(line);
    ASSERT_TRUE(hana.log.wait_prefix(answer, from)) << line << "\n" << hana.log.dump();
  }

  // The host's Sync: the host's game answers with its state, which the
  // server hands to the games (the host lobby hears nothing back).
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
    if (state_comes_back_to_its_sender()) {
      ASSERT_TRUE(await("Hana", "NETWORK GAME: Game state synchronized."));
    }
    if (pete_game && pete_game->link) {
      ASSERT_TRUE(pump_until([&] { return applied() > before; }));
    }
  }

  // The LAN server hands a game state to every game, the host's included;
  // the relay only to the other games.
  virtual bool state_comes_back_to_its_sender() const { return true; }

  // The game's server address and the environment that points it there.
  virtual std::string server_address() const { return "127.0.0.1"; }
  virtual std::map<std::string, std::string> server_env(bool through_proxy) const {
    return {{LAN_PORT_ENV, std::to_string(through_proxy ? proxy->port() : port)}};
  }

  // The relay address Pete's headless game is given; none on LAN.
  virtual std::string peer_relay_url() const { return ""; }

  // Pete's game (played by the test) and Cy's (through the forwarder) join
  // first, then the host's; a first stretch of play around a pause follows.
  // Callers check HasFatalFailure() afterwards.
  void open_the_game() {
    pete_game =
        std::make_unique<testing::HeadlessGame>("Pete", fs::path(root) / "Pete_peer", false);
    pete_game->start(owners, port, server_address(), peer_relay_url());
    start_game("Cy", false, /*through_proxy=*/true);
    ASSERT_TRUE(await("Cy", "GAME NETWORK: Received board assignments"));
    ASSERT_TRUE(await("Cy",
                      "NETWORK PLAYER CONTROL: {'W': 'network', 'R': 'network', 'B': 'network', "
                      "'G': 'network'}"));
    start_game("Hana", true);
    ASSERT_TRUE(await("Hana",
                      "NETWORK PLAYER CONTROL: {'W': 'ai_easy', 'R': 'network', 'B': 'ai_easy', "
                      "'G': 'network'}"));
    play(12, {"Cy"});
    if (HasFatalFailure()) return;
    pause_and_resume({"Cy"});
    if (HasFatalFailure()) return;
    play(6, {"Cy"});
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
      const std::size_t record_at = s.turn.game_metadata.moves.size();
      const std::size_t pete_line_at = pete_game->lines.size();
      bool promoted = false;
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
        promoted = s.turn.promotion_pending != nullptr;
        if (promoted) shell::choose_promotion(s, rules::PieceType::Queen);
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
        // A bot's pawn on its promotion square: the host's promotion follows
        // the move (a record of its own), and Pete must have it before he
        // plays on. Only this move's records count: by now the next move
        // may be in too.
        const auto& records = s.turn.game_metadata.moves;
        const auto piece = s.game().piece_ptr_at(*rules::parse_square(to));
        const bool waiting = piece && rules::pawn_reached_promotion(*piece);
        promoted =
            waiting || (records.size() > record_at + 1 && records[record_at + 1].promotion_only);
        if (waiting) {
          ASSERT_TRUE(pump_until([&] {
            return std::any_of(pete_game->lines.begin() + pete_line_at, pete_game->lines.end(),
                               [&](const std::string& l) {
                                 return l.starts_with("NETWORK PROMOTION: ") &&
                                        l.find(" at " + to + " -> ") != std::string::npos;
                               });
          })) << "Pete never got the promotion at "
              << to;
        }
      }
      for (const auto& name : receivers) {
        ASSERT_TRUE(await(name, "NETWORK MOVE ACCEPTED: " + from + " -> " + to));
        latency.add(made, last_found.at);
      }
      if (promoted) {
        for (const auto& name : receivers) ASSERT_TRUE(await(name, "NETWORK PROMOTION: "));
      }
    }
  }
  // Over, or the colour to move has no move left (the rules end such a game).
  static bool game_finished(shell::GameShell& s) {
    return s.turn.game_over || rules::get_all_legal_moves(s.current_turn(), s.game()).empty();
  }

  testing::SteadyTime pete_arrival() { return std::chrono::steady_clock::now(); }

  // A game has taken the pause sent after its cursor and stands paused. A
  // game that took a resume and this pause in one frame shows no new pause:
  // its last pause or resume line is then still the earlier pause.
  bool await_paused(const std::string& name) {
    if (!await(name, "GAME NETWORK: Game paused.")) return false;
    const LineLog& log = games.at(name)->log;
    const bool paused = pump_until([&] {
      for (std::size_t i = log.size(); i-- > 0;) {
        const std::string line = log.at(i).text;
        if (line == "NETWORK GAME: Resuming play.") return false;
        if (line == "NETWORK GAME: Selection cleared on pause.") return true;
      }
      return false;
    });
    EXPECT_TRUE(paused) << name << " never stood paused\n" << log.dump();
    return paused;
  }

  // What the host's side does once a board owner's game connection is gone:
  // the LAN server pauses the game by itself.
  virtual void owner_game_lost(const std::string& /*name*/) {
    ASSERT_TRUE(await("Hana", "NETWORK GAME: Selection cleared on pause."));
  }

  // Pause: nobody plays; the host's bots stop; resume lets them go on.
  void pause_and_resume(const std::vector<std::string>& followers) {
    host_command("PAUSE_GAME", "GAME_PAUSED");
    ASSERT_TRUE(await("Hana", "NETWORK GAME: Selection cleared on pause."));
    for (const auto& name : followers)
      ASSERT_TRUE(await(name, "NETWORK GAME: Selection cleared on pause."));
    ASSERT_TRUE(pump_until([&] { return pete_game->shell.network.paused; }));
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
    for (const auto& name : followers) ASSERT_TRUE(await(name, "NETWORK GAME: Resuming play."));
  }

  // Plays on until a quiet moment (Pete's turn, so nobody moves until he
  // does); then every game holds the same move records as Pete's.
  void quiet_moment_and_same_records(const std::vector<std::string>& names, std::size_t at_least) {
    const std::vector<std::string> followers(names.begin() + 1, names.end());
    for (int n = 0;
         n < 4 && !game_finished(pete_game->shell) &&
         !shell::is_human_player(pete_game->shell.player_control, pete_game->shell.current_turn());
         ++n) {
      play(1, followers);
      if (HasFatalFailure()) return;
    }
    ASSERT_TRUE(
        game_finished(pete_game->shell) ||
        shell::is_human_player(pete_game->shell.player_control, pete_game->shell.current_turn()));
    const Json expected = peer_moves();
    EXPECT_TRUE(expected.size() >= at_least || game_finished(pete_game->shell)) << expected.size();
    for (const std::string& name : names) EXPECT_EQ(saved_moves(name), expected) << name;
  }

  // Pete hands his boards to bots and starts his own game program late. Its
  // test-run link closes; its shell stays as the test's own copy of the
  // game, following the host's moves from here. The host's bots play all
  // four boards; after a pause and the host's Sync all four games save the
  // same records.
  void pete_hands_over_and_starts_his_game(const std::vector<std::string>& others) {
    {
      std::ofstream peer(fs::path(root) / "Pete_peer.out");
      for (auto& l : pete_game->lines) peer << l << "\n";
    }
    pete_game->link.reset();
    shell::GameShell& mirror = pete_game->shell;
    mirror.hooks.send_move = nullptr;
    mirror.hooks.send_promote = nullptr;
    mirror.network.settings.network_game = false;
    owner_game_lost("Pete");
    if (HasFatalFailure()) return;
    for (const char* board : {"R", "G"}) {
      *owners.owner(board[0]) = "AI";
      host_command(std::string("ASSIGN_BOARD|") + board + "|AI", "BOARD_ASSIGNMENTS|");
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
    // waits for the game it was sent from, not for the others: the Sync
    // below is what brings them all to the same records here.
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
    std::vector<std::string> all{"Hana", "Pete"};
    all.insert(all.end(), others.begin(), others.end());
    for (const std::string& name : all) cursor[name] = games.at(name)->log.size();
    host_command("PAUSE_GAME", "GAME_PAUSED");
    for (const std::string& name : all) ASSERT_TRUE(await_paused(name));
    sync();
    const std::vector<std::string> followers(all.begin() + 1, all.end());
    for (const std::string& name : followers) {
      ASSERT_TRUE(await(name, "NETWORK GAME: Game state synchronized."));
    }
    const Json host_moves = saved_moves("Hana");
    ASSERT_TRUE(host_moves.is_array());
    for (const std::string& name : followers) EXPECT_EQ(saved_moves(name), host_moves) << name;
  }

  // The host lobby ends the game: every game program closes by itself.
  void host_ends_the_game(const std::vector<std::string>& names) {
    EXPECT_EQ(games["Hana"]->log.count_prefix("LOBBY COMMAND IGNORED"), 0u);
    hana.send("END_GAME");
    for (const std::string& name : names) {
      EXPECT_EQ(games[name]->wait(10s), 0) << name << "\n" << games[name]->log.dump();
      EXPECT_TRUE(await(name, "NETWORK GAME: Server ended the game.")) << name;
    }
  }

  // Every game saves through its standard input; answers the move records.
  Json saved_moves(const std::string& name) {
    const std::string path = (fs::path(root) / (name + "_final.json")).string();
    games.at(name)->write_line(common::make_save_game(path));
    if (!await(name, "GAME SAVED: " + path)) return Json();
    std::ifstream in(path);
    Json saved = Json::parse(in, nullptr, false);
    return saved.is_object() ? saved["game_metadata"]["moves"] : Json();
  }
  Json peer_moves() { return pete_game->shell.turn.game_metadata.to_json()["moves"]; }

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

}  // namespace quatrane::net::testing

#endif
