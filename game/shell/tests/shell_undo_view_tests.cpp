// Undo, view rotation, new games, replayed moves and the shell's hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "game/shell/tests/shell_fixtures.h"

namespace quatrane::shell::testing {
namespace {

using P = rules::PieceType;

// A suite name for the undo tests, with nothing added to the fixture.
class UndoTest : public ShellTest {};

TEST_F(UndoTest, CaptureIsTakenBackWithTheCapturedPieceLastInTheList) {
  play("B4W", "D4W");
  play("B4R", "D4R");
  play("B1B", "C1B");
  play("B1G", "C1G");
  // Both pointers are taken before the capture, so the checks after the undo prove that the same
  // piece objects return, not copies.
  const auto white_pawn = at("D4W");
  const auto red_pawn = at("D4R");
  play("D4W", "D4R");
  events.take_sounds();

  // This is the button's path, which may refuse and says so by its result; undo_last_move, used
  // further down, is called without that check.
  ASSERT_TRUE(handle_undo_click(shell));
  EXPECT_EQ(events.take_sounds(), std::vector<Sound>{Sound::Select});
  EXPECT_EQ(white_pawn->position, sq("D4W"));
  EXPECT_TRUE(white_pawn->has_moved);  // it had moved before this move
  EXPECT_EQ(shell.game().pieces.back(), red_pawn);
  EXPECT_EQ(red_pawn->position, sq("D4R"));
  EXPECT_EQ(shell.game().pieces.size(), 64u);
  EXPECT_EQ(shell.current_turn(), 'W');
  EXPECT_EQ(moves().size(), 4u);
  EXPECT_EQ(shell.turn.recent_moves.size(), 4u);
  EXPECT_EQ(shell.turn.move_history.size(), 4u);
  ASSERT_TRUE(shell.turn.last_move);
  // The last move is now the one before the capture, Green's B1G to C1G.
  EXPECT_EQ(shell.turn.last_move->from, sq("B1G"));
  EXPECT_FALSE(shell.turn.active_animation);

  // Undoing the remaining four moves reaches the start, where no last move is left and B4W counts
  // as unmoved again.
  for (int i = 0; i < 4; ++i) undo_last_move(shell);
  EXPECT_FALSE(shell.turn.last_move);
  EXPECT_FALSE(at("B4W")->has_moved);
  EXPECT_EQ(shell.current_turn(), 'W');
  undo_last_move(shell);  // nothing left: only the sound
  EXPECT_EQ(shell.current_turn(), 'W');
  EXPECT_EQ(events.sounds.back(), Sound::Select);
}

TEST_F(UndoTest, RefusedWhileAnyColourIsNotPlayedByAHuman) {
  play("B4W", "D4W");
  events.take_sounds();
  for (const char* device : {"ai_easy", "ai_hard", "network"}) {
    // Green is not to move here, which shows that one colour of the four without a human is enough
    // to refuse. The refusal makes no sound and leaves the history alone.
    set_input_device(shell.player_control, 'G', *parse_device(device));
    EXPECT_FALSE(handle_undo_click(shell)) << device;
    EXPECT_TRUE(events.sounds.empty()) << device;
    EXPECT_EQ(shell.turn.move_history.size(), 1u);
  }
}

TEST_F(UndoTest, UndoOfTheEndingMoveReopensTheGameAndDropsTheSelection) {
  // Red has no pieces: White's move stalemates Red. Taking it back reopens
  // the game.
  set_position({{P::King, 'W', "A5W"}, {P::King, 'B', "A5B"}, {P::King, 'G', "A5G"}});
  // The turn passes to Red, which has nothing to move and is not in check, so the game ends at
  // once.
  play("A5W", "A6W");
  ASSERT_TRUE(shell.turn.game_over);
  ASSERT_EQ(shell.turn.game_over_title, "STALEMATE");
  undo_last_move(shell);
  EXPECT_FALSE(shell.turn.game_over);
  // "CHECKMATE" is the title a running game holds, so undo has to put it back after a stalemate
  // changed it.
  EXPECT_EQ(shell.turn.game_over_title, "CHECKMATE");
  EXPECT_EQ(shell.turn.game_over_message, "");
  EXPECT_EQ(at("A5W")->type, P::King);
  play("A5W", "A4W");  // the board takes moves again
  EXPECT_TRUE(shell.turn.game_over);

  // Red's queen mates White, who is not next to move; the game ends with
  // Green's move. Undoing Green's move reopens the game with White's mate
  // waiting again; Green's move ends it again; undoing back past Red's
  // queen move leaves a game in play, Red to move.
  start_new_game(shell);
  for (auto [from, to] : {std::pair{"B7W", "D7W"},
                          {"B4R", "C4R"},
                          {"A2B", "C3B"},
                          {"B3G", "C3G"},
                          {"B6W", "C6W"},
                          {"A5R", "D8W"},
                          {"B5B", "D5B"},
                          {"B2G", "C2G"}}) {
    // Eight moves are two full rounds. Red's queen mates on the sixth; Black and Green still move
    // before White's turn would come, and the game ends when Green has moved.
    play(from, to);
  }
  ASSERT_TRUE(shell.turn.game_over);
  ASSERT_EQ(shell.turn.game_over_mated, 'W');
  undo_last_move(shell);
  EXPECT_FALSE(shell.turn.game_over);
  EXPECT_FALSE(shell.turn.game_over_mated);
  // The mating queen is still in place after this undo, so the mate returns to the waiting state
  // and is not forgotten.
  EXPECT_EQ(shell.turn.pending_checkmate, 'W');
  play("B2G", "C2G");
  EXPECT_TRUE(shell.turn.game_over);
  EXPECT_EQ(shell.turn.game_over_message, checkmate_message('W'));
  // Green's, Black's and Red's last moves come off in that order, which removes the mate itself
  // and any notice of check.
  for (int i = 0; i < 3; ++i) undo_last_move(shell);
  EXPECT_FALSE(shell.turn.game_over);
  EXPECT_EQ(shell.current_turn(), 'R');
  EXPECT_TRUE(shell.turn.check_notifications.empty());

  start_new_game(shell);
  play("B2W", "C2W");
  // After White's move it is Red's turn, so this selects a Red pawn. Undo gives the turn back to
  // White, and a selection kept from Red would belong to the wrong colour.
  click("B2R");
  ASSERT_TRUE(shell.turn.selected_piece);
  undo_last_move(shell);
  EXPECT_FALSE(shell.turn.selected_piece);
  EXPECT_TRUE(shell.turn.legal_moves.empty());
}

TEST_F(UndoTest, RecordsOfALoadedGameAreLeftAloneWhenThereIsNoHistory) {
  // The record goes in directly, without a history entry. Undo finds nothing to take back and must
  // not shorten the list of records anyway.
  shell.turn.game_metadata.moves.push_back(make_promotion_only_record(1, 'W'));
  undo_last_move(shell);
  EXPECT_EQ(moves().size(), 1u);
}

TEST_F(ShellTest, RotateViewRunsBackwardsAndAutoRotateFollowsTheTurn) {
  // The view starts at 0 and counts down with wrap-around: 0 goes to 3, then 2, 1 and back to 0.
  for (int expected : {3, 2, 1, 0}) {
    handle_rotate_click(shell);
    EXPECT_EQ(shell.turn.view_rotation, expected);
  }
  EXPECT_EQ(events.take_sounds(), std::vector<Sound>(4, Sound::Select));

  handle_rotate_click(shell);  // 3: Red's board at the bottom
  // Switching on turns the view at once, from 3 to White's 0, without waiting for the next move.
  handle_auto_rotate_click(shell);
  EXPECT_TRUE(shell.turn.auto_rotate);
  EXPECT_EQ(shell.turn.view_rotation, 0);  // White to move
  handle_rotate_click(shell);
  EXPECT_EQ(shell.turn.view_rotation, 0);  // does nothing while auto-rotate is on

  // After each move the colour to move sits at the bottom: R 3, B 2, G 1, W 0.
  const std::vector<std::pair<const char*, const char*>> script{
      {"B4W", "D4W"}, {"B4R", "D4R"}, {"B1B", "C1B"}, {"B1G", "C1G"}};
  const std::vector<int> expected{3, 2, 1, 0};
  for (std::size_t i = 0; i < script.size(); ++i) {
    play(script[i].first, script[i].second);
    EXPECT_EQ(shell.turn.view_rotation, expected[i]);
  }
  // Undo changes the colour to move, so with auto-rotate on it has to turn the view too.
  undo_last_move(shell);
  EXPECT_EQ(shell.turn.view_rotation, 1);  // Green to move again

  handle_auto_rotate_click(shell);
  EXPECT_FALSE(shell.turn.auto_rotate);
  EXPECT_EQ(shell.turn.view_rotation, 1);  // switching off leaves the view
  EXPECT_EQ(rotation_for('W'), 0);
  EXPECT_EQ(rotation_for('G'), 1);
  EXPECT_EQ(rotation_for('B'), 2);
  EXPECT_EQ(rotation_for('R'), 3);
}

TEST_F(ShellTest, NewGameClearsTheGameButKeepsControlAndAutoRotate) {
  int closed = 0;
  shell.hooks.close_recording = [&] { ++closed; };
  // Control, auto-rotate and recording are set away from their usual values, so that the checks at
  // the end can tell kept from reset.
  set_input_device(shell.player_control, 'R', *parse_device("ai_hard"));
  shell.turn.auto_rotate = true;
  shell.recording_enabled = false;
  play("B4W", "D4W");
  // These fields are forced to values that a new game must not have; a field missed by the reset
  // would still show them.
  shell.turn.view_rotation = 2;
  shell.turn.illegal_move_timer = 50;
  shell.turn.pending_checkmate = 'G';
  shell.turn.game_over = true;
  shell.turn.game_over_message = "x";
  // Copied before the reset. Only a difference is required below, not a particular next value.
  const auto generation = shell.turn.game_generation;

  start_new_game(shell);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(events.new_games, 1);
  const auto& t = shell.turn;
  EXPECT_EQ(t.game.pieces.size(), 64u);
  EXPECT_FALSE(at("D4W"));
  EXPECT_TRUE(at("B4W"));
  EXPECT_NE(t.game_generation, generation);
  EXPECT_EQ(shell.current_turn(), 'W');
  EXPECT_TRUE(t.move_history.empty());
  EXPECT_TRUE(t.recent_moves.empty());
  EXPECT_TRUE(t.check_notifications.empty());
  EXPECT_FALSE(t.last_move);
  EXPECT_FALSE(t.pending_checkmate);
  EXPECT_FALSE(t.promotion_pending);
  EXPECT_FALSE(t.active_animation);
  EXPECT_FALSE(t.en_passant_owner);
  EXPECT_FALSE(t.game_over);
  EXPECT_TRUE(t.game_over_message.empty());
  EXPECT_EQ(t.view_rotation, 0);
  EXPECT_TRUE(moves().empty());
  EXPECT_EQ(t.game_metadata.version, 1);
  EXPECT_TRUE(t.auto_rotate);
  EXPECT_FALSE(shell.recording_enabled);
  EXPECT_EQ(device_id(get_input_device(shell.player_control, 'R')), "ai_hard");
}

TEST_F(ShellTest, ReplayedMovesAreSilentAndLeaveNoRecordOrAnimation) {
  int saves = 0;
  // Counts saves, so that the replayed move can be shown to cause none and the normal move after
  // it exactly one.
  shell.hooks.save_recording = [&] { ++saves; };
  // The move is built and performed directly, because a board click offers no way to mark it as
  // replayed.
  perform_move(shell, build_move(shell, *at("B4W"), sq("D4W")), /*replay=*/true);
  EXPECT_TRUE(events.sounds.empty());
  EXPECT_TRUE(moves().empty());
  EXPECT_FALSE(shell.turn.active_animation);
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(events.replayed_moves, 1);
  // Everything else happens as in play.
  EXPECT_EQ(shell.turn.move_history.size(), 1u);
  EXPECT_EQ(shell.turn.recent_moves.size(), 1u);
  EXPECT_TRUE(shell.turn.last_move);
  EXPECT_EQ(shell.current_turn(), 'R');

  play("B4R", "D4R");
  // One save after a normal move proves that the hook was connected all along, so the zero above
  // means something.
  EXPECT_EQ(saves, 1);
}

TEST_F(ShellTest, MovesAndPromotionsAreSentOnlyInANetworkGame) {
  std::vector<std::string> sent;
  // The hooks turn each call into a line of text, which lets one vector check both the contents
  // and the order across the two hooks.
  shell.hooks.send_move = [&](const rules::Move& m) {
    sent.push_back("MOVE|" + rules::square_text(m.from_pos) + "|" + rules::square_text(m.to_pos));
  };
  shell.hooks.send_promote = [&](const rules::Position& p, rules::PieceType type) {
    sent.push_back("PROMOTE|" + rules::square_text(p) + "|" +
                   std::string(rules::piece_type_name(type)));
  };
  // The two White pawns allow one promotion before the network flag is set and one after it.
  set_position({{P::King, 'W', "A8W"},
                {P::King, 'R', "A1R"},
                {P::King, 'B', "A8B"},
                {P::King, 'G', "A8G"},
                {P::Pawn, 'W', "B5R", true},
                {P::Pawn, 'W', "B3R", true}});
  play("B5R", "A5R");
  ASSERT_TRUE(choose_promotion(shell, P::Knight));
  // Both hooks are attached already, so the silence comes from the network flag still being off.
  EXPECT_TRUE(sent.empty());

  shell.network.settings.network_game = true;
  play("A1R", "B1R");  // A2R is covered by the pawn on B3R
  play("A8B", "A7B");
  play("A8G", "A7G");
  // Red, Black and Green have each moved by now, so it is White's turn again and the second pawn
  // can promote.
  play("B3R", "A3R");
  ASSERT_TRUE(choose_promotion(shell, P::Bishop));
  // A promoting move is sent as two messages, the move first and the chosen piece after it. The
  // knight from before the flag does not appear.
  EXPECT_EQ(sent, (std::vector<std::string>{"MOVE|A1R|B1R", "MOVE|A8B|A7B", "MOVE|A8G|A7G",
                                            "MOVE|B3R|A3R", "PROMOTE|A3R|bishop"}));
}

TEST_F(ShellTest, PlayerControlMenuOpensClosesAndHandsOverAColour) {
  handle_player_toggle_click(shell, 'R');
  EXPECT_EQ(shell.player_control.player_menu_open, 'R');
  EXPECT_EQ(events.take_sounds(), std::vector<Sound>{Sound::Select});
  handle_player_toggle_click(shell, 'B');  // another colour's button moves the menu
  EXPECT_EQ(shell.player_control.player_menu_open, 'B');
  // Clicking the button of the colour whose menu is open closes that menu.
  handle_player_toggle_click(shell, 'B');
  EXPECT_FALSE(shell.player_control.player_menu_open);
  events.take_sounds();

  handle_player_toggle_click(shell, 'G');
  // No colour is passed: the device goes to the colour whose menu is open, here Green, and the
  // menu closes.
  choose_player_device(shell, Device::AiHard);
  EXPECT_EQ(device_id(get_input_device(shell.player_control, 'G')), "ai_hard");
  EXPECT_TRUE(is_ai_player(shell.player_control, 'G'));
  EXPECT_EQ(common::bot_level_name(ai_level(shell.player_control, 'G')), "hard");
  EXPECT_FALSE(shell.player_control.player_menu_open);
  EXPECT_EQ(events.take_sounds(), (std::vector<Sound>{Sound::Select, Sound::Select}));

  std::vector<std::string> lines;
  shell.hooks.console_line = [&](std::string_view l) { lines.emplace_back(l); };
  // The menu is opened before the network flag is set, so the next click can show that an open
  // menu is closed as well as the request being ignored.
  handle_player_toggle_click(shell, 'W');
  shell.network.settings.network_game = true;
  handle_player_toggle_click(shell, 'R');
  EXPECT_FALSE(shell.player_control.player_menu_open);
  EXPECT_EQ(lines, std::vector<std::string>{"PLAYER CONTROL IGNORED: network game"});
  // The one sound comes from opening White's menu; the ignored click makes none.
  EXPECT_TRUE(events.take_sounds() == std::vector<Sound>{Sound::Select});
}

TEST(PlayerControl, LabelsAndLevels) {
  PlayerControl control;
  EXPECT_FALSE(any_non_human_players(control));
  EXPECT_EQ(get_input_label("ai_easy"), "Easy Bot");
  EXPECT_EQ(get_input_label("network"), "Network");
  // An id that is not known comes back unchanged as its own label.
  EXPECT_EQ(get_input_label("martian"), "martian");
  set_input_device(control, 'B', Device::AiEasy);
  set_input_device(control, 'X', Device::AiHard);  // not a colour: ignored
  EXPECT_TRUE(any_non_human_players(control));
  EXPECT_EQ(common::bot_level_name(ai_level(control, 'B')), "easy");
  // White is played by a human here, and asking for its bot level still gives an answer, easy.
  EXPECT_EQ(common::bot_level_name(ai_level(control, 'W')), "easy");
  EXPECT_FALSE(is_ai_player(control, 'W'));
  EXPECT_EQ(get_input_device(control, 'X'), Device::Network);  // plays nothing
  // Ids and devices at the edges: exact letter case, nothing else.
  for (const auto& d : INPUT_DEVICES) {
    // Checking both directions for each entry keeps the table consistent: an id leads to its
    // device and the device back to the same id.
    EXPECT_EQ(parse_device(d.id), d.device);
    EXPECT_EQ(device_id(d.device), d.id);
  }
  // "Human" differs from a valid id only in its capital letter, and "ai" is only the beginning of
  // one; neither may match.
  for (const char* id : {"Human", "ai_medium", "", "ai"}) EXPECT_FALSE(parse_device(id)) << id;
}

TEST(GameMetadata, DateIsLocalTimeWithMicrosecondsOnlyWhenNotZero) {
  const auto whole = std::chrono::system_clock::from_time_t(1700000000);
  // The expected texts below build on this result, not on a fixed date, so the test passes in any
  // time zone.
  const std::string plain = format_metadata_date(whole);
  EXPECT_EQ(plain.size(), std::string("2023-11-14 22:13:20").size());
  EXPECT_EQ(format_metadata_date(whole + std::chrono::microseconds(512093)), plain + ".512093");
  // The fraction is padded to six digits, so 7 microseconds become ".000007" and not ".7".
  EXPECT_EQ(format_metadata_date(whole + std::chrono::microseconds(7)), plain + ".000007");
  // The dumped text fixes the key order version, date, moves, and shows that a new game has an
  // empty array for its moves and not a missing key.
  EXPECT_EQ(initialize_game_metadata(whole).to_json().dump(),
            R"({"version":1,"date":")" + plain + R"(","moves":[]})");
}

}  // namespace
}  // namespace quatrane::shell::testing
