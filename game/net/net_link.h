// The network link of a game program: start-up, the sends that follow local
// and bot moves, the player control from the board owners, and the network
// sections of the frame loop. Everything here runs on the main thread; the
// receiver thread only fills the connection's pending slots.
//
// Frame order: session_ended() first (end the loop when true); then
// before_lobby_commands() (the host answers state requests; a rejoin is
// finished); the lobby commands; then after_lobby_commands() (received game
// state, pause and assignments, received move, received promotion). The
// bot step follows; its moves are sent through send_move / send_promotion.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "game/net/game_connection.h"
#include "game/net/link_host.h"
#include "nlohmann/json.hpp"
#include "rules/types.h"

namespace quatrane::net {

inline constexpr double LOST_NOTICE_SECONDS = 4.0;
inline constexpr std::string_view LOST_TEXT = "Connection to the game server lost";
inline constexpr std::string_view UNREACHABLE_TEXT = "Cannot connect to the game server";
inline constexpr std::string_view RECONNECTING_TEXT = "Reconnecting...";
inline constexpr std::string_view RECONNECTED_TEXT = "Reconnected to the game server";

// The LAN port: QUATRANE_LAN_PORT when it holds a port number, else PORT.
// A value that is not a port is reported through `console` and ignored.
std::uint16_t lan_port_from_env(const LineSink& console);

class NetLink {
 public:
  // The receiver's console lines are queued and printed through the host on
  // the main thread at the start of each frame's network sections;
  // `observer`, when given, also sees each as it happens (any thread).
  NetLink(LinkHost& host, LineSink observer = {}, ConnectionOptions options = {});

  // Network start-up, once the shell exists: the owners become the link's
  // copy, the connection opens (GAME_CONNECT), then "GAME_TEST|{name}" and,
  // on a client, "REQUEST_GAME_STATE"; the player control is derived at once
  // so the host's bots play from the first frame.
  void start();

  // The sends of local and bot moves. The host also sends a bare GAME_TEST
  // after each move of a human at its own screen.
  void send_move(const rules::Move& move);
  void send_promotion(const rules::Position& square, rules::PieceType type);
  bool send_game_message(std::string_view message);

  // A loaded game on the host, handed over as a received game state.
  void hand_game_state(std::string line);

  // Frame sections, in frame order. session_ended prints "NETWORK GAME:
  // Server ended the game." when it answers true; game_ended only asks.
  bool session_ended();
  bool game_ended() const;
  void before_lobby_commands();
  void after_lobby_commands(bool simulation_paused);

  // The sections one by one (tests and the frame loop's own order).
  void answer_game_state_request();
  void play_waiting_moves();
  void apply_received_game_state();
  void handle_pause_and_assignments();
  void apply_received_move(bool simulation_paused);
  void apply_received_promotion();

  void setup_network_player_control();
  void apply_network_board_assignments(std::string_view message);

  // True while the connection is being made again ("Reconnecting...").
  bool reconnecting() const { return connection_.status() == LinkStatus::Reconnecting; }
  GameConnection& connection() { return connection_; }

 private:
  void follow_connection_status();
  // Prints what the receiver said since the last frame.
  void print_receiver_lines();
  void send_game_state();
  bool is_host() const;

  LinkHost& host_;
  struct LineQueue {
    std::mutex mutex;
    std::vector<std::string> lines;
  };
  std::shared_ptr<LineQueue> receiver_lines_ = std::make_shared<LineQueue>();
  GameConnection connection_;
  bool pause_seen_ = false;
  LinkStatus shown_status_ = LinkStatus::Idle;
  std::int64_t reconnecting_notice_at_ = 0;
  bool first_connect_failed_ = false;
  // After a rejoin the server may hand back a stored state older than this
  // game (the LAN server keeps only the last synchronised one): such a state
  // is not applied until something newer has happened.
  bool guard_older_state_ = false;

  // Moves sent from here whose copy has not come back yet. A game state can
  // undo such a move here while the server passed it on after the state (so
  // every other game played it after the state): when its copy then comes
  // back, it is played here too. Without copies (the relay) nothing is
  // replayed. Oldest first, a few at most.
  struct SentMove {
    rules::Position from;
    rules::Position to;
    std::size_t record = 0;  // its place in the move list, from 1
    bool undone = false;     // a game state took it back
  };
  std::vector<SentMove> sent_moves_;
  void note_copy_back(const rules::Position& from, const rules::Position& to);
  void mark_undone_moves(const std::vector<shell::MoveRecord>& received_moves);
};

}  // namespace quatrane::net
