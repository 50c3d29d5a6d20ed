#include "game/shell/console_log.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "common/platform.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace quatrane::shell {

namespace {

#ifdef _WIN32
constexpr const char* NULL_DEVICE = "NUL";
int duplicate_onto(int from, int to) {
  return _dup2(from, to);
}
int file_number(std::FILE* f) {
  return _fileno(f);
}
// The Windows C runtime has no line buffering; unbuffered keeps lines whole
// in the file at the moment they are written.
constexpr int BUFFER_MODE = _IONBF;
#else
constexpr const char* NULL_DEVICE = "/dev/null";
int duplicate_onto(int from, int to) {
  return dup2(from, to);
}
int file_number(std::FILE* f) {
  return fileno(f);
}
constexpr int BUFFER_MODE = _IOLBF;
#endif

void route_both_to(const char* path) {
  std::fflush(stdout);
  std::fflush(stderr);
  if (std::freopen(path, "w", stdout) == nullptr) return;
  duplicate_onto(file_number(stdout), file_number(stderr));
  std::setvbuf(stdout, nullptr, BUFFER_MODE, 0);
  std::setvbuf(stderr, nullptr, BUFFER_MODE, 0);
}

}  // namespace

bool console_redirect_requested() {
  return common::get_env(std::string(OWN_CONSOLE_VARIABLE).c_str()) == "1";
}

bool redirect_console(const std::filesystem::path& logs_dir) {
  std::error_code ec;
  std::filesystem::create_directories(logs_dir, ec);
  const std::string path = (logs_dir / CONSOLE_LOG_FILE).string();
  // Try the file first so a failure leaves the streams where they were until
  // the null device takes them.
  if (std::FILE* probe = std::fopen(path.c_str(), "w")) {
    std::fclose(probe);
    route_both_to(path.c_str());
    return true;
  }
  route_both_to(NULL_DEVICE);
  return false;
}

}  // namespace quatrane::shell
