// The game link against a stand-in server on loopback: what it sends, how
// received lines reach the game through the pending slots, and the mends
// (promotion checks, game state checks, recordings, reconnection).
#include <filesystem>

#include "common/protocol.h"
#include "game/net/network_engine.h"
#include "game/net/tests/link_fixture.h"
#include "game/shell/json_files.h"
#include "game/shell/lobby_handling.h"
#include "game/shell/move_records.h"
#include "game/shell/saved_games.h"

namespace quatrane::net {
namespace {

namespace fs = std::filesystem;
using shell::testing::describe;
using testing::eventually;
using testing::LinkFixture;
using testing::StandInServer;
using namespace std::chrono_literals;
using OrderedJson = nlohmann::ordered_json;

// Ann owns Red; everyone else is on another screen.
const std::map<char, std::string> ANN_OWNS_RED{{'W', "Bo"}, {'B', "Cy"}, {'R', "Ann"}, {'G', "Di"}};

class GameLink : public LinkFixture {
 protected:
  std::string state_of_moves(const std::vector<std::pair<std::string, std::string>>& moves) {
    shell::GameShell other(events, clock);
    for (const auto& [from, to] : moves) {
      auto piece = other.game().piece_ptr_at(*rules::parse_square(from));
      shell::perform_move(other, shell::build_move(other, *piece, *rules::parse_square(to)));
    }
    return "GAME_STATE|" + shell::dump_ascii(shell::saved_game_object(other, false), -1);
  }
};

TEST_F(GameLink, StartSendsTheOpeningLinesAndDerivesControlAtOnce) {
  *records.network_bot_levels.find('B') = common::BotLevel::Hard;
  start_link("Hana", {{'W', "AI"}, {'B', "AI"}, {'R', "Ann"}, {'G', "Hana"}}, /*is_host=*/true);
  EXPECT_EQ(peer->next_line(), "GAME_CONNECT|Hana");
  EXPECT_EQ(peer->next_line(), "GAME_TEST|Hana");
  // The host's bots play from the first frame, at the settings' levels.
  EXPECT_EQ(shell::device_id(shell::get_input_device(shell.player_control, 'W')), "ai_easy");
  EXPECT_EQ(shell::device_id(shell::get_input_device(shell.player_control, 'B')), "ai_hard");
  EXPECT_EQ(shell::device_id(shell::get_input_device(shell.player_control, 'R')), "network");
  EXPECT_EQ(shell::device_id(shell::get_input_device(shell.player_control, 'G')), "human");
  EXPECT_TRUE(net_line("GAME NETWORK: Connected!"));
  EXPECT_TRUE(net_line("GAME NETWORK: Sent GAME_CONNECT|Hana"));
  // The receiver's lines reach the game's console on the main thread.
  peer->send_line("GAME_TEST");
  ASSERT_TRUE(wait_net_line("GAME NETWORK: GAME_TEST received."));
  EXPECT_FALSE(has_line("GAME NETWORK: GAME_TEST received."));
  frame();
  EXPECT_TRUE(has_line("GAME NETWORK: GAME_TEST received."));
  EXPECT_TRUE(has_line("GAME NETWORK: Connected!"));

  // A human move at the host's own screen is followed by a bare GAME_TEST;
  // a promotion choice is sent as PROMOTE.
  set_input_device(shell.player_control, 'W', shell::Device::Human);
  play_local("B2W", "C2W");
  EXPECT_EQ(peer->next_line(), "MOVE|B2W|C2W");
  EXPECT_EQ(peer->next_line(), "GAME_TEST");
  link->send_promotion(*rules::parse_square("A5R"), rules::PieceType::Knight);
  EXPECT_EQ(peer->next_line(), "PROMOTE|A5R|knight");
}

TEST_F(GameLink, AClientAsksForTheGameAndSeesBotBoardsAsNetwork) {
  start_link("Ann", {{'W', "AI"}, {'B', "AI"}, {'R', "Ann"}, {'G', ""}}, /*is_host=*/false);
  EXPECT_EQ(peer->next_line(), "GAME_CONNECT|Ann");
  EXPECT_EQ(peer->next_line(), "GAME_TEST|Ann");
  EXPECT_EQ(peer->next_line(), "REQUEST_GAME_STATE");
  for (char c : {'W', 'B', 'G'})
    EXPECT_EQ(shell::device_id(shell::get_input_device(shell.player_control, c)), "network");
  EXPECT_EQ(shell::device_id(shell::get_input_device(shell.player_control, 'R')), "human");
  // A client leaves a state request unanswered.
  peer->send_line("REQUEST_GAME_STATE");
  ASSERT_TRUE(wait_net_line("GAME NETWORK: Game state requested."));
  frame();
  peer->send_line("GAME_TEST");  // a marker: nothing was sent before it comes back
  EXPECT_FALSE(has_line("NETWORK GAME: Sending current game state to server."));
}

TEST_F(GameLink, TwoMovesBetweenTwoFramesAreBothPlayedInOrder) {
  // White and Red are both played elsewhere: their moves may reach us in one
  // write, before a frame runs. Neither may be lost, or this game would stay
  // out of step with the others for good.
  start_link("Ann", {{'W', "Bo"}, {'R', "Cy"}, {'B', "Ann"}, {'G', "Di"}}, false);
  peer->send("MOVE|B2W|C2W\nMOVE| b7r |c7r\n");  // one write, one frame
  ASSERT_TRUE(wait_net_line("GAME NETWORK: Received move: MOVE| b7r |c7r"));
  frame();
  EXPECT_TRUE(has_line("NETWORK MOVE ACCEPTED: B2W -> C2W"));
  EXPECT_EQ(moves_played(), 1);
  frame();
  EXPECT_TRUE(has_line("NETWORK MOVE ACCEPTED: B7R -> C7R"));
  EXPECT_TRUE(at("C2W"));
  EXPECT_TRUE(at("C7R"));
  EXPECT_EQ(moves_played(), 2);
  EXPECT_EQ(shell.current_turn(), 'B');
}

TEST(PendingQueue, KeepsArrivalOrderDropsOnlyWhatCameBeforeAndIsBounded) {
  PendingQueue queue;
  queue.put("MOVE|1", 1);
  queue.put("MOVE|2", 2);
  queue.put("MOVE|5", 5);
  queue.clear_before(2);  // a game state that arrived as line 2
  EXPECT_EQ(queue.front_order(), 2u);
  EXPECT_EQ(queue.take(), "MOVE|2");
  EXPECT_EQ(queue.take(), "MOVE|5");
  EXPECT_FALSE(queue.take());
  for (std::size_t i = 0; i < PendingQueue::MAX_WAITING; ++i) ASSERT_TRUE(queue.put("x", i));
  EXPECT_FALSE(queue.put("one too many", 99999));
  EXPECT_EQ(queue.size(), PendingQueue::MAX_WAITING);
}

TEST(NetworkEngine, ParsesMoveLines) {
  struct Case {
    std::string line;
    std::optional<std::string> parsed;  // "FROM TO", or the refusal
  };
  const Case cases[] = {
      {"MOVE|B2W|B4W", "B2W B4W"},
      {"MOVE|b2w|b4w", "B2W B4W"},
      {"move| d7r | d5r ", "D7R D5R"},
      {"MOVE|Z9Q|B4W", "Z9Q B4W"},  // not on the boards: no piece there, later
      {"MOVE|B2W", "NETWORK ENGINE: Invalid MOVE message: MOVE|B2W"},
      {"MOVE|B2W|B4W|x", "NETWORK ENGINE: Invalid MOVE message: MOVE|B2W|B4W|x"},
      {"MOVX|B2W|B4W", "NETWORK ENGINE: Not a MOVE message: MOVX|B2W|B4W"},
      {"MOVE|B2|B4W", "NETWORK ENGINE: Invalid square format: MOVE|B2|B4W"},
      {"MOVE|B2WW|B4W", "NETWORK ENGINE: Invalid square format: MOVE|B2WW|B4W"},
      {"MOVE|BXW|B4W", "NETWORK ENGINE: Invalid position data: MOVE|BXW|B4W"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    auto got = build_network_move(c.line, [&](std::string_view l) { lines.emplace_back(l); });
    ASSERT_EQ(lines.size(), 1u) << c.line;
    if (got) {
      EXPECT_EQ(rules::square_text(got->first) + " " + rules::square_text(got->second), c.parsed)
          << c.line;
      EXPECT_EQ(lines[0], "NETWORK ENGINE: Parsed move " + rules::square_text(got->first) + " -> " +
                              rules::square_text(got->second));
    } else {
      EXPECT_EQ(lines[0], c.parsed) << c.line;
    }
  }
}

TEST_F(GameLink, AMoveForAColourPlayedHereWaitsThenIsCheckedLikeAnyOther) {
  start_link("Ann", {{'W', "Ann"}, {'B', "Cy"}, {'R', "Bo"}, {'G', "Di"}}, false);
  // Red's move arrives while White (played here) is to move: it waits.
  peer->send_line("MOVE|B7R|C7R");
  ASSERT_TRUE(wait_net_line("GAME NETWORK: Received move"));
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_TRUE(link->connection().pending().move.has_value());
  EXPECT_EQ(moves_played(), 0);
  // Once a network colour is to move it is taken and played.
  play_local("B2W", "C2W");
  frame();
  EXPECT_TRUE(has_line("NETWORK MOVE ACCEPTED: B7R -> C7R"));
  EXPECT_EQ(moves_played(), 2);

  // The sender's own copy of a move comes back to an empty start square.
  frame();  // Black (network) to move: nothing pending
  peer->send_line("MOVE|B2W|C2W");
  ASSERT_TRUE(eventually([&] { return link->connection().pending().move.has_value(); }));
  frame();
  EXPECT_TRUE(has_line("NETWORK MOVE REJECTED: No piece at B2W"));
  // A piece of the wrong colour, and an illegal target.
  peer->send_line("MOVE|B2G|C2G");
  ASSERT_TRUE(eventually([&] { return link->connection().pending().move.has_value(); }));
  frame();
  EXPECT_TRUE(has_line("NETWORK MOVE REJECTED: G piece at B2G, but it is B's turn"));
  peer->send_line("MOVE|B7B|B3B");
  ASSERT_TRUE(eventually([&] { return link->connection().pending().move.has_value(); }));
  frame();
  EXPECT_TRUE(has_line("NETWORK MOVE REJECTED: illegal move."));
  EXPECT_EQ(moves_played(), 2);
  EXPECT_FALSE(link->connection().pending().move.has_value());
  // The space bar's pause holds a move back.
  peer->send_line("MOVE|B7B|C7B");
  ASSERT_TRUE(eventually([&] { return link->connection().pending().move.has_value(); }));
  frame(/*simulation_paused=*/true);
  EXPECT_EQ(moves_played(), 2);
  frame();
  EXPECT_EQ(moves_played(), 3);
}

// A White pawn on file A of Red's board (a promotion square), one still on
// its own board, and the kings.
class Promotions : public GameLink {
 protected:
  void SetUp() override {
    start_link("Ann", ANN_OWNS_RED, false);
    set_position({{rules::PieceType::King, 'W', "D1W"},
                  {rules::PieceType::King, 'R', "D1R"},
                  {rules::PieceType::King, 'B', "D1B"},
                  {rules::PieceType::King, 'G', "D1G"},
                  {rules::PieceType::Pawn, 'W', "A5R"},
                  {rules::PieceType::Pawn, 'W', "B2W"}},
                 'R');
  }
  void set_position(std::initializer_list<std::tuple<rules::PieceType, char, std::string>> pieces,
                    char to_move) {
    auto& game = shell.turn.game;
    game.pieces.clear();
    for (const auto& [type, color, square] : pieces) {
      auto piece = std::make_shared<rules::Piece>();
      piece->type = type;
      piece->color = color;
      piece->position = *rules::parse_square(square);
      piece->home_board = color;
      piece->has_moved = true;
      game.pieces.push_back(piece);
    }
    shell.turn.turn_index = shell::turn_place(to_move);
  }
  void receive(const std::string& line) {
    link->connection().pending().promotion.put(line);
    frame();
  }
};

TEST_F(Promotions, RefusesWhatTheGameCannotPlay) {
  const std::pair<std::string, std::string> refused[] = {
      {"PROMOTE|A5R", "NETWORK PROMOTION REJECTED: Invalid PROMOTE message: PROMOTE|A5R"},
      {"PROMOTE|A5R|queen|x", "NETWORK PROMOTION REJECTED: Invalid PROMOTE message: "},
      {"PROMOTE|A5|queen", "NETWORK PROMOTION REJECTED: Invalid position: A5"},
      {"PROMOTE|AXR|queen", "NETWORK PROMOTION REJECTED: Invalid position: AXR"},
      {"PROMOTE|B3W|queen", "NETWORK PROMOTION REJECTED: No pawn at B3W"},
      {"PROMOTE|D1W|queen", "NETWORK PROMOTION REJECTED: No pawn at D1W"},
      {"PROMOTE|A5R|king", "NETWORK PROMOTION REJECTED: Invalid piece type: king"},
      {"PROMOTE|A5R|pawn", "NETWORK PROMOTION REJECTED: Invalid piece type: pawn"},
      {"PROMOTE|A5R|dragon", "NETWORK PROMOTION REJECTED: Invalid piece type: dragon"},
      {"PROMOTE|B2W|queen", "NETWORK PROMOTION REJECTED: Pawn at B2W is not on a promotion square"},
  };
  const std::string before = describe(shell);
  for (const auto& [line, why] : refused) {
    lines.clear();
    receive(line);
    ASSERT_FALSE(lines.empty()) << line;
    EXPECT_TRUE(has_line(why)) << line << " gave " << lines.back();
    EXPECT_EQ(describe(shell), before) << line;
  }
  EXPECT_FALSE(link->connection().pending().promotion.has_value());
}

TEST_F(Promotions, APromotionOfAPawnOnItsSquareIsPlayedAndRecorded) {
  shell::MoveRecord pawn_move;
  pawn_move.move_number = 1;
  pawn_move.piece = rules::PieceType::Pawn;
  pawn_move.color = 'W';
  shell.turn.game_metadata.moves = {pawn_move};
  receive("PROMOTE| a5r |Rook");
  EXPECT_TRUE(has_line("NETWORK PROMOTION: W pawn at A5R -> rook"));
  EXPECT_EQ(at("A5R")->type, rules::PieceType::Rook);
  EXPECT_EQ(shell.turn.game_metadata.moves.back().promotion, rules::PieceType::Rook);
  // The same line again (the sender's own copy) finds no pawn.
  receive("PROMOTE|A5R|rook");
  EXPECT_TRUE(has_line("NETWORK PROMOTION REJECTED: No pawn at A5R"));
}

TEST_F(Promotions, ABotsPromotionIsItsOwnRecordAsOnTheHost) {
  shell.network.settings.network_board_owners['W'] = "AI";
  receive("PROMOTE|A5R|queen");
  const auto& moves = shell.turn.game_metadata.moves;
  ASSERT_FALSE(moves.empty());
  EXPECT_TRUE(moves.back().promotion_only);
  EXPECT_EQ(moves.back().promotion, rules::PieceType::Queen);
}

TEST_F(Promotions, APromotionWaitsBehindTheMoveThatArrivedBeforeIt) {
  // White (network) to move: the pawn steps onto a promotion square, and the
  // promotion of that step is already here.
  shell.turn.turn_index = shell::turn_place('W');
  at("A5R")->position = *rules::parse_square("B5R");
  link->connection().pending().move.put("MOVE|B5R|A5R");
  link->connection().pending().promotion.put("PROMOTE|A5R|bishop");
  frame(/*simulation_paused=*/true);  // the move may not be played yet...
  EXPECT_EQ(at("B5R")->type, rules::PieceType::Pawn);
  EXPECT_TRUE(link->connection().pending().promotion.has_value());  // ...so neither its promotion
  frame();
  EXPECT_EQ(at("A5R")->type, rules::PieceType::Bishop);
}

// States as the host's game sends them.
class GameStates : public GameLink {
 protected:
  void receive(const std::string& line) {
    link->connection().pending().game_state.put(line);
    frame();
  }
};

TEST_F(GameStates, TheHostsOwnStateRebuildsTheSameGameAndKeepsItsControl) {
  start_link("Hana", {{'W', "AI"}, {'B', "Hana"}, {'R', "Ann"}, {'G', "AI"}}, true);
  for (auto [from, to] : {std::pair{"B2W", "C2W"}, {"B7R", "C7R"}, {"B7B", "C7B"}}) play(from, to);
  const std::string before = describe(shell);
  const auto control = shell.player_control.devices;
  peer->send_line("SYNC_GAME");
  ASSERT_TRUE(wait_net_line("GAME NETWORK: Game state requested."));
  frame();
  EXPECT_TRUE(has_line("NETWORK GAME: Sending current game state to server."));
  auto sent = peer->line_starting("GAME_STATE|");
  ASSERT_TRUE(sent);
  // The server hands it back to every game, the host's included.
  peer->send_line(*sent);
  ASSERT_TRUE(eventually([&] { return link->connection().pending().game_state.has_value(); }));
  frame();
  EXPECT_TRUE(has_line("NETWORK GAME: Game state synchronized."));
  EXPECT_EQ(describe(shell), before);
  EXPECT_EQ(shell.player_control.devices, control);
  EXPECT_EQ(shell.turn.game_metadata.moves.size(), 3u);
}

TEST_F(GameStates, AMoveThatArrivesAfterTheStateIsKeptOneFromBeforeIsDropped) {
  start_link("Ann", ANN_OWNS_RED, false);
  // Before the state: a stale line the state already holds.
  peer->send_line("MOVE|B2W|C2W");
  peer->send_line(state_of_moves({{"B2W", "C2W"}, {"B7R", "C7R"}}));
  // After it, in the same frame: Black's answer to that state.
  peer->send_line("MOVE|B7B|C7B");
  ASSERT_TRUE(wait_net_line("GAME NETWORK: Received move: MOVE|B7B|C7B"));
  frame();
  EXPECT_TRUE(has_line("NETWORK GAME: Game state synchronized."));
  EXPECT_TRUE(has_line("NETWORK MOVE ACCEPTED: B7B -> C7B"));
  EXPECT_EQ(moves_played(), 3);

  peer->send_line("MOVE|B7G|C7G");
  peer->send_line(state_of_moves({{"B2W", "C2W"}, {"B7R", "C7R"}, {"B7B", "C7B"}}));
  ASSERT_TRUE(eventually([&] { return link->connection().pending().game_state.has_value(); }));
  frame();
  EXPECT_FALSE(link->connection().pending().move.has_value());
  EXPECT_EQ(moves_played(), 3);
  EXPECT_EQ(shell.current_turn(), 'G');
}

TEST_F(GameStates, AMoveOfOursThatTheServerPassedOnAfterAStateIsPlayedAgain) {
  start_link("Ann", ANN_OWNS_RED, false);
  receive(state_of_moves({{"B2W", "C2W"}}));
  // Ann moves; the host's state was made before it reached the host. The
  // server passed the state on first, then Ann's move: every other game
  // plays the move after the state, so Ann's must too.
  play_local("B7R", "C7R");
  peer->send_line(state_of_moves({{"B2W", "C2W"}}));
  ASSERT_TRUE(eventually([&] { return link->connection().pending().game_state.has_value(); }));
  frame();
  EXPECT_EQ(moves_played(), 1);  // the state took it back...
  peer->send_line("MOVE|B7R|C7R");
  ASSERT_TRUE(eventually([&] { return link->connection().pending().move.has_value(); }));
  frame();
  EXPECT_TRUE(has_line("NETWORK MOVE ACCEPTED: B7R -> C7R"));  // ...and its copy brings it back
  EXPECT_EQ(moves_played(), 2);
  EXPECT_EQ(shell.current_turn(), 'B');

  // The other order: the copy came first, so the state (made without the
  // move) is what every game has.
  for (const char* line : {"MOVE|B7B|C7B", "MOVE|B7G|C7G", "MOVE|B3W|C3W"}) {
    link->connection().pending().move.put(line);
    frame();
  }
  ASSERT_EQ(moves_played(), 5);
  play_local("B6R", "C6R");
  ASSERT_EQ(moves_played(), 6);
  peer->send_line("MOVE|B6R|C6R");
  peer->send_line(state_of_moves(
      {{"B2W", "C2W"}, {"B7R", "C7R"}, {"B7B", "C7B"}, {"B7G", "C7G"}, {"B3W", "C3W"}}));
  ASSERT_TRUE(eventually([&] { return link->connection().pending().game_state.has_value(); }));
  frame();
  EXPECT_EQ(moves_played(), 5);
  frame();
  EXPECT_EQ(moves_played(), 5);
  EXPECT_EQ(shell.current_turn(), 'R');
}

TEST_F(GameStates, AnInvalidStateChangesNothing) {
  start_link("Ann", ANN_OWNS_RED, false);
  play("B2W", "C2W");
  const std::string before = describe(shell);
  const std::string good = state_of_moves({{"B2W", "C2W"}, {"B7R", "C7R"}});
  auto without = [&](const std::string& key) {
    auto object = OrderedJson::parse(good.substr(11));
    object.erase(key);
    return "GAME_STATE|" + object.dump();
  };
  auto with = [&](const std::string& key, OrderedJson value) {
    auto object = OrderedJson::parse(good.substr(11));
    object[key] = std::move(value);
    return "GAME_STATE|" + object.dump();
  };
  const std::pair<std::string, std::string> cases[] = {
      {"GAME_STATE|not json", ""},
      {"GAME_STATE|[1,2]", "not a JSON object"},
      {without("game_metadata"), "no \"game_metadata\""},
      {without("current_turn"), "no \"current_turn\""},
      {without("turn_index"), "no \"turn_index\""},
      {with("turn_index", "1"), "\"turn_index\" is not a whole number from 0 to 3"},
      {with("turn_index", 7), "\"turn_index\" is not a whole number from 0 to 3"},
      {with("current_turn", "X"), "\"current_turn\" is not W, R, B or G"},
      {with("game_metadata", OrderedJson::object()), "no \"moves\" in \"game_metadata\""},
      {with("game_metadata", OrderedJson::object({{"moves", "all of them"}})),
       "\"moves\" is not a list"},
      {with("game_metadata", OrderedJson::object({{"moves", OrderedJson::array({OrderedJson::object(
                                                                {{"from", 3}, {"to", "x"}})})}})),
       "record 1: "},
      {"GAME_STATE|" + std::string(100000, '[') + std::string(100000, ']'),
       "nesting deeper than 64 levels"},
  };
  for (const auto& [line, why] : cases) {
    lines.clear();
    receive(line);
    EXPECT_TRUE(has_line("NETWORK GAME: Invalid GAME_STATE: " + why)) << line.substr(0, 80);
    EXPECT_EQ(describe(shell), before) << line.substr(0, 80);
  }
  // The deep one travels whole through the socket too.
  lines.clear();
  peer->send_line("GAME_STATE|" + std::string(200000, '[') + std::string(200000, ']'));
  ASSERT_TRUE(eventually([&] { return link->connection().pending().game_state.has_value(); }));
  frame();
  EXPECT_TRUE(has_line("NETWORK GAME: Invalid GAME_STATE: nesting deeper than 64 levels"));
  EXPECT_EQ(describe(shell), before);
  // A good state still applies afterwards.
  receive(good);
  EXPECT_EQ(moves_played(), 2);
  EXPECT_EQ(shell.current_turn(), 'B');
}

TEST_F(GameStates, AStateThatIsAnotherGameStartsANewRecordingAndKeepsTheOld) {
  start_link("Ann", ANN_OWNS_RED, false);
  play("B2W", "C2W");
  ASSERT_TRUE(records.record_filename);
  const std::string first = *records.record_filename;
  // The same game gone on: one recording.
  receive(state_of_moves({{"B2W", "C2W"}, {"B7R", "C7R"}}));
  ASSERT_TRUE(records.record_filename);
  EXPECT_EQ(*records.record_filename, first);
  // Another game: the first recording is kept and the next write makes a new file.
  local.tm_min += 1;
  receive(state_of_moves({{"B3W", "C3W"}}));
  EXPECT_FALSE(records.record_filename);
  play("B7R", "C7R");
  ASSERT_TRUE(records.record_filename);
  EXPECT_NE(*records.record_filename, first);
  const auto kept = OrderedJson::parse(shell::testing::read_text(first));
  EXPECT_EQ(kept["moves"].size(), 2u);
  EXPECT_EQ(kept["moves"][0]["from"]["rank"], 2);
  const auto fresh = OrderedJson::parse(shell::testing::read_text(*records.record_filename));
  EXPECT_EQ(fresh["moves"].size(), 2u);
  EXPECT_EQ(fresh["moves"][0]["from"]["rank"], 3);
}

TEST_F(GameLink, BoardAssignmentsWaitUntilThePauseIsOver) {
  start_link("Hana", {{'W', "Hana"}, {'B', "Bo"}, {'R', "Ann"}, {'G', "Di"}}, true);
  // Hana has selected a piece when the pause comes.
  shell::handle_board_click(shell, *rules::parse_square("B2W"));
  ASSERT_TRUE(shell.turn.selected_piece);
  peer->send_line("GAME_PAUSED");
  peer->send_line("ASSIGN_BOARD|r|AI");
  ASSERT_TRUE(wait_net_line("GAME NETWORK: Board R assigned to 'AI'"));
  frame();
  EXPECT_TRUE(has_line("NETWORK GAME: Selection cleared on pause."));
  EXPECT_FALSE(shell.turn.selected_piece);
  EXPECT_TRUE(shell.network.paused);
  EXPECT_EQ(shell::device_id(shell::get_input_device(shell.player_control, 'R')), "network");
  // Clicks select nothing while paused.
  shell::handle_board_click(shell, *rules::parse_square("B2W"));
  EXPECT_FALSE(shell.turn.selected_piece);

  peer->send_line("RESUME_GAME");
  ASSERT_TRUE(wait_net_line("GAME NETWORK: Game resumed."));
  frame();
  EXPECT_TRUE(has_line("NETWORK GAME: Resuming play."));
  EXPECT_TRUE(
      has_line("NETWORK ASSIGNMENTS UPDATED: {'W': 'Hana', 'B': 'Bo', 'R': 'AI', 'G': 'Di'}"));
  EXPECT_EQ(shell::device_id(shell::get_input_device(shell.player_control, 'R')), "ai_easy");
  EXPECT_FALSE(shell.network.paused);

  // Outside a pause a full line applies at the next frame; unnamed boards lose their owner.
  peer->send_line("BOARD_ASSIGNMENTS|W|Hana|B|AI|X|Zed");
  ASSERT_TRUE(
      eventually([&] { return link->connection().pending().board_assignments.has_value(); }));
  frame();
  EXPECT_EQ(shell::device_id(shell::get_input_device(shell.player_control, 'B')), "ai_easy");
  EXPECT_EQ(shell::device_id(shell::get_input_device(shell.player_control, 'R')), "network");
  EXPECT_EQ(shell::device_id(shell::get_input_device(shell.player_control, 'G')), "network");
}

TEST_F(GameLink, EndGameEndsTheSessionEvenWhilePaused) {
  start_link("Ann", ANN_OWNS_RED, false);
  peer->send_line("GAME_PAUSED");
  peer->send_line("END_GAME");
  ASSERT_TRUE(wait_net_line("GAME NETWORK: Receiver stopped."));
  EXPECT_TRUE(link->session_ended());
  EXPECT_TRUE(has_line("NETWORK GAME: Server ended the game."));
  // The receiver stops for good: no reconnection after an end.
  EXPECT_EQ(link->connection().status(), LinkStatus::Lost);
  EXPECT_FALSE(link->send_game_message("MOVE|B2W|B4W"));
  EXPECT_TRUE(has_line("GAME NETWORK: Cannot send message. Game connection is not active."));
}

TEST_F(GameLink, AClientThatLosesTheServerRejoinsAndAsksForTheGame) {
  start_link("Ann", ANN_OWNS_RED, false);
  play("B2W", "C2W");
  peer->close();
  ASSERT_TRUE(eventually([&] { return link->reconnecting(); }));
  frame();
  EXPECT_EQ(records.notice.game_notice, "Connection to the game server lost");
  clock.advance(4000);
  frame();
  EXPECT_EQ(records.notice.game_notice, "Reconnecting...");
  EXPECT_FALSE(link->send_game_message("GAME_TEST"));

  auto again = server.accept();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->next_line(), "GAME_CONNECT|Ann");
  ASSERT_TRUE(eventually([&] { return !link->reconnecting(); }));
  frame();
  EXPECT_EQ(again->next_line(), "GAME_TEST|Ann");
  EXPECT_EQ(again->next_line(), "REQUEST_GAME_STATE");
  EXPECT_EQ(records.notice.game_notice, "Reconnected to the game server");
  // A LAN server hands back the state it stored at the last sync, which is
  // older than this game: it is not applied.
  again->send_line(state_of_moves({}));
  ASSERT_TRUE(eventually([&] { return link->connection().pending().game_state.has_value(); }));
  frame();
  EXPECT_TRUE(has_line("NETWORK GAME: Ignoring a stored game state older than this game."));
  EXPECT_EQ(moves_played(), 1);
  // Play goes on over the new connection.
  play_local("B7R", "C7R");
  EXPECT_EQ(again->line_starting("MOVE|"), "MOVE|B7R|C7R");
  EXPECT_EQ(moves_played(), 2);
  // A newer state is applied as always.
  again->send_line(state_of_moves({{"B2W", "C2W"}, {"B7R", "C7R"}, {"B7B", "C7B"}}));
  ASSERT_TRUE(eventually([&] { return link->connection().pending().game_state.has_value(); }));
  frame();
  EXPECT_EQ(moves_played(), 3);
  peer.reset();
}

TEST_F(GameLink, AHostThatRejoinsSendsItsGame) {
  start_link("Hana", {{'W', "Hana"}, {'B', "AI"}, {'R', "Ann"}, {'G', "Di"}}, true);
  play_local("B2W", "C2W");
  peer->close();
  auto again = server.accept();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->next_line(), "GAME_CONNECT|Hana");
  ASSERT_TRUE(eventually([&] { return !link->reconnecting(); }));
  frame();
  EXPECT_EQ(again->next_line(), "GAME_TEST|Hana");
  auto state = again->line_starting("GAME_STATE|");
  ASSERT_TRUE(state);
  EXPECT_EQ(OrderedJson::parse(state->substr(11))["game_metadata"]["moves"].size(), 1u);
}

TEST_F(GameLink, WithoutAServerTheGameSaysSoAndKeepsTrying) {
  auto& settings = shell.network.settings;
  settings.network_game = true;
  settings.local_player_name = "Ann";
  settings.server_address = "127.0.0.1";
  ConnectionOptions options = fast_options();
  {
    StandInServer gone;  // a port that was free a moment ago
    options.port = gone.port();
  }
  options.give_up_after = 200ms;
  link = std::make_unique<NetLink>(host, sink(), options);
  link->start();
  EXPECT_TRUE(net_line("GAME NETWORK: Connection failed: "));
  EXPECT_TRUE(has_line("GAME NETWORK: Cannot send message. Game connection is not active."));
  frame();
  EXPECT_EQ(records.notice.game_notice, "Cannot connect to the game server");
  ASSERT_TRUE(eventually([&] { return link->connection().status() == LinkStatus::Lost; }));
  EXPECT_TRUE(net_line("GAME NETWORK: Gave up reconnecting."));
  frame();
  EXPECT_EQ(records.notice.game_notice, "Connection to the game server lost");
}

TEST_F(GameLink, TheLobbyMinimisesAndRestoresTheWindow) {
  std::vector<bool> calls;
  records.window_command = [&](bool minimize) { calls.push_back(minimize); };
  for (const char* line :
       {"WINDOW|MINIMIZE", "WINDOW|RESTORE", "WINDOW|MAXIMIZE", "window|minimize"})
    shell::handle_lobby_command(records, line);
  EXPECT_EQ(calls, (std::vector<bool>{true, false}));
  EXPECT_TRUE(has_line("LOBBY COMMAND IGNORED: WINDOW|MAXIMIZE"));
  EXPECT_TRUE(has_line("LOBBY COMMAND IGNORED: window|minimize"));
}

TEST(GameConnectionAddress, RelaySessionIsOnePathSegment) {
  EXPECT_EQ(relay_game_url("ws://127.0.0.1:8765", "A1B2C3D4"), "ws://127.0.0.1:8765/game/A1B2C3D4");
  EXPECT_EQ(relay_game_url("wss://relay.example/", "A1B2C3D4"),
            "wss://relay.example/game/A1B2C3D4");
  EXPECT_EQ(relay_game_url("ws://r", "../join?password=x"), "ws://r/game/..%2Fjoin%3Fpassword%3Dx");
}

}  // namespace
}  // namespace quatrane::net

namespace quatrane::net {
namespace {

TEST(GameConnectionAddress, ALanAddressMayNameItsPort) {
  // The lobby hands a guest's game the address as typed: "host:port" goes
  // to that port, whatever the default.
  testing::StandInServer server;
  ConnectionOptions options;
  options.port = 1;  // nothing listens there
  options.reconnect = false;
  GameConnection connection([](std::string_view) {}, options);
  std::unique_ptr<testing::Peer> peer;
  std::thread accepting([&] { peer = server.accept(); });
  EXPECT_TRUE(
      connection.start_game_connection("127.0.0.1:" + std::to_string(server.port()), "Ann"));
  accepting.join();
  ASSERT_TRUE(peer);
  EXPECT_EQ(peer->next_line(), "GAME_CONNECT|Ann");
}

}  // namespace
}  // namespace quatrane::net
