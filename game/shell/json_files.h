// Reading and writing the JSON files of saved games, recordings and replays.
// A write goes to a temporary file beside the target and is renamed into
// place, so a full disk or a failed write never loses the earlier file.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "common/result.h"

namespace quatrane::shell {

using OrderedJson = nlohmann::ordered_json;

// The text as written to disk: the given indentation, non-ASCII characters
// escaped (invalid UTF-8 replaced), so files are plain ASCII.
std::string dump_ascii(const OrderedJson& value, int indent);

// Writes the text to path through a temporary file in the same folder
// (common::write_file_replacing). On failure the file at path (if any) is
// unchanged.
common::Status write_file_atomically(const std::string& path, const std::string& text);

// Reads and parses a JSON file through the depth-limited reader; the error
// names a missing file, a read failure, the parser's message or a nesting
// too deep to read.
common::Result<OrderedJson> read_json_file(const std::string& path);

// The last component of a path ("game_x.json") and the same without its
// extension ("game_x").
std::string file_name_of(const std::string& path);
std::string file_stem_of(const std::string& path);

}  // namespace quatrane::shell
