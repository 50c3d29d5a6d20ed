// The session protocol's message words, field splitting, board assignments,
// square and promotion normalisation, and session / player ids.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quatrane::common {

inline constexpr char SEPARATOR = '|';

// Message words. Words the server recognises in any letter case are compared
// after upper-casing; HOST and NAME only in capitals.
namespace words {
inline constexpr std::string_view PING = "PING";
inline constexpr std::string_view PONG = "PONG";
inline constexpr std::string_view HOST = "HOST";
inline constexpr std::string_view NAME = "NAME";
inline constexpr std::string_view RECONNECT = "RECONNECT";
inline constexpr std::string_view JOIN = "JOIN";
inline constexpr std::string_view JOINED = "JOINED";
inline constexpr std::string_view REQUEST_JOIN = "REQUEST_JOIN";
inline constexpr std::string_view REQUEST_WAITING = "REQUEST_WAITING";
inline constexpr std::string_view DECLINED = "DECLINED";
inline constexpr std::string_view REQUEST_NAME = "REQUEST_NAME";
inline constexpr std::string_view WELCOME = "WELCOME";
inline constexpr std::string_view PLAYER_LIST = "PLAYER_LIST";
inline constexpr std::string_view BOARD_ASSIGNMENTS = "BOARD_ASSIGNMENTS";
inline constexpr std::string_view ASSIGN_BOARD = "ASSIGN_BOARD";
inline constexpr std::string_view CHAT = "CHAT";
inline constexpr std::string_view BROADCAST = "BROADCAST";
inline constexpr std::string_view START_GAME = "START_GAME";
inline constexpr std::string_view GAME_STARTED = "GAME_STARTED";
inline constexpr std::string_view PAUSE_GAME = "PAUSE_GAME";
inline constexpr std::string_view GAME_PAUSED = "GAME_PAUSED";
inline constexpr std::string_view RESUME_GAME = "RESUME_GAME";
inline constexpr std::string_view GAME_RESUMED = "GAME_RESUMED";
inline constexpr std::string_view SYNC_GAME = "SYNC_GAME";
inline constexpr std::string_view END_GAME = "END_GAME";
inline constexpr std::string_view GAME_ENDED = "GAME_ENDED";
inline constexpr std::string_view HOST_LEFT = "HOST_LEFT";
inline constexpr std::string_view ADMIT = "ADMIT";
inline constexpr std::string_view DECLINE = "DECLINE";
inline constexpr std::string_view LEAVE = "LEAVE";
inline constexpr std::string_view GAME_DISCONNECTED = "GAME_DISCONNECTED";
inline constexpr std::string_view JOIN_REQUEST = "JOIN_REQUEST";
inline constexpr std::string_view JOIN_REQUEST_CLOSED = "JOIN_REQUEST_CLOSED";
inline constexpr std::string_view GAME_CONNECT = "GAME_CONNECT";
inline constexpr std::string_view GAME_TEST = "GAME_TEST";
inline constexpr std::string_view GAME_TEST_OK = "GAME_TEST_OK";
inline constexpr std::string_view REQUEST_GAME_STATE = "REQUEST_GAME_STATE";
inline constexpr std::string_view GAME_STATE = "GAME_STATE";
inline constexpr std::string_view MOVE = "MOVE";
inline constexpr std::string_view PROMOTE = "PROMOTE";
inline constexpr std::string_view ERROR = "ERROR";
// Made up by the lobby connection client; never travels on the wire.
inline constexpr std::string_view CONNECTION_LOST = "CONNECTION_LOST";
}  // namespace words

inline constexpr std::string_view VISIBILITY_PUBLIC = "PUBLIC";
inline constexpr std::string_view VISIBILITY_PRIVATE = "PRIVATE";
inline constexpr std::string_view AI_OWNER = "AI";
inline constexpr std::string_view SYSTEM_SENDER = "SYSTEM";
inline constexpr std::string_view HOST_PLAYER_ID = "HOST";

// Board letters in the order of the board-assignments message.
inline constexpr std::array<char, 4> ASSIGNMENT_ORDER = {'W', 'B', 'R', 'G'};

// Splits at every separator; "A||B" gives three fields, "" gives one empty field.
std::vector<std::string> split_fields(std::string_view line);

// The word of a line: the text before the first separator.
std::string_view message_word(std::string_view line);

// Joins fields[first..] again with the separator.
std::string join_fields(const std::vector<std::string>& fields, std::size_t first);

// "CHAT|{sender}|{text}": the text is everything after the second separator.
struct ChatMessage {
  std::string sender;
  std::string text;
};
std::optional<ChatMessage> parse_chat(std::string_view line);
std::string make_chat(std::string_view sender, std::string_view text);

// "GAME_STATE|{json}": the payload is everything after the first separator.
std::optional<std::string_view> game_state_payload(std::string_view line);

// Owners by board letter, in the order W, B, R, G; an empty owner is unassigned.
struct BoardAssignments {
  std::array<std::pair<char, std::string>, 4> boards{{{'W', ""}, {'B', ""}, {'R', ""}, {'G', ""}}};

  const std::string* owner(char board) const;
  std::string* owner(char board);
  bool all_assigned() const;
  bool operator==(const BoardAssignments&) const = default;
};
std::string make_board_assignments(const BoardAssignments& assignments);
// Reads letter-owner pairs from the second field on; unknown letters are
// skipped, boards not named stay unassigned. Null when the word is wrong.
std::optional<BoardAssignments> parse_board_assignments(std::string_view line);

// Squares travel as "D5W": trimmed and upper-cased, then exactly three
// characters with a digit in the middle. Ranges are not checked: a square off
// the boards simply holds no piece.
std::optional<std::string> normalise_square(std::string_view text);
// "queen", "rook", "bishop" or "knight" in any case (white space trimmed).
std::optional<std::string> normalise_promotion(std::string_view text);

// The first 8 hexadecimal digits of a random version-4 UUID, upper case.
std::string make_session_id();

// Player names, the same rule on the LAN server and the relay: 1 to
// MAX_PLAYER_NAME_LENGTH characters of valid UTF-8 after trimming, no separator,
// no control character (C0, DEL, C1), no invisible or direction-changing
// character (Unicode format characters such as U+200B, U+202E, U+FEFF), and
// not a reserved name ("AI", "SYSTEM") in any letter case.
inline constexpr std::size_t MAX_PLAYER_NAME_LENGTH = 32;
bool is_valid_player_name(std::string_view name);
bool is_reserved_player_name(std::string_view name);

// The name itself when it is free, else the first free "name (2)",
// "name (3)", ... by `taken`.
std::string unique_player_name(const std::string& base,
                               const std::function<bool(const std::string&)>& taken);

// Text helpers used by both ends.
std::string trim(std::string_view text);
std::string to_upper(std::string_view text);
std::string to_lower(std::string_view text);
bool is_valid_utf8(std::string_view text);
std::size_t utf8_length(std::string_view text);

}  // namespace quatrane::common
