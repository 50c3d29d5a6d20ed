// The one way to read JSON that came from outside the program (a user's file
// or a network message). nlohmann's tree is recursive, so a deeply nested
// value could exhaust the stack when it is copied, compared or printed; this
// reader refuses nesting past MAX_JSON_DEPTH before any tree is built.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quatrane::common {

// Our formats need fewer than 10 levels.
inline constexpr int MAX_JSON_DEPTH = 64;

// The parsed value, or nullopt with the reason in *error (when given): the
// parser's message, or "nesting deeper than 64 levels".
std::optional<nlohmann::ordered_json> parse_json_ordered(std::string_view text,
                                                         std::string* error = nullptr);
std::optional<nlohmann::json> parse_json(std::string_view text, std::string* error = nullptr);

// True when no array or object in the text nests deeper than max_depth. Text
// that is not JSON at all also answers true; the real parse reports it.
bool json_depth_within(std::string_view text, int max_depth = MAX_JSON_DEPTH);

}  // namespace quatrane::common
