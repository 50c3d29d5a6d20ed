// The frame clock: the shell's clock plus the wait of the frame-rate cap.
// Injected, so tests step time by hand and never wait.
#pragma once

#include <cstdint>

#include "game/shell/clock.h"
#include "game/shell_view.h"

namespace quatrane::game {

class FrameClock : public Clock {
 public:
  virtual void sleep_ms(std::uint32_t ms) = 0;
  // Waits until an event is in the window's queue or ms have passed (the
  // idle loop's sleep); the event stays queued.
  virtual void wait_for_event_ms(std::uint32_t ms) { sleep_ms(ms); }
};

// SDL's tick counter and SDL_Delay.
class SdlClock final : public FrameClock {
 public:
  std::int64_t now_ms() const override;
  void sleep_ms(std::uint32_t ms) override;
  void wait_for_event_ms(std::uint32_t ms) override;
};

// Moves only when told to (sleep_ms moves it too, without waiting).
class SteppedClock final : public FrameClock {
 public:
  explicit SteppedClock(std::int64_t start_ms = 1000) : now_(start_ms) {}
  std::int64_t now_ms() const override { return now_; }
  void sleep_ms(std::uint32_t ms) override { now_ += ms; }
  void advance(std::int64_t ms) { now_ += ms; }

 private:
  std::int64_t now_;
};

}  // namespace quatrane::game
