// Rebuilding a game by playing its move records again from the start
// position. The game program's shell and quatrane-tool each supply a host:
// how a replayed move is carried out and what follows a promotion.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "game/shell/saved_game.h"
#include "rules/play.h"

namespace quatrane::shell {

class ReplayHost {
 public:
  virtual ~ReplayHost() = default;

  // The live game the records are played on.
  virtual rules::GameState& game() = 0;
  // Start position, White to move, nothing pending (the reset before the records are played).
  virtual void reset_game() = 0;
  // The shell's perform_move in replay mode: no sound, no record, no
  // animation, no recording; the turn passes.
  virtual void perform_replayed(const rules::Move& move) = 0;
  // A promotion-only record changed a pawn: bring the check notices and the
  // end-of-game test up to date.
  virtual void after_promotion() = 0;
  // The saved turn (0 to 3 in W, R, B, G).
  virtual void set_turn_index(int turn_index) = 0;
};

// The console lines of a replay ("FAILED: ...", "MISSING PIECE ...").
using ReplayLineSink = std::function<void(std::string_view line)>;

struct ReplayOutcome {
  enum class Status {
    Complete,      // every record was looked at
    MissingPiece,  // stopped at a record whose start square was empty
  };
  Status status = Status::Complete;
  int played = 0;  // records carried out (moves and promotions)
  int failed = 0;  // records skipped with "FAILED:"
  // The place (from 1) of the first record skipped or stopped at; 0 when
  // every record looked at was carried out.
  int first_unplayable = 0;
};

// Plays the records on the host's game, as it stands. The records were
// read at the edge (GameMetadata::from_json), so every one is well formed.
ReplayOutcome replay_records(std::span<const MoveRecord> moves, ReplayHost& host,
                             const ReplayLineSink& lines);

// Resets the host's game to the start position and plays the first count
// records (all of them when count is larger): a replay step and a load both
// rebuild the position this way.
ReplayOutcome replay_from_start(std::span<const MoveRecord> moves, std::size_t count,
                                ReplayHost& host, const ReplayLineSink& lines);

// The place (from 1) of the first record that cannot be played from the
// start position, or 0 when all can. Tried on a scratch position, so a game
// can be checked before it replaces the running one.
int first_unplayable_record(std::span<const MoveRecord> moves);

// The saved turn and en passant flag, laid over the replayed position.
void apply_saved_turn(const SavedGame& saved, ReplayHost& host);

// Loading steps from the reset on: reset, replay the records, then (only when
// the replay did not stop early) the saved turn and flag.
ReplayOutcome load_saved_game(const SavedGame& saved, ReplayHost& host,
                              const ReplayLineSink& lines);

// A host over the plain rules state, for tools and tests.
class PlayStateHost : public ReplayHost {
 public:
  explicit PlayStateHost(rules::PlayState& state) : state_(state) {}

  rules::GameState& game() override { return state_.game; }
  void reset_game() override;
  void perform_replayed(const rules::Move& move) override { rules::play_move(state_, move); }
  void after_promotion() override {}
  void set_turn_index(int turn_index) override { state_.turn_index = turn_index; }

 private:
  rules::PlayState& state_;
};

}  // namespace quatrane::shell
