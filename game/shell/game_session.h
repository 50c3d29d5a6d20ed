// One game session: the game shell, its records and the bot step, and later
// the network link, driven by the frame loop through named steps. It has no
// window: tests, tools and the network link drive it headless. The
// presentation hears about sounds, performed moves, new games and loaded
// games through the ShellEvents it hands in.
//
// The frame loop calls, in this order, once a frame:
//   session_ended()              stop at once when the session ended the game
//   (window events)
//   send_requested_game_state()  network: the host answers a state request
//   run_lobby_commands()         lobby commands and file dialog answers
//   run_network(paused)          network: received state, pause, moves, promotions
//   run_bot_turn(paused)         the bot's move when a bot may move
//   (drawing, game-over effect)
//   advance_replay()             a playing replay takes its next step
#pragma once

#include <memory>

#include "game/shell/ai_turn.h"
#include "game/shell/game_shell.h"
#include "game/shell/records.h"

namespace quatrane::shell {

class GameSession;

// The network link's share of the frame. The link implements it and is
// handed to the session with set_network_link; without one, a game is local
// and these steps do nothing.
class NetworkLink {
 public:
  virtual ~NetworkLink() = default;
  // True when the session server has ended the game: the loop stops.
  virtual bool server_ended_game() { return false; }
  // The host sends its game state when one has been requested.
  virtual void send_requested_game_state(GameSession& session) { (void)session; }
  // A received game state, pause and resume, new board assignments, and
  // (unless simulation_paused) a received move, then a received promotion.
  virtual void run_frame(GameSession& session, bool simulation_paused) {
    (void)session;
    (void)simulation_paused;
  }
};

class GameSession final : private ShellEvents {
 public:
  // presentation receives sounds and the other events; null drops them. Both
  // presentation and clock must outlive the session.
  GameSession(const Clock& clock, RecordsPaths paths, ShellEvents* presentation = nullptr);
  GameSession(const GameSession&) = delete;
  GameSession& operator=(const GameSession&) = delete;
  ~GameSession() override;

  GameShell& shell() { return shell_; }
  const GameShell& shell() const { return shell_; }
  Records& records() { return records_; }
  const Records& records() const { return records_; }
  BotContext& bots() { return bots_; }

  void set_network_link(std::unique_ptr<NetworkLink> link) { network_ = std::move(link); }
  NetworkLink* network_link() { return network_.get(); }

  // --- Frame steps, in loop order ---------------------------------------------
  // Logs "NETWORK GAME: Server ended the game." and answers true once the
  // session server has ended a network game.
  bool session_ended();
  void send_requested_game_state();
  // Answers true when a command asked the program to end (SAVE_REPLAY_EXIT).
  bool run_lobby_commands();
  void run_network(bool simulation_paused);
  // The bot gate and the bot's move; answers whether a move was played.
  bool run_bot_turn(bool simulation_paused);
  void advance_replay();

  // bot_may_move of ai_turn.h with this session's replay.
  bool bot_may_move(bool simulation_paused) const;
  bool replay_shown() const { return records_.replay.has_value(); }

  // The window is closing: a shown replay gives the parked game back, then
  // the recording gets its last write when recording is on and the game has
  // a recording file (logged as "Recording saved on exit" once written).
  void save_recording_on_exit();

 private:
  void play_sound(Sound sound) override;
  void move_performed(const rules::Move& move, bool replay) override;
  void new_game_started() override;
  void game_loaded(bool game_over, rules::PiecePtr fallen_king) override;

  ShellEvents* presentation_;
  GameShell shell_;
  Records records_;
  BotContext bots_;
  std::unique_ptr<NetworkLink> network_;
};

}  // namespace quatrane::shell
