// Our game link against our LAN server, in one process over loopback: seeded
// random session traffic (pauses, resumes, board changes, syncs, moves by
// the board owners' screens and by the host's bots) must leave every game in
// step with the server (owners, pause) and with each other (move records).
#include <gtest/gtest.h>

#include <random>

#include "common/log.h"
#include "game/net/net_link.h"
#include "game/net/shell_link_host.h"
#include "game/net/tests/headless_game.h"
#include "game/net/tests/link_fixture.h"
#include "game/net/tests/process_harness.h"
#include "game/shell/ai_turn.h"
#include "game/shell/tests/records_test_util.h"
#include "lobby/server/server.h"
#include "rules/legality.h"

namespace quatrane::net {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::ProtocolPeer;

// Hana hosts. The order matters: index 0 is the host's lobby connection and the host's screen,
// which the other games are compared with.
const std::vector<std::string> PLAYERS{"Hana", "Ann", "Bo", "Cy"};

// A screen of the traffic: a headless game whose console lines are sorted.
struct Screen : testing::HeadlessGame {
  Screen(const std::string& name, const std::filesystem::path& dir, bool is_host)
      : HeadlessGame(name, dir, is_host) {
    // Replaces the hook the base constructor set, so it must go on filling lines itself; the
    // failure dump reads them.
    shell.hooks.console_line = [this](std::string_view l) {
      if (l == "NETWORK GAME: Game state synchronized.") ++synced;
      lines.emplace_back(l);
      // Kept apart so the end of the test can check that just the expected kind of refusal turned
      // up.
      if (l.find("FAILED") != std::string_view::npos ||
          l.find("MISSING") != std::string_view::npos ||
          l.find("REJECTED") != std::string_view::npos)
        problems.emplace_back(l);
    };
  }
  std::vector<std::string> problems;
  int synced = 0;
};

class GameLinkAndLanServer : public ::testing::TestWithParam<unsigned> {};

// Starts a server, four lobby connections and four game screens, then runs up to 160 random steps:
// pause or resume, reassign a board, sync, or play a move. Each step ends in settle, which waits
// for the games to agree with the server and with each other.
TEST_P(GameLinkAndLanServer, SeededSessionTrafficKeepsEveryGameInStep) {
  shell::testing::TempFolder tmp;
  common::set_callback([](const std::string&) {});  // the server's log lines
  server::ServerOptions options;
  options.host = "127.0.0.1";
  // Port 0 lets the system pick a free port, so it is read back once the server has started.
  options.port = 0;
  server::ServerController controller(options);
  ASSERT_TRUE(controller.start());
  const std::uint16_t port = controller.server().port();

  std::vector<std::unique_ptr<ProtocolPeer>> lobbies;
  for (const auto& name : PLAYERS) {
    auto lobby = std::make_unique<ProtocolPeer>();
    ASSERT_TRUE(lobby->connect(port));
    // Hana sends HOST|Hana||PRIVATE and the others NAME|Ann and so on; waiting for each WELCOME
    // keeps the joins in list order.
    lobby->send((name == "Hana" ? "HOST|" : "NAME|") + name + (name == "Hana" ? "||PRIVATE" : ""));
    ASSERT_TRUE(lobby->log.wait_prefix("WELCOME|"));
    lobbies.push_back(std::move(lobby));
  }
  ProtocolPeer& host_lobby = *lobbies[0];
  common::BoardAssignments owners;
  const char* first[] = {"Hana", "Ann", "Bo", "Cy"};
  for (int i = 0; i < 4; ++i) {
    const char board = common::ASSIGNMENT_ORDER[i];
    host_lobby.send(std::string("ASSIGN_BOARD|") + board + "|" + first[i]);
    *owners.owner(board) = first[i];
  }
  host_lobby.send("START_GAME");
  ASSERT_TRUE(eventually([&] { return controller.server().snapshot().game_state == "PLAYING"; }));

  std::vector<std::unique_ptr<Screen>> screens;
  for (const auto& name : PLAYERS) {
    screens.push_back(
        std::make_unique<Screen>(name, std::filesystem::path(tmp.path()) / name, name == "Hana"));
    screens.back()->start(owners, port);
  }
  auto frames = [&] {
    for (auto& s : screens) s->frame();
  };
  auto in_step = [&](const server::SessionSnapshot& snap) {
    const bool paused = snap.game_state == "PAUSED";
    const auto& moves = screens[0]->shell.turn.game_metadata.moves;
    for (auto& s : screens) {
      if (s->shell.network.paused != paused) return false;
      // Owners are compared only while the game is not paused, so a board reassigned during a
      // pause is checked by the first settle after the resume.
      if (!paused && !(s->owners() == snap.boards)) return false;
      if (s->shell.turn.game_metadata.moves != moves) {
        return false;
      }
    }
    return true;
  };
  auto settle = [&](const std::string& what) {
    // Screens advance only when frame is called, so each poll runs a frame on all four and then
    // takes a fresh server snapshot.
    bool ok = eventually(
        [&] {
          frames();
          return in_step(controller.server().snapshot());
        },
        10s);
    // This text is built only on failure: the last 25 console lines of each screen, so 40 lines
    // start at index 15, each cut to 150 characters.
    ASSERT_TRUE(ok) << "after " << what << [&] {
      std::string out;
      for (auto& sc : screens) {
        out += "\n== " + sc->shell.network.settings.local_player_name.value_or("") + " plies " +
               std::to_string(sc->shell.turn.move_history.size()) + " turn " +
               sc->shell.current_turn() + "\n";
        const auto& l = sc->lines;
        for (std::size_t i = l.size() > 25 ? l.size() - 25 : 0; i < l.size(); ++i)
          out += "  " + l[i].substr(0, 150) + "\n";
      }
      return out;
    }();
  };
  // Every game connection is registered before the traffic begins.
  ASSERT_TRUE(eventually([&] {
    frames();
    const auto snap = controller.server().snapshot();
    return std::count_if(snap.players.begin(), snap.players.end(),
                         [](const auto& p) { return p.has_game; }) == 4;
  }));
  settle("start");

  std::mt19937 rng(GetParam());
  // AI is listed twice, so it is drawn about two times in seven, against one in seven for each
  // player.
  const std::vector<std::string> owner_choices{"Hana", "Ann", "Bo", "Cy", "AI", "AI", ""};
  int moves_made = 0, syncs = 0, reassigned = 0;
  for (int step = 0; step < 160; ++step) {
    const auto snap = controller.server().snapshot();
    const bool paused = snap.game_state == "PAUSED";
    const int roll = static_cast<int>(rng() % 100);
    std::string what;
    // The bands depend on paused: below 8 toggles the pause; 8 to 19 reassigns a board when paused
    // but syncs when running; 20 to 24 syncs in both; 25 and up plays when running and does
    // nothing when paused.
    if (roll < 8) {
      what = paused ? "RESUME_GAME" : "PAUSE_GAME";
      host_lobby.send(what);
      ASSERT_TRUE(eventually(
          [&] { return (controller.server().snapshot().game_state == "PAUSED") != paused; }));
    } else if (roll < 20 && paused) {
      const char board = common::ASSIGNMENT_ORDER[rng() % 4];
      const std::string owner = owner_choices[rng() % owner_choices.size()];
      what = std::string("ASSIGN_BOARD|") + board + "|" + owner;
      host_lobby.send(what);
      // Needed before settle, because in_step ignores owners during a pause and could pass before
      // the server had applied the change.
      ASSERT_TRUE(
          eventually([&] { return *controller.server().snapshot().boards.owner(board) == owner; }));
      ++reassigned;
    } else if (roll < 25) {
      // A sync is waited for: a move made while the host's state is on its
      // way can be undone in the mover's own game (see the report of this
      // link), which is not what this traffic checks.
      what = "SYNC_GAME";
      // Copied before the request goes out, so the wait ends only when every screen has printed a
      // new sync line rather than an old one.
      std::vector<int> before;
      for (auto& sc : screens) before.push_back(sc->synced);
      host_lobby.send(what);
      ASSERT_TRUE(eventually([&] {
        frames();
        for (std::size_t i = 0; i < screens.size(); ++i) {
          if (screens[i]->synced <= before[i]) return false;
        }
        return true;
      })) <<
          [&] {
            std::string out;
            for (std::size_t i = 0; i < screens.size(); ++i)
              out += std::to_string(before[i]) + "->" + std::to_string(screens[i]->synced) + " ";
            return out;
          }();
      ++syncs;
    } else if (!paused) {
      // The colour to move is played at its owner's screen, if it has one.
      const rules::Color color = screens[0]->shell.current_turn();
      Screen& host_screen = *screens[0];
      // The legal-move check keeps the wait below from running out on a colour that cannot move.
      if (shell::is_ai_player(host_screen.shell.player_control, color) &&
          !rules::get_all_legal_moves(color, host_screen.shell.game()).empty()) {
        // A bot board: the host's bot plays it.
        const auto before = host_screen.bot_moves;
        what = "bot move";
        ASSERT_TRUE(eventually([&] {
          frames();
          return host_screen.bot_moves > before;
        }));
      }
      for (auto& s : screens) {
        if (s->shell.turn.game_over || !shell::is_human_player(s->shell.player_control, color))
          continue;
        auto legal = rules::get_all_legal_moves(color, s->shell.game());
        if (legal.empty()) break;
        const auto& m = legal[rng() % legal.size()];
        what = "move " + rules::square_text(m.from_pos) + " -> " + rules::square_text(m.to_pos);
        // The first click selects and the second plays; the history must grow by exactly one,
        // which catches a click that was ignored.
        const auto before = s->shell.turn.move_history.size();
        shell::handle_board_click(s->shell, m.from_pos);
        shell::handle_board_click(s->shell, m.to_pos);
        ASSERT_EQ(s->shell.turn.move_history.size(), before + 1) << what;
        if (s->shell.turn.promotion_pending) {
          // The promotion completes the move just played, so it is not counted again in
          // moves_made.
          shell::choose_promotion(s->shell, shell::PROMOTION_CHOICES[rng() % 4]);
        }
        ++moves_made;
        break;
      }
    }
    // Empty when paused with a roll of 25 or more, or when no screen could play the colour; the
    // frames are still run and compared.
    if (what.empty()) what = "frames";
    settle(what + " (step " + std::to_string(step) + ")");
    if (screens[0]->shell.turn.game_over) {
      std::cout << "[ traffic ] the game ended at step " << step << std::endl;
      break;
    }
  }
  // Every move made at a screen is in every game; the only refusals are
  // the movers' own copies coming back.
  EXPECT_EQ(static_cast<int>(screens[0]->shell.turn.move_history.size()),
            moves_made + screens[0]->bot_moves);
  for (auto& sc : screens) {
    for (auto& p : sc->problems)
      EXPECT_TRUE(p.starts_with("NETWORK MOVE REJECTED: No piece at ")) << p;
  }
  // These minimums fail a seed whose traffic hardly exercised anything.
  EXPECT_GT(moves_made, 10);
  EXPECT_GT(syncs, 2);
  EXPECT_GT(reassigned, 2);
  std::cout << "[ traffic ] " << screens[0]->shell.turn.move_history.size() << " plies, "
            << moves_made << " by owners' screens, " << screens[0]->bot_moves << " by bots, "
            << syncs << " syncs, " << reassigned << " board changes" << std::endl;
  // Links close while the server is still up, then the lobbies, then the server; the log callback
  // is reset last so shutdown lines stay silent too.
  screens.clear();
  lobbies.clear();
  controller.stop();
  common::set_callback({});
}

INSTANTIATE_TEST_SUITE_P(Seeds, GameLinkAndLanServer, ::testing::Values(7u, 11u));

}  // namespace
}  // namespace quatrane::net
