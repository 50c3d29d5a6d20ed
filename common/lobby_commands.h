// The lines a lobby writes to its game program's standard input, and the
// lines the game's own file dialogs queue beside them. Each line is a
// command word with its "|" and an argument (everything after the first
// "|", so paths and notices may hold "|" and spaces):
//
//   SAVE_GAME|{path}          save the running game there
//   LOAD_GAME|{path}          load that saved game
//   SAVE_REPLAY|{path}        save the game's recording there
//   SAVE_REPLAY_EXIT|{path}   the same, then end the game program
//   REPLAY_GAME|{path}        show that recording (local games only)
//   EXPORT_GAME|{path}        write the running game there as text
//   BOT_LEVEL|{board}|{level} one board's bot level ("easy" or "hard");
//   BOT_LEVEL|{level}         all four boards' bot level
//   NOTICE|{text}             show a short notice in the game window
//   WINDOW|MINIMIZE           minimise the game window
//   WINDOW|RESTORE            restore and raise the game window
//
// Writers use the make_* functions; the game reads a line with
// parse_lobby_command (and parse_bot_level for BOT_LEVEL). The lines carry no
// line feed; the writer adds it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/bot_level.h"

namespace quatrane::common {

// The command words, each with its "|".
inline constexpr std::string_view CMD_SAVE_GAME = "SAVE_GAME|";
inline constexpr std::string_view CMD_LOAD_GAME = "LOAD_GAME|";
inline constexpr std::string_view CMD_SAVE_REPLAY = "SAVE_REPLAY|";
inline constexpr std::string_view CMD_SAVE_REPLAY_EXIT = "SAVE_REPLAY_EXIT|";
inline constexpr std::string_view CMD_REPLAY_GAME = "REPLAY_GAME|";
inline constexpr std::string_view CMD_EXPORT_GAME = "EXPORT_GAME|";
inline constexpr std::string_view CMD_BOT_LEVEL = "BOT_LEVEL|";
inline constexpr std::string_view CMD_NOTICE = "NOTICE|";
// The two window lines are whole lines, not a word and a free argument.
inline constexpr std::string_view CMD_WINDOW_MINIMIZE = "WINDOW|MINIMIZE";
inline constexpr std::string_view CMD_WINDOW_RESTORE = "WINDOW|RESTORE";

enum class LobbyCommandKind {
  SaveGame,
  LoadGame,
  SaveReplay,
  SaveReplayExit,
  ReplayGame,
  ExportGame,
  BotLevel,
  Notice,
  WindowMinimize,
  WindowRestore,
  Unknown
};

struct LobbyCommand {
  LobbyCommandKind kind = LobbyCommandKind::Unknown;
  // Everything after the first "|"; the whole line when the kind is Unknown;
  // empty for the window lines.
  std::string argument;
};

// The first command word that begins the line (exact letter case) decides.
// The line is taken as it is: the reader has already trimmed it.
LobbyCommand parse_lobby_command(std::string_view line);

std::string make_save_game(std::string_view path);
std::string make_load_game(std::string_view path);
std::string make_save_replay(std::string_view path);
std::string make_save_replay_exit(std::string_view path);
std::string make_replay_game(std::string_view path);
std::string make_export_game(std::string_view path);
std::string make_notice(std::string_view text);
// One board ('W', 'R', 'B' or 'G'), or all four when board is nullopt.
std::string make_bot_level(std::optional<char> board, BotLevel level);
std::string make_window_minimize();
std::string make_window_restore();

// A BOT_LEVEL line split at every "|": the level is the last piece; with two
// pieces it is for all four boards (board nullopt), with three the middle
// piece must be one board letter W, R, B or G. Any other shape, or a level
// other than "easy"/"hard", is nullopt and changes nothing.
struct BotLevelChange {
  std::optional<char> board;
  BotLevel level = BotLevel::Easy;
  bool operator==(const BotLevelChange&) const = default;
};
std::optional<BotLevelChange> parse_bot_level_command(std::string_view line);

}  // namespace quatrane::common
