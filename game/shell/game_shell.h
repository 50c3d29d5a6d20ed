// The game shell: one object that owns the state of a game in play and who
// plays it. The frame loop, the bots, the records, the network link and the
// tests each drive it through the free functions of turns.h.
#pragma once

#include "game/shell/clock.h"
#include "game/shell/network_state.h"
#include "game/shell/player_control.h"
#include "game/shell/shell_events.h"
#include "game/shell/turn_state.h"

namespace quatrane::shell {

class GameShell {
 public:
  // Starts with the start position, White to move and fresh game metadata.
  // events and clock must outlive the shell (or be replaced first).
  GameShell(ShellEvents& events, const Clock& clock);

  TurnState turn;
  PlayerControl player_control;
  NetworkState network;
  // The recording switch: while off, promotions are not entered into the
  // move list (move records are still appended).
  bool recording_enabled = true;
  ShellHooks hooks;

  ShellEvents* events;
  const Clock* clock;

  // Convenience for callers that think in the game's terms.
  rules::GameState& game() { return turn.game; }
  const rules::GameState& game() const { return turn.game; }
  rules::Color current_turn() const { return turn.current_turn(); }

  // Writes a console line through hooks.console_line, or to standard output.
  void console(std::string_view line) const;
};

}  // namespace quatrane::shell
