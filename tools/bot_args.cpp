/*
 * Turns option text into numbers, returning nullopt unless the whole text is used up; a whole
 * number too large for long long fails as well.
 */
#include "tools/bot_args.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace quatrane::tool {

std::optional<long long> parse_whole(const std::string& text) {
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> parse_seconds(const std::string& text) {
  // Without this check empty text would pass as 0, because strtod would stop right at its end.
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(value) || value < 0) return std::nullopt;
  return value;
}

}  // namespace quatrane::tool
