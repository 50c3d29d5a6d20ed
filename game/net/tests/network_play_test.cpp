// Network play end to end through the LAN session server (quatrane-tool
// lan-server): moves of the host's bots and of Pete must reach every game; a
// cut connection, a killed and restarted client and a late client catch up;
// pause stops play; END_GAME closes every game. The time from a move's
// click (or the bot's send) to its arrival in the other games is printed.
#ifndef _WIN32

#include "game/net/tests/network_play_fixture.h"

namespace quatrane::net {
namespace {

using testing::NetworkPlay;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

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

  open_the_game();
  if (HasFatalFailure()) return;

  // Cy's connection is cut on the server's side and held off while play goes
  // on; once back, Cy rejoins, and the host's Sync brings the game.
  {
    proxy->hold();
    proxy->cut();
    ASSERT_TRUE(await("Cy", "GAME NETWORK: Receiver stopped."));
    ASSERT_TRUE(await("Cy", "GAME NETWORK: Reconnecting (attempt 1)..."));
    ASSERT_TRUE(hana.log.wait_prefix("GAME_PAUSED", 0));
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
  quiet_moment_and_same_records({"Hana", "Cy", "Dee"}, 38);
  if (HasFatalFailure()) return;

  // Pete hands his boards to bots and starts his own game program late.
  pete_hands_over_and_starts_his_game({"Cy", "Dee"});
  if (HasFatalFailure()) return;

  host_ends_the_game({"Hana", "Cy", "Dee", "Pete"});
  std::cout << "[ latency ] click to arrival in the other games (loopback): " << latency.summary()
            << std::endl;
}

}  // namespace
}  // namespace quatrane::net

#endif
