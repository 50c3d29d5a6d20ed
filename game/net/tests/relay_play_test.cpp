// Network play end to end through the internet relay (quatrane-relay): the
// lobbies speak WebSocket to it as our lobby does (the host on the session's
// path, the others by the game's password or by asking the host), the games
// reach it as "SESSION:{id}". Moves of the host's bots and of Pete reach
// every game; a cut connection, a killed and restarted game and a late game
// get the running game from the host's game; pause stops play; the saved
// games agree; END_GAME from the host lobby closes every game. The time from
// a move's send to its arrival in the other games is printed.
#ifndef _WIN32

#include "game/net/tests/network_play_fixture.h"

namespace quatrane::net {
namespace {

using testing::NetworkPlay;
using testing::ProtocolPeer;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class RelayPlay : public NetworkPlay {
 protected:
  static constexpr const char* SESSION = "5E55A001";
  static constexpr const char* PASSWORD = "tess1";

  void start_server() override {
    server = std::make_unique<testing::ChildProcess>(testing::BIN + "/quatrane-relay",
                                                     std::vector<std::string>{"--port", "0"},
                                                     std::map<std::string, std::string>{});
    ASSERT_TRUE(server->started());
    auto at = server->log.wait_prefix("PORT ");
    ASSERT_TRUE(at) << server->log.dump();
    port = static_cast<std::uint16_t>(std::stoi(server->log.at(*at).text.substr(5)));
    ASSERT_GT(port, 0);
    proxy = std::make_unique<testing::CuttableProxy>(port);
  }
  bool state_comes_back_to_its_sender() const override { return false; }
  std::string server_address() const override { return "SESSION:" + session_id; }
  std::map<std::string, std::string> server_env(bool through_proxy) const override {
    return {{"QUATRANE_RELAY_URL", relay_url(through_proxy)}};
  }
  std::string peer_relay_url() const override { return relay_url(); }
  std::string relay_url(bool through_proxy = false) const {
    return "ws://127.0.0.1:" + std::to_string(through_proxy ? proxy->port() : port);
  }

  // The relay passes a host word on to the other lobbies (and the games),
  // never back to the host: a step is done once Cy's lobby has it. An
  // assignment is followed by the whole table, as our lobby sends it.
  void host_command(const std::string& line, const std::string& /*answer*/) override {
    const std::string word(common::message_word(line));
    const std::size_t from = cy1.log.size();
    hana.send(line);
    if (word == "ASSIGN_BOARD") hana.send(common::make_board_assignments(owners));
    ASSERT_TRUE(cy1.log.wait_prefix(word == "ASSIGN_BOARD" ? "BOARD_ASSIGNMENTS|" : word, from))
        << line << "\n"
        << cy1.log.dump();
  }
  // The relay tells the host lobby; our lobby pauses when the game was a
  // board owner's.
  void owner_game_lost(const std::string& name) override {
    ASSERT_TRUE(hana.log.wait_prefix("GAME_DISCONNECTED|" + name, hana_seen));
    hana_seen = hana.log.size();
    host_command("PAUSE_GAME", "");
    ASSERT_TRUE(await("Hana", "NETWORK GAME: Selection cleared on pause."));
  }

  // The host opens the session on its own path.
  void host_lobby() {
    ASSERT_TRUE(hana.connect_ws(relay_url() + "/game/" + SESSION));
    hana.send(std::string("HOST|Hana|") + PASSWORD + "|PRIVATE");
    auto welcome = hana.log.wait_prefix("WELCOME|");
    ASSERT_TRUE(welcome) << hana.log.dump();
    EXPECT_EQ(hana.log.at(*welcome).text, std::string("WELCOME|Hana|HOST|") + SESSION);
    session_id = SESSION;
    players = {"Hana"};
  }
  // A lobby joins by the game's password, or asks on the session's path and
  // the host admits it; the host lobby then sends the player list.
  void join_lobby(ProtocolPeer& lobby, const std::string& name, const std::string& player_id,
                  bool ask_the_host) {
    if (ask_the_host) {
      ASSERT_TRUE(lobby.connect_ws(relay_url() + "/game/" + SESSION));
      lobby.send("REQUEST_JOIN|" + name + "|" + player_id);
      auto waiting = lobby.log.wait_prefix("REQUEST_WAITING|");
      ASSERT_TRUE(waiting) << lobby.log.dump();
      auto asked = hana.log.wait_prefix("JOIN_REQUEST|");
      ASSERT_TRUE(asked) << hana.log.dump();
      const auto fields = common::split_fields(hana.log.at(*asked).text);
      ASSERT_EQ(fields.size(), 4u);
      EXPECT_EQ(fields[2], name);
      EXPECT_EQ(fields[3], "watcher");  // the game has started
      hana.send("ADMIT|" + fields[1]);
    } else {
      ASSERT_TRUE(lobby.connect_ws(relay_url() + "/join?password=" + PASSWORD));
      lobby.send("JOIN|" + name + "|" + player_id);
    }
    auto welcome = lobby.log.wait_prefix("WELCOME|");
    ASSERT_TRUE(welcome) << lobby.log.dump();
    EXPECT_EQ(lobby.log.at(*welcome).text, "WELCOME|" + name + "|" + player_id + "|" + SESSION);
    ASSERT_TRUE(hana.log.wait_prefix("JOIN|" + name + "|" + player_id));
    players.push_back(name);
    std::string list = "PLAYER_LIST";
    for (const auto& p : players) list += "|" + p;
    hana.send(list);
    ASSERT_TRUE(lobby.log.wait_prefix(list));
  }

  // A game started now asks the host's game for the running game: wait for
  // it to be there, and for Pete's game to have taken the same state (it goes
  // to every game) before anyone moves again.
  void start_late(const std::string& name, bool through_proxy = false) {
    const int before = pete_game->count("NETWORK GAME: Game state synchronized.");
    for (auto& [n, g] : games) cursor[n] = g->log.size();
    start_game(name, false, through_proxy);
    ASSERT_TRUE(await(name, "GAME NETWORK: Received board assignments"));
    ASSERT_TRUE(await(name, "NETWORK GAME: Game state synchronized."));
    ASSERT_TRUE(await("Hana", "NETWORK GAME: Sending current game state to server."));
    ASSERT_TRUE(pump_until(
        [&] { return pete_game->count("NETWORK GAME: Game state synchronized.") > before; }));
  }

  std::vector<std::string> players;
  std::size_t hana_seen = 0;
};

TEST_F(RelayPlay, FourGamesPlayOneGameThroughTheRelay) {
  // The lobbies meet; the host hands out the boards and starts.
  host_lobby();
  join_lobby(pete, "Pete", "A1B2C3D4", false);
  join_lobby(cy1, "Cy", "C1C2C3C4", false);
  for (const auto& [board, owner] :
       {std::pair{"W", "AI"}, {"B", "AI"}, {"R", "Pete"}, {"G", "Pete"}}) {
    *owners.owner(board[0]) = owner;
    host_command(std::string("ASSIGN_BOARD|") + board + "|" + owner, "");
  }
  host_command("START_GAME", "");

  open_the_game();
  if (HasFatalFailure()) return;

  // Cy's connection is cut and held off while play goes on (Cy only
  // watches, so nothing pauses); once back, Cy's game rejoins and asks the
  // host's game for the running game.
  {
    proxy->hold();
    proxy->cut();
    ASSERT_TRUE(await("Cy", "GAME NETWORK: Receiver stopped."));
    ASSERT_TRUE(await("Cy", "GAME NETWORK: Reconnecting (attempt 1)..."));
    ASSERT_TRUE(hana.log.wait_prefix("GAME_DISCONNECTED|Cy", hana_seen));
    hana_seen = hana.log.size();
    play(4, {});
    if (HasFatalFailure()) return;
    const int before = pete_game->count("NETWORK GAME: Game state synchronized.");
    cursor["Hana"] = games["Hana"]->log.size();
    proxy->release();
    ASSERT_TRUE(await("Cy", "NETWORK GAME: Rejoining the session."));
    ASSERT_TRUE(await("Cy", "NETWORK GAME: Game state synchronized."));
    ASSERT_TRUE(await("Hana", "NETWORK GAME: Sending current game state to server."));
    ASSERT_TRUE(pump_until(
        [&] { return pete_game->count("NETWORK GAME: Game state synchronized.") > before; }));
  }
  play(4, {"Cy"});
  if (HasFatalFailure()) return;

  // Cy's game is killed and started again; Dee asks to join, the host admits
  // her, and her game starts late.
  {
    games["Cy"]->signal(SIGKILL);
    games["Cy"]->wait(5s);
    ASSERT_TRUE(hana.log.wait_prefix("GAME_DISCONNECTED|Cy", hana_seen));
    hana_seen = hana.log.size();
    play(4, {});
    if (HasFatalFailure()) return;
    start_late("Cy", /*through_proxy=*/true);
    if (HasFatalFailure()) return;
    join_lobby(cy2, "Dee", "D1D2D3D4", /*ask_the_host=*/true);
    start_late("Dee");
    if (HasFatalFailure()) return;
  }
  play(8, {"Cy", "Dee"});
  if (HasFatalFailure()) return;
  quiet_moment_and_same_records({"Hana", "Cy", "Dee"}, 38);
  if (HasFatalFailure()) return;

  pete_hands_over_and_starts_his_game({"Cy", "Dee"});
  if (HasFatalFailure()) return;

  host_ends_the_game({"Hana", "Cy", "Dee", "Pete"});
  std::cout << "[ latency ] send to arrival in the other games through the relay (loopback): "
            << latency.summary() << std::endl;
}

}  // namespace
}  // namespace quatrane::net

#endif
