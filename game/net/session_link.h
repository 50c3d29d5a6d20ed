// The network link inside a game session: the session's frame steps call it
// (state requests before the lobby commands; received state, pause,
// assignments, move and promotion after them), and the session's shell and
// records are what it plays on.
#pragma once

#include <memory>

#include "game/net/net_link.h"
#include "game/net/shell_link_host.h"
#include "game/shell/game_session.h"

namespace quatrane::net {

class SessionLink final : public shell::NetworkLink {
 public:
  SessionLink(shell::GameSession& session, ConnectionOptions options, LineSink observer = {});

  // The session prints the end itself.
  bool server_ended_game() override { return link_.game_ended(); }
  void send_requested_game_state(shell::GameSession&) override { link_.before_lobby_commands(); }
  void run_frame(shell::GameSession&, bool simulation_paused) override {
    link_.after_lobby_commands(simulation_paused);
  }

  NetLink& link() { return link_; }

 private:
  ShellLinkHost host_;
  NetLink link_;
};

// The network start-up of a game program whose shell holds network settings:
// the link goes into the session, the shell's sends and the records'
// hand-overs go through it, the connection opens and the player control is
// derived. Answers the link (owned by the session).
SessionLink& start_network_link(shell::GameSession& session, ConnectionOptions options);

}  // namespace quatrane::net
