// A whole network game program without a window: a shell with its records in
// a folder of its own, our link over it, and the host's bots. Tests run its
// frames themselves (a frame of 16 ms on its stepped clock) and read its
// console lines.
#pragma once

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/protocol.h"
#include "game/net/net_link.h"
#include "game/net/shell_link_host.h"
#include "game/shell/ai_turn.h"
#include "game/shell/recordings.h"
#include "game/shell/records.h"
#include "rules/legality.h"

namespace quatrane::net::testing {

struct HeadlessGame {
  HeadlessGame(const std::string& name, const std::filesystem::path& dir, bool is_host)
      : records(shell, shell::records_paths_in(dir)) {
    shell.hooks.console_line = [this](std::string_view l) { lines.emplace_back(l); };
    shell::install_records_hooks(records);
    auto& s = shell.network.settings;
    s.network_game = true;
    s.local_player_name = name;
    s.server_address = "127.0.0.1";
    s.network_is_host = is_host;
    // The host's bots pick among the legal moves in a fixed order of their own.
    bots.choose = [seed = std::hash<std::string>{}(name)](
                      rules::Color color, rules::GameState& game, common::BotLevel,
                      const std::atomic<bool>&) mutable -> std::optional<shell::SquarePair> {
      auto moves = rules::get_all_legal_moves(color, game);
      if (moves.empty()) return std::nullopt;
      const auto& m = moves[seed++ % moves.size()];
      return shell::SquarePair{m.from_pos, m.to_pos};
    };
  }
  ~HeadlessGame() { link.reset(); }

  // On a LAN server's port, or (with `relay_url`) in relay session
  // `server_address` ("SESSION:{id}").
  void start(const common::BoardAssignments& owners, std::uint16_t port,
             const std::string& server_address = "127.0.0.1", const std::string& relay_url = "") {
    for (const auto& [board, owner] : owners.boards)
      shell.network.settings.network_board_owners[board] = owner;
    shell.network.settings.server_address = server_address;
    ConnectionOptions options;
    options.port = port;
    options.relay_url = relay_url;
    link = std::make_unique<NetLink>(host, LineSink{}, options);
    install_link_hooks(shell, records, *link);
    link->start();
  }

  // One frame's network sections and bot step; nothing once the link is gone
  // or the session has ended.
  void frame() {
    if (!link || link->session_ended()) return;
    clock.advance(16);
    link->before_lobby_commands();
    link->after_lobby_commands(false);
    if (shell::run_bot_turn(shell, bots)) ++bot_moves;
  }

  std::size_t plies() const { return shell.turn.move_history.size(); }
  int count(const std::string& line) const {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
  }
  common::BoardAssignments owners() const {
    common::BoardAssignments out;
    for (const auto& [board, owner] : shell.network.settings.network_board_owners)
      *out.owner(board) = owner;
    return out;
  }

  shell::NullShellEvents events;
  shell::ManualClock clock{1000};
  shell::GameShell shell{events, clock};
  shell::Records records;
  ShellLinkHost host{shell, records};
  shell::BotContext bots;
  std::unique_ptr<NetLink> link;
  std::vector<std::string> lines;
  int bot_moves = 0;
};

}  // namespace quatrane::net::testing
