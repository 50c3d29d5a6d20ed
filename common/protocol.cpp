/*
 * Turns protocol lines into values and back, and holds the checks both ends apply to squares,
 * promotions and player names. Lines are plain text cut at a separator that has no escape form, so
 * free text can contain it only as the last part of a message. Parsers answer malformed input with
 * an empty optional rather than throwing. The name check builds on the UTF-8 helpers and depends
 * on their order: validity is established before characters are counted or decoded.
 */
#include "common/protocol.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <cctype>
#include <cstdint>

namespace quatrane::common {

std::vector<std::string> split_fields(std::string_view line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t cut = line.find(SEPARATOR, start);
    if (cut == std::string_view::npos) {
      // The rest of the line is added even when empty, so the result has at least one field and
      // callers may read fields[0] unchecked.
      fields.emplace_back(line.substr(start));
      return fields;
    }
    fields.emplace_back(line.substr(start, cut - start));
    start = cut + 1;
  }
}

std::string_view message_word(std::string_view line) {
  // Without a separator, find gives npos and substr then takes the whole line.
  return line.substr(0, line.find(SEPARATOR));
}

// A first index at or past the end gives an empty string.
std::string join_fields(const std::vector<std::string>& fields, std::size_t first) {
  std::string out;
  for (std::size_t i = first; i < fields.size(); ++i) {
    if (i > first) out += SEPARATOR;
    out += fields[i];
  }
  return out;
}

std::optional<ChatMessage> parse_chat(std::string_view line) {
  const std::size_t first = line.find(SEPARATOR);
  // The word must match in exact case here, unlike in game_state_payload and
  // parse_board_assignments, which upper-case it first.
  if (first == std::string_view::npos || line.substr(0, first) != words::CHAT) return std::nullopt;
  const std::size_t second = line.find(SEPARATOR, first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  // Only two separators are consumed, so "CHAT|Ann|a|b" gives the sender "Ann" and the text "a|b".
  return ChatMessage{std::string(line.substr(first + 1, second - first - 1)),
                     std::string(line.substr(second + 1))};
}

std::string make_chat(std::string_view sender, std::string_view text) {
  std::string out(words::CHAT);
  out += SEPARATOR;
  out += sender;
  out += SEPARATOR;
  out += text;
  return out;
}

std::optional<std::string_view> game_state_payload(std::string_view line) {
  const std::size_t first = line.find(SEPARATOR);
  if (first == std::string_view::npos) return std::nullopt;
  if (to_upper(line.substr(0, first)) != words::GAME_STATE) return std::nullopt;
  // The view points into the caller's line and is valid only as long as that text is.
  return line.substr(first + 1);
}

// Returns null for a letter that has no board. The pointer refers to the stored name, so it must
// not outlive this object.
const std::string* BoardAssignments::owner(char board) const {
  for (const auto& [letter, name] : boards) {
    if (letter == board) return &name;
  }
  return nullptr;
}

std::string* BoardAssignments::owner(char board) {
  for (auto& [letter, name] : boards) {
    if (letter == board) return &name;
  }
  return nullptr;
}

bool BoardAssignments::all_assigned() const {
  for (const auto& entry : boards) {
    if (entry.second.empty()) return false;
  }
  return true;
}

std::string make_board_assignments(const BoardAssignments& assignments) {
  std::string out(words::BOARD_ASSIGNMENTS);
  for (const char letter : ASSIGNMENT_ORDER) {
    out += SEPARATOR;
    out += letter;
    out += SEPARATOR;
    // Dereferenced without a check, so boards must keep an entry for each letter of
    // ASSIGNMENT_ORDER, as the default value does. With nobody assigned the line is
    // "BOARD_ASSIGNMENTS|W||B||R||G|".
    out += *assignments.owner(letter);
  }
  return out;
}

std::optional<BoardAssignments> parse_board_assignments(std::string_view line) {
  const auto fields = split_fields(line);
  if (to_upper(fields[0]) != words::BOARD_ASSIGNMENTS) return std::nullopt;
  BoardAssignments result;
  // Stops while a full pair is left, so a trailing letter without an owner field is ignored. When
  // a letter is repeated, the last pair wins.
  for (std::size_t i = 1; i + 1 < fields.size(); i += 2) {
    const std::string letter = to_upper(trim(fields[i]));
    // Rejects empty and longer letter fields before letter[0] is read; the pair is skipped and
    // parsing goes on.
    if (letter.size() != 1) continue;
    if (std::string* owner = result.owner(letter[0])) *owner = trim(fields[i + 1]);
  }
  return result;
}

std::optional<std::string> normalise_square(std::string_view text) {
  std::string square = to_upper(trim(text));
  // Counts bytes, so a non-ASCII letter makes the text too long. The cast is needed because
  // isdigit is undefined for negative char values.
  if (square.size() != 3 || !std::isdigit(static_cast<unsigned char>(square[1]))) {
    return std::nullopt;
  }
  return square;
}

std::optional<std::string> normalise_promotion(std::string_view text) {
  std::string word = to_lower(trim(text));
  if (word == "queen" || word == "rook" || word == "bishop" || word == "knight") return word;
  return std::nullopt;
}

std::string make_session_id() {
  // One generator per call keeps this free of shared state; ids are made
  // rarely (once per session or player).
  boost::uuids::random_generator generate;
  const boost::uuids::uuid id = generate();
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  // Four bytes give the eight digits. They come before the UUID's version and variant bits, so all
  // of them are random.
  for (std::size_t i = 0; i < 4; ++i) {
    out += HEX[id.data[i] >> 4];
    out += HEX[id.data[i] & 0x0F];
  }
  return out;
}

// Uses a fixed list of ASCII white space, so the result does not depend on the locale; Unicode
// spaces stay. Text of white space alone gives an empty string.
std::string trim(std::string_view text) {
  const auto is_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_space(text[begin])) ++begin;
  while (end > begin && is_space(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

// Converts byte by byte. In the default "C" locale only ASCII letters change, which leaves
// multi-byte UTF-8 characters intact.
std::string to_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string to_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    std::uint32_t code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      code = c & 0x07;
    } else {
      // A continuation byte with no lead byte before it, or a byte from 0xF8 up, cannot start a
      // character.
      return false;
    }
    // The last byte of this character sits at i + extra; if that is past the end, the text was cut
    // off inside the character.
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    static constexpr std::uint32_t MIN_CODE[] = {0, 0x80, 0x800, 0x10000};
    // Indexed by the number of continuation bytes. C0 AF, for example, decodes to 0x2F, below the
    // two-byte minimum of 0x80, and is refused because "/" has a one-byte form.
    if (code < MIN_CODE[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

std::size_t utf8_length(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    // Each character has exactly one byte that is not a continuation byte, so counting those
    // counts code points. This holds only for valid UTF-8.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

}  // namespace quatrane::common

namespace quatrane::common {

namespace {

// Code points of valid UTF-8 text, in order (the caller checks validity first).
std::vector<std::uint32_t> code_points(std::string_view text) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte alone decides the length, with no error branch, which is why the text must
    // already be valid.
    std::size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : 3;
    std::uint32_t code = extra == 0   ? c
                         : extra == 1 ? (c & 0x1F)
                         : extra == 2 ? (c & 0x0F)
                                      : (c & 0x07);
    for (std::size_t k = 1; k <= extra && i + k < text.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    out.push_back(code);
    i += extra + 1;
  }
  return out;
}

// Control characters, and characters that are invisible or change the text's
// direction (Unicode's format characters, line and paragraph separators):
// such a name could pass for another player's.
bool is_hidden_or_control(std::uint32_t c) {
  struct Range {
    std::uint32_t first, last;
  };
  static constexpr Range HIDDEN[] = {
      {0x0000, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x0600, 0x0605},
      {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x08E2, 0x08E2},
      {0x115F, 0x1160},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
      {0x2060, 0x206F},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
      {0xFFA0, 0xFFA0},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
      {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
  };
  for (const Range& r : HIDDEN) {
    // Both ends of a range belong to it, so a single character is written with first equal to
    // last.
    if (c >= r.first && c <= r.last) return true;
  }
  return false;
}

}  // namespace

std::string unique_player_name(const std::string& base,
                               const std::function<bool(const std::string&)>& taken) {
  if (!taken(base)) return base;
  // There is no upper limit, so the loop ends only when `taken` answers false for some candidate.
  for (int number = 2;; ++number) {
    std::string candidate = base + " (" + std::to_string(number) + ")";
    if (!taken(candidate)) return candidate;
  }
}

bool is_reserved_player_name(std::string_view name) {
  // Trimmed and upper-cased first, so " ai " counts as reserved too.
  const std::string upper = to_upper(trim(name));
  return upper == AI_OWNER || upper == SYSTEM_SENDER;
}

bool is_valid_player_name(std::string_view name) {
  // The checks apply to the trimmed copy, but only a yes or no comes back, so a caller that stores
  // the name has to trim it as well.
  const std::string trimmed = trim(name);
  if (trimmed.empty() || !is_valid_utf8(trimmed)) return false;
  if (utf8_length(trimmed) > MAX_PLAYER_NAME_LENGTH) return false;
  // A separator inside a name would split it into two fields and shift those after it.
  if (trimmed.find(SEPARATOR) != std::string::npos) return false;
  for (std::uint32_t c : code_points(trimmed)) {
    if (is_hidden_or_control(c)) return false;
  }
  return !is_reserved_player_name(trimmed);
}

}  // namespace quatrane::common
