/*
 * Picks the relay's base address from the environment or the built-in default, and turns a
 * WebSocket address into its HTTP counterpart.
 */
#include "common/relay_address.h"

#include <cstdlib>

namespace quatrane::common {

std::string internet_url_from_env(const EnvLookup& env) {
  std::optional<std::string> value = env("QUATRANE_RELAY_URL");
  if (value && !value->empty()) return *value;
  return DEFAULT_INTERNET_URL;
}

const std::string& INTERNET_URL() {
  // The local static is filled on the first call, so a later change to the variable has no effect.
  static const std::string url =
      internet_url_from_env([](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        if (!v) return std::nullopt;
        return std::string(v);
      });
  return url;
}

namespace {
std::string replace_first(std::string text, const std::string& from, const std::string& to) {
  std::string::size_type at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}
}  // namespace

std::string relay_http_base(const std::string& internet_url) {
  return replace_first(replace_first(internet_url, "wss://", "https://"), "ws://", "http://");
}

}  // namespace quatrane::common
