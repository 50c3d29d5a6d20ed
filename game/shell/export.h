// Games as text: a four-player layout in the manner of PGN, written from a
// saved game or recording and read back into moves.
//
//   [Event "Quatrane game"]
//   [Date "2026.10.11"]
//   [White "Human"]
//   [Red "Easy Bot"]
//   [Black "Human"]
//   [Green "Hard Bot"]
//   [Result "Red & Green"]
//   [Termination "Black checkmated"]
//
//   1. B2W-D2W C7R-C5R B7B-D7B B2G-D2G 2. A2WxC3W ...
//
// Tags: Date from the game's own date ("????.??.??" when it has none); the
// four players by their control ("?" when the file does not say); Result the
// winning team, "Draw" after a stalemate, "*" while the game goes on;
// Termination "{Colour} checkmated", "stalemate" or "unfinished".
//
// Move text: numbered rounds of four moves in the turn order W, R, B, G. A
// move is "{from}{sep}{to}{promotion}{flag}{check}" in square text:
//   sep        "-" a move, "x" a capture (en passant included)
//   promotion  "=Q", "=R", "=B" or "=N": the type the pawn becomes
//   flag       "/O-O" castling (the king's squares; the rook goes along),
//              "/ep" en passant
//   check      "+" a king of the other team is in check after the move,
//              "#" the move ended the game by checkmate
// for example "C3WxD4W", "A5W-A7W/O-O", "D4BxC3B/ep", "C2R-A2B=Q+".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/shell/game_shell.h"
#include "game/shell/saved_game.h"
#include "rules/types.h"

namespace quatrane::shell {

inline constexpr const char* EXPORT_EXTENSION = ".pgn";

struct ExportedMove {
  rules::Position from;
  rules::Position to;
  bool capture = false;
  bool castling = false;
  bool en_passant = false;
  std::optional<rules::PieceType> promotion;
  bool check = false;
  bool mate = false;

  friend bool operator==(const ExportedMove&, const ExportedMove&) = default;
};

struct ExportTags {
  std::string event = "Quatrane game";
  std::string date = "????.??.??";
  // Indexed like the turn order W, R, B, G.
  std::array<std::string, 4> players{"?", "?", "?", "?"};
  std::string result = "*";
  std::string termination = "unfinished";
};

struct ExportedGame {
  ExportTags tags;
  std::vector<ExportedMove> moves;
};

// "B2W-D2W", "C2R-A2B=Q+" and so on.
std::string exported_move_text(const ExportedMove& move);

// The tag pairs, an empty line, the move text wrapped before column 80, and
// a final line break.
std::string export_text(const ExportedGame& game);

// A game from a file's JSON object: the saved game layout (with
// "game_metadata") or a recording (the metadata itself). Its moves are
// played from the start position by the game's own rules, so every mark
// comes from the move itself. A record that cannot be played is an error:
// "move {n} cannot be played" with n counting the records from 1.
ReadResult<ExportedGame> export_game(const Json& file_object);

// export_game of a file, then export_text.
ReadResult<std::string> export_file(const std::string& path);

// The moves of a text in this layout. Tag pairs and empty lines before the
// move text are skipped; "{...}" comments are skipped too. Rounds must be
// numbered 1, 2, 3, ... with at most four moves each.
ReadResult<std::vector<ExportedMove>> parse_move_text(std::string_view text);

// Plays a parsed move on the shell's game (replay mode: no sound, no record)
// after checking it: a piece of the colour to move on its start square, a
// legal target, and marks that fit the move (capture, castling, en passant,
// a promotion only on a promotion square). Empty on success, else the reason.
std::string play_exported_move(GameShell& shell, const ExportedMove& move);

}  // namespace quatrane::shell
