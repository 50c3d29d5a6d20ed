/*
 * Wraps the system calls whose form differs between Windows and POSIX: time conversion,
 * environment, home and executable folders, and path comparison. Text crosses this boundary as
 * UTF-8, while Windows calls use their wide forms and convert on the way in and out. Lookups that
 * find nothing report it through an empty optional or an empty path. The functions keep no state
 * of their own between calls.
 */
#include "common/platform.h"

#include <cstdlib>
#include <system_error>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cwctype>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace quatrane::common {

namespace fs = std::filesystem;

std::tm local_time(std::time_t moment) {
  std::tm result{};
#ifdef _WIN32
  localtime_s(&result, &moment);
#else
  localtime_r(&moment, &result);
#endif
  return result;
}

std::optional<std::string> get_env(const char* name) {
#ifdef _WIN32
  // The wide form, so names and folders outside the ANSI code page survive;
  // the value is handed on as UTF-8.
  const int wide_len = MultiByteToWideChar(CP_UTF8, 0, name, -1, nullptr, 0);
  if (wide_len <= 0) return std::nullopt;
  std::wstring wide_name(static_cast<std::size_t>(wide_len), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, name, -1, wide_name.data(), wide_len);
  const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  // Zero covers both a missing variable and other failures, so the last error tells them apart. A
  // variable that exists but is empty normally gives size 1, for its terminating null.
  if (size == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(size, L'\0');
  const DWORD got = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
  // The sizing call counts the terminating null and the filling call does not: "abc" gives size 4
  // and then got 3, so this drops the null from the string.
  value.resize(got);
  const int len = WideCharToMultiByte(CP_UTF8, 0, value.data(), static_cast<int>(value.size()),
                                      nullptr, 0, nullptr, nullptr);
  // For an empty value the conversion reports 0, since it rejects a zero length, and the result is
  // the empty string.
  std::string utf8(static_cast<std::size_t>(len > 0 ? len : 0), '\0');
  if (len > 0) {
    WideCharToMultiByte(CP_UTF8, 0, value.data(), static_cast<int>(value.size()), utf8.data(), len,
                        nullptr, nullptr);
  }
  return utf8;
#else
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
#endif
}

fs::path path_from_utf8(std::string_view text) {
  // The char8_t string makes the path constructor read the bytes as UTF-8; on Windows a plain char
  // string would be read in the ANSI code page.
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string path_to_utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

fs::path home_dir() {
#ifdef _WIN32
  if (auto profile = get_env("USERPROFILE"); profile && !profile->empty()) {
    return path_from_utf8(*profile);
  }
  return {};
#else
  if (auto home = get_env("HOME"); home && !home->empty()) return fs::path(*home);
  // No HOME (a service or a stripped environment): ask the user database.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system states no limit, hence the fallback size.
  std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
  passwd entry{};
  passwd* found = nullptr;
  // A return of 0 with a null result means that the user has no entry, so both are checked. pw_dir
  // points into the local buffer and must be copied into the path before returning.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir) {
    return fs::path(found->pw_dir);
  }
  return {};
#endif
}

std::optional<fs::path> program_dir() {
#ifdef _WIN32
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD got = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (got == 0) return std::nullopt;
    // A truncated name fills the whole buffer, so only a smaller count proves that the path is
    // complete; otherwise the buffer is doubled and the call repeated.
    if (got < buffer.size()) {
      buffer.resize(got);
      return fs::path(buffer).parent_path();
    }
    buffer.resize(buffer.size() * 2);
  }
#else
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::nullopt;
  return exe.parent_path();
#endif
}

fs::path comparable_path(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) absolute = path;
  // This works on the text alone: ".." is folded without asking the file system and symbolic links
  // are not followed, so two routes to one folder through a link still compare as different.
  absolute = absolute.lexically_normal();
  // "C:\Data\" and "C:\Data" are the same folder.
  if (!absolute.has_filename() && absolute.has_parent_path() && absolute != absolute.root_path()) {
    absolute = absolute.parent_path();
  }
#ifdef _WIN32
  std::wstring text = absolute.native();
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return fs::path(text);
#else
  return absolute;
#endif
}

std::string format_local_time(std::chrono::system_clock::time_point when, bool always_fraction) {
  using namespace std::chrono;
  // The cast rounds toward zero, which leaves a negative remainder before the epoch. For -0.25 s,
  // secs is 0 and micros is -250000; the correction below turns that into 750000 with t at -1.
  const auto secs = time_point_cast<seconds>(when);
  auto micros = duration_cast<microseconds>(when - secs).count();
  auto t = system_clock::to_time_t(secs);
  if (micros < 0) {  // before the epoch: keep the fraction positive
    micros += 1000000;
    --t;
  }
  const std::tm tm = local_time(t);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  std::string text = buf;
  if (micros != 0 || always_fraction) {
    char frac[16];
    // Zero padding keeps the digits in their decimal places: 42 microseconds become ".000042".
    std::snprintf(frac, sizeof frac, ".%06lld", static_cast<long long>(micros));
    text += frac;
  }
  return text;
}

}  // namespace quatrane::common
