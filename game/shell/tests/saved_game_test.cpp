/*
 * Checks how saved games are read: whole texts, single move records, files on disk, and metadata
 * read and written back. Each reader returns a result that tests true with a value or false with
 * an error text. The tests for bad input look for a fragment of that error, so the wording around
 * it may change but the fragment may not. Only the file test touches the disk, in a folder of its
 * own.
 */
#include "game/shell/saved_game.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace quatrane::shell {
namespace {

// Owns one folder and deletes it with all its contents when the test ends, so paths from write()
// are good only while the object lives.
class TempDir {
 public:
  // Create it inside a running test: outside one, current_test_info() is null. The random number
  // keeps repeated or parallel runs of the same test apart.
  TempDir() {
    path_ = std::filesystem::temp_directory_path() /
            ("quatrane_saved_" + std::to_string(std::random_device{}()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::filesystem::path write(const std::string& name, const std::string& text) const {
    // The unnamed stream closes at the end of this statement, so the file is complete before its
    // path is returned. Binary mode writes the bytes exactly as given.
    std::ofstream(path_ / name, std::ios::binary) << text;
    return path_ / name;
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

TEST(SavedGameFile, ReadsAFullFile) {
  // The letter and the index agree here: the order is W, R, B, G from 0, so "B" is index 2.
  const auto parsed = parse_saved_game_text(R"({
      "player_control": {"W": "human", "R": "ai_easy", "B": "human", "G": "ai_hard"},
      "current_turn": "B", "turn_index": 2,
      "vulnerable_pawn": {"file": "D", "rank": 3, "board": "R"},
      "game_metadata": {"version": 1, "date": "2026-10-11 14:03:27.512093", "moves": []}})");
  ASSERT_TRUE(parsed) << parsed.error;
  const SavedGame& g = *parsed.value;
  ASSERT_TRUE(g.player_control);
  EXPECT_EQ((*g.player_control)["R"], "ai_easy");
  EXPECT_EQ(g.current_turn, 'B');
  EXPECT_EQ(g.turn_index, 2);
  EXPECT_EQ(g.vulnerable_pawn, (rules::Position{'D', 3, 'R'}));
  EXPECT_TRUE(g.game_metadata.moves.empty());

  // Only the move list is needed; nulls count as absent.
  const auto minimal = parse_saved_game_text(
      R"({"current_turn": null, "turn_index": null, "vulnerable_pawn": null,
          "game_metadata": {"moves": []}})");
  ASSERT_TRUE(minimal) << minimal.error;
  EXPECT_FALSE(minimal.value->player_control);
  EXPECT_FALSE(minimal.value->current_turn);
  EXPECT_FALSE(minimal.value->turn_index);
  EXPECT_FALSE(minimal.value->vulnerable_pawn);
}

TEST(SavedGameFile, RejectsWhatIsNotASavedGame) {
  // Each row has one defect and is otherwise acceptable, so the expected fragment names the check
  // that refused it. Index 4 is one past Green's 3, and "1" and 1.5 are refused rather than
  // converted or rounded. File "E" lies beyond the last file, D.
  const std::pair<const char*, const char*> cases[] = {
      {"[1, 2]", "not a JSON object"},
      {"{", "not valid JSON"},
      {"{}", "no \"game_metadata\""},
      {R"({"game_metadata": []})", "\"game_metadata\" is not an object"},
      {R"({"game_metadata": {}})", "no \"moves\""},
      {R"({"game_metadata": {"moves": {}}})", "\"moves\" is not a list"},
      {R"({"current_turn": "X", "game_metadata": {"moves": []}})", "\"current_turn\""},
      {R"({"current_turn": 1, "game_metadata": {"moves": []}})", "\"current_turn\""},
      {R"({"turn_index": 4, "game_metadata": {"moves": []}})", "\"turn_index\""},
      {R"({"turn_index": "1", "game_metadata": {"moves": []}})", "\"turn_index\""},
      {R"({"turn_index": 1.5, "game_metadata": {"moves": []}})", "\"turn_index\""},
      {R"({"player_control": "human", "game_metadata": {"moves": []}})", "\"player_control\""},
      {R"({"vulnerable_pawn": {"file": "E", "rank": 3, "board": "W"},
           "game_metadata": {"moves": []}})",
       "\"vulnerable_pawn\""},
  };
  // The checks in the loop are non-fatal, so one wrong row does not hide the rest; the trace shows
  // which text failed.
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    const auto parsed = parse_saved_game_text(text);
    EXPECT_FALSE(parsed);
    EXPECT_NE(parsed.error.find(error), std::string::npos) << parsed.error;
  }
}

TEST(SavedGameFile, MoveRecords) {
  const auto full = parse_move_record(Json::parse(R"({
      "move_number": 3, "promotion": "knight", "castling": false, "en_passant": true,
      "piece": "pawn", "color": "W", "from": {"file": "D", "rank": 5, "board": "R"},
      "to": {"file": "C", "rank": 4, "board": "R"}, "capture": "pawn"})"));
  ASSERT_TRUE(full) << full.error;
  EXPECT_FALSE(full.value->promotion_only);
  EXPECT_EQ(full.value->from, (rules::Position{'D', 5, 'R'}));
  EXPECT_EQ(full.value->to, (rules::Position{'C', 4, 'R'}));
  EXPECT_TRUE(full.value->en_passant);
  EXPECT_EQ(full.value->promotion, rules::PieceType::Knight);

  // No squares are given, and none are needed once "promotion_only" is true.
  const auto promo = parse_move_record(Json::parse(
      R"({"move_number": 4, "promotion_only": true, "piece": "pawn", "color": "R",
          "promotion": "queen"})"));
  ASSERT_TRUE(promo) << promo.error;
  EXPECT_TRUE(promo.value->promotion_only);
  EXPECT_EQ(promo.value->promotion, rules::PieceType::Queen);

  // A valid target shared by the rows below, so that a refusal comes from the "from" square or the
  // option under test.
  const std::string to = R"("to": {"file": "C", "rank": 4, "board": "R"})";
  // A square can fail in separate ways with separate messages: not an object, rank "5" as text,
  // rank 9 out of range, or the rank missing. "DD" shows that a file must be one letter, not
  // merely start with one. "yes" does not count as true, and a king is no promotion choice.
  const std::pair<std::string, const char*> bad[] = {
      {"[]", "not an object"},
      {"{" + to + "}", "without \"from\""},
      {R"({"from": "D5R", )" + to + "}", "\"from\": square is not an object"},
      {R"({"from": {"file": "D", "rank": "5", "board": "R"}, )" + to + "}", "wrongly typed"},
      {R"({"from": {"file": "D", "rank": 9, "board": "R"}, )" + to + "}", "not on the boards"},
      {R"({"from": {"file": "D", "rank": 5, "board": "Q"}, )" + to + "}", "not on the boards"},
      {R"({"from": {"file": "DD", "rank": 5, "board": "R"}, )" + to + "}", "not on the boards"},
      {R"({"from": {"file": "D", "board": "R"}, )" + to + "}", "needs"},
      {R"({"from": {"file": "D", "rank": 5, "board": "R"}, "en_passant": "yes", )" + to + "}",
       "\"en_passant\""},
      {R"({"from": {"file": "D", "rank": 5, "board": "R"}, "promotion": "king", )" + to + "}",
       "promotion choice"},
      {R"({"promotion_only": true, "piece": "pawn"})", "without \"promotion\""},
      {R"({"promotion_only": "yes", "promotion": "queen"})", "\"promotion_only\""},
  };
  for (const auto& [text, error] : bad) {
    SCOPED_TRACE(text);
    const auto parsed = parse_move_record(Json::parse(text));
    EXPECT_FALSE(parsed);
    EXPECT_NE(parsed.error.find(error), std::string::npos) << parsed.error;
  }
}

TEST(SavedGameFile, FilesThatCannotBeRead) {
  TempDir dir;
  // The file name must appear in the error, so that a message shown by itself still says which
  // file failed.
  const auto missing = read_saved_game_file(dir.path() / "nothing.json");
  EXPECT_FALSE(missing);
  EXPECT_NE(missing.error.find("nothing.json"), std::string::npos);

  EXPECT_FALSE(read_saved_game_file(dir.path()));  // a folder

  // This file can be read, so the refusal must come from the JSON parser and not from opening it.
  const auto garbage = read_saved_game_file(dir.write("garbage.json", "\x01\x02 not json"));
  EXPECT_FALSE(garbage);
  EXPECT_NE(garbage.error.find("not valid JSON"), std::string::npos);

  // The same helper and folder with good content succeed, which shows that the refusals above are
  // not caused by the setup.
  const auto ok = read_saved_game_file(dir.write("ok.json", R"({"game_metadata": {"moves": []}})"));
  EXPECT_TRUE(ok) << ok.error;
}

// The metadata keeps what a file brought along: a missing "version" stays
// missing, keys we do not use follow "moves" as written, and a record comes
// back in the layout the game writes.
TEST(GameMetadataLayout, KeepsTheFilesOwnKeys) {
  struct Case {
    const char* in;
    const char* out;
  };
  // In the third row "version" and "date" have the wrong types, so they are kept like unknown keys
  // and move behind "moves". The fourth row shows that records are stricter: the extra "x" is
  // dropped, and the absent move number, piece and colour are written as null.
  const Case cases[] = {
      {R"({"moves": []})", R"({"moves":[]})"},
      {R"({"version": 1, "date": "2026-10-11 14:03:27", "moves": [], "event": "club"})",
       R"({"version":1,"date":"2026-10-11 14:03:27","moves":[],"event":"club"})"},
      {R"({"version": "one", "date": 7, "moves": []})", R"({"moves":[],"version":"one","date":7})"},
      {R"({"version": 2, "moves": [{"promotion_only": true, "promotion": "rook", "x": 1}]})",
       R"({"version":2,"moves":[{"move_number":null,"promotion_only":true,"piece":null,)"
       R"("color":null,"promotion":"rook"}]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const auto meta = GameMetadata::from_json(Json::parse(c.in));
    ASSERT_TRUE(meta) << meta.error;
    // Comparing the dumped text checks the order of the keys as well as their values.
    EXPECT_EQ(meta.value->to_json().dump(), c.out);
  }

  const auto not_object = GameMetadata::from_json(Json::array());
  EXPECT_FALSE(not_object);
  EXPECT_NE(not_object.error.find("not an object"), std::string::npos) << not_object.error;
}

}  // namespace
}  // namespace quatrane::shell
