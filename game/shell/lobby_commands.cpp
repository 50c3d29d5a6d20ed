/*
 * Carries text lines from a blocking reader thread to the frame loop. The detached reader collects
 * bytes up to each newline, trims and repairs the line, and pushes it into a queue guarded by a
 * mutex; the consumer takes lines out with try_pop. Bot level lines are applied to a level table
 * by a separate function that does not touch the queue.
 */
#include "game/shell/lobby_commands.h"

#include <thread>

#include "game/shell/platform_process.h"

namespace quatrane::shell {

void LobbyCommandQueue::push(std::string line) {
  {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  // Called after the queue lock is released, so a wake callback that looks into this queue cannot
  // deadlock, and the line is already there to be found.
  wake.wake();
}

std::optional<std::string> LobbyCommandQueue::try_pop() {
  std::lock_guard lock(mutex_);
  if (lines_.empty()) return std::nullopt;
  std::string line = std::move(lines_.front());
  lines_.pop_front();
  return line;
}

// With other threads pushing, the answer may be stale on return; try_pop tests and takes under one
// lock.
bool LobbyCommandQueue::empty() const {
  std::lock_guard lock(mutex_);
  return lines_.empty();
}

std::string decode_utf8_lossy(std::string_view bytes) {
  // Each maximal invalid part becomes one U+FFFD, as Unicode recommends.
  static constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    // C0 and C1 could only begin overlong forms, so they keep len at 0, as do stray continuation
    // bytes and F5 to FF.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;  // no overlong forms
      if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    }
    std::size_t k = 1;
    // k counts the bytes that fit. For E2 82 41 it stops at 2: one U+FFFD replaces E2 82, and 41
    // is then read afresh as "A".
    while (len > 0 && k < len && i + k < bytes.size()) {
      const auto cc = static_cast<unsigned char>(bytes[i + k]);
      const bool fits = k == 1 ? (cc >= lo && cc <= hi) : (cc >= 0x80 && cc <= 0xBF);
      if (!fits) break;
      ++k;
    }
    if (len > 0 && k == len) {
      out.append(bytes.substr(i, len));
    } else {
      out.append(REPLACEMENT);
    }
    // k is at least 1, so the loop moves on even past a byte that can start nothing.
    i += k;
  }
  return out;
}

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::string normalize_command_line(std::string_view raw) {
  std::size_t begin = 0, end = raw.size();
  while (begin < end && is_space(raw[begin])) ++begin;
  while (end > begin && is_space(raw[end - 1])) --end;
  return decode_utf8_lossy(raw.substr(begin, end - begin));
}

void read_lobby_commands(std::FILE* input, LobbyCommandQueue& queue) {
  std::string line;
  for (;;) {
    // Kept as an int so that EOF stays distinct from the byte FF.
    int c = std::fgetc(input);
    if (c == EOF || c == '\n') {
      // At the end of the input this also queues a last line that has no newline.
      std::string text = normalize_command_line(line);
      if (!text.empty()) queue.push(std::move(text));
      line.clear();
      if (c == EOF) return;
    } else {
      line.push_back(static_cast<char>(c));
    }
  }
}

bool start_lobby_command_reader(std::shared_ptr<LobbyCommandQueue> queue) {
  if (!has_standard_input() || queue == nullptr) return false;
  std::thread([queue] { read_lobby_commands(stdin, *queue); }).detach();
  return true;
}

bool apply_bot_level_line(std::string_view line, NetworkBotLevels& levels) {
  const std::optional<common::BotLevelChange> change = common::parse_bot_level_command(line);
  if (!change) return false;
  if (!change->board) {
    levels = NetworkBotLevels::filled(change->level);
  } else {
    *levels.find(*change->board) = change->level;
  }
  return true;
}

}  // namespace quatrane::shell
