// Where the internet relay lives: its WebSocket base address and the HTTP base
// derived from it. Both the lobby and the game program reach the relay
// through these.
#pragma once

#include <string>

#include "common/paths.h"

namespace quatrane::common {

// Our own relay on this machine, for local play when nothing else is set.
inline constexpr const char* DEFAULT_INTERNET_URL = "ws://127.0.0.1:8765";

// The relay's base WebSocket address (no path): QUATRANE_RELAY_URL when it is
// set and not empty, else DEFAULT_INTERNET_URL. Read once, on first use.
const std::string& INTERNET_URL();

// The same rule over a given environment, for tests.
std::string internet_url_from_env(const EnvLookup& env);

// The relay's HTTP base: the first "wss://" becomes "https://", then the
// first "ws://" becomes "http://".
std::string relay_http_base(const std::string& internet_url);

}  // namespace quatrane::common
