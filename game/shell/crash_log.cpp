/*
 * Records a fatal error as an appended log entry before the process ends. install_crash_handler
 * stores the folder and arguments and registers on_terminate, which recovers the exception's text,
 * calls write_crash_log, repeats the text on standard error and aborts. write_crash_log can also
 * be called directly for errors caught elsewhere.
 */
#include "game/shell/crash_log.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fstream>
#include <system_error>
#include <utility>

#include "common/platform.h"

namespace quatrane::shell {

namespace {

std::string quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    // The backslash is escaped along with the quote, so it's becomes 'it\'s' and a backslash in
    // the text cannot pass for an escape.
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  out += '\'';
  return out;
}

struct CrashContext {
  std::filesystem::path logs_dir;
  std::vector<std::string> args;
};

// std::set_terminate takes a plain function, so the handler's context has to
// live in static storage; it is written once, before the handler can run.
CrashContext& crash_context() {
  static CrashContext context;
  return context;
}

[[noreturn]] void on_terminate() {
  std::string error = "terminate called without an active exception";
  // The pointer is null when terminate was called with no exception in flight; the default text
  // then stands.
  if (auto current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      error = std::string("Unhandled exception: ") + e.what();
    } catch (...) {
      error = "Unhandled exception of unknown type";
    }
  }
  const auto& context = crash_context();
  write_crash_log(context.logs_dir, context.args, error);
  std::fprintf(stderr, "%s\n", error.c_str());
  std::fflush(stderr);
  // A terminate handler must not return to its caller.
  std::abort();
}

}  // namespace

std::string format_arguments(const std::vector<std::string>& args) {
  std::string out = "[";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out += ", ";
    out += quote(args[i]);
  }
  out += "]";
  return out;
}

std::string format_crash_time(std::chrono::system_clock::time_point when) {
  return common::format_local_time(when, /*always_fraction=*/true);
}

bool write_crash_log(const std::filesystem::path& logs_dir, const std::vector<std::string>& args,
                     std::string_view error_text) {
  return write_crash_log(logs_dir, args, error_text, std::chrono::system_clock::now());
}

bool write_crash_log(const std::filesystem::path& logs_dir, const std::vector<std::string>& args,
                     std::string_view error_text, std::chrono::system_clock::time_point when) {
  std::error_code ec;
  std::filesystem::create_directories(logs_dir, ec);
  // Appending keeps earlier entries, and binary mode keeps "\n" from being translated on Windows.
  // The folder's error code is not tested because a missing folder makes this open fail.
  std::ofstream out(logs_dir / CRASH_LOG_FILE, std::ios::app | std::ios::binary);
  if (!out) return false;
  out << "\n"
      << "==== " << format_crash_time(when) << " ====\n"
      << "Arguments: " << format_arguments(args) << "\n"
      << error_text;
  // The empty test comes first because back() needs at least one character.
  if (error_text.empty() || error_text.back() != '\n') out << "\n";
  // Forces buffered text out now, so that a failed write shows in the returned state.
  out.flush();
  return static_cast<bool>(out);
}

void install_crash_handler(std::filesystem::path logs_dir, std::vector<std::string> args) {
  auto& context = crash_context();
  context.logs_dir = std::move(logs_dir);
  context.args = std::move(args);
  // Registered only after the context is filled, as the handler reads it.
  std::set_terminate(on_terminate);
}

}  // namespace quatrane::shell
