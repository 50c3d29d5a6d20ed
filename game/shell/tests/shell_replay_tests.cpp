// A game played through the shell and rebuilt from its move list comes out
// the same, and undo then works back through the rebuilt moves.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/shell/shell_replay_host.h"
#include "game/shell/tests/shell_fixtures.h"

namespace quatrane::shell::testing {
namespace {

using P = rules::PieceType;

struct Square {
  P type;
  rules::Color color;
  std::string square;
  bool vulnerable;
  friend bool operator==(const Square&, const Square&) = default;
  friend bool operator<(const Square& a, const Square& b) { return a.square < b.square; }
};

std::vector<Square> board_of(const GameShell& shell) {
  std::vector<Square> out;
  for (const auto& p : shell.game().pieces) {
    out.push_back({p->type, p->color, rules::square_text(p->position), p->en_passant_vulnerable});
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(ShellTest, RebuiltGameMatchesThePlayedOne) {
  // Pawns forward, a capture across the centre, and a White pawn that takes
  // Red's queen on file A of Red's board and becomes a knight.
  const std::vector<std::pair<const char*, const char*>> script{
      {"B4W", "D4W"}, {"B4R", "D4R"}, {"B1B", "C1B"}, {"B1G", "C1G"}, {"D4W", "D4R"},
      {"B5R", "C5R"}, {"C1B", "D1B"}, {"B2G", "C2G"}, {"D4R", "C4R"}, {"B6R", "C6R"},
      {"B2B", "C2B"}, {"B3G", "C3G"}, {"C4R", "B4R"}, {"B7R", "C7R"}, {"B3B", "C3B"},
      {"B4G", "C4G"}, {"B4R", "A5R"}};
  for (const auto& [from, to] : script) play(from, to);
  ASSERT_TRUE(choose_promotion(shell, P::Knight));
  ASSERT_EQ(at("A5R")->type, P::Knight);

  RecordingEvents other_events;
  GameShell other(other_events, clock);
  other.turn.game_metadata = shell.turn.game_metadata;
  Json saved = Json::object();
  saved["game_metadata"] = shell.turn.game_metadata.to_json();
  auto parsed = parse_saved_game(saved);
  ASSERT_TRUE(parsed) << parsed.error;
  ShellReplayHost host(other);
  std::vector<std::string> lines;
  const auto outcome =
      load_saved_game(*parsed.value, host, [&](std::string_view l) { lines.emplace_back(l); });
  EXPECT_EQ(outcome.status, ReplayOutcome::Status::Complete);
  EXPECT_TRUE(lines.empty());

  EXPECT_EQ(board_of(other), board_of(shell));
  EXPECT_EQ(other.current_turn(), shell.current_turn());
  EXPECT_EQ(other.turn.move_history.size(), script.size());
  EXPECT_EQ(other.turn.recent_moves.back().move_text, shell.turn.recent_moves.back().move_text);
  EXPECT_EQ(other.turn.check_notifications, shell.turn.check_notifications);
  EXPECT_EQ(other.turn.game_metadata.moves.size(),
            script.size());  // nothing appended by the replay
  EXPECT_FALSE(other.turn.active_animation);
  EXPECT_TRUE(other_events.sounds.empty());

  for (std::size_t i = 0; i < script.size(); ++i) undo_last_move(other);
  RecordingEvents fresh_events;
  GameShell fresh(fresh_events, clock);
  EXPECT_EQ(board_of(other), board_of(fresh));
  EXPECT_TRUE(other.turn.game_metadata.moves.empty());
  EXPECT_EQ(other.current_turn(), 'W');
}

}  // namespace
}  // namespace quatrane::shell::testing
