/*
 * Checks the bar-separated messages, the rules for squares, ids and UTF-8 text, and the splitter
 * that turns received bytes into lines. The make_ and parse_ functions are tried against literal
 * lines as well as against each other. The parsers give an empty optional for a line that starts
 * with another word. LineSplitter keeps the unfinished tail between calls, so its tests depend on
 * the order of the feeds.
 */
#include "common/protocol.h"

#include <gtest/gtest.h>

#include <set>

#include "common/line_splitter.h"

namespace quatrane::common {
namespace {

using Lines = std::vector<std::string>;

// There is one field more than there are bars, so an empty line gives one empty field and
// "ASSIGN_BOARD|W|" gives three.
TEST(ProtocolFields, SplitsAtEverySeparatorWithoutEscaping) {
  const std::vector<std::pair<std::string, Lines>> cases = {
      {"START_GAME", {"START_GAME"}},
      {"MOVE|D2W|D4W", {"MOVE", "D2W", "D4W"}},
      {"ASSIGN_BOARD|W|", {"ASSIGN_BOARD", "W", ""}},
      {"A||B", {"A", "", "B"}},
      {"", {""}},
  };
  for (const auto& [line, fields] : cases) EXPECT_EQ(split_fields(line), fields) << line;
  EXPECT_EQ(join_fields({"CHAT", "Ann", "a", "b"}, 2), "a|b");
  EXPECT_EQ(message_word("GAME_STATE|{}"), "GAME_STATE");
}

TEST(ProtocolFreeText, ChatTextAndGameStateKeepTheirSeparators) {
  // The first two bars end the word and the sender; the rest is text, bars included.
  const auto chat = parse_chat("CHAT|Ann|look: a|b||c");
  ASSERT_TRUE(chat);
  EXPECT_EQ(chat->sender, "Ann");
  EXPECT_EQ(chat->text, "look: a|b||c");
  EXPECT_EQ(make_chat(chat->sender, chat->text), "CHAT|Ann|look: a|b||c");
  EXPECT_FALSE(parse_chat("CHAT|Ann"));
  EXPECT_FALSE(parse_chat("MOVE|a|b"));

  const auto payload = game_state_payload(R"(GAME_STATE|{"note":"x|y","n":1})");
  ASSERT_TRUE(payload);
  EXPECT_EQ(*payload, R"({"note":"x|y","n":1})");
  EXPECT_FALSE(game_state_payload("GAME_STATE"));
}

TEST(ProtocolBoards, MessageListsWBRGAndReadsBackPairs) {
  BoardAssignments boards;
  // A board without an owner still takes up its pair, so the message has nine fields even when
  // nothing is assigned.
  EXPECT_EQ(make_board_assignments(boards), "BOARD_ASSIGNMENTS|W||B||R||G|");
  EXPECT_FALSE(boards.all_assigned());
  *boards.owner('W') = "Ann";
  *boards.owner('R') = "AI";
  *boards.owner('G') = "Bob (2)";
  EXPECT_EQ(make_board_assignments(boards), "BOARD_ASSIGNMENTS|W|Ann|B||R|AI|G|Bob (2)");
  EXPECT_EQ(parse_board_assignments(make_board_assignments(boards)), boards);

  const auto empty = parse_board_assignments("BOARD_ASSIGNMENTS|W||B||R||G|");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, BoardAssignments{});
  // Pairs are read by letter, whatever their order; a missing board stays empty.
  const auto reordered = parse_board_assignments("BOARD_ASSIGNMENTS|G|Gil|W|Wen");
  ASSERT_TRUE(reordered);
  EXPECT_EQ(*reordered->owner('G'), "Gil");
  EXPECT_EQ(*reordered->owner('W'), "Wen");
  EXPECT_EQ(*reordered->owner('B'), "");
  EXPECT_FALSE(parse_board_assignments("PLAYER_LIST|W|x"));
}

// Squares are checked for their shape: one letter, one digit, one letter. "Z9X" therefore passes,
// while "D10W" is too long and "DXW" lacks the digit.
TEST(ProtocolSquares, SquaresAreUpperCasedPromotionsLowerCased) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> squares = {
      {"D5W", "D5W"},         {" d5w ", "D5W"},      {"a1g", "A1G"},    {"Z9X", "Z9X"},
      {"D10W", std::nullopt}, {"DXW", std::nullopt}, {"", std::nullopt}};
  for (const auto& [text, expected] : squares) EXPECT_EQ(normalise_square(text), expected) << text;
  EXPECT_EQ(normalise_promotion(" Queen"), "queen");
  EXPECT_EQ(normalise_promotion("KNIGHT"), "knight");
  EXPECT_EQ(normalise_promotion("king"), std::nullopt);
}

TEST(ProtocolIds, EightUpperCaseHexDigitsAndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string id = make_session_id();
    ASSERT_EQ(id.size(), 8u);
    for (const char c : id) EXPECT_TRUE(std::isdigit(c) || (c >= 'A' && c <= 'F')) << id;
    seen.insert(id);
  }
  // The bound leaves room for a chance repeat among the 50 ids, so a rare collision does not fail
  // the test.
  EXPECT_GT(seen.size(), 45u);
}

TEST(ProtocolText, Utf8ValidationAndLength) {
  EXPECT_TRUE(is_valid_utf8("plain"));
  EXPECT_TRUE(is_valid_utf8("J\xC3\xBCrgen \xE2\x99\x9A \xF0\x9F\x98\x80"));
  EXPECT_FALSE(is_valid_utf8("\xC3"));          // cut short
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));      // overlong
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(is_valid_utf8("\xFF"));
  // The second character takes two bytes, so seven bytes count as six characters.
  EXPECT_EQ(utf8_length("J\xC3\xBCrgen"), 6u);
  EXPECT_EQ(trim("  a b \t"), "a b");
}

TEST(LineSplitter, YieldsOnlyCompleteLinesAcrossReads) {
  LineSplitter splitter;
  Lines lines;
  // A line cut in the middle, and a two-byte character cut between its bytes.
  ASSERT_TRUE(splitter.feed("CHAT|J\xC3", lines));
  EXPECT_TRUE(lines.empty());
  ASSERT_TRUE(splitter.feed("\xBCrgen|hi", lines));
  EXPECT_TRUE(lines.empty());
  ASSERT_TRUE(splitter.feed("\nPI", lines));
  EXPECT_EQ(lines, Lines{"CHAT|J\xC3\xBCrgen|hi"});
  // feed appends to the vector it is given, so the earlier line must be cleared before the next
  // comparison.
  lines.clear();
  // Three lines in one read, empty lines skipped, the rest kept for later.
  ASSERT_TRUE(splitter.feed("NG\n\nA|1\n\n\nB|2\nC", lines));
  EXPECT_EQ(lines, (Lines{"PING", "A|1", "B|2"}));
  // The one byte held back is the "C" that has no line feed yet.
  EXPECT_EQ(splitter.pending(), 1u);
}

TEST(LineSplitter, RefusesALineLongerThanTheLimit) {
  LineSplitter splitter(16);
  Lines lines;
  // Sixteen bytes are just allowed, as the line feed does not count towards the limit.
  EXPECT_TRUE(splitter.feed(std::string(16, 'x') + "\n", lines));
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_TRUE(splitter.feed(std::string(10, 'y'), lines));
  EXPECT_FALSE(splitter.feed(std::string(7, 'y'), lines));  // 17 bytes without a line feed
  EXPECT_TRUE(splitter.overflowed());
  // Overflow is lasting: even a short complete line is refused afterwards, and nothing more is
  // added to the lines.
  EXPECT_FALSE(splitter.feed("ok\n", lines));
  EXPECT_EQ(lines.size(), 1u);
}

}  // namespace
}  // namespace quatrane::common
