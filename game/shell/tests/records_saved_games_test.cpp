/*
 * Saves running games to JSON files in a temporary folder, loads them back through the shell and
 * compares text descriptions of the game before and after. A save holds the move records rather
 * than the piece positions, so a load plays the records again from the start position, and most
 * checks here are that this brings back the same game. Tests usually start a new game or play on
 * between saving and loading, because otherwise a load that did nothing would pass too. The other
 * half covers refusals: a file that cannot be read or replayed, or a write that fails, must leave
 * the running game, its recording and earlier files as they were. The shell, the records, the
 * captured console lines and the test clock come from the fixture.
 */
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "game/shell/move_records.h"
#include "game/shell/saved_games.h"
#include "game/shell/tests/records_fixture.h"

namespace quatrane::shell {
namespace {

namespace fs = std::filesystem;
using testing::describe;
using testing::read_text;
using testing::write_text;

class RecordsSaveLoad : public testing::RecordsFixture {
 protected:
  // The name may hold a folder of its own, as "no folder/x.json" does in the failed save test.
  std::string saved(const std::string& name) { return tmp / ("Quatrane/saved_games/" + name); }
  std::string dir() { return tmp / "Quatrane/saved_games"; }
  // The folder has to be there before the first save: a save into a missing folder fails instead
  // of creating it, which FailedSaveKeepsTheEarlierFile checks.
  void SetUp() override { fs::create_directories(dir()); }
};

// Compares the raw text, since a comparison of parsed JSON would miss a changed indent or an added
// final newline.
TEST_F(RecordsSaveLoad, FileLayoutKeyOrderAndIndent) {
  shell.turn.game_metadata = initialize_game_metadata();
  // A fixed date, because the date is part of the expected text.
  shell.turn.game_metadata.date = "2026-10-11 14:03:27.512093";
  set_input_device(shell.player_control, 'R', *parse_device("ai_hard"));
  ASSERT_TRUE(save_game_to_file(records, saved("fresh.json")));
  EXPECT_EQ(read_text(saved("fresh.json")),
            "{\n"
            "    \"player_control\": {\n"
            "        \"W\": \"human\",\n"
            "        \"R\": \"ai_hard\",\n"
            "        \"B\": \"human\",\n"
            "        \"G\": \"human\"\n"
            "    },\n"
            "    \"current_turn\": \"W\",\n"
            "    \"turn_index\": 0,\n"
            "    \"vulnerable_pawn\": null,\n"
            "    \"game_metadata\": {\n"
            "        \"version\": 1,\n"
            "        \"date\": \"2026-10-11 14:03:27.512093\",\n"
            "        \"moves\": []\n"
            "    }\n"
            "}");
  EXPECT_TRUE(has_line("GAME SAVED: " + saved("fresh.json")));
  EXPECT_EQ(records.notice.game_notice, "Game saved: fresh.json");
  // The end time is compared exactly, so the test clock must not move between the save and this
  // line. At a clock of 5000 the notice would run until 9000.
  EXPECT_EQ(records.notice.game_notice_until, clock.now_ms() + 4000);

  // A network game leaves the player control out.
  shell.network.settings.network_game = true;
  ASSERT_TRUE(save_game_to_file(records, saved("net.json")));
  EXPECT_FALSE(OrderedJson::parse(read_text(saved("net.json"))).contains("player_control"));
}

// A saved game loaded and saved again is the same file, byte for byte, for
// every game the tool's tests keep (all written in the game's own layout).
TEST_F(RecordsSaveLoad, LoadedFixtureSavesToTheSameBytes) {
  const fs::path games = fs::path(QUATRANE_SOURCE_DIR) / "tools" / "tests" / "games";
  // Counts the files really checked. With an empty folder the loop body would not run and the test
  // would pass without testing anything.
  int seen = 0;
  for (const auto& entry : fs::directory_iterator(games)) {
    if (entry.path().extension() != ".json") continue;
    ++seen;
    SCOPED_TRACE(entry.path().filename().string());
    std::string original = read_text(entry.path());
    if (original.ends_with('\n')) original.pop_back();  // the editor's final newline
    ASSERT_TRUE(load_game_from_file(records, entry.path().string()));
    // A file saved during a network game has no player control.
    const bool with_control = OrderedJson::parse(original).contains("player_control");
    // Calls the lower-level save, where the caller says whether player control is written.
    // save_game_to_file is no use here, as it leaves the control out in a network game and this
    // choice has to follow the fixture file instead.
    ASSERT_TRUE(save_current_game(records, saved("again.json"), with_control));
    EXPECT_EQ(read_text(saved("again.json")), original);
  }
  EXPECT_GT(seen, 0);
}

// Two round trips, one with a pawn open to en passant and one after it was taken, followed by
// undoing the whole loaded game. This covers state that the board alone does not show: the en
// passant flag, the turn, the recent moves and the undo history.
TEST_F(RecordsSaveLoad, RoundTripKeepsBoardTurnMovesAndEnPassantThenUndoesToTheStart) {
  // White's pawn crosses to Black's board; Black's double step beside it
  // leaves Black's pawn open to en passant, Green to move.
  for (auto [from, to] : {std::pair{"B5W", "D5W"},
                          {"B2R", "D2R"},
                          {"B8B", "C8B"},
                          {"B8G", "C8G"},
                          {"D5W", "D4B"},
                          {"B7R", "C7R"},
                          {"B3B", "D3B"}}) {
    play(from, to);
  }
  ASSERT_TRUE(shell.game().get_piece_at(*rules::parse_square("D3B"))->en_passant_vulnerable);
  ASSERT_EQ(shell.current_turn(), 'G');
  const std::string before = describe(shell);
  const std::vector<MoveRecord> moves_before = shell.turn.game_metadata.moves;
  const auto recent_before = shell.turn.recent_moves.size();
  ASSERT_TRUE(save_game_to_file(records, saved("ep.json")));
  const OrderedJson file = OrderedJson::parse(read_text(saved("ep.json")));
  // The pawn is stored by its square, here D3B, where Black's double step from B3B ended.
  EXPECT_EQ(file["vulnerable_pawn"], OrderedJson({{"file", "D"}, {"rank", 3}, {"board", "B"}}));
  EXPECT_EQ(file["current_turn"], "G");
  // Play goes White, Red, Black, Green, with indexes 0 to 3. Seven plies were made, and 7 mod 4 is
  // 3, so Green is to move.
  EXPECT_EQ(file["turn_index"], 3);

  start_new_game(shell);
  // Proves that the new game differs from the saved one, so the equal description after the load
  // can only come from the file.
  ASSERT_NE(describe(shell), before);
  ASSERT_TRUE(load_game_from_file(records, saved("ep.json")));
  EXPECT_EQ(describe(shell), before);
  EXPECT_EQ(shell.turn.game_metadata.moves, moves_before);
  EXPECT_EQ(shell.turn.recent_moves.size(), recent_before);
  EXPECT_EQ(records.notice.game_notice, "Game loaded: ep.json");
  EXPECT_TRUE(has_line("GAME LOADED"));

  // The flag came back with the load: White takes en passant, and that
  // record survives another round trip.
  play("B7G", "C7G");
  play("D4B", "C3B");
  // In en passant the captured pawn does not stand on the target square: White moves to C3B, the
  // square Black's pawn passed over, and the pawn disappears from D3B.
  EXPECT_EQ(shell.game().get_piece_at(*rules::parse_square("D3B")), nullptr);
  EXPECT_TRUE(shell.turn.game_metadata.moves.back().en_passant);
  const std::string after_ep = describe(shell);
  ASSERT_TRUE(save_game_to_file(records, saved("ep2.json")));
  start_new_game(shell);
  ASSERT_TRUE(load_game_from_file(records, saved("ep2.json")));
  EXPECT_EQ(describe(shell), after_ep);

  // Undo works back through every loaded move to the start position.
  while (!shell.turn.move_history.empty()) undo_last_move(shell);
  rules::GameState start;
  rules::setup_all_pieces(start);
  // Undo does not give back the moved flags of pieces it put back, so
  // compare squares and types only.
  auto squares = [](const rules::GameState& g) {
    std::vector<std::string> out;
    for (const auto& p : g.pieces)
      out.push_back(std::string(1, p->color) + std::string(rules::piece_type_name(p->type)) +
                    rules::square_text(p->position));
    // Sorted so that the order of the piece list does not matter, only which pieces stand where.
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(squares(shell.game()), squares(start));
  // Undo takes the records off the move list as well as the pieces off their squares, so a save
  // made now would hold no moves.
  EXPECT_TRUE(shell.turn.game_metadata.moves.empty());
  EXPECT_EQ(shell.turn.turn_index, 0);
}

TEST_F(RecordsSaveLoad, PromotionsComeBackFromTheirRecords) {
  rules::Position square;
  // The callback writes the square on every call, so when play stops at the first match it holds
  // the square of the pawn that has just reached promotion.
  ASSERT_TRUE(play_until(2, 300, [&](const rules::Move& m) {
    square = m.to_pos;
    return pawn_reached_promotion(*m.piece);
  }));
  const rules::Color mover = shell.game().get_piece_at(square)->color;
  // Copied before any promotion is made, so that all the cases below start from the same list with
  // the choice still open.
  const OrderedJson base_moves = shell.turn.game_metadata.to_json()["moves"];

  // The promote functions look the pawn up by its square when they are called, after the loop has
  // reloaded the position. A piece pointer kept from here would belong to an earlier board.
  struct Case {
    const char* name;
    std::function<void()> promote;
    rules::PieceType expected;
  } cases[] = {
      // A bot's promotion: a promotion-only record follows the move.
      {"bot",
       [&] {
         append_promotion_only_record(shell, mover);
         shell.game().get_piece_at(square)->type = rules::PieceType::Queen;
         after_promotion(shell);
       },
       rules::PieceType::Queen},
      // A human's choice is written into the move's own record.
      {"human",
       [&] {
         // choose_promotion is given no square, so the waiting pawn has to be set first. A load
         // does not set it, as the last check of the loop shows.
         shell.turn.promotion_pending = shell.game().piece_ptr_at(square);
         // A failed ASSERT leaves only this lambda. The loop goes on, and the type check after the
         // load then fails as well.
         ASSERT_TRUE(choose_promotion(shell, rules::PieceType::Knight));
       },
       rules::PieceType::Knight},
      // No choice made before saving: "promotion" stays null, a pawn stays.
      {"none", [] {}, rules::PieceType::Pawn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuild the position before the promotion from the bare move list.
    OrderedJson game = OrderedJson::object();
    game["game_metadata"] = initialize_game_metadata().to_json();
    game["game_metadata"]["moves"] = base_moves;
    // Loads from the JSON value in memory, with the path left empty. The value has no current turn
    // and no player control, only the metadata.
    ASSERT_TRUE(load_current_game(records, {}, game).changed_game());
    ASSERT_EQ(shell.game().get_piece_at(square)->type, rules::PieceType::Pawn);
    c.promote();
    const std::string before = describe(shell);
    ASSERT_TRUE(save_game_to_file(records, saved(std::string(c.name) + ".json")));
    start_new_game(shell);
    ASSERT_TRUE(load_game_from_file(records, saved(std::string(c.name) + ".json")));
    EXPECT_EQ(shell.game().get_piece_at(square)->type, c.expected);
    EXPECT_EQ(describe(shell), before);
    EXPECT_EQ(shell.turn.promotion_pending, nullptr);  // no promotion window after a load
  }
}

// Saves the same position twice, once with player control (Green ai_easy, Black human) and once
// without. The live control is then set to differ from the first file in both colours, so loading
// net.json must leave both values alone and loading local.json must replace both.
TEST_F(RecordsSaveLoad, PlayerControlIsReplacedOnlyWhenTheFileHasIt) {
  play("B2W", "D2W");
  set_input_device(shell.player_control, 'G', *parse_device("ai_easy"));
  ASSERT_TRUE(save_game_to_file(records, saved("local.json")));
  shell.network.settings.network_game = true;
  ASSERT_TRUE(save_game_to_file(records, saved("net.json")));
  // Must be off again before the loads: in a network game a load by anyone but the host is
  // refused.
  shell.network.settings.network_game = false;

  set_input_device(shell.player_control, 'G', *parse_device("human"));
  set_input_device(shell.player_control, 'B', *parse_device("ai_hard"));
  ASSERT_TRUE(load_game_from_file(records, saved("net.json")));
  EXPECT_EQ(device_id(get_input_device(shell.player_control, 'B')), "ai_hard");
  EXPECT_EQ(device_id(get_input_device(shell.player_control, 'G')), "human");

  ASSERT_TRUE(load_game_from_file(records, saved("local.json")));
  EXPECT_EQ(device_id(get_input_device(shell.player_control, 'B')), "human");
  EXPECT_EQ(device_id(get_input_device(shell.player_control, 'G')), "ai_easy");
}

TEST_F(RecordsSaveLoad, AGameThatCannotBeReplayedIsNotLoaded) {
  // Builds a record for any two squares but always gives move number 1, a pawn and White. The
  // third case expects its failure at move 3, after a Red move labelled this way, so replay has to
  // go by the squares and not by those labels.
  auto rec = [](const char* from, const char* to) {
    // The parse result is used unchecked, so only valid square names may be passed in.
    auto sq = [](const char* t) {
      auto p = *rules::parse_square(t);
      return OrderedJson{
          {"file", std::string(1, p.file)}, {"rank", p.rank}, {"board", std::string(1, p.board)}};
    };
    return OrderedJson{{"move_number", 1},    {"promotion", nullptr}, {"castling", false},
                       {"en_passant", false}, {"piece", "pawn"},      {"color", "W"},
                       {"from", sq(from)},    {"to", sq(to)},         {"capture", nullptr}};
  };
  // A game whose moves stop replaying part-way is not loaded: the running
  // game stays as it was (board, move list, player control), its bots do not
  // start on a half game, and the notice names the record.
  play("B2W", "D2W");
  set_input_device(shell.player_control, 'R', DEVICE_AI_EASY);
  const std::string before = describe(shell.game());
  const std::vector<MoveRecord> moves_before = shell.turn.game_metadata.moves;
  struct Case {
    const char* name;
    OrderedJson moves;
    const char* notice;
  } cases[] = {
      {"first record from an empty square",
       {rec("C3W", "D3W"), rec("B2R", "D2R")},
       "Load failed: move 1 cannot be played"},
      {"a record that is no legal move",
       {rec("B2W", "D2W"), rec("B3W", "B4W"), rec("B2R", "D2R")},
       "Load failed: move 2 cannot be played"},
      {"a later record from an empty square",
       {rec("B2W", "D2W"), rec("B2R", "D2R"), rec("C5B", "D5B")},
       "Load failed: move 3 cannot be played"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lines.clear();
    OrderedJson file = OrderedJson::object();
    // The file makes Red human while the running game has a bot there. If a refused load still
    // took over the control, the device check below would notice.
    file["player_control"] = {{"W", "human"}, {"R", "human"}, {"B", "human"}, {"G", "human"}};
    file["game_metadata"] = {{"version", 1}, {"date", "x"}, {"moves", c.moves}};
    write_text(saved("broken.json"), file.dump());
    EXPECT_FALSE(load_game_from_file(records, saved("broken.json")));
    EXPECT_EQ(records.notice.game_notice, c.notice);
    // Skips the 13 characters of "Load failed: ", so for the first case the console line looked
    // for is "LOAD FAILED: move 1 cannot be played".
    EXPECT_TRUE(has_line(std::string("LOAD FAILED: ") + (c.notice + 13)));
    EXPECT_FALSE(has_line("GAME LOADED"));
    EXPECT_EQ(describe(shell.game()), before);
    EXPECT_EQ(shell.turn.game_metadata.moves, moves_before);
    EXPECT_EQ(get_input_device(shell.player_control, 'R'), DEVICE_AI_EASY);
    // One ply was played before the loop, so it is still Red's turn.
    EXPECT_EQ(shell.turn.turn_index, 1);
  }

  // Thousands of unplayable records never reach the live move list, so the
  // recording stays the size of the game really played.
  OrderedJson flood = OrderedJson::array();
  for (int i = 0; i < 3000; ++i) flood.push_back(rec("B3W", "B4W"));
  OrderedJson file = OrderedJson::object();
  file["game_metadata"] = {{"version", 1}, {"date", "x"}, {"moves", flood}};
  write_text(saved("flood.json"), file.dump());
  EXPECT_FALSE(load_game_from_file(records, saved("flood.json")));
  set_input_device(shell.player_control, 'R', DEVICE_HUMAN);
  play("B2R", "D2R");
  ASSERT_TRUE(records.record_filename);
  // The two moves really played: B2W to D2W before the loads and B2R to D2R just now.
  EXPECT_EQ(OrderedJson::parse(read_text(*records.record_filename))["moves"].size(), 2u);
  // A record takes well over 100 bytes as text, so 3000 of them would make more than 300,000
  // bytes, far above this limit.
  EXPECT_LT(fs::file_size(*records.record_filename), 2000u);
}

// Load Game takes the game's own automatic recording too: its moves are
// played again and every colour is played by a human.
TEST_F(RecordsSaveLoad, ARecordingLoadsAsAGameWithEveryColourHuman) {
  play("B2W", "D2W");
  play("B2R", "D2R");
  const std::string recording = *records.record_filename;
  const std::string position = describe(shell.game());
  start_new_game(shell);
  // Set so that the load has a bot to replace; with humans everywhere the check below would prove
  // nothing.
  set_input_device(shell.player_control, 'B', DEVICE_AI_HARD);
  ASSERT_TRUE(load_game_from_file(records, recording));
  EXPECT_EQ(describe(shell.game()), position);
  // A recording is bare metadata without a current turn, so Black to move follows from the two
  // replayed plies.
  EXPECT_EQ(shell.current_turn(), 'B');
  EXPECT_FALSE(any_non_human_players(shell.player_control));
  EXPECT_EQ(records.notice.game_notice, "Game loaded: " + fs::path(recording).filename().string());
  // The loaded game goes on in a recording of its own.
  play("B2B", "D2B");
  // The watched file keeps its two moves, while the new one starts with the two loaded moves and
  // adds Black's, which makes three.
  EXPECT_NE(*records.record_filename, recording);
  EXPECT_EQ(OrderedJson::parse(read_text(recording))["moves"].size(), 2u);
  EXPECT_EQ(OrderedJson::parse(read_text(*records.record_filename))["moves"].size(), 3u);
}

TEST_F(RecordsSaveLoad, EmptyMoveListGivesTheStartPositionAndTheSavedTurn) {
  ASSERT_TRUE(save_game_to_file(records, saved("empty.json")));
  OrderedJson j = OrderedJson::parse(read_text(saved("empty.json")));
  EXPECT_TRUE(j["game_metadata"]["moves"].is_array() && j["game_metadata"]["moves"].empty());
  // With no moves to replay there is nothing to derive the turn from, so the saved value counts.
  // Letter and index are changed together: Green is index 3.
  j["current_turn"] = "G";
  j["turn_index"] = 3;
  write_text(saved("empty.json"), j.dump(4));
  // Moves a pawn away from the start position, so that the load has to put the board back.
  play("B2W", "D2W");
  ASSERT_TRUE(load_game_from_file(records, saved("empty.json")));
  rules::GameState start;
  rules::setup_all_pieces(start);
  EXPECT_EQ(describe(shell.game()), describe(start));
  EXPECT_EQ(shell.current_turn(), 'G');
}

TEST_F(RecordsSaveLoad, BrokenFilesChangeNothing) {
  // A complete, playable record to put in front of a bad one: a loader that applied records while
  // still checking them would have moved a pawn before it met the fault. One case cuts off its
  // closing brace and adds a second "promotion" key, so there the later value has to be the one
  // that counts.
  const std::string good_record =
      R"({"move_number":1,"promotion":null,"castling":false,"en_passant":false,"piece":"pawn","color":"W",)"
      R"("from":{"file":"B","rank":2,"board":"W"},"to":{"file":"D","rank":2,"board":"W"},"capture":null})";
  // Pastes the text between the list brackets as it is, so callers write their own commas and can
  // insert items that are no records, such as a bare 5.
  auto with_moves = [](const std::string& moves) {
    return R"({"current_turn":"W","turn_index":0,"game_metadata":{"version":1,"moves":[)" + moves +
           "]}}";
  };
  // The cases go from text that is not JSON, through wrong shapes and bad records, to bad
  // top-level fields. Those last ones have an empty move list, so no record can be the reason for
  // the refusal. A valid turn_index lies between 0 and 3, which is why 7 is refused.
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"not json", "this is not { json"},
      {"empty file", ""},
      {"an array", "[1, 2, 3]"},
      {"no game_metadata", R"({"current_turn": "W"})"},
      {"game_metadata not an object", R"({"game_metadata": [1]})"},
      {"no moves", R"({"game_metadata": {"version": 1}})"},
      {"moves not a list", R"({"game_metadata": {"moves": {"a": 1}}})"},
      {"record not an object", with_moves(good_record + ",5")},
      {"record without from",
       with_moves(good_record + R"(,{"en_passant":false,"to":{"file":"D","rank":2,"board":"R"}})")},
      {"file letter E",
       with_moves(
           R"({"from":{"file":"E","rank":2,"board":"W"},"to":{"file":"D","rank":2,"board":"W"}})")},
      {"rank 9",
       with_moves(
           R"({"from":{"file":"B","rank":9,"board":"W"},"to":{"file":"D","rank":2,"board":"W"}})")},
      {"rank as text",
       with_moves(
           R"({"from":{"file":"B","rank":"2","board":"W"},"to":{"file":"D","rank":2,"board":"W"}})")},
      {"board X",
       with_moves(
           R"({"from":{"file":"B","rank":2,"board":"X"},"to":{"file":"D","rank":2,"board":"W"}})")},
      {"unknown promotion",
       with_moves(good_record.substr(0, good_record.size() - 1) + R"(,"promotion":"emperor"})")},
      {"player_control not an object",
       R"({"player_control": "human", "game_metadata": {"moves": []}})"},
      {"unknown player", R"({"player_control": {"W": "wizard"}, "game_metadata": {"moves": []}})"},
      {"current_turn X", R"({"current_turn": "X", "game_metadata": {"moves": []}})"},
      {"turn_index 7", R"({"turn_index": 7, "game_metadata": {"moves": []}})"},
      {"turn_index as text", R"({"turn_index": "1", "game_metadata": {"moves": []}})"},
      {"vulnerable_pawn broken",
       R"({"vulnerable_pawn": {"file": "Q"}, "game_metadata": {"moves": []}})"},
  };

  play("B2W", "D2W");
  play("B2R", "D2R");
  set_input_device(shell.player_control, 'B', *parse_device("ai_easy"));
  const std::string before = describe(shell);
  const GameMetadata meta_before = shell.turn.game_metadata;
  ASSERT_TRUE(records.record_filename);
  const std::string recording = *records.record_filename;

  auto expect_unchanged = [&](const std::string& what) {
    EXPECT_EQ(describe(shell), before) << what;
    EXPECT_EQ(shell.turn.game_metadata, meta_before) << what;
    EXPECT_EQ(device_id(get_input_device(shell.player_control, 'B')), "ai_easy") << what;
    // An empty optional is unequal to any string, so this also fails if the load dropped the
    // recording name.
    EXPECT_EQ(records.record_filename, recording) << what;  // the recording goes on
    EXPECT_EQ(records.notice.game_notice, "Load failed: not a saved game file.") << what;
    EXPECT_TRUE(has_line("LOAD FAILED: ")) << what;
  };
  for (const auto& c : cases) {
    lines.clear();
    // Cleared along with the lines, or the same notice from the previous case would satisfy the
    // check.
    records.notice = {};
    write_text(saved("broken.json"), c.text);
    EXPECT_FALSE(load_game_from_file(records, saved("broken.json"))) << c.name;
    expect_unchanged(c.name);
  }
  // A missing file and a folder in place of a file give the player the same notice as broken
  // content.
  for (const std::string& path : {saved("no such file.json"), dir()}) {
    lines.clear();
    records.notice = {};
    EXPECT_FALSE(load_game_from_file(records, path)) << path;
    expect_unchanged(path);
  }
  // The lower-level load says so for a missing file and changes nothing.
  lines.clear();
  EXPECT_EQ(load_current_game(records, saved("gone.json")).status, LoadResult::Status::NotFound);
  EXPECT_TRUE(has_line("NO SAVED GAME FOUND"));
  EXPECT_EQ(describe(shell), before);
}

TEST_F(RecordsSaveLoad, FailedSaveKeepsTheEarlierFile) {
  ASSERT_TRUE(save_game_to_file(records, saved("keep.json")));
  const std::string old_text = read_text(saved("keep.json"));
  // Changes the game, so that a save that did get through would differ from the old text.
  play("B2W", "D2W");
  // Without write permission on the folder no file can be created or replaced in it, but an
  // existing file could still be written in place. The expected failure therefore also shows that
  // a save does not overwrite keep.json directly.
  fs::permissions(dir(), fs::perms::owner_read | fs::perms::owner_exec);
  const bool writable_anyway = ::access(dir().c_str(), W_OK) == 0;  // running as root
  if (!writable_anyway) {
    EXPECT_FALSE(save_game_to_file(records, saved("keep.json")));
    EXPECT_TRUE(has_line("SAVE FAILED: "));
    EXPECT_EQ(records.notice.game_notice, "Save failed.");
    EXPECT_EQ(read_text(saved("keep.json")), old_text);
  }
  // The checks above are EXPECTs, so this line is reached even when one fails and the folder does
  // not stay read-only.
  fs::permissions(dir(), fs::perms::owner_all);
  lines.clear();
  EXPECT_FALSE(save_game_to_file(records, saved("no folder/x.json")));
  EXPECT_TRUE(has_line("SAVE FAILED: "));
  EXPECT_EQ(records.notice.game_notice, "Save failed.");
}

TEST_F(RecordsSaveLoad, AFullDiskKeepsTheEarlierFiles) {
  ASSERT_TRUE(save_game_to_file(records, saved("keep.json")));
  play("B2W", "D2W");
  const std::string old_save = read_text(saved("keep.json"));
  const std::string recording = records.record_filename.value();
  const std::string old_recording = read_text(recording);
  // A file size limit makes every longer write fail the way a full disk does.
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  // By default this signal ends the process when a write passes the limit. Ignored, the write just
  // returns an error, which is what the save has to handle.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old_limit;
  // Only the soft limit is lowered, as a process may raise that again up to the hard limit. 200
  // bytes are too few even for a save without moves, as the layout in the first test shows.
  small.rlim_cur = 200;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  play("B2R", "D2R");
  // The result is kept and checked later, because the limit applies to all files the process
  // writes, including test output sent to a file.
  const bool saved_ok = save_game_to_file(records, saved("keep.json"));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(saved_ok);
  EXPECT_TRUE(has_line("SAVE FAILED: "));
  EXPECT_TRUE(has_line("RECORDING NOT SAVED: "));
  EXPECT_EQ(read_text(saved("keep.json")), old_save);
  EXPECT_EQ(read_text(recording), old_recording);
  for (const std::string& folder : {dir(), fs::path(recording).parent_path().string()}) {
    for (const auto& e : fs::directory_iterator(folder)) {
      EXPECT_EQ(e.path().extension(), ".json") << e.path();  // no temp file left
    }
  }
  // Room again: the next move's write goes through.
  play("B2B", "D2B");
  // Red's move was made although its recording failed. The whole list is written with the next
  // move, so the file goes from one move to three and nothing is missing.
  EXPECT_EQ(OrderedJson::parse(read_text(recording))["moves"].size(), 3u);
}

TEST_F(RecordsSaveLoad, LoadingStartsANewRecordingFile) {
  play("B2W", "D2W");
  ASSERT_TRUE(save_game_to_file(records, saved("g.json")));
  const std::string first = records.record_filename.value();
  ASSERT_TRUE(load_game_from_file(records, saved("g.json")));
  // The load only drops the old name; the new file gets its name when the next move is recorded.
  EXPECT_FALSE(records.record_filename);
  play("B2R", "D2R");
  ASSERT_TRUE(records.record_filename);
  EXPECT_NE(*records.record_filename, first);
  EXPECT_EQ(OrderedJson::parse(read_text(*records.record_filename))["moves"].size(), 2u);
  EXPECT_EQ(OrderedJson::parse(read_text(first))["moves"].size(), 1u);
}

TEST_F(RecordsSaveLoad, NetworkLoadsOnlyOnTheHostAndHandOverAGameState) {
  play("B2W", "D2W");
  ASSERT_TRUE(save_game_to_file(records, saved("g.json")));
  start_new_game(shell);
  shell.network.settings.network_game = true;

  lines.clear();
  EXPECT_FALSE(load_game_from_file(records, saved("g.json")));
  EXPECT_TRUE(has_line("LOAD: Only the host can load."));
  EXPECT_TRUE(shell.turn.move_history.empty());

  shell.network.settings.network_is_host = true;
  std::vector<std::string> handed;
  // Stands in for the network link and keeps the lines it is given.
  records.hand_game_state = [&](const std::string& line) { handed.push_back(line); };
  set_input_device(shell.player_control, 'R', *parse_device("network"));
  ASSERT_TRUE(load_game_from_file(records, saved("g.json")));
  ASSERT_EQ(handed.size(), 1u);
  // One ply was saved, so Red is to move with index 1. The keys come in the order of a saved file,
  // without player_control.
  ASSERT_TRUE(
      handed[0].starts_with("GAME_STATE|{\"current_turn\":\"R\",\"turn_index\":1,\"vulnerable_"
                            "pawn\":null,\"game_metadata\":{"))
      << handed[0];
  // The same game as the file, less its player control.
  OrderedJson file = OrderedJson::parse(read_text(saved("g.json")));
  file.erase("player_control");
  // dump() without an indent gives one line, so the state travels as a single line after the
  // "GAME_STATE|" prefix.
  EXPECT_EQ(handed[0], "GAME_STATE|" + file.dump());
  EXPECT_TRUE(has_line("LOAD: " + saved("g.json")));
  EXPECT_EQ(records.notice.game_notice,
            "Game loaded. Press Sync in the waiting room to send it to all players.");

  // Without a link to hand it to, the host applies it and keeps its control.
  records.hand_game_state = nullptr;
  ASSERT_TRUE(load_game_from_file(records, saved("g.json")));
  EXPECT_EQ(shell.turn.move_history.size(), 1u);
  // The file was saved as a local game and holds a player control with Red human. The host must
  // not take it over, or Red would lose its network player.
  EXPECT_EQ(device_id(get_input_device(shell.player_control, 'R')), "network");
}

TEST_F(RecordsSaveLoad, LoadedCheckmateReportsTheFallenKing) {
  bool over = false;
  rules::PiecePtr king;
  int calls = 0;
  // The callback keeps its last arguments and counts its calls, so the checks can tell one report
  // per load from none or several.
  records.game_loaded = [&](bool game_over, rules::PiecePtr fallen) {
    over = game_over;
    king = fallen;
    ++calls;
  };
  play("B2W", "D2W");
  ASSERT_TRUE(save_game_to_file(records, saved("open.json")));
  ASSERT_TRUE(load_game_from_file(records, saved("open.json")));
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(over);
  EXPECT_EQ(king, nullptr);

  // Seeded random play that ends in a checkmate.
  start_new_game(shell);
  // The saved game has to end in a checkmate, which the title check below makes sure of. If a rule
  // change leads the same seed to another ending, the test stops there instead of failing later in
  // a confusing way.
  ASSERT_TRUE(play_until(
      8, 400, [&](const rules::Move&) { return shell.turn.game_over; }, '\0'));
  ASSERT_EQ(shell.turn.game_over_title, "CHECKMATE");
  const rules::Color mated = shell.turn.game_over_mated.value();
  const std::string message = shell.turn.game_over_message;
  ASSERT_TRUE(save_game_to_file(records, saved("mate.json")));
  start_new_game(shell);
  ASSERT_TRUE(load_game_from_file(records, saved("mate.json")));
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(over);
  EXPECT_TRUE(shell.turn.game_over);
  // The saved file has no field for the end of a game, so the load has to find the mate again from
  // the replayed position and arrive at the same message.
  EXPECT_EQ(shell.turn.game_over_message, message);
  ASSERT_NE(king, nullptr);
  // Compares pointers: the king reported must be the piece on the loaded board, not one left over
  // from the game before.
  EXPECT_EQ(king, find_king(shell.game(), mated));
  // Replayed moves make no sounds; the mate found by the end test does.
  events.sounds.clear();
  ASSERT_TRUE(load_game_from_file(records, saved("mate.json")));
  for (Sound s : events.sounds) EXPECT_EQ(s, Sound::Mate);
}

}  // namespace
}  // namespace quatrane::shell
