#include "game/shell/json_files.h"

#include <filesystem>
#include <system_error>

#include "common/file_io.h"
#include "common/json_reader.h"

namespace quatrane::game {

namespace fs = std::filesystem;

std::string dump_ascii(const OrderedJson& value, int indent) {
  return value.dump(indent, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
}

std::string write_file_atomically(const std::string& path, const std::string& text) {
  const fs::path target(path);
  if (target.filename().empty()) return "not a file path: " + path;
  const std::error_code ec = common::write_file_replacing(target, text);
  if (ec) return "cannot write " + path + ": " + ec.message();
  return {};
}

JsonRead read_json_file(const std::string& path) {
  JsonRead result;
  std::error_code ec;
  if (!fs::is_regular_file(fs::path(path), ec)) {
    result.error = fs::exists(fs::path(path), ec) ? "not a file: " + path : "no such file: " + path;
    return result;
  }
  const std::optional<std::string> text = common::read_file(path);
  if (!text) {
    result.error = "cannot read " + path;
    return result;
  }
  std::optional<OrderedJson> parsed = common::parse_json_ordered(*text, &result.error);
  if (parsed) result.value = std::move(*parsed);
  return result;
}

std::string file_name_of(const std::string& path) {
  return fs::path(path).filename().string();
}

std::string file_stem_of(const std::string& path) {
  return fs::path(path).stem().string();
}

}  // namespace quatrane::game
