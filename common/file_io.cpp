/*
 * Loads files whole and replaces them by way of a temporary file next to the target. Staying in
 * the target's folder keeps the rename on one volume, and the target is touched only after the new
 * bytes were written and the stream closed without error.
 */
#include "common/file_io.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

namespace quatrane::common {

namespace fs = std::filesystem;

std::optional<std::string> read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // istream::read turns a failing read (such as of a folder) into badbit.
  std::string bytes;
  char chunk[16384];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    // The last, short read fails yet still delivers bytes: a 20000-byte file arrives as 16384 and
    // then 3616, which are appended before the loop ends here.
    if (!in) break;
  }
  if (in.bad()) return std::nullopt;
  return bytes;
}

fs::path temp_path_beside(const fs::path& target) {
  // A random part tells processes apart, the counter threads within one.
  static std::atomic<unsigned> counter{0};
  static const unsigned long long process_tag = [] {
    std::random_device rd;
    return (static_cast<unsigned long long>(rd()) << 32) ^ rd();
  }();
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".%016llx-%u.tmp", process_tag, counter.fetch_add(1));
  fs::path temp = target;
  temp += suffix;
  return temp;
}

std::error_code write_file_replacing(const fs::path& target, std::string_view bytes) {
  const fs::path temp = temp_path_beside(target);
  std::error_code ec;
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return std::make_error_code(std::errc::io_error);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so a late write error shows in the check below and
    // stops the rename.
    out.close();
    if (!out) ec = std::make_error_code(std::errc::io_error);
  }
  if (!ec) fs::rename(temp, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
  }
  return ec;
}

}  // namespace quatrane::common
