/*
 * Turns requests into single text lines and such lines back into a command kind with its argument.
 * The make_* builders and the parser share the same word constants, so a word changed there
 * changes on both sides. Bot level lines get a second, stricter parser, which works on the whole
 * line rather than on the argument cut off by the first one.
 */
#include "common/lobby_commands.h"

#include <array>
#include <utility>

#include "common/protocol.h"

namespace quatrane::common {

namespace {

// Adds no separator, because each word passed in already ends with its "|".
std::string join(std::string_view word, std::string_view argument) {
  std::string line(word);
  line.append(argument);
  return line;
}

bool is_board_letter(char c) {
  return c == 'W' || c == 'R' || c == 'B' || c == 'G';
}

}  // namespace

LobbyCommand parse_lobby_command(std::string_view line) {
  // Compared whole, so a window line with even one extra character ends up as Unknown.
  if (line == CMD_WINDOW_MINIMIZE) return {LobbyCommandKind::WindowMinimize, {}};
  if (line == CMD_WINDOW_RESTORE) return {LobbyCommandKind::WindowRestore, {}};
  // SAVE_REPLAY_EXIT| does not begin with SAVE_REPLAY| (the "|" differs), so
  // the order of the table does not matter.
  static constexpr std::array<std::pair<std::string_view, LobbyCommandKind>, 8> WORDS{{
      {CMD_SAVE_GAME, LobbyCommandKind::SaveGame},
      {CMD_LOAD_GAME, LobbyCommandKind::LoadGame},
      {CMD_SAVE_REPLAY, LobbyCommandKind::SaveReplay},
      {CMD_SAVE_REPLAY_EXIT, LobbyCommandKind::SaveReplayExit},
      {CMD_REPLAY_GAME, LobbyCommandKind::ReplayGame},
      {CMD_EXPORT_GAME, LobbyCommandKind::ExportGame},
      {CMD_BOT_LEVEL, LobbyCommandKind::BotLevel},
      {CMD_NOTICE, LobbyCommandKind::Notice},
  }};
  for (const auto& [word, kind] : WORDS) {
    // Only the word is cut off: "LOAD_GAME|a|b" gives the argument "a|b", copied so that it
    // outlives the line.
    if (line.starts_with(word)) return {kind, std::string(line.substr(word.size()))};
  }
  return {LobbyCommandKind::Unknown, std::string(line)};
}

std::string make_save_game(std::string_view path) {
  return join(CMD_SAVE_GAME, path);
}
std::string make_load_game(std::string_view path) {
  return join(CMD_LOAD_GAME, path);
}
std::string make_save_replay(std::string_view path) {
  return join(CMD_SAVE_REPLAY, path);
}
std::string make_save_replay_exit(std::string_view path) {
  return join(CMD_SAVE_REPLAY_EXIT, path);
}
std::string make_replay_game(std::string_view path) {
  return join(CMD_REPLAY_GAME, path);
}
std::string make_export_game(std::string_view path) {
  return join(CMD_EXPORT_GAME, path);
}
std::string make_notice(std::string_view text) {
  return join(CMD_NOTICE, text);
}

// Board 'W' with Hard gives "BOT_LEVEL|W|hard"; without a board it is "BOT_LEVEL|hard". The letter
// is not checked here, but parse_bot_level_command accepts only the four board letters.
std::string make_bot_level(std::optional<char> board, BotLevel level) {
  std::string line(CMD_BOT_LEVEL);
  if (board) {
    line.push_back(*board);
    line.push_back(SEPARATOR);
  }
  line.append(bot_level_name(level));
  return line;
}

std::string make_window_minimize() {
  return std::string(CMD_WINDOW_MINIMIZE);
}
std::string make_window_restore() {
  return std::string(CMD_WINDOW_RESTORE);
}

std::optional<BotLevelChange> parse_bot_level_command(std::string_view line) {
  if (!line.starts_with(CMD_BOT_LEVEL)) return std::nullopt;
  const std::vector<std::string> pieces = split_fields(line);
  const std::optional<BotLevel> level = parse_bot_level(pieces.back());
  if (!level) return std::nullopt;
  if (pieces.size() == 2) return BotLevelChange{std::nullopt, *level};
  // The length test comes before the letter test, so an empty piece is never indexed and "WB" is
  // refused.
  if (pieces.size() == 3 && pieces[1].size() == 1 && is_board_letter(pieces[1][0])) {
    return BotLevelChange{pieces[1][0], *level};
  }
  return std::nullopt;
}

}  // namespace quatrane::common
