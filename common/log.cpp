/*
 * Builds fixed-column log lines and hands each one to a single program-wide target, which is
 * either a registered callback or standard output. One mutex guards that target, and both the
 * logging and the registering function go through it. Escaping of outside text is a separate step:
 * log() writes its arguments as given, so a caller runs such text through the escaping function
 * first.
 */
#include "common/log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

#include "common/platform.h"

namespace quatrane::common {

namespace {

// The one log target of the program, shared by every thread that logs.
struct LogTarget {
  std::mutex mutex;
  LogCallback callback;
};

LogTarget& target() {
  static LogTarget t;
  return t;
}

// Counts bytes and never shortens: longer text stays whole and pushes the later columns to the
// right.
void pad_to(std::string& out, std::string_view text, std::size_t width) {
  out += text;
  if (text.size() < width) out.append(width - text.size(), ' ');
}

}  // namespace

std::string format_log_line(std::string_view source, std::string_view message, const std::tm& t) {
  std::string line;
  line.reserve(SOURCE_WIDTH + MESSAGE_WIDTH + 8);
  pad_to(line, source, SOURCE_WIDTH);
  pad_to(line, message, MESSAGE_WIDTH);
  char clock[16];
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  line += clock;
  return line;
}

void log(std::string_view source, std::string_view message) {
  const std::time_t now = std::time(nullptr);
  const std::string line = format_log_line(source, message, local_time(now));

  // The callback is copied under the lock but called after its release, because the mutex is not
  // recursive and a callback that itself logs or replaces the callback would deadlock. A thread
  // holding a copy may therefore still call the old callback just after a replacement.
  LogCallback callback;
  {
    std::lock_guard lock(target().mutex);
    callback = target().callback;
  }
  if (callback) {
    callback(line);
    return;
  }
  // Locked again so that a line and its newline are not mixed with another thread's output.
  std::lock_guard lock(target().mutex);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void set_callback(LogCallback callback) {
  std::lock_guard lock(target().mutex);
  target().callback = std::move(callback);
}

}  // namespace quatrane::common

namespace quatrane::common {

std::string printable_log_text(std::string_view text, std::size_t max_chars) {
  // With "é" (bytes C3 A9) and max_chars 1, the cut starts at 1, finds the continuation byte A9
  // there and moves back to 0.
  std::size_t cut = std::min(text.size(), max_chars);
  // Never cut inside a UTF-8 sequence.
  while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
    --cut;
  const std::string_view shown = text.substr(0, cut);
  std::string out;
  out.reserve(shown.size() + 16);
  for (char ch : shown) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      // Backslashes are doubled so that a typed "\n" stays distinguishable from an escaped
      // newline.
      case '\\':
        out += "\\\\";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          static constexpr char HEX[] = "0123456789abcdef";
          out += "\\x";
          out += HEX[c >> 4];
          out += HEX[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  if (shown.size() < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

}  // namespace quatrane::common
