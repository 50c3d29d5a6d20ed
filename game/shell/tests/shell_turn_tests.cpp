// The turn pipeline through scripted games: selection, moves, captures,
// castling, en passant, promotion, records, hooks and the view.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/shell/tests/shell_fixtures.h"
#include "rules/legality.h"
#include "rules/movegen.h"

namespace quatrane::shell::testing {
namespace {

using P = rules::PieceType;

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class TurnTest : public ShellTest {};

TEST_F(TurnTest, OpeningMovesAndACaptureAcrossTheCentre) {
  play("B4W", "D4W");  // double step toward the centre
  // play() makes two clicks: the first selects the pawn and the second moves it, hence two sounds
  // in this order.
  EXPECT_EQ(events.take_sounds(), (std::vector<Sound>{Sound::Select, Sound::PawnMove}));
  ASSERT_TRUE(shell.turn.active_animation);
  // The clock has not been advanced yet, so this is the 5000 that the fixture starts it with.
  EXPECT_EQ(shell.turn.active_animation->start_time, 5000);
  EXPECT_EQ(shell.turn.active_animation->duration, 150);
  EXPECT_EQ(shell.turn.active_animation->piece, at("D4W"));
  EXPECT_EQ(shell.current_turn(), 'R');

  // The turn runs White, Red, Black, Green. Scripts must follow that order, since play() fails
  // when the piece on the first square cannot be selected.
  play("B4R", "D4R");
  play("B1B", "C1B");
  play("B1G", "C1G");
  EXPECT_EQ(shell.current_turn(), 'W');
  events.take_sounds();

  // Fetched before the capture, because afterwards the square holds the White pawn and the Red one
  // can no longer be found by square.
  const auto red_pawn = at("D4R");
  clock.advance(700);
  play("D4W", "D4R");  // a home pawn on D takes beyond the centre
  EXPECT_EQ(events.take_sounds(), (std::vector<Sound>{Sound::Select, Sound::Capture}));
  EXPECT_EQ(at("D4R")->color, 'W');
  EXPECT_EQ(shell.game().pieces.size(), 63u);
  EXPECT_EQ(std::count(shell.game().pieces.begin(), shell.game().pieces.end(), red_pawn), 0);
  EXPECT_EQ(shell.turn.move_history.back().captured, red_pawn);  // kept alive for undo
  // The clock stood at 5000 and was advanced by 700.
  EXPECT_EQ(shell.turn.active_animation->start_time, 5700);

  // The list runs from oldest to newest: index 1 is Red's first move and the last entry is White's
  // capture.
  ASSERT_EQ(shell.turn.recent_moves.size(), 5u);
  EXPECT_EQ(shell.turn.recent_moves.back().piece_name, "White Pawn");
  EXPECT_EQ(shell.turn.recent_moves.back().move_text, "D4W - D4R");
  EXPECT_EQ(shell.turn.recent_moves[1].piece_name, "Red Pawn");
  ASSERT_TRUE(shell.turn.last_move);
  EXPECT_EQ(shell.turn.last_move->from, sq("D4W"));
  EXPECT_EQ(shell.turn.last_move->to, sq("D4R"));

  ASSERT_EQ(moves().size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(moves()[i]["move_number"], i + 1);
  // Comparing the dumped text checks the key order as well as the values, so reordering the fields
  // of a record breaks this test.
  EXPECT_EQ(moves()[4].dump(),
            R"({"move_number":5,"promotion":null,"castling":false,"en_passant":false,)"
            R"("piece":"pawn","color":"W","from":{"file":"D","rank":4,"board":"W"},)"
            R"("to":{"file":"D","rank":4,"board":"R"},"capture":"pawn"})");
  EXPECT_EQ(events.performed_moves, 5);
  EXPECT_FALSE(shell.turn.game_over);
}

TEST_F(TurnTest, SelectionNeedsTheColourToMovePlayedHereAndPlayNotPaused) {
  struct Case {
    const char* name;
    const char* square;
    std::string white_device;
    bool paused;
    bool selects;
  };
  // Each later row differs from the first in one respect only, the square, White's device or the
  // pause, so a failing row points at the condition that is not respected.
  const std::vector<Case> cases{
      {"own piece", "B2W", "human", false, true},
      {"empty square", "C2W", "human", false, false},
      {"piece of a colour not to move", "B2R", "human", false, false},
      {"bot plays white", "B2W", "ai_easy", false, false},
      {"network plays white", "B2W", "network", false, false},
      {"network game paused", "B2W", "human", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows share one shell, so device, pause, selection and sounds are set afresh here;
    // otherwise a selection left by one row would change what the click means in the next.
    set_input_device(shell.player_control, 'W', *parse_device(c.white_device));
    shell.network.paused = c.paused;
    shell.turn.selected_piece = nullptr;
    events.take_sounds();
    click(c.square);
    EXPECT_EQ(shell.turn.selected_piece != nullptr, c.selects);
    EXPECT_EQ(events.take_sounds(),
              c.selects ? std::vector<Sound>{Sound::Select} : std::vector<Sound>{});
  }
}

TEST_F(TurnTest, SelectedPieceGetsItsTargetsAndOtherClicksOnlyEndTheSelection) {
  click("B2W");
  // Both sides are sorted because the order in which moves are generated is not under test. An
  // unmoved pawn on B2W may step to C2W or D2W.
  EXPECT_EQ(rules::sort_moves(shell.turn.legal_moves), rules::sort_moves({sq("C2W"), sq("D2W")}));
  EXPECT_TRUE(shell.turn.illegal_moves.empty());

  click("B3W");  // another own piece: the selection ends, nothing more
  EXPECT_FALSE(shell.turn.selected_piece);
  EXPECT_TRUE(shell.turn.legal_moves.empty());
  // The previous click only dropped the old selection, so choosing a different piece takes a
  // second click.
  click("B3W");
  EXPECT_EQ(shell.turn.selected_piece, at("B3W"));
  click("A5R");  // not a target
  EXPECT_FALSE(shell.turn.selected_piece);
  EXPECT_TRUE(shell.turn.move_history.empty());
  // A square in neither move list is an ordinary deselection and starts no message, unlike a
  // square in illegal_moves.
  EXPECT_EQ(shell.turn.illegal_move_timer, 0);
}

TEST_F(TurnTest, PinnedPieceShowsCantGoThere) {
  // The bishop on A6W stands between its king on A5W and Red's rook on A8W. Any bishop move opens
  // that line, so its moves land in illegal_moves and legal_moves stays empty.
  set_position({{P::King, 'W', "A5W"},
                {P::Bishop, 'W', "A6W"},
                {P::Rook, 'R', "A8W"},
                {P::King, 'R', "A5R"},
                {P::King, 'B', "A5B"},
                {P::King, 'G', "A5G"}});
  click("A6W");
  EXPECT_TRUE(shell.turn.legal_moves.empty());
  ASSERT_FALSE(shell.turn.illegal_moves.empty());
  EXPECT_TRUE(rules::move_in_list(sq("B7W"), shell.turn.illegal_moves));
  events.take_sounds();

  // Choosing a listed illegal square shows the message, plays the sound and drops the selection,
  // but neither moves the piece nor passes the turn.
  click("B7W");
  EXPECT_EQ(shell.turn.illegal_move_message, "Can't go there");
  EXPECT_EQ(shell.turn.illegal_move_timer, 120);
  EXPECT_EQ(events.take_sounds(), std::vector<Sound>{Sound::Illegal});
  EXPECT_FALSE(shell.turn.selected_piece);
  EXPECT_EQ(at("A6W")->type, P::Bishop);
  EXPECT_TRUE(shell.turn.move_history.empty());
  EXPECT_EQ(shell.current_turn(), 'W');
  // Each drawn frame shows it once: 120 frames, then it is gone.
  for (int i = 0; i < 119; ++i) finish_frame(shell.turn, clock.now_ms());
  EXPECT_EQ(shell.turn.illegal_move_timer, 1);
  finish_frame(shell.turn, clock.now_ms());
  // This is one call more than the 120 the timer started with; it must rest at 0 and not go
  // negative.
  finish_frame(shell.turn, clock.now_ms());
  EXPECT_EQ(shell.turn.illegal_move_timer, 0);
}

TEST_F(TurnTest, TargetThatBecameIllegalSinceTheSelectionIsRefused) {
  set_position({{P::King, 'W', "A5W"},
                {P::Bishop, 'W', "A6W"},
                {P::King, 'R', "A5R"},
                {P::King, 'B', "A5B"},
                {P::King, 'G', "A5G"}});
  // With no rook on the board yet the bishop is free, so B7W enters legal_moves at this click.
  click("A6W");
  ASSERT_TRUE(rules::move_in_list(sq("B7W"), shell.turn.legal_moves));
  // The position changes under the selection (as a synchronised state would).
  auto rook = std::make_shared<rules::Piece>();
  rook->type = P::Rook;
  rook->color = 'R';
  rook->home_board = 'R';
  rook->position = sq("A8W");
  // Adding the piece directly leaves legal_moves as it was computed, so the list still offers B7W
  // although the bishop is now pinned.
  shell.game().pieces.push_back(rook);

  // The stored list alone would let this through. The expected refusal shows that legality is
  // tested again at the moment of the move.
  click("B7W");
  EXPECT_EQ(shell.turn.illegal_move_timer, 120);
  EXPECT_EQ(at("A6W")->type, P::Bishop);
  EXPECT_TRUE(shell.turn.move_history.empty());
}

TEST_F(TurnTest, SelectionDoesNotSurviveAControlChange) {
  click("B2W");
  ASSERT_TRUE(shell.turn.selected_piece);
  // Control passes to the network between the two clicks. D2W is a normal double step for this
  // pawn, so only the change of control can stop it.
  set_input_device(shell.player_control, 'W', *parse_device("network"));
  click("D2W");
  EXPECT_TRUE(shell.turn.move_history.empty());
  EXPECT_FALSE(shell.turn.selected_piece);
}

TEST_F(TurnTest, CastlingBothWaysMovesTheRookAndUndoPutsItBack) {
  struct Case {
    const char* king_to;
    const char* rook_from;
    const char* rook_to;
  };
  // From A5W the king goes two squares either way, and the rook lands on the square the king
  // crossed: A6W for a king on A7W, A4W for a king on A3W.
  for (const auto& c : std::vector<Case>{{"A7W", "A8W", "A6W"}, {"A3W", "A1W", "A4W"}}) {
    SCOPED_TRACE(c.king_to);
    set_position({{P::Rook, 'W', "A1W"},
                  {P::Rook, 'W', "A8W"},
                  {P::King, 'W', "A5W"},
                  {P::King, 'R', "A4R"},
                  {P::King, 'B', "A5B"},
                  {P::King, 'G', "A4G"}});
    // set_position replaces only the pieces and the turn, so history and records are emptied by
    // hand to start each case from nothing.
    shell.turn.move_history.clear();
    shell.turn.game_metadata.moves.clear();
    // These pointers follow the pieces themselves, so positions can be read after the move and
    // after the undo without knowing the squares.
    const auto king = at("A5W");
    const auto rook = at(c.rook_from);
    play("A5W", c.king_to);
    EXPECT_EQ(king->position, sq(c.king_to));
    EXPECT_EQ(rook->position, sq(c.rook_to));
    EXPECT_TRUE(rook->has_moved);
    EXPECT_EQ(moves().back()["castling"], true);
    EXPECT_EQ(events.sounds.back(), Sound::KingMove);

    undo_last_move(shell);
    EXPECT_EQ(king->position, sq("A5W"));
    EXPECT_EQ(rook->position, sq(c.rook_from));
    // Undo has to restore both flags along with the squares, since a king or rook marked as moved
    // could not castle again.
    EXPECT_FALSE(king->has_moved);
    EXPECT_FALSE(rook->has_moved);
    EXPECT_TRUE(moves().empty());
    EXPECT_EQ(shell.current_turn(), 'W');
  }
}

// A Black pawn double-steps B3B -> D3B beside another colour's pawn; the three
// colours after Black may take it on C3B; when Black is to move again the
// chance is gone.
class EnPassantTest : public ShellTest {
 protected:
  // White's pawn on D4B and Green's on D2B flank D3B, where the Black pawn will land; Red's waits
  // on D2R. Each test starts after the double step, with Green to move.
  void SetUp() override {
    set_position({{P::King, 'W', "A1W"},
                  {P::King, 'R', "A1R"},
                  {P::King, 'B', "A8B"},
                  {P::King, 'G', "A1G"},
                  {P::Pawn, 'B', "B3B"},
                  {P::Pawn, 'W', "D4B", true},
                  {P::Pawn, 'G', "D2B", true},
                  {P::Pawn, 'R', "D2R", true}},
                 'B');
    black_pawn = at("B3B");
    play("B3B", "D3B");
  }
  // The colour to move makes a quiet king move.
  void pass() {
    // The kings start on rank 1 or 8 and step to rank 2 or 7. A colour can pass only once this
    // way: a king already on A2 would be sent to A7, and play() would fail.
    const rules::Color c = shell.current_turn();
    const auto king = find_king(shell.game(), c);
    const auto from = rules::square_text(king->position);
    const std::string to = std::string("A") + (king->position.rank == 1 ? "2" : "7") + c;
    play(from, to);
  }
  rules::PiecePtr black_pawn;
};

TEST_F(EnPassantTest, EachOfTheThreeNextColoursMayTakeThePawn) {
  EXPECT_TRUE(black_pawn->en_passant_vulnerable);
  EXPECT_EQ(shell.turn.en_passant_owner, 'B');
  // Red's pawn is moved onto D2B only for its own case, so Green's is first.
  struct Case {
    const char* name;
    int passes;
    const char* capturer;
  };
  for (const auto& c : std::vector<Case>{{"green", 0, "D2B"}, {"white", 1, "D4B"}}) {
    SCOPED_TRACE(c.name);
    const auto pieces_before = shell.game().pieces;
    // Green is next after Black, so it takes at once, while White first needs Green to pass.
    for (int i = 0; i < c.passes; ++i) pass();
    const auto capturer = at(c.capturer);
    events.take_sounds();
    play(c.capturer, "C3B");
    EXPECT_EQ(events.take_sounds(), (std::vector<Sound>{Sound::Select, Sound::Capture}));
    EXPECT_EQ(std::count(shell.game().pieces.begin(), shell.game().pieces.end(), black_pawn), 0);
    EXPECT_EQ(capturer->position, sq("C3B"));
    EXPECT_EQ(moves().back()["en_passant"], true);
    EXPECT_EQ(moves().back()["capture"], "pawn");

    undo_last_move(shell);
    EXPECT_EQ(capturer->position, sq(c.capturer));
    EXPECT_EQ(shell.game().pieces.back(), black_pawn);  // back at the end of the list
    EXPECT_EQ(black_pawn->position, sq("D3B"));
    // Taking back the passes as well returns to the position after the double step, which the next
    // case relies on.
    for (int i = 0; i < c.passes; ++i) undo_last_move(shell);
    EXPECT_EQ(shell.current_turn(), 'G');
  }
}

TEST_F(EnPassantTest, ThirdColourStillMayTakeAndBlacksTurnEndsTheWindow) {
  // Red's pawn stands beside as well: move it over first (board edits only).
  at("D2B")->position = sq("C1G");  // Green's pawn out of the way
  // Writing the position directly uses no turn, so the en passant window stays as it was.
  at("D2R")->position = sq("D2B");
  pass();  // Green
  pass();  // White
  ASSERT_EQ(shell.current_turn(), 'R');
  click("D2B");
  EXPECT_TRUE(rules::move_in_list(sq("C3B"), shell.turn.legal_moves));
  // pass() starts with a click of its own. With a piece still selected, that click would only end
  // the selection and the king would never be picked up.
  click("D2B");  // deselect
  EXPECT_TRUE(black_pawn->en_passant_vulnerable);
  pass();  // Red lets it go; Black is to move again and the window closes
  EXPECT_EQ(shell.current_turn(), 'B');
  EXPECT_FALSE(black_pawn->en_passant_vulnerable);
  EXPECT_FALSE(shell.turn.en_passant_owner.has_value());
  // It is Black's turn, so White's pawn cannot be selected by a click; the move generator is asked
  // directly instead.
  const auto targets = rules::get_piece_moves(*at("D4B"), shell.game());
  EXPECT_FALSE(rules::move_in_list(sq("C3B"), targets));
}

class PromotionTest : public ShellTest {
 protected:
  void SetUp() override {
    // The White pawn is one step from A5R, and Red's king on A1R shares file A with that square
    // with nothing between them.
    set_position({{P::King, 'W', "A8W"},
                  {P::King, 'R', "A1R"},
                  {P::King, 'B', "A8B"},
                  {P::King, 'G', "A8G"},
                  {P::Pawn, 'W', "B5R", true}});
    pawn = at("B5R");
  }
  rules::PiecePtr pawn;
};

TEST_F(PromotionTest, HumanChoiceIsRecordedAndRerunsTheNotices) {
  // play() requires the history to grow, so the pawn's move is already complete and entered before
  // any piece is chosen.
  play("B5R", "A5R");
  EXPECT_EQ(shell.turn.promotion_pending, pawn);
  EXPECT_EQ(shell.current_turn(), 'R');  // the turn passed before the choice
  EXPECT_TRUE(shell.turn.check_notifications.empty());
  EXPECT_TRUE(moves().back()["promotion"].is_null());

  click("A1R");  // the board does not react while the choice is open
  EXPECT_FALSE(shell.turn.selected_piece);
  // A king is refused and the choice stays open, as the queen accepted below shows.
  EXPECT_FALSE(choose_promotion(shell, P::King));
  events.take_sounds();

  ASSERT_TRUE(choose_promotion(shell, P::Queen));
  EXPECT_EQ(pawn->type, P::Queen);
  EXPECT_EQ(pawn->position, sq("A5R"));
  EXPECT_FALSE(shell.turn.promotion_pending);
  EXPECT_EQ(moves().back()["promotion"], "queen");
  // The new queen attacks Red's king down file A: a notice, but no sound.
  EXPECT_EQ(shell.turn.check_notifications, (std::vector<CheckNotice>{{'R', 'W'}}));
  EXPECT_TRUE(events.take_sounds().empty());
  EXPECT_FALSE(choose_promotion(shell, P::Rook));  // nothing pending any more
}

TEST_F(PromotionTest, ChoiceWithRecordingOffIsNotEnteredAndUndoGivesThePawnBack) {
  shell.recording_enabled = false;
  play("B5R", "A5R");
  ASSERT_TRUE(choose_promotion(shell, P::Knight));
  EXPECT_EQ(pawn->type, P::Knight);
  // The pawn's move has its record even with recording off; only the chosen piece is missing from
  // it.
  EXPECT_TRUE(moves().back()["promotion"].is_null());

  // One undo reverses both the step and the change to a knight. The pawn still counts as moved,
  // because it did so before this move.
  undo_last_move(shell);
  EXPECT_EQ(pawn->type, P::Pawn);
  EXPECT_EQ(pawn->position, sq("B5R"));
  EXPECT_TRUE(pawn->has_moved);
  EXPECT_TRUE(moves().empty());
  EXPECT_EQ(shell.current_turn(), 'W');
}

TEST_F(PromotionTest, UndoOfABotPromotionRemovesBothRecords) {
  // One quiet king move per colour puts four records in the list and brings the turn back to
  // White.
  play("A8W", "A7W");
  play("A1R", "A2R");
  play("A8B", "A7B");
  play("A8G", "A7G");
  // White's move as a bot makes it: the move, then its own queen promotion.
  perform_move(shell, build_move(shell, *pawn, sq("A5R")));
  append_promotion_only_record(shell, 'W');
  rules::Move promote;
  promote.piece = pawn;
  // Equal start and target squares make this a change of piece in place, not a second move.
  promote.from_pos = promote.to_pos = pawn->position;
  promote.promotion = P::Queen;
  rules::apply_move(shell.game(), promote);
  after_promotion(shell);
  // Four king moves, the pawn's move and the separate promotion record make six.
  ASSERT_EQ(moves().size(), 6u);
  EXPECT_EQ(moves().back().dump(),
            R"({"move_number":6,"promotion_only":true,"piece":"pawn","color":"W",)"
            R"("promotion":"queen"})");

  undo_last_move(shell);
  // The bot's turn left two records but one history entry, so a single undo must drop both and
  // stop at Green's king move.
  EXPECT_EQ(moves().size(), 4u);
  EXPECT_EQ(moves().back()["color"], "G");
  EXPECT_EQ(pawn->type, P::Pawn);
  EXPECT_EQ(pawn->position, sq("B5R"));
  EXPECT_EQ(shell.current_turn(), 'W');
}

TEST_F(PromotionTest, BotPromotionRecordOnlyWhileRecording) {
  shell.recording_enabled = false;
  append_promotion_only_record(shell, 'W');
  EXPECT_TRUE(moves().empty());
}

}  // namespace
}  // namespace quatrane::shell::testing
