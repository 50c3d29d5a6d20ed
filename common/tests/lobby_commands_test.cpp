// The lobby command lines and the game's command line, as the lobby writes
// them and the game reads them.
#include "common/lobby_commands.h"

#include <gtest/gtest.h>

#include "common/game_command_line.h"

namespace quatrane::common {
namespace {

// Builds lines with the make_ functions and expects parse_lobby_command to give back the same kind
// and argument. The argument is the rest of the line after the first bar, so "C:/a b|c.json" keeps
// its own bar without escaping. The window lines differ: their second word goes into the kind and
// the argument comes back empty.
TEST(LobbyCommandLines, EveryMadeLineParsesBackToItsKindAndArgument) {
  struct Case {
    std::string line;
    LobbyCommandKind kind;
    std::string argument;
  } cases[] = {
      {make_save_game("C:/a b|c.json"), LobbyCommandKind::SaveGame, "C:/a b|c.json"},
      {make_load_game("/saves/g.json"), LobbyCommandKind::LoadGame, "/saves/g.json"},
      {make_save_replay("r.json"), LobbyCommandKind::SaveReplay, "r.json"},
      {make_save_replay_exit("r.json"), LobbyCommandKind::SaveReplayExit, "r.json"},
      {make_replay_game("x"), LobbyCommandKind::ReplayGame, "x"},
      {make_export_game("/a b/g.pgn"), LobbyCommandKind::ExportGame, "/a b/g.pgn"},
      {make_notice("Ann wants to join | see chat"), LobbyCommandKind::Notice,
       "Ann wants to join | see chat"},
      {make_bot_level('R', BotLevel::Hard), LobbyCommandKind::BotLevel, "R|hard"},
      {make_window_minimize(), LobbyCommandKind::WindowMinimize, ""},
      {make_window_restore(), LobbyCommandKind::WindowRestore, ""},
  };
  for (const auto& c : cases) {
    const LobbyCommand cmd = parse_lobby_command(c.line);
    EXPECT_EQ(cmd.kind, c.kind) << c.line;
    EXPECT_EQ(cmd.argument, c.argument) << c.line;
  }
  // A round trip would still pass if both sides changed a word together, so these checks pin the
  // exact text. Without a board letter the field is left out, giving BOT_LEVEL|easy with two
  // fields and no empty one in the middle.
  EXPECT_EQ(make_save_game("/g.json"), "SAVE_GAME|/g.json");
  EXPECT_EQ(make_bot_level(std::nullopt, BotLevel::Easy), "BOT_LEVEL|easy");
  EXPECT_EQ(make_window_minimize(), "WINDOW|MINIMIZE");
  EXPECT_EQ(make_window_restore(), "WINDOW|RESTORE");
}

TEST(LobbyCommandLines, WindowLinesAreWholeLinesInCapitals) {
  for (const char* line : {"WINDOW|minimize", "WINDOW|", "WINDOW|MINIMIZE|now", "WINDOW|HIDE"}) {
    EXPECT_EQ(parse_lobby_command(line).kind, LobbyCommandKind::Unknown) << line;
    // An unknown line comes back whole as the argument, not cut at the bar: "WINDOW|HIDE" stays
    // "WINDOW|HIDE".
    EXPECT_EQ(parse_lobby_command(line).argument, line);
  }
}

TEST(LobbyCommandLines, BotLevelShapes) {
  struct Case {
    std::string line;
    // There are two levels of empty here: no change means the line was refused, while a change
    // whose board is std::nullopt is a valid line that names no board, such as BOT_LEVEL|hard.
    std::optional<BotLevelChange> change;
  } cases[] = {
      {"BOT_LEVEL|hard", BotLevelChange{std::nullopt, BotLevel::Hard}},
      {"BOT_LEVEL|R|hard", BotLevelChange{'R', BotLevel::Hard}},
      {"BOT_LEVEL|G|easy", BotLevelChange{'G', BotLevel::Easy}},
      {make_bot_level('W', BotLevel::Hard), BotLevelChange{'W', BotLevel::Hard}},
      {"BOT_LEVEL|X|hard", std::nullopt},
      {"BOT_LEVEL|r|hard", std::nullopt},
      {"BOT_LEVEL|RG|hard", std::nullopt},
      {"BOT_LEVEL|R|medium", std::nullopt},
      {"BOT_LEVEL|Hard", std::nullopt},
      {"BOT_LEVEL|", std::nullopt},
      {"BOT_LEVEL|R|B|hard", std::nullopt},
      {"BOT_LEVEL|hard|R", std::nullopt},
      {"NOTICE|hard", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_bot_level_command(c.line), c.change) << c.line;
}

TEST(GameCommandLine, MadeArgumentsParseBackWithEveryField) {
  BoardAssignments owners;
  *owners.owner('W') = "Ann";
  *owners.owner('B') = "AI";
  *owners.owner('R') = "B\xC3\xB6rje";  // written as ASCII escapes, read back as UTF-8
  for (const bool host : {true, false}) {
    const auto args = make_game_arguments("Ann", owners, "SESSION:ABCD1234", host, "ABCD1234");
    EXPECT_EQ(args[0], "--network");
    EXPECT_EQ(args[2], R"({"W":"Ann","B":"AI","R":"B\u00f6rje","G":""})");
    EXPECT_EQ(args[4], host ? "--host" : "--client");
    const auto parsed = parse_game_arguments(args);
    ASSERT_TRUE(parsed) << parsed.error();
    // The outer result says whether the arguments could be read, the inner optional whether they
    // ask for a network game. Both must hold before the double dereference.
    ASSERT_TRUE(parsed.value().has_value());
    const GameNetworkArguments& net = **parsed;
    EXPECT_EQ(net.player_name, "Ann");
    EXPECT_EQ(net.owners, owners);
    EXPECT_EQ(net.server_address, "SESSION:ABCD1234");
    EXPECT_EQ(net.host, host);
    EXPECT_EQ(net.session_id, "ABCD1234");
  }
}

TEST(GameCommandLine, LocalGamesAndBadArguments) {
  // Without the flag: a local game, whatever else is there.
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"Ann", "{}", "x", "--host"}}) {
    const auto parsed = parse_game_arguments(args);
    ASSERT_TRUE(parsed);
    EXPECT_FALSE(parsed.value().has_value());
  }
  // Nesting this deep could exhaust the stack of a recursive parser; it has to come back as an
  // ordinary parse error.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  struct Case {
    std::vector<std::string> args;
    // A piece of the error text, not the whole. In "got 2" the flag is not counted: "Ann" and "{}"
    // are the two.
    std::string reason_part;
  } cases[] = {
      {{"--network", "Ann", "{}"}, "got 2"},
      {{"--network", "Ann", "{W: Ann", "127.0.0.1", "--host"}, "not valid JSON"},
      {{"--network", "Ann", "[]", "127.0.0.1", "--host"}, "not a JSON object"},
      {{"--network", "Ann", R"({"W": {"x": 1}})", "127.0.0.1", "--host"}, "not a name"},
      {{"--network", "Ann", "{\"W\":" + deep + "}", "127.0.0.1", "--host"}, "not valid JSON"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_game_arguments(c.args);
    ASSERT_FALSE(parsed) << c.reason_part;
    EXPECT_NE(parsed.error().find(c.reason_part), std::string::npos) << parsed.error();
  }
}

}  // namespace
}  // namespace quatrane::common
