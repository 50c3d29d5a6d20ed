/*
 * Reads the time and waits through SDL.
 */
#include "game/clock.h"

#include <SDL.h>

namespace quatrane::game {

std::int64_t SdlClock::now_ms() const {
  return static_cast<std::int64_t>(SDL_GetTicks64());
}

void SdlClock::sleep_ms(std::uint32_t ms) {
  SDL_Delay(ms);
}

void SdlClock::wait_for_event_ms(std::uint32_t ms) {
  // The null event pointer makes SDL leave the event queued.
  SDL_WaitEventTimeout(nullptr, static_cast<int>(ms));
}

}  // namespace quatrane::game
