// What the network link needs from the game program, and nothing more: the
// game in play, who plays each colour, carrying out a received move or
// promotion, rebuilding from a game state, the recording, notices and
// console lines. The program's game session implements it; tests use the
// shell adapter over a headless shell.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "game/shell/network_state.h"
#include "game/shell/player_control.h"
#include "game/shell/replay.h"
#include "game/shell/saved_game.h"
#include "game/shell/turn_state.h"
#include "rules/types.h"

namespace quatrane::net {

// The shell's namespace, named once here.
namespace shell = ::quatrane::shell;

class LinkHost {
 public:
  virtual ~LinkHost() = default;

  // The game in play. The link reads it and builds moves on it; every change
  // goes through the calls below.
  virtual shell::TurnState& turn() = 0;
  virtual shell::PlayerControl& player_control() = 0;
  // Local player name, board owners and the host flag (main thread copy).
  virtual shell::NetworkSettings& network_settings() = 0;

  // perform_move for a move that came from the network (sound, animation,
  // record, recording; nothing is sent).
  virtual void perform_received_move(const rules::Move& move) = 0;
  // A received promotion of this pawn: the type into the move list (a bot's
  // promotion as its own record), the pawn changed, notices and end of game.
  virtual void promote_received(const rules::PiecePtr& pawn, rules::PieceType type,
                                bool bot_promotion) = 0;
  // The player control from the board owners, local name, host flag and the
  // bot levels of the settings.
  virtual void derive_player_control() = 0;

  // The running game as a compact "GAME_STATE" payload.
  virtual std::string game_state_payload() = 0;
  // Replaces the game by a checked state: its metadata becomes the live one,
  // the position is reset, the records replayed (lines go to `lines`), then
  // turn and en passant flag are laid over it. Player control is untouched.
  virtual void load_game_state(const shell::SavedGame& state,
                               const shell::ReplayLineSink& lines) = 0;
  // Keeps the current recording file and makes the next write start another
  // (nothing when no file has been written yet).
  virtual void start_new_recording() = 0;

  virtual void clear_selection() = 0;
  // The network pause as clicks and bots see it.
  virtual void set_network_paused(bool paused) = 0;
  virtual void show_notice(std::string text, double seconds) = 0;
  virtual void console(std::string_view line) = 0;
  // The frame clock, in milliseconds.
  virtual std::int64_t now_ms() const = 0;
};

}  // namespace quatrane::net
