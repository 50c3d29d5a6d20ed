// Games as text: small games played through the shell against their expected
// text, reading the text back, and long seeded bot games through export,
// re-parse and replay to the same positions.
#include "game/shell/export.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "bots/random_move.h"
#include "game/shell/ai_turn.h"
#include "game/shell/saved_games.h"
#include "game/shell/tests/shell_fixtures.h"

namespace quatrane::shell {
namespace {

using testing::sq;

// The arguments follow the field order of ExportedMove, so the flags depend on their place:
// em("A5W", "A7W", false, true) is castling, not a capture. With the defaults it is a quiet move.
ExportedMove em(const char* from, const char* to, bool capture = false, bool castling = false,
                bool en_passant = false, std::optional<rules::PieceType> promotion = std::nullopt,
                bool check = false, bool mate = false) {
  return {sq(from), sq(to), capture, castling, en_passant, promotion, check, mate};
}

// Everything after the tag pairs and the empty line.
std::string move_text_of(const std::string& text) {
  // Both newlines are skipped. A game without moves ends in them and gives an empty string, as
  // does a text with no empty line.
  const auto at = text.find("\n\n");
  return at == std::string::npos ? std::string() : text.substr(at + 2);
}

class ExportTest : public testing::ShellTest {
 protected:
  // Plays "B2W-D2W"-style steps by clicks; "=N" after a step is the human's
  // promotion choice, "=q" a bot's queen (with its promotion-only record).
  void play_script(const std::string& script) {
    std::istringstream in(script);
    for (std::string step; in >> step;) {
      // Steps have a fixed width: in "B4R-A3R=N" the squares start at 0 and 4, the "=" is at 7 and
      // the choice at 8.
      const std::string from = step.substr(0, 3), to = step.substr(4, 3);
      // This must be tested before the click path: play_bot_move carries out the promotion itself,
      // so no choice may follow.
      if (step.ends_with("=q")) {
        rules::PiecePtr piece = at(from);
        ASSERT_TRUE(piece) << step;
        play_bot_move(shell, build_move(shell, *piece, sq(to)));
        continue;
      }
      play(from, to);
      // The length check keeps step[8] in range for a plain step of seven characters. Any letter
      // other than N is taken as a rook.
      if (step.size() > 8 && step[7] == '=') {
        const auto type = step[8] == 'N' ? rules::PieceType::Knight : rules::PieceType::Rook;
        ASSERT_TRUE(choose_promotion(shell, type)) << step;
      }
    }
  }
  // Goes through the saved game layout rather than the live shell, so the text depends on what a
  // save holds. A failed export is reported here and gives an empty string, so the caller's
  // comparison fails too.
  std::string exported() {
    auto game = export_game(saved_game_object(shell, true));
    EXPECT_TRUE(game) << game.error;
    return game ? export_text(*game.value) : std::string();
  }
};

TEST_F(ExportTest, SmallGamesGiveTheirText) {
  // The scripts name only squares; the marks must come from the export. D4B-C5B is written D4BxC5B
  // because a black pawn stands there, and D4B-C3B gains "/ep" because Black's pawn has just gone
  // from B3B to D3B. The bot's promotion makes two records but one written move, B4RxA3R=Q+.
  struct Case {
    const char* name;
    const char* script;
    const char* move_text;
  } cases[] = {
      {"a capture on a foreign board",
       "B5W-D5W B1R-D1R B1B-D1B B1G-D1G D5W-D4B B2R-D2R B5B-C5B B2G-D2G D4B-C5B",
       "1. B5W-D5W B1R-D1R B1B-D1B B1G-D1G 2. D5W-D4B B2R-D2R B5B-C5B B2G-D2G\n"
       "3. D4BxC5B\n"},
      {"castling",
       "A7W-C6W B1R-D1R B1B-D1B B1G-D1G B7W-C7W B2R-D2R B2B-D2B B2G-D2G "
       "A6W-B7W B3R-D3R B3B-D3B B3G-D3G A5W-A7W",
       "1. A7W-C6W B1R-D1R B1B-D1B B1G-D1G 2. B7W-C7W B2R-D2R B2B-D2B B2G-D2G\n"
       "3. A6W-B7W B3R-D3R B3B-D3B B3G-D3G 4. A5W-A7W/O-O\n"},
      {"en passant", "B5W-D5W B1R-D1R B1B-D1B B1G-D1G D5W-D4B B2R-D2R B3B-D3B B2G-D2G D4B-C3B",
       "1. B5W-D5W B1R-D1R B1B-D1B B1G-D1G 2. D5W-D4B B2R-D2R B3B-D3B B2G-D2G\n"
       "3. D4BxC3B/ep\n"},
      {"a human's promotion",
       "B4W-D4W B1R-D1R B1B-D1B B1G-D1G D4W-D5R B2R-D2R B2B-D2B B2G-D2G "
       "D5R-C5R A2R-C1R B3B-D3B B3G-D3G C5R-B4R B7R-D7R B4B-D4B B4G-D4G "
       "B4R-A3R=N",
       "1. B4W-D4W B1R-D1R B1B-D1B B1G-D1G 2. D4W-D5R B2R-D2R B2B-D2B B2G-D2G\n"
       "3. D5R-C5R A2R-C1R B3B-D3B B3G-D3G 4. C5RxB4R B7R-D7R B4B-D4B B4G-D4G\n"
       "5. B4RxA3R=N\n"},
      {"a bot's promotion",
       "B4W-D4W B1R-D1R B1B-D1B B1G-D1G D4W-D5R B2R-D2R B2B-D2B B2G-D2G "
       "D5R-C5R A2R-C1R B3B-D3B B3G-D3G C5R-B4R B7R-D7R B4B-D4B B4G-D4G "
       "B4R-A3R=q",
       "1. B4W-D4W B1R-D1R B1B-D1B B1G-D1G 2. D4W-D5R B2R-D2R B2B-D2B B2G-D2G\n"
       "3. D5R-C5R A2R-C1R B3B-D3B B3G-D3G 4. C5RxB4R B7R-D7R B4B-D4B B4G-D4G\n"
       "5. B4RxA3R=Q+\n"},
      // Red's queen mates White at once, but White is not next to move: the
      // game ends when White's turn comes, with Green's move.
      {"mate", "B7W-D7W B4R-C4R A2B-C3B B3G-C3G B6W-C6W A5R-D8W B5B-D5B B2G-C2G",
       "1. B7W-D7W B4R-C4R A2B-C3B B3G-C3G 2. B6W-C6W A5R-D8W+ B5B-D5B B2G-C2G#\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one shell, so each has to begin from the start position.
    start_new_game(shell);
    play_script(c.script);
    EXPECT_EQ(move_text_of(exported()), c.move_text);
  }
}

TEST_F(ExportTest, TagsNameThePlayersTheDateAndTheResult) {
  set_input_device(shell.player_control, 'R', DEVICE_AI_EASY);
  set_input_device(shell.player_control, 'B', DEVICE_AI_HARD);
  set_input_device(shell.player_control, 'G', DEVICE_NETWORK);
  // Only the day survives in the tag, with dots for the hyphens: 2026.10.11. White is not set
  // above and is expected as "Human".
  shell.turn.game_metadata.date = "2026-10-11 14:03:27.512093";
  EXPECT_EQ(exported(),
            "[Event \"Quatrane game\"]\n[Date \"2026.10.11\"]\n[White \"Human\"]\n"
            "[Red \"Easy Bot\"]\n[Black \"Hard Bot\"]\n[Green \"Network\"]\n[Result \"*\"]\n"
            "[Termination \"unfinished\"]\n\n");

  // The mate above: Red & Green win. A network game's file names no players,
  // and a date of another shape is unknown.
  set_input_device(shell.player_control, 'R', DEVICE_HUMAN);
  set_input_device(shell.player_control, 'B', DEVICE_HUMAN);
  set_input_device(shell.player_control, 'G', DEVICE_HUMAN);
  play_script("B7W-D7W B4R-C4R A2B-C3B B3G-C3G B6W-C6W A5R-D8W B5B-D5B B2G-C2G");
  ASSERT_TRUE(shell.turn.game_over);
  // Without player control the save does not say who plays, so all four names become "?".
  OrderedJson file = saved_game_object(shell, false);
  file["game_metadata"]["date"] = "11/10/2026 \"x\"";
  auto game = export_game(file);
  ASSERT_TRUE(game) << game.error;
  const std::string text = export_text(*game.value);
  // Cuts before the empty line, so only the tag pairs are compared and the last one has no
  // newline.
  EXPECT_EQ(text.substr(0, text.find("\n\n")),
            "[Event \"Quatrane game\"]\n[Date \"????.??.??\"]\n[White \"?\"]\n[Red \"?\"]\n"
            "[Black \"?\"]\n[Green \"?\"]\n[Result \"Red & Green\"]\n"
            "[Termination \"White checkmated\"]");
  ExportedGame quoted;
  // A quote and a backslash each gain a backslash, while the newline becomes a space so that the
  // tag stays on one line.
  quoted.tags.event = "a \"b\" \\ c\nd";
  EXPECT_TRUE(export_text(quoted).starts_with("[Event \"a \\\"b\\\" \\\\ c d\"]\n"));
}

TEST_F(ExportTest, RecordingsAreExportedAndUnplayableRecordsAreErrors) {
  // Three moves leave the first round unfinished, which the export must accept.
  play_script("B5W-D5W B1R-D1R B1B-D1B");
  const OrderedJson saved = saved_game_object(shell, true);
  // A recording is the metadata itself.
  auto recording = export_game(saved["game_metadata"]);
  ASSERT_TRUE(recording) << recording.error;
  EXPECT_EQ(recording.value->moves.size(), 3u);
  // The metadata alone carries no player control, so the names are unknown, as in a network game's
  // file.
  EXPECT_EQ(recording.value->tags.players[0], "?");

  // Each call changes a fresh copy of the saved game, so one broken record cannot leak into the
  // next case. The index counts from 0 but the errors count from 1: index 1 is reported as "record
  // 2".
  auto with_record = [&](std::size_t index, const char* key, OrderedJson value) {
    OrderedJson file = saved;
    file["game_metadata"]["moves"][index][key] = std::move(value);
    return file;
  };
  // The errors tell two failures apart: "record n" for a record that cannot be read, "move n" for
  // one that reads well but does not fit the position. B1B-D5B is well formed, yet no pawn can
  // make it, so it gives "move 3 cannot be played".
  struct Case {
    const char* name;
    OrderedJson file;
    const char* error;
  } cases[] = {
      {"not an object", OrderedJson::array(), "not a JSON object"},
      {"no moves", OrderedJson::object(), "no \"moves\" in \"game_metadata\""},
      {"first move from an empty square",
       with_record(0, "from", OrderedJson{{"file", "C"}, {"rank", 5}, {"board", "W"}}),
       "move 1 cannot be played"},
      {"an illegal third move",
       with_record(2, "to", OrderedJson{{"file", "D"}, {"rank", 5}, {"board", "B"}}),
       "move 3 cannot be played"},
      {"a malformed record", with_record(1, "to", "D1R"),
       "record 2: \"to\": square is not an object"},
  };
  for (const Case& c : cases) {
    auto game = export_game(c.file);
    EXPECT_FALSE(game) << c.name;
    EXPECT_EQ(game.error, c.error) << c.name;
  }
}

TEST(ExportParse, ReadsWhatItWritesAndRefusesWhatIsNotMoveText) {
  const ExportedMove castle = em("A5W", "A7W", false, true);
  const ExportedMove ep = em("D4B", "C3B", true, false, true);
  const ExportedMove promo = em("B4R", "A3R", true, false, false, rules::PieceType::Knight, true);
  const ExportedMove mate = em("B2G", "C2G", false, false, false, std::nullopt, false, true);
  ExportedGame game;
  // Writing and reading the text need no position, so these moves need not form a real game. The
  // fifth one opens round 2 and so tests the numbering.
  game.moves = {castle, ep, promo, mate, castle};
  const std::string text = export_text(game);
  EXPECT_EQ(move_text_of(text), "1. A5W-A7W/O-O D4BxC3B/ep B4RxA3R=N+ B2G-C2G# 2. A5W-A7W/O-O\n");
  // The whole text goes in, tags included, so the parser has to skip them itself.
  auto parsed = parse_move_text(text);
  ASSERT_TRUE(parsed) << parsed.error;
  EXPECT_EQ(*parsed.value, game.moves);

  // Comments, numbers joined to their move, carriage returns and no tags.
  auto loose = parse_move_text(
      "{opening} 1.A5W-A7W/O-O\r\n D4BxC3B/ep {two\nlines} B4RxA3R=N+ "
      "b2g-c2g#\r\n2. A5W-A7W/O-O");
  ASSERT_TRUE(loose) << loose.error;
  EXPECT_EQ(*loose.value, game.moves);
  // Tags without moves are an empty game, not an error.
  EXPECT_TRUE(parse_move_text("[Event \"x\"]\n\n").value->empty());

  // A complete first round, so that the error comes from what is put after it.
  const char* four = "1. B2W-D2W B2R-D2R B2B-D2B B2G-D2G ";
  // Marks that contradict each other are refused as well as bad squares: "/ep" needs an "x",
  // castling may not have one, and "+" and "#" exclude each other. A result such as "*" is not
  // accepted among the moves. The last round number is too large for 32 bits and must still appear
  // unchanged in its error.
  struct Bad {
    std::string text;
    std::string error;
  } bad[] = {
      {"B2W-D2W", "the move text must begin with \"1.\""},
      {"2. B2W-D2W", "round 2 where round 1 was expected"},
      {std::string(four) + "3. B3W-D3W", "round 3 where round 2 was expected"},
      {"1. B2W-D2W 2. B3W-D3W", "round 1 has 1 moves, not four"},
      {std::string(four) + "B3W-D3W", "round 1 has more than four moves"},
      {"1. B2W-D9W", "round 1: \"B2W-D9W\" is not a move"},
      {"1. B2W*D2W", "round 1: \"B2W*D2W\" is not a move"},
      {"1. B2W-D2W=K", "round 1: \"B2W-D2W=K\" is not a move"},
      {"1. D4B-C3B/ep", "round 1: \"D4B-C3B/ep\" is not a move"},
      {"1. A5WxA7W/O-O", "round 1: \"A5WxA7W/O-O\" is not a move"},
      {"1. B2W-D2W+#", "round 1: \"B2W-D2W+#\" is not a move"},
      {"1. B2W-D2W *", "round 1: \"*\" is not a move"},
      {"1. B2W-D2W {open", "a comment \"{\" is never closed"},
      {"99999999999. B2W-D2W", "round 99999999999 where round 1 was expected"},
  };
  for (const Bad& b : bad) {
    auto result = parse_move_text(b.text);
    EXPECT_FALSE(result) << b.text;
    EXPECT_EQ(result.error, b.error) << b.text;
  }
}

TEST_F(ExportTest, APlayedMoveMustFitTheGame) {
  // White's pawn now stands on D4B beside the black pawn that has just gone from B3B to D3B, and
  // White is to move. D4B-C3B is therefore en passant and needs both the capture and the en
  // passant mark.
  play_script("B5W-D5W B1R-D1R B1B-D1B B1G-D1G D5W-D4B B2R-D2R B3B-D3B B2G-D2G");
  // The first three moves cannot be played at all. The others are legal but carry a wrong mark:
  // D4BxC3B lacks "/ep", and D4B-C3B/ep lacks the "x".
  struct Case {
    ExportedMove move;
    const char* error;
  } cases[] = {
      {em("C3W", "D3W"), "C3W-D3W: no piece on C3W"},
      {em("B3R", "C3R"), "B3R-C3R: White is to move"},
      {em("B2W", "D3W"), "B2W-D3W: not a legal move"},
      {em("D4B", "C3B", true), "D4BxC3B: the en passant mark is wrong"},
      {em("D4B", "C3B", false, false, true), "D4B-C3B/ep: the capture mark is wrong"},
      {em("B2W", "D2W", false, true), "B2W-D2W/O-O: the castling mark is wrong"},
      {{sq("B2W"), sq("D2W"), false, false, false, rules::PieceType::Queen},
       "B2W-D2W=Q: only a pawn reaching file A of another board promotes"},
  };
  // A refused move must leave the position as it was, which also lets all the cases run on the
  // same game.
  const std::string before = position_fingerprint(shell);
  for (const Case& c : cases) {
    EXPECT_EQ(play_exported_move(shell, c.move), c.error);
    EXPECT_EQ(position_fingerprint(shell), before) << c.error;
  }
  // An empty string means the move was played. The captured pawn stood on D3B, not on the target
  // square C3B, so D3B must now be empty.
  EXPECT_EQ(play_exported_move(shell, em("D4B", "C3B", true, false, true)), "");
  EXPECT_EQ(shell.game().get_piece_at(sq("D3B")), nullptr);
}

// Seeded games of the fallback bots, long enough to castle, take en passant
// and promote, go through the text and back to the same position after every
// move. Together the seeds cover every mark; a change of the bots that
// loses one needs another seed here.
TEST(ExportRoundTrip, LongBotGamesComeBackMoveForMove) {
  // The counts add up over all seeds, so a single game need not contain every kind of move.
  int castles = 0, en_passant = 0, promotions = 0, captures = 0, mates = 0;
  for (std::uint64_t seed : {286u, 5u, 17u}) {
    SCOPED_TRACE(seed);
    NullShellEvents events;
    ManualClock clock;
    GameShell played(events, clock);
    played.hooks.console_line = [](std::string_view) {};
    // The generator's sequence is fixed by its seed, so a failure can be repeated with the seed
    // shown in the trace.
    std::mt19937_64 rng(seed);
    std::vector<std::string> positions;
    // Stops at 600 moves if the game has not ended by then. One fingerprint is kept after each
    // move, so positions[0] is the position after the first move, not the start.
    while (positions.size() < 600 && !played.turn.game_over) {
      auto choice = bots::choose_random_move(played.current_turn(), played.game(), &rng);
      ASSERT_TRUE(choice);
      play_bot_move(played, build_move(played, *choice->piece, choice->to_pos));
      positions.push_back(position_fingerprint(played));
    }

    auto game = export_game(saved_game_object(played, true));
    ASSERT_TRUE(game) << game.error;
    const std::string text = export_text(*game.value);
    auto parsed = parse_move_text(text);
    ASSERT_TRUE(parsed) << parsed.error;
    EXPECT_EQ(*parsed.value, game.value->moves);
    // A bot's promotion adds a record of its own, but the export joins it to the pawn's move. That
    // is why the list matches the positions one to one.
    ASSERT_EQ(parsed.value->size(), positions.size());

    // A second game from the start position, driven only by the parsed text, so nothing can carry
    // over from the first.
    GameShell replayed(events, clock);
    replayed.hooks.console_line = [](std::string_view) {};
    for (std::size_t i = 0; i < parsed.value->size(); ++i) {
      const ExportedMove& move = (*parsed.value)[i];
      // An ASSERT, because after one wrong move every later comparison would fail as well; the
      // message then names the first ply that differs.
      ASSERT_EQ(play_exported_move(replayed, move), "") << "ply " << i + 1;
      ASSERT_EQ(position_fingerprint(replayed), positions[i]) << "ply " << i + 1;
      // A bool adds 0 or 1, so each line counts the moves with that mark.
      castles += move.castling;
      en_passant += move.en_passant;
      promotions += move.promotion.has_value();
      captures += move.capture;
      mates += move.mate;
    }
    // The end of the game and the mated colour are compared on their own, besides the positions.
    EXPECT_EQ(replayed.turn.game_over, played.turn.game_over);
    EXPECT_EQ(replayed.turn.game_over_mated, played.turn.game_over_mated);
  }
  // Without these checks the test would still pass if no game ever castled or promoted, and those
  // marks would go untested.
  EXPECT_GT(castles, 0);
  EXPECT_GT(en_passant, 0);
  EXPECT_GT(promotions, 0);
  EXPECT_GT(captures, 0);
  EXPECT_GT(mates, 0);
}

}  // namespace
}  // namespace quatrane::shell
