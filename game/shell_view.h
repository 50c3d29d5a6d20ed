// The presentation's view of the game shell: the shell lives in its own
// namespace (quatrane::shell, no SDL); these are the names the drawing, the
// clicks and the frame loop use from it.
#pragma once

#include "game/shell/ai_turn.h"
#include "game/shell/clock.h"
#include "game/shell/game_session.h"
#include "game/shell/game_shell.h"
#include "game/shell/lobby_handling.h"
#include "game/shell/player_control.h"
#include "game/shell/recordings.h"
#include "game/shell/records.h"
#include "game/shell/replay_mode.h"
#include "game/shell/shell_events.h"
#include "game/shell/sounds.h"
#include "game/shell/turn_state.h"
#include "game/shell/turns.h"

namespace quatrane::game {

// The game and its turn.
using shell::CheckNotice;
using shell::GameSession;
using shell::GameShell;
using shell::LastMove;
using shell::MoveAnimation;
using shell::NetworkLink;
using shell::PROMOTION_CHOICES;
using shell::RecentMove;
using shell::ShellEvents;
using shell::SLOT_ORDER;
using shell::TurnState;

// Sounds and the clock.
using shell::ALL_SOUNDS;
using shell::Clock;
using shell::Sound;

// Who plays each colour, and the bots.
using shell::AiJob;
using shell::any_non_human_players;
using shell::BotContext;
using shell::Device;
using shell::DEVICE_AI_EASY;
using shell::DEVICE_AI_HARD;
using shell::DEVICE_HUMAN;
using shell::device_id;
using shell::device_label;
using shell::DEVICE_NETWORK;
using shell::get_input_device;
using shell::get_input_label;
using shell::INPUT_DEVICES;
using shell::is_ai_player;
using shell::is_human_player;
using shell::parse_device;
using shell::set_input_device;
using shell::SquarePair;

// What a click or a frame asks of the shell.
using shell::choose_player_device;
using shell::choose_promotion;
using shell::find_king;
using shell::finish_frame;
using shell::handle_auto_rotate_click;
using shell::handle_board_click;
using shell::handle_player_toggle_click;
using shell::handle_rotate_click;
using shell::handle_undo_click;
using shell::start_new_game;

// Records, replay and the lobby channel.
using shell::file_dialog_open;
using shell::handle_replay_button;
using shell::is_spectator;
using shell::OrderedJson;
using shell::Records;
using shell::records_paths_in;
using shell::records_paths_of;
using shell::RecordsPaths;
using shell::replay_play_label;
using shell::replay_title;
using shell::ReplayButton;
using shell::ReplayState;

}  // namespace quatrane::game
