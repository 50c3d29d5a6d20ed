// The search board against the game's rules along seeded random games: at
// many positions of each game both boards count the leaves of the move tree
// (rules::perft and search_perft), and any difference is traced down to the
// node whose move lists differ. The games are steered towards the rules where
// the two boards are most likely to part: en passant windows (several colours
// with flagged pawns at once), castling and promotions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rules/play.h"

namespace quatrane::bots {

struct SweepOptions {
  std::uint32_t first_seed = 1;
  int playouts = 40;
  int depth = 3;
  int max_plies = 120;
};

// What the compared positions held, so that a caller can tell whether the
// sweep reached the rules it is meant to check.
struct SweepReach {
  int positions = 0;     // positions compared
  int two_windows = 0;   // two or more colours had flagged pawns
  int open_window = 0;   // the colour to move could open an en passant window
  int en_passant = 0;    // the colour to move could take en passant
  int castling = 0;      // the colour to move could castle
  int promotion = 0;     // the colour to move could promote
  long long leaves = 0;  // leaves counted on each board
};

// One position where the boards disagree.
struct SweepMismatch {
  std::uint32_t seed = 0;  // the playout's seed (0 for a single comparison)
  int ply = 0;             // plies played from the sweep's start position
  std::string position;    // the compared position, in position text
  std::uint64_t rules_leaves = 0;
  std::uint64_t search_leaves = 0;
  // The moves ("D2W-D4W ...") from the compared position to the first node
  // whose legal moves differ, and how they differ there.
  std::string path;
  std::string detail;
};

struct SweepReport {
  SweepReach reach;
  std::vector<SweepMismatch> mismatches;  // at most one per playout
};

// Both boards' leaf counts depth plies below state; nullopt when they agree.
// state is left as it was.
std::optional<SweepMismatch> compare_perft(rules::PlayState& state, int depth);

// options.playouts games from start, playout i seeded with first_seed + i;
// each stops at its first difference, after max_plies plies or when the
// colour to move has no legal move.
SweepReport sweep_perft(const rules::PlayState& start, const SweepOptions& options);

// One line: "seed S ply P: rules R search S at POSITION; after PATH: DETAIL".
std::string describe(const SweepMismatch& mismatch);

}  // namespace quatrane::bots
