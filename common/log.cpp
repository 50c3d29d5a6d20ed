#include "common/log.h"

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

void pad_to(std::string& out, std::string_view text, std::size_t width) {
  out += text;
  if (text.size() < width) out.append(width - text.size(), ' ');
}

}  // namespace

std::string format_log_line(std::string_view source, std::string_view message,
                            const std::tm& t) {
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

  LogCallback callback;
  {
    std::lock_guard lock(target().mutex);
    callback = target().callback;
  }
  if (callback) {
    callback(line);
    return;
  }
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
