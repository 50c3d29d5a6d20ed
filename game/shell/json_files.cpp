/*
 * Turns ordered JSON into ASCII text, writes text to disk by replacing the target as a whole, and
 * reads such files back into JSON. Expected failures come back as a message in a Status or Result.
 */
#include "game/shell/json_files.h"

#include <filesystem>
#include <system_error>

#include "common/file_io.h"
#include "common/json_reader.h"

namespace quatrane::shell {

namespace fs = std::filesystem;

std::string dump_ascii(const OrderedJson& value, int indent) {
  // The replace handler matters: the library's default throws on invalid UTF-8.
  return value.dump(indent, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
}

common::Status write_file_atomically(const std::string& path, const std::string& text) {
  const fs::path target(path);
  // A path such as "games/" has an empty filename and is refused before anything is written.
  if (target.filename().empty()) return common::Status::failure("not a file path: " + path);
  const std::error_code ec = common::write_file_replacing(target, text);
  if (ec) return common::Status::failure("cannot write " + path + ": " + ec.message());
  return common::Status::success();
}

common::Result<OrderedJson> read_json_file(const std::string& path) {
  using Read = common::Result<OrderedJson>;
  std::error_code ec;
  if (!fs::is_regular_file(fs::path(path), ec)) {
    // A folder gives "not a file"; a lookup that itself fails counts as a missing file.
    return Read::failure(fs::exists(fs::path(path), ec) ? "not a file: " + path
                                                        : "no such file: " + path);
  }
  const std::optional<std::string> text = common::read_file(path);
  if (!text) return Read::failure("cannot read " + path);
  std::string error;
  std::optional<OrderedJson> parsed = common::parse_json_ordered(*text, &error);
  if (!parsed) return Read::failure(error);
  return std::move(*parsed);
}

std::string file_name_of(const std::string& path) {
  return fs::path(path).filename().string();
}

std::string file_stem_of(const std::string& path) {
  // Only the last extension goes: "a.b.json" gives "a.b".
  return fs::path(path).stem().string();
}

}  // namespace quatrane::shell
