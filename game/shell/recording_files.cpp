/*
 * Recognises automatic recordings by name alone, makes fresh names for them and deletes the oldest
 * ones in a folder. The name made from the clock and the name test must agree: a recording whose
 * name is_auto_recording refuses is never pruned. Pruning lists the folder, sorts the matches by
 * age and then removes those past the limit, reporting the first error it meets.
 */
#include "game/shell/recording_files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

namespace quatrane::shell {

namespace fs = std::filesystem;

namespace {

bool digits(std::string_view s, std::size_t at, std::size_t count) {
  if (at + count > s.size()) return false;
  for (std::size_t i = at; i < at + count; ++i) {
    // isdigit is undefined for negative values, which a plain char can hold for non-ASCII bytes,
    // hence the cast.
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Length of "2026-10-11 140327" at `at`, or 0.
std::size_t auto_date_at(std::string_view s, std::size_t at) {
  // The length test has to come before the separators are indexed: 10 characters of date, a space
  // and 6 of time make 17.
  if (!digits(s, at, 4) || at + 17 > s.size()) return 0;
  if (s[at + 4] != '-' || !digits(s, at + 5, 2) || s[at + 7] != '-' || !digits(s, at + 8, 2) ||
      s[at + 10] != ' ' || !digits(s, at + 11, 6))
    return 0;
  return 17;
}

// Length of "20261011_140327" at `at`, or 0.
std::size_t history_date_at(std::string_view s, std::size_t at) {
  if (!digits(s, at, 8) || at + 15 > s.size() || s[at + 8] != '_' || !digits(s, at + 9, 6))
    return 0;
  return 15;
}

}  // namespace

bool is_auto_recording(std::string_view file_name) {
  // Lowering the name once lets the prefixes and the extension be compared in lower case only.
  const std::string name = lower(file_name);
  std::size_t at = 0;
  if (name.starts_with("auto ")) {
    const std::size_t n = auto_date_at(name, 5);
    if (n == 0) return false;
    // For "Auto 2026-10-11 140327_2.json" this gives 22, the place of the underscore; the counter
    // then moves it to 24, where ".json" must be all that is left.
    at = 5 + n;
  } else if (name.starts_with("move_history_")) {
    const std::size_t n = history_date_at(name, 13);
    if (n == 0) return false;
    at = 13 + n;
  } else {
    return false;
  }
  if (at < name.size() && name[at] == '_') {
    std::size_t k = at + 1;
    while (k < name.size() && std::isdigit(static_cast<unsigned char>(name[k]))) ++k;
    // An underscore needs at least one digit after it, so "..._.json" is refused.
    if (k == at + 1) return false;
    at = k;
  }
  return name.substr(at) == ".json";
}

std::string auto_recording_base(const std::tm& t) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "Auto %04d-%02d-%02d %02d%02d%02d", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return buffer;
}

common::Result<std::string> make_record_filename(const std::string& folder,
                                                 const std::tm& local_time) {
  std::error_code ec;
  fs::create_directories(fs::path(folder), ec);
  if (ec) {
    return common::Result<std::string>::failure("cannot create " + folder + ": " + ec.message());
  }
  const std::string base = auto_recording_base(local_time);
  fs::path candidate = fs::path(folder) / (base + ".json");
  // Takes the first free name: with base.json and base_1.json present, it ends at base_2.json. The
  // file itself is left for the caller to create.
  for (int n = 1; fs::exists(candidate, ec); ++n) {
    candidate = fs::path(folder) / (base + "_" + std::to_string(n) + ".json");
  }
  return candidate.string();
}

// Compares text only: neither file has to exist and symbolic links are not followed. Relative
// paths are taken from the working directory, and "a/../b" equals "b".
bool same_path_ignoring_case(const std::string& a, const std::string& b) {
  auto norm = [](const std::string& p) {
    std::error_code ec;
    fs::path abs = fs::absolute(fs::path(p), ec);
    return lower((ec ? fs::path(p) : abs).lexically_normal().generic_string());
  };
  return norm(a) == norm(b);
}

common::Status prune_recordings(const std::string& folder, const std::string& current, int keep) {
  struct Entry {
    fs::path path;
    fs::file_time_type time;
  };
  std::vector<Entry> entries;
  std::error_code ec;
  fs::directory_iterator it(fs::path(folder), ec);
  if (ec) return common::Status::failure("cannot list " + folder + ": " + ec.message());
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return common::Status::failure("cannot list " + folder + ": " + ec.message());
    const fs::path& p = it->path();
    if (!is_auto_recording(p.filename().string())) continue;
    if (!it->is_regular_file(ec)) continue;
    const auto time = fs::last_write_time(p, ec);
    if (ec)
      return common::Status::failure("cannot read the time of " + p.string() + ": " + ec.message());
    entries.push_back({p, time});
  }
  // A failed increment turns the iterator into the end iterator, so the loop just stops and the
  // error shows up here. Nothing has been deleted at this point.
  if (ec) return common::Status::failure("cannot list " + folder + ": " + ec.message());
  // Newest first; equal times by name so the order is stable.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.time != b.time) return a.time > b.time;
    return a.path.filename().string() > b.path.filename().string();
  });
  // With keep at 50 and 52 entries, indices 50 and 51 are removed. A negative keep counts as 0,
  // since the cast would otherwise make it huge.
  for (std::size_t i = static_cast<std::size_t>(std::max(keep, 0)); i < entries.size(); ++i) {
    // The current file is passed over without making room for it: if it lies beyond the limit, one
    // file more than keep remains.
    if (!current.empty() && same_path_ignoring_case(entries[i].path.string(), current)) continue;
    fs::remove(entries[i].path, ec);
    if (ec)
      return common::Status::failure("cannot delete " + entries[i].path.string() + ": " +
                                     ec.message());
  }
  return common::Status::success();
}

}  // namespace quatrane::shell
