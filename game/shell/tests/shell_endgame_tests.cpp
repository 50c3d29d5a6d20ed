// The end of the game: checkmate at once, deferred checkmate rescued or not,
// stalemate, and the texts.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/shell/tests/shell_fixtures.h"

namespace quatrane::shell::testing {
namespace {

using P = rules::PieceType;

TEST(CheckmateMessage, NamesWinnersThenTheMatedSideFirst) {
  EXPECT_EQ(checkmate_message('W'), "Red & Green Win!\nWhite & Black Lose");
  EXPECT_EQ(checkmate_message('B'), "Red & Green Win!\nBlack & White Lose");
  EXPECT_EQ(checkmate_message('R'), "White & Black Win!\nRed & Green Lose");
  EXPECT_EQ(checkmate_message('G'), "White & Black Win!\nGreen & Red Lose");
}

class EndgameTest : public ShellTest {};

TEST_F(EndgameTest, TurnsUntilPlayerCountsFromTheColourToMove) {
  shell.turn.turn_index = 1;  // Red to move
  EXPECT_EQ(turns_until_player(shell.turn, 'R'), 0);
  EXPECT_EQ(turns_until_player(shell.turn, 'B'), 1);
  EXPECT_EQ(turns_until_player(shell.turn, 'G'), 2);
  EXPECT_EQ(turns_until_player(shell.turn, 'W'), 3);
}

// White's rook comes down file A of board R while another White rook holds
// file B: Red's king in the corner A1R has nowhere to go, and Red moves next.
TEST_F(EndgameTest, MateOfTheColourToMoveNextEndsTheGameAtOnce) {
  set_position({{P::King, 'W', "A5W"},
                {P::King, 'R', "A1R"},
                {P::King, 'B', "A5B"},
                {P::King, 'G', "A5G"},
                {P::Rook, 'W', "B7R"},
                {P::Rook, 'W', "C8R"}});
  play("C8R", "A8R");
  EXPECT_TRUE(shell.turn.game_over);
  EXPECT_EQ(shell.turn.game_over_title, "CHECKMATE");
  EXPECT_EQ(shell.turn.game_over_message, "White & Black Win!\nRed & Green Lose");
  EXPECT_EQ(shell.turn.game_over_mated, 'R');
  EXPECT_FALSE(shell.turn.pending_checkmate);
  EXPECT_EQ(events.sounds,
            (std::vector<Sound>{Sound::Select, Sound::RookMove, Sound::Check, Sound::Mate}));
  EXPECT_EQ(shell.turn.check_notifications, (std::vector<CheckNotice>{{'R', 'W'}}));

  click("A1R");  // the game is over: the board no longer reacts
  EXPECT_FALSE(shell.turn.selected_piece);
}

// Green is mated by White's move but moves third; Red and Black move first.
class DeferredMateTest : public ShellTest {
 protected:
  void SetUp() override {
    set_position({{P::King, 'W', "A5W"},
                  {P::King, 'R', "A5R"},
                  {P::King, 'B', "A5B"},
                  {P::King, 'G', "A1G"},
                  {P::Rook, 'W', "B7G"},
                  {P::Rook, 'W', "C8G"},
                  {P::Rook, 'R', "D7G"}});
    play("C8G", "A8G");
  }
};

TEST_F(DeferredMateTest, MateStillStandingWhenGreensTurnComesEndsTheGame) {
  EXPECT_FALSE(shell.turn.game_over);
  EXPECT_EQ(shell.turn.pending_checkmate, 'G');
  EXPECT_EQ(shell.turn.check_notifications, (std::vector<CheckNotice>{{'G', 'W'}}));
  play("A5R", "A6R");
  EXPECT_EQ(shell.turn.pending_checkmate, 'G');
  play("A5B", "A6B");
  EXPECT_TRUE(shell.turn.game_over);
  EXPECT_EQ(shell.turn.game_over_title, "CHECKMATE");
  EXPECT_EQ(shell.turn.game_over_message, "White & Black Win!\nGreen & Red Lose");
  EXPECT_EQ(shell.turn.game_over_mated, 'G');
  EXPECT_FALSE(shell.turn.pending_checkmate);
  EXPECT_EQ(std::count(events.sounds.begin(), events.sounds.end(), Sound::Mate), 1);
}

TEST_F(DeferredMateTest, PartnerTakingTheAttackerRescuesGreen) {
  play("D7G", "B7G");  // Red takes White's rook that held file B
  EXPECT_EQ(shell.turn.pending_checkmate, 'G');
  play("A5B", "A6B");
  EXPECT_FALSE(shell.turn.game_over);
  EXPECT_FALSE(shell.turn.pending_checkmate);
  EXPECT_EQ(shell.current_turn(), 'G');
  EXPECT_EQ(std::count(events.sounds.begin(), events.sounds.end(), Sound::Mate), 0);
  play("A1G", "B1G");  // Green plays on
  EXPECT_FALSE(shell.turn.game_over);
}

// While Green's mate waits for Green's turn, the colour to move in between
// may have no legal move at all; the game ends then instead of waiting for
// ever: stalemate when that colour is not in check, its checkmate when it is.
TEST_F(EndgameTest, NoLegalMoveWhileAMateIsPendingEndsTheGame) {
  // Red owns no piece: after White mates Green, Red cannot move.
  set_position({{P::King, 'W', "A5W"},
                {P::King, 'B', "A5B"},
                {P::King, 'G', "A1G"},
                {P::Rook, 'W', "B7G"},
                {P::Rook, 'W', "C8G"}});
  play("C8G", "A8G");
  EXPECT_TRUE(shell.turn.game_over);
  EXPECT_EQ(shell.turn.game_over_title, "STALEMATE");
  EXPECT_EQ(shell.turn.game_over_message, "Draw by stalemate!");
  EXPECT_FALSE(shell.turn.game_over_mated);
  EXPECT_FALSE(shell.turn.pending_checkmate);
  EXPECT_EQ(std::count(events.sounds.begin(), events.sounds.end(), Sound::Mate), 0);

  // Red plays on and mates Black, who moves before Green's mate comes due.
  set_position({{P::King, 'W', "A5W"},
                {P::King, 'R', "A5R"},
                {P::King, 'B', "A1B"},
                {P::King, 'G', "A1G"},
                {P::Rook, 'W', "B7G"},
                {P::Rook, 'W', "C8G"},
                {P::Rook, 'R', "B7B"},
                {P::Rook, 'R', "C8B"}});
  shell.turn.game_over = false;
  events.sounds.clear();
  play("C8G", "A8G");
  ASSERT_FALSE(shell.turn.game_over);
  ASSERT_EQ(shell.turn.pending_checkmate, 'G');
  play("C8B", "A8B");
  EXPECT_TRUE(shell.turn.game_over);
  EXPECT_EQ(shell.turn.game_over_title, "CHECKMATE");
  EXPECT_EQ(shell.turn.game_over_message, "Red & Green Win!\nBlack & White Lose");
  EXPECT_EQ(shell.turn.game_over_mated, 'B');
  EXPECT_FALSE(shell.turn.pending_checkmate);
  EXPECT_EQ(std::count(events.sounds.begin(), events.sounds.end(), Sound::Mate), 1);
}

TEST_F(EndgameTest, ColourWithNoPiecesIsStalematedWhenItsTurnComes) {
  set_position({{P::King, 'W', "A5W"}, {P::King, 'B', "A5B"}, {P::King, 'G', "A5G"}});
  play("A5W", "A6W");
  EXPECT_TRUE(shell.turn.game_over);
  EXPECT_EQ(shell.turn.game_over_title, "STALEMATE");
  EXPECT_EQ(shell.turn.game_over_message, "Draw by stalemate!");
  EXPECT_FALSE(shell.turn.game_over_mated);
  EXPECT_EQ(std::count(events.sounds.begin(), events.sounds.end(), Sound::Mate), 0);
}

TEST_F(EndgameTest, ColourWithoutAKingPlaysOn) {
  set_position({{P::King, 'W', "A5W"},
                {P::Rook, 'R', "A1R"},
                {P::King, 'B', "A5B"},
                {P::King, 'G', "A5G"},
                {P::Rook, 'W', "C8R"}});
  play("C8R", "A8R");
  EXPECT_FALSE(shell.turn.game_over);
  EXPECT_FALSE(shell.turn.pending_checkmate);
  play("A1R", "A2R");
  EXPECT_FALSE(shell.turn.game_over);
}

TEST_F(EndgameTest, FindKingAnswersTheFirstKingOfThatColour) {
  EXPECT_EQ(find_king(shell.game(), 'W')->position, sq("A5W"));
  EXPECT_EQ(find_king(shell.game(), 'R')->position, sq("A4R"));
  set_position({{P::King, 'W', "A5W"}});
  EXPECT_EQ(find_king(shell.game(), 'R'), nullptr);
}

}  // namespace
}  // namespace quatrane::shell::testing
