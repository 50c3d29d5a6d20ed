#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "game/shell/lobby_commands.h"

namespace quatrane::game {
namespace {

std::vector<std::string> drain(LobbyCommandQueue& queue) {
  std::vector<std::string> out;
  while (auto line = queue.try_pop()) out.push_back(*line);
  return out;
}

TEST(RecordsLobbyReader, ReadsLinesFromAPipeTrimmedAndDecoded) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::FILE* in = ::fdopen(fds[0], "rb");
  ASSERT_NE(in, nullptr);
  LobbyCommandQueue queue;
  std::thread reader([&] { read_lobby_commands(in, queue); });

  const std::string bytes =
      "  SAVE_GAME|/tmp/my games/a.json \r\n"
      "\n"
      "   \r\n"
      "NOTICE|caf\xC3\xA9 \xFF ok\n"
      "\tBOT_LEVEL|R|hard\t\n"
      "LOAD_GAME|/x.json";  // no line feed before the end of input
  ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fds[1]);
  reader.join();  // the reader ends with its input
  std::fclose(in);

  EXPECT_EQ(drain(queue), (std::vector<std::string>{
                              "SAVE_GAME|/tmp/my games/a.json",
                              "NOTICE|caf\xC3\xA9 \xEF\xBF\xBD ok",
                              "BOT_LEVEL|R|hard",
                              "LOAD_GAME|/x.json",
                          }));
}

TEST(RecordsLobbyReader, Utf8DecodingReplacesOnlyBadBytes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},           // euro sign, valid
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},   // four-byte sequence
      {"a\x80" "b", "a\xEF\xBF\xBD" "b"},         // lone continuation byte
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},   // overlong form
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"x\xE2\x82", "x\xEF\xBF\xBD\xEF\xBF\xBD"}, // cut short at the end
  };
  for (const auto& c : cases) EXPECT_EQ(decode_utf8_lossy(c.in), c.out) << c.in;
}

TEST(RecordsLobbyCommands, ParsesTheCommandWordAndKeepsTheWholeArgument) {
  struct Case {
    std::string line;
    LobbyCommandKind kind;
    std::string argument;
  } cases[] = {
      {"SAVE_GAME|C:/a b|c.json", LobbyCommandKind::SaveGame, "C:/a b|c.json"},
      {"SAVE_REPLAY|r.json", LobbyCommandKind::SaveReplay, "r.json"},
      {"SAVE_REPLAY_EXIT|r.json", LobbyCommandKind::SaveReplayExit, "r.json"},
      {"REPLAY_GAME|x", LobbyCommandKind::ReplayGame, "x"},
      {"LOAD_GAME|", LobbyCommandKind::LoadGame, ""},
      {"BOT_LEVEL|W|easy", LobbyCommandKind::BotLevel, "W|easy"},
      {"NOTICE|Host paused | back soon", LobbyCommandKind::Notice, "Host paused | back soon"},
      {"save_game|x", LobbyCommandKind::Unknown, "save_game|x"},  // letter case is exact
      {"SAVE_GAME x", LobbyCommandKind::Unknown, "SAVE_GAME x"},  // the "|" is part of the word
      {"HELLO", LobbyCommandKind::Unknown, "HELLO"},
  };
  for (const auto& c : cases) {
    const LobbyCommand cmd = parse_lobby_command(c.line);
    EXPECT_EQ(cmd.kind, c.kind) << c.line;
    EXPECT_EQ(cmd.argument, c.argument) << c.line;
  }
}

TEST(RecordsLobbyCommands, BotLevelShapes) {
  struct Case {
    std::string line;
    bool accepted;
    NetworkBotLevels after;  // starting from all easy
  } cases[] = {
      {"BOT_LEVEL|hard", true, {"hard", "hard", "hard", "hard"}},
      {"BOT_LEVEL|R|hard", true, {"easy", "hard", "easy", "easy"}},
      {"BOT_LEVEL|G|easy", true, {"easy", "easy", "easy", "easy"}},
      {"BOT_LEVEL|X|hard", false, {}},
      {"BOT_LEVEL|r|hard", false, {}},
      {"BOT_LEVEL|RG|hard", false, {}},
      {"BOT_LEVEL|R|medium", false, {}},
      {"BOT_LEVEL|Hard", false, {}},
      {"BOT_LEVEL|", false, {}},
      {"BOT_LEVEL|R|B|hard", false, {}},
      {"BOT_LEVEL|hard|R", false, {}},
  };
  for (const auto& c : cases) {
    NetworkBotLevels levels;
    EXPECT_EQ(apply_bot_level_line(c.line, levels), c.accepted) << c.line;
    EXPECT_EQ(std::tie(levels.w, levels.r, levels.b, levels.g),
              std::tie(c.after.w, c.after.r, c.after.b, c.after.g))
        << c.line;
  }
}

TEST(RecordsLobbyCommands, QueueKeepsOrderAcrossProducerThreads) {
  LobbyCommandQueue queue;
  std::vector<std::thread> producers;
  for (int t = 0; t < 4; ++t) {
    producers.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) queue.push(std::to_string(t) + ":" + std::to_string(i));
    });
  }
  for (auto& p : producers) p.join();
  // Each producer's lines come out in the order it put them in.
  int next[4] = {0, 0, 0, 0};
  int total = 0;
  while (auto line = queue.try_pop()) {
    const int t = (*line)[0] - '0';
    EXPECT_EQ(line->substr(2), std::to_string(next[t]));
    ++next[t];
    ++total;
  }
  EXPECT_EQ(total, 2000);
  EXPECT_TRUE(queue.empty());
}

}  // namespace
}  // namespace quatrane::game
