// The turn and move pipeline: selection, moves, promotion choice, undo, view
// rotation, new game and the end of the game.
#pragma once

#include <optional>
#include <string>

#include "game/shell/game_shell.h"
#include "rules/play.h"
#include "rules/types.h"

namespace quatrane::shell {

using rules::pawn_reached_promotion;

// --- Moves ---------------------------------------------------------------

// Carries a move out and passes the turn: sound, history, move record,
// apply, en passant window, last move and recent moves, animation, turn,
// deferred checkmate, en passant expiry, check notices, end of game,
// recording, auto-rotate. With replay (a game rebuilt from its move list) no
// move/capture/check sound, no record, no animation and no recording.
// Any selection is dropped: it belonged to the position before the move.
void perform_move(GameShell& shell, const rules::Move& move, bool replay = false);

// A move made on this computer (a click or a bot): perform_move, then in a
// network game the send ("MOVE|from|to").
void play_local_move(GameShell& shell, const rules::Move& move);

// Who chose a promotion made on this computer.
enum class PromotionBy {
  Choice,  // the player's pick in the promotion window: the move's record gets it
  Bot,     // a bot's queen: a promotion-only record follows the move's record
};

// The one promotion step for a pawn on its promotion square: the record
// (while recording is on), the send in a network game ("PROMOTE|square|type"),
// the new type, then the notices and the end-of-game test.
void promote_pawn(GameShell& shell, const rules::PiecePtr& pawn, rules::PieceType type,
                  PromotionBy by);

// rules::build_move on the shell's game.
rules::Move build_move(GameShell& shell, rules::Piece& piece, const rules::Position& target);

// Rebuilds check_notifications: for each colour in turn order, one notice per
// attacker; with sound, the "check" sound once per notice.
void rebuild_check_notifications(GameShell& shell, bool with_sound);

// Checkmate (now or deferred) and stalemate. While a checkmate waits for its
// colour's turn, only a colour to move that has no legal move ends the game
// (checkmate when it is in check, else stalemate).
void check_endgame_conditions(GameShell& shell);

// The one place a game ends by checkmate: game over, title, message, the
// mated colour and, with sound, the "mate" sound.
void declare_checkmate(GameShell& shell, rules::Color mated, bool with_sound);

// After a promotion (chosen, received or replayed): notices without sound,
// then the end-of-game test.
void after_promotion(GameShell& shell);

// "Red & Green Win!\nWhite & Black Lose" style text for the mated colour.
std::string checkmate_message(rules::Color mated);

// 0 for the colour to move, 1 for the next, and so on.
int turns_until_player(const TurnState& turn, rules::Color color);

// First king of that colour in list order, or null.
rules::PiecePtr find_king(const rules::GameState& game, rules::Color color);

// "White Pawn".
std::string piece_display_name(rules::Color color, rules::PieceType type);

// After a frame has been drawn: a move animation that has run its time is
// over, and the "Can't go there" message has one frame less to show.
void finish_frame(TurnState& turn, std::int64_t now_ms);

// --- Clicks ----------------------------------------------------------------
//
// The frame loop's click dispatch calls, in its order: choose_promotion
// (promotion window open: every click is swallowed there), then
// handle_player_toggle_click, handle_auto_rotate_click, handle_rotate_click,
// handle_undo_click, and for a click on a player-control menu entry
// choose_player_device; last handle_board_click for a click on a square.

// A click on a square (the presentation has turned the point into a square).
// Selection, "Can't go there", or the move; opens the promotion choice when a
// pawn reaches its promotion square.
void handle_board_click(GameShell& shell, const rules::Position& square);

// One of PROMOTION_CHOICES was clicked while a promotion is pending. Answers
// false (and does nothing) when no promotion is pending or the type is not a
// promotion choice.
bool choose_promotion(GameShell& shell, rules::PieceType type);

// The undo button: only when every colour is played by a human (otherwise
// nothing, no sound). Answers whether the click was taken.
bool handle_undo_click(GameShell& shell);

// Undo proper: the "select" sound, then the last move is taken back (no-op
// beyond the sound when there is no history). Undoing the move that ended
// the game reopens it.
void undo_last_move(GameShell& shell);

// Rotate View and Auto Rotate buttons (both play "select").
void handle_rotate_click(GameShell& shell);
void handle_auto_rotate_click(GameShell& shell);

// view_rotation that shows this colour's board at the bottom.
int rotation_for(rules::Color color);

// Player-control button of a colour: opens/closes its menu ("select" when it
// opens); in a network game only closes any menu and logs why.
void handle_player_toggle_click(GameShell& shell, rules::Color color);

// An entry of the open player-control menu: the colour gets the device,
// "select" plays, the menu closes. No-op when no menu is open.
void choose_player_device(GameShell& shell, Device device);

// --- Games -----------------------------------------------------------------

// A fresh game: the recording is closed, start position, everything of the
// game cleared, view 0, fresh game metadata. Player control, auto-rotate and
// recording_enabled stay.
void start_new_game(GameShell& shell);

// The position reset that a load or sync does before replaying its moves:
// start position, White to move, history, notices, selection, promotion,
// animation, last move, end of game and pending checkmate cleared. The game
// metadata and the view stay.
void reset_game_position(TurnState& turn);

}  // namespace quatrane::shell
