#include "game/shell/json_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

namespace quatrane::game {

namespace fs = std::filesystem;

std::string dump_ascii(const OrderedJson& value, int indent) {
  return value.dump(indent, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
}

std::string write_file_atomically(const std::string& path, const std::string& text) {
  const fs::path target(path);
  if (target.filename().empty()) return "not a file path: " + path;
  // One writer per thread at a time, so the thread's id keeps temp names apart.
  fs::path temp = target;
  temp += ".tmp" +
          std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()) % 1000000007);

  std::error_code ec;
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return "cannot write " + path + ": " + std::strerror(errno);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) {
      out.close();
      fs::remove(temp, ec);
      return "cannot write " + path + " (disk full?)";
    }
  }
  fs::rename(temp, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return "cannot replace " + path + ": " + ec.message();
  }
  return {};
}

JsonRead read_json_file(const std::string& path) {
  JsonRead result;
  std::error_code ec;
  if (!fs::is_regular_file(fs::path(path), ec)) {
    result.error = fs::exists(fs::path(path), ec) ? "not a file: " + path : "no such file: " + path;
    return result;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    result.error = "cannot read " + path;
    return result;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) {
    result.error = "cannot read " + path;
    return result;
  }
  try {
    result.value = OrderedJson::parse(buffer.str());
  } catch (const nlohmann::json::exception& e) {
    result.error = e.what();
  }
  return result;
}

std::string file_name_of(const std::string& path) {
  return fs::path(path).filename().string();
}

std::string file_stem_of(const std::string& path) {
  return fs::path(path).stem().string();
}

}  // namespace quatrane::game
