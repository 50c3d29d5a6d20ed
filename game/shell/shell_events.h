// How the shell tells the outside what happened. The presentation implements
// ShellEvents (sounds, redraw hints); the records and network units fill the
// hooks. Every hook may be left empty: an empty hook does nothing.
#pragma once

#include <functional>
#include <string_view>

#include "game/shell/sounds.h"
#include "rules/types.h"

namespace quatrane::shell {

class ShellEvents {
 public:
  virtual ~ShellEvents() = default;

  // Play a sound now. Muting is the player's business: the shell asks anyway.
  virtual void play_sound(Sound sound) { (void)sound; }

  // A move has been carried out by perform_move (after the turn passed and
  // the end of game was decided). replay is true while a game is rebuilt.
  virtual void move_performed(const rules::Move& move, bool replay) {
    (void)move;
    (void)replay;
  }

  // The game was replaced by a fresh one (start_new_game): effects and
  // other per-game presentation state should be reset.
  virtual void new_game_started() {}

  // A saved game, a replay position or the game parked during a replay has
  // been loaded: a game that is already over shows its end at once, with the
  // mated king (null unless checkmate) tipped over.
  virtual void game_loaded(bool game_over, rules::PiecePtr fallen_king) {
    (void)game_over;
    (void)fallen_king;
  }
};

// ShellEvents that ignore everything: for tools and headless runs.
class NullShellEvents final : public ShellEvents {};

struct ShellHooks {
  // After every move that is not a replay: rewrite the recording file.
  std::function<void()> save_recording;
  // Start of a new game: save the recording once more and forget its file.
  std::function<void()> close_recording;
  // Network game only: a move made by a click here is sent ("MOVE|from|to").
  std::function<void(const rules::Move& move)> send_move;
  // Network game only: a promotion chosen here is sent ("PROMOTE|square|type").
  std::function<void(const rules::Position& square, rules::PieceType type)> send_promote;
  // Console lines of the shell; when empty they go to standard output.
  std::function<void(std::string_view line)> console_line;
};

}  // namespace quatrane::shell
