/*
 * Checks the rule for player names with a table, then the escaping and cutting of text for the
 * log. Both tests use raw byte escapes to reach control characters and multi-byte UTF-8.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/log.h"
#include "common/protocol.h"

namespace quatrane::common {
namespace {

TEST(PlayerName, TableOfNames) {
  struct Case {
    std::string name;
    bool valid;
  };
  const Case cases[] = {
      {"Ann", true},
      {"  Ann  ", true},
      {"Zoë", true},
      {std::string(32, 'x'), true},
      {std::string(33, 'x'), false},
      {"", false},
      {"   ", false},
      {"A|B", false},
      {"tab\there", false},
      {"bell\x07", false},
      {"del\x7f", false},
      {"c1\xc2\x85", false},
      {"AI", false},
      {"ai", false},
      {" System ", false},
      {"AIden", true},
      {"zero\xe2\x80\x8bwidth", false},  // U+200B
      {"\xe2\x80\xae"
       "nnA",
       false},                     // U+202E right-to-left override
      {"bom\xef\xbb\xbf", false},  // U+FEFF
      {"bad\xff", false},
  };
  // Reserved words are matched after trimming and in either case, but as whole names: " System "
  // and "ai" fail, "AIden" passes.
  for (const Case& c : cases) EXPECT_EQ(is_valid_player_name(c.name), c.valid) << c.name;
}

TEST(LogText, EscapesControlsAndCutsLongText) {
  EXPECT_EQ(printable_log_text("MOVE|D2W|D4W"), "MOVE|D2W|D4W");
  // The length 10 is given because the text holds a NUL, where a plain C string would end.
  EXPECT_EQ(printable_log_text(std::string("a\x1b[2Jb\r\n\0c", 10)), "a\\x1b[2Jb\\r\\n\\x00c");
  const std::string long_text(2000, 'x');
  const std::string shown = printable_log_text(long_text);
  EXPECT_EQ(shown, std::string(512, 'x') + "... (2000 bytes)");
  // A cut never splits a UTF-8 character.
  EXPECT_EQ(printable_log_text("ab\xc3\xa9", 3), "ab... (4 bytes)");
}

}  // namespace
}  // namespace quatrane::common
