/*
 * Backs the shell's real clock with the standard library's steady clock.
 */
#include "game/shell/clock.h"

#include <chrono>

namespace quatrane::shell {

std::int64_t SteadyClock::now_ms() const {
  using namespace std::chrono;
  // The cast drops fractions: 1.9 ms counts as 1.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace quatrane::shell
