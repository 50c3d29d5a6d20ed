// The state of a game in play: turn, history, selection, notices, end of game,
// view. Plain data; the operations are in turns.h.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/shell/saved_game.h"
#include "rules/play.h"
#include "rules/types.h"

namespace quatrane::shell {

inline constexpr int ILLEGAL_MOVE_FRAMES = 120;
inline constexpr std::int64_t MOVE_ANIMATION_MS = 150;
inline constexpr std::string_view ILLEGAL_MOVE_TEXT = "Can't go there";

inline constexpr std::array<rules::PieceType, 4> PROMOTION_CHOICES{
    rules::PieceType::Queen, rules::PieceType::Rook, rules::PieceType::Bishop,
    rules::PieceType::Knight};

// Slots on screen, bottom, right, top, left; view_rotation counts in this order.
inline constexpr std::array<rules::Color, 4> SLOT_ORDER{'W', 'G', 'B', 'R'};

// One per move carried out; keeps captured pieces alive for undo.
struct HistoryEntry {
  rules::Position from;
  rules::Position to;
  rules::PiecePtr piece;
  rules::PiecePtr captured;  // or null
  rules::PieceType type_before = rules::PieceType::Pawn;
  bool moved_before = false;
  rules::PiecePtr rook;  // castling rook, or null
  std::optional<rules::Position> rook_from;
  std::optional<rules::Position> rook_to;
  std::optional<bool> rook_moved_before;
};

// ("White Pawn", "B2W - D2W").
struct RecentMove {
  std::string piece_name;
  std::string move_text;
};

struct LastMove {
  rules::Position from;
  rules::Position to;
};

// One per attacking piece.
struct CheckNotice {
  rules::Color in_check;
  rules::Color attacker;
  friend bool operator==(const CheckNotice&, const CheckNotice&) = default;
};

struct MoveAnimation {
  rules::PiecePtr piece;
  rules::Position start;
  rules::Position end;
  std::int64_t start_time = 0;  // milliseconds of the shell's clock
  std::int64_t duration = MOVE_ANIMATION_MS;
};

// game, turn_index and en_passant_owner come from rules::PlayState, so the
// position-changing steps of rules/play.h apply to this state directly.
struct TurnState : rules::PlayState {
  // Bumped whenever game is replaced as a whole (new game, load, sync), so a
  // bot job can tell that it was started for another game.
  std::uint64_t game_generation = 0;

  std::vector<HistoryEntry> move_history;
  std::vector<RecentMove> recent_moves;
  std::optional<LastMove> last_move;

  rules::PiecePtr selected_piece;
  std::vector<rules::Position> legal_moves;
  std::vector<rules::Position> illegal_moves;
  std::string illegal_move_message;
  int illegal_move_timer = 0;  // frames left; each drawn frame counts it down

  std::vector<CheckNotice> check_notifications;
  std::optional<rules::Color> pending_checkmate;
  rules::PiecePtr promotion_pending;
  std::optional<MoveAnimation> active_animation;

  bool game_over = false;
  std::string game_over_title = "CHECKMATE";  // or "STALEMATE"
  std::string game_over_message;
  std::optional<rules::Color> game_over_mated;

  int view_rotation = 0;  // 0 to 3, see SLOT_ORDER
  bool auto_rotate = false;

  // The game's move records; written out by GameMetadata::to_json.
  GameMetadata game_metadata;
};

}  // namespace quatrane::shell
