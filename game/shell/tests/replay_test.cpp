/*
 * Replays saved move lists through load_saved_game and checks the board, the turn, the played and
 * failed counts and the reported lines. The moves come either from JSON games on disk, through
 * load_file, or from records built here, which with_moves passes through GameMetadata::from_json.
 * Both routes end in load, which plays them on a fresh PlayState and hands back everything in one
 * Loaded. Bad records are expected to end in three ways: skipped and counted, stopping the load,
 * or refused before the replay starts.
 */
#include "game/shell/replay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/shell/saved_game.h"
#include "rules/legality.h"

namespace quatrane::shell {
namespace {

using rules::PieceType;

// The parse result is dereferenced unchecked, so pass only real squares, written file, rank,
// board: "D3B" is file D, rank 3 on Black's board.
rules::Position sq(const char* text) {
  return *rules::parse_square(text);
}

std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(QUATRANE_SOURCE_DIR) / "tools" / "tests" / "games" / name;
}

// The one-character strings matter: a bare char would be stored in the JSON as a number. "D2W"
// becomes file "D", rank 2, board "W".
Json square_json(const char* text) {
  const auto p = sq(text);
  return Json{
      {"file", std::string(1, p.file)}, {"rank", p.rank}, {"board", std::string(1, p.board)}};
}

// Piece and colour stay "pawn" and "W" even for moves such as B1R to C1R. Those still play,
// because the replay moves whatever stands on the "from" square.
Json move_record(const char* from, const char* to, bool en_passant = false,
                 Json promotion = nullptr) {
  return Json{{"move_number", 0},          {"promotion", promotion}, {"castling", false},
              {"en_passant", en_passant},  {"piece", "pawn"},        {"color", "W"},
              {"from", square_json(from)}, {"to", square_json(to)},  {"capture", nullptr}};
}

// Has no "from" or "to": the pawn it promotes is known only from the record before it.
Json promotion_only() {
  return Json{{"move_number", 0},
              {"promotion_only", true},
              {"piece", "pawn"},
              {"color", "W"},
              {"promotion", "queen"}};
}

// The plain host, counting the promotions it is told about.
class CountingHost : public PlayStateHost {
 public:
  explicit CountingHost(rules::PlayState& state) : PlayStateHost(state) {}
  // Reached for a promotion-only record but not for a promotion written inside a move record; the
  // fixture tests rely on that difference.
  void after_promotion() override { ++promotions; }
  int promotions = 0;
};

// Owns the state, so the pieces that at() points to must not be used after the Loaded is gone.
// at() gives null for an empty square.
struct Loaded {
  rules::PlayState state;
  ReplayOutcome outcome;
  std::vector<std::string> lines;
  int promotions = 0;

  const rules::Piece* at(const char* square) const { return state.game.get_piece_at(sq(square)); }
};

// The host works directly on loaded.state, so its counter is the one thing to copy out before it
// goes. Each reported line is copied into a string, since the view need not outlive the callback.
Loaded load(const SavedGame& saved) {
  Loaded loaded;
  CountingHost host(loaded.state);
  loaded.outcome =
      load_saved_game(saved, host, [&](std::string_view line) { loaded.lines.emplace_back(line); });
  loaded.promotions = host.promotions;
  return loaded;
}

// A fatal ASSERT cannot be used in a function that returns a value. An unreadable fixture
// therefore records a failure and yields a default Loaded, on which the caller's own checks run.
Loaded load_file(const std::string& name) {
  auto saved = read_saved_game_file(fixture(name));
  EXPECT_TRUE(saved) << saved.error;
  return saved ? load(*saved.value) : Loaded{};
}

// Leaves the turn and vulnerable pawn unset, so after a load the turn follows from the moves alone
// unless a test fills them in.
SavedGame with_moves(Json moves) {
  SavedGame saved;
  auto meta = GameMetadata::from_json(Json{{"version", 1}, {"moves", std::move(moves)}});
  EXPECT_TRUE(meta) << meta.error;
  if (meta) saved.game_metadata = std::move(*meta.value);
  return saved;
}

TEST(ReplayFixtures, CastlingMovesTheRook) {
  const Loaded g = load_file("castled.json");
  EXPECT_EQ(g.outcome.status, ReplayOutcome::Status::Complete);
  EXPECT_EQ(g.outcome.failed, 0);
  ASSERT_NE(g.at("A7W"), nullptr);
  EXPECT_EQ(g.at("A7W")->type, PieceType::King);
  ASSERT_NE(g.at("A6W"), nullptr);
  EXPECT_EQ(g.at("A6W")->type, PieceType::Rook);
  // The rook must be marked as moved too, although the record describes the king's move.
  EXPECT_TRUE(g.at("A6W")->has_moved);
  EXPECT_EQ(g.at("A8W"), nullptr);
  EXPECT_EQ(g.state.current_turn(), 'R');
}

TEST(ReplayFixtures, EnPassantWindowAndCapture) {
  const Loaded ready = load_file("en_passant_ready.json");
  ASSERT_EQ(ready.outcome.status, ReplayOutcome::Status::Complete);
  ASSERT_NE(ready.at("D3B"), nullptr);
  EXPECT_TRUE(ready.at("D3B")->en_passant_vulnerable);
  EXPECT_EQ(ready.state.current_turn(), 'W');

  const Loaded taken = load_file("en_passant_taken.json");
  ASSERT_EQ(taken.outcome.status, ReplayOutcome::Status::Complete);
  EXPECT_EQ(taken.outcome.failed, 0);
  // The pawn taken stood on D3B while White landed on C3B, so clearing the target square alone
  // would not remove it. One capture from 64 pieces leaves 63.
  EXPECT_EQ(taken.at("D3B"), nullptr);
  ASSERT_NE(taken.at("C3B"), nullptr);
  EXPECT_EQ(taken.at("C3B")->color, 'W');
  EXPECT_EQ(taken.state.game.pieces.size(), 63u);
}

TEST(ReplayFixtures, PromotionFromTheRecordOrAPromotionOnlyRecord) {
  for (const char* name : {"promotion_in_record.json", "promotion_only.json"}) {
    SCOPED_TRACE(name);
    const Loaded g = load_file(name);
    ASSERT_EQ(g.outcome.status, ReplayOutcome::Status::Complete);
    EXPECT_EQ(g.outcome.failed, 0);
    ASSERT_NE(g.at("A3R"), nullptr);
    EXPECT_EQ(g.at("A3R")->type, PieceType::Queen);
    EXPECT_EQ(g.at("A3R")->color, 'W');
    // The queen crossed over from White's board and now checks Red.
    EXPECT_EQ(rules::get_checks('R', g.state.game), (std::vector<rules::Color>{'W'}));
  }
  // Both files give the same queen, but just the separate record goes through the host's
  // after_promotion.
  EXPECT_EQ(load_file("promotion_only.json").promotions, 1);
  EXPECT_EQ(load_file("promotion_in_record.json").promotions, 0);
}

TEST(ReplayFixtures, NoPromotionInTheRecordLeavesAPawn) {
  auto saved = read_saved_game_file(fixture("promotion_only.json"));
  ASSERT_TRUE(saved);
  // Drops the closing promotion record, leaving the pawn's move as the last one. The replay must
  // not pick a queen by itself.
  saved.value->game_metadata.moves.pop_back();
  const Loaded g = load(*saved.value);
  ASSERT_NE(g.at("A3R"), nullptr);
  EXPECT_EQ(g.at("A3R")->type, PieceType::Pawn);
}

TEST(ReplayFixtures, ACapturedKingLeavesItsColourWithoutChecks) {
  const Loaded g = load_file("captured_king.json");
  ASSERT_EQ(g.outcome.status, ReplayOutcome::Status::Complete);
  EXPECT_EQ(g.outcome.failed, 0);
  // Searches the whole piece list, since a captured king has to be gone from the game and not
  // merely from its square.
  for (const auto& p : g.state.game.pieces) {
    EXPECT_FALSE(p->type == PieceType::King && p->color == 'B');
  }
  EXPECT_EQ(g.at("A5B")->color, 'W');
  EXPECT_TRUE(rules::get_checks('B', g.state.game).empty());
}

TEST(ReplayRecords, IllegalRecordIsSkippedAndTheRestPlays) {
  const Loaded g = load(with_moves(Json::array({
      move_record("B2W", "D2W"),
      move_record("B2R", "C3R"),  // a pawn cannot go there
      move_record("B1R", "C1R"),
  })));
  // White plays, Red's first record is refused, Red's second plays: two played, one failed, and
  // Black is next. The refused record must not use up Red's turn.
  EXPECT_EQ(g.outcome.status, ReplayOutcome::Status::Complete);
  EXPECT_EQ(g.outcome.played, 2);
  EXPECT_EQ(g.outcome.failed, 1);
  ASSERT_EQ(g.lines.size(), 1u);
  // rfind with position 0 tests for a prefix. The line carries the record as compact JSON, and
  // rank 3 occurs only in the refused target C3R.
  EXPECT_EQ(g.lines[0].rfind("FAILED: {", 0), 0u) << g.lines[0];
  EXPECT_NE(g.lines[0].find("\"rank\":3"), std::string::npos);
  EXPECT_NE(g.at("C1R"), nullptr);
  EXPECT_EQ(g.state.current_turn(), 'B');
}

// A promotion-only record belongs to the move just before it; without one it
// is skipped like an unplayable move and the load goes on.
TEST(ReplayRecords, PromotionOnlyWithoutItsMoveIsSkipped) {
  struct Case {
    const char* name;
    Json moves;
    int failed;
    PieceType on_d2w;
  };
  // In the second case the first promotion makes the queen and uses up the move, so the next one
  // fails. In the third, B2W to C3W is skipped and its promotion with it, two failures; the pawn
  // is still on B2W and can then go to D2W.
  const Case cases[] = {
      {"first in the list", Json::array({promotion_only(), move_record("B2W", "D2W")}), 1,
       PieceType::Pawn},
      {"after another promotion",
       Json::array({move_record("B2W", "D2W"), promotion_only(), promotion_only(),
                    move_record("B1R", "C1R")}),
       1, PieceType::Queen},
      {"after a skipped move",
       Json::array({move_record("B2W", "C3W"), promotion_only(), move_record("B2W", "D2W")}), 2,
       PieceType::Pawn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Loaded g = load(with_moves(c.moves));
    EXPECT_EQ(g.outcome.status, ReplayOutcome::Status::Complete);
    EXPECT_EQ(g.outcome.failed, c.failed);
    ASSERT_NE(g.at("D2W"), nullptr);
    EXPECT_EQ(g.at("D2W")->type, c.on_d2w);
    for (const auto& line : g.lines) EXPECT_EQ(line.rfind("FAILED: ", 0), 0u);
  }
  // Right after its move, the pawn (here on D2W) becomes a queen.
  const Loaded g = load(with_moves(Json::array({move_record("B2W", "D2W"), promotion_only()})));
  // The pawn has made only its first move, so the replay follows the record without asking whether
  // this square promotes.
  EXPECT_EQ(g.at("D2W")->type, PieceType::Queen);
  EXPECT_EQ(g.promotions, 1);
}

TEST(ReplayRecords, MissingPieceStopsTheLoadBeforeTheSavedTurn) {
  SavedGame saved = with_moves(Json::array({
      move_record("B2W", "D2W"),
      move_record("C5R", "B5R"),  // nothing stands on C5R
      move_record("B2B", "D2B"),
  }));
  // Index 3 is Green and B1W holds a pawn, so either saved value would show if it were applied
  // after the stop. Only White's move was played, hence Red to move and no flag.
  saved.turn_index = 3;
  saved.vulnerable_pawn = sq("B1W");
  const Loaded g = load(saved);
  // Unlike an illegal move, an empty "from" square ends the load: the third record could be played
  // but must not be, so D2B stays empty.
  EXPECT_EQ(g.outcome.status, ReplayOutcome::Status::MissingPiece);
  EXPECT_EQ(g.outcome.played, 1);
  ASSERT_EQ(g.lines.size(), 1u);
  EXPECT_EQ(g.lines[0].rfind("MISSING PIECE {", 0), 0u);
  EXPECT_EQ(g.at("D2B"), nullptr);
  EXPECT_EQ(g.state.current_turn(), 'R');
  EXPECT_FALSE(g.at("B1W")->en_passant_vulnerable);

  // First record on an empty square: the start position, White to move.
  const Loaded first = load(with_moves(Json::array({move_record("C3W", "D3W")})));
  EXPECT_EQ(first.outcome.status, ReplayOutcome::Status::MissingPiece);
  EXPECT_EQ(first.state.game.pieces.size(), 64u);
  EXPECT_EQ(first.state.current_turn(), 'W');
}

// A malformed record is refused where the metadata is read, so no replay
// ever starts on a list it cannot finish reading.
TEST(ReplayRecords, MalformedRecordIsRefusedBeforeAnythingIsPlayed) {
  // The damaged record comes second, which shows that the error counts records from 1.
  Json broken = move_record("B1R", "C1R");
  broken.erase("from");
  const auto meta =
      GameMetadata::from_json(Json{{"moves", Json::array({move_record("B2W", "D2W"), broken})}});
  ASSERT_FALSE(meta);
  EXPECT_NE(meta.error.find("record 2"), std::string::npos) << meta.error;
  EXPECT_NE(meta.error.find("\"from\""), std::string::npos) << meta.error;
}

TEST(ReplayRecords, EnPassantRecordIsPlayedAsWritten) {
  // No legality test: the pawn goes where the record says and takes what
  // stands on file D beside the target, never itself.
  const Loaded g =
      load(with_moves(Json::array({move_record("B4W", "D4W"), move_record("B3R", "C3R", true),
                                   move_record("B3B", "D3B"), move_record("B5G", "D5G")})));
  EXPECT_EQ(g.outcome.failed, 0);
  ASSERT_NE(g.at("C3R"), nullptr);

  // The same white pawn moves twice running, the second time backwards. Beside the target C4W on
  // file D lies D4W, the square it leaves, so a careless capture would remove the mover; 64 pieces
  // prove it did not.
  SavedGame saved =
      with_moves(Json::array({move_record("B4W", "D4W"), move_record("D4W", "C4W", true)}));
  const Loaded self = load(saved);
  ASSERT_NE(self.at("C4W"), nullptr);
  EXPECT_EQ(self.state.game.pieces.size(), 64u);
}

TEST(SavedTurn, TurnAndFlagFromTheFile) {
  // With no moves, the turn and the flag can come only from the saved fields.
  SavedGame saved = with_moves(Json::array());
  saved.current_turn = 'B';
  saved.vulnerable_pawn = sq("B2W");
  Loaded g = load(saved);
  EXPECT_EQ(g.state.current_turn(), 'B');
  EXPECT_TRUE(g.at("B2W")->en_passant_vulnerable);

  saved.turn_index = 3;               // the index wins over the letter
  saved.vulnerable_pawn = sq("A5W");  // a king never gets the flag
  // Each load starts from a new state, so the flag set on B2W above does not carry over.
  g = load(saved);
  EXPECT_EQ(g.state.current_turn(), 'G');
  EXPECT_FALSE(g.at("A5W")->en_passant_vulnerable);
}

}  // namespace
}  // namespace quatrane::shell
