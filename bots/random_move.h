// The fallback chooser: a one-ply heuristic on the game's own rules. The game
// asks it when a bot's worker fails or a bot's answer no longer fits.
#pragma once

#include <optional>
#include <random>

#include "rules/types.h"

namespace quatrane::bots {

// Values by rules::PieceType (pawn, knight, bishop, rook, queen, king).
inline constexpr int piece_values[6] = {1, 3, 3, 5, 9, 100};
inline constexpr int HANGING_PENALTY[6] = {1, 3, 3, 5, 9, 0};
inline constexpr int CHECK_BONUS = 3;
inline constexpr int PROMOTION_SQUARE_BONUS = 20;
inline constexpr int TEAM_CAPTURE_PENALTY = 100;
// Bonus of a pawn move onto a foreign board, by the target's file A..D.
inline constexpr int PROMOTION_PROGRESS[4] = {20, 5, 2, 0};

// The score the chooser gives a legal move (higher is better).
int score_random_move(const rules::Move& move, rules::GameState& game);

// One of the best-scored legal moves, picked with rng (a per-thread source
// seeded unpredictably when none is given); nullopt when there is none. Every
// piece is back on its square afterwards; a piece taken out for a test is
// at the end of the list.
std::optional<rules::Move> choose_random_move(char color, rules::GameState& game,
                                              std::mt19937_64* rng = nullptr);

bool move_gives_check(const rules::Move& move, rules::GameState& game);
bool move_is_hanging(const rules::Move& move, rules::GameState& game);

}  // namespace quatrane::bots
