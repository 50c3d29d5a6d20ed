// Number parsing shared by the bot commands (bench, bestmove, match).
#pragma once

#include <optional>
#include <string>

namespace quatrane::tool {

// The whole text must be the number; nullopt otherwise.
std::optional<long long> parse_whole(const std::string& text);
std::optional<double> parse_seconds(const std::string& text);  // finite, >= 0

}  // namespace quatrane::tool
