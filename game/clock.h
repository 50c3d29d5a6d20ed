// The frame clock, injected so tests can step time by hand.
#pragma once

#include <cstdint>

namespace quatrane::game {

class FrameClock {
 public:
  virtual ~FrameClock() = default;
  // Milliseconds since some fixed start.
  virtual std::uint64_t now_ms() = 0;
  // Waits; a stepped clock just moves on.
  virtual void sleep_ms(std::uint32_t ms) = 0;
};

// SDL's tick counter and SDL_Delay.
class SdlClock final : public FrameClock {
 public:
  std::uint64_t now_ms() override;
  void sleep_ms(std::uint32_t ms) override;
};

// Time moves only when told to (and by whatever sleep_ms asks for).
class SteppedClock final : public FrameClock {
 public:
  explicit SteppedClock(std::uint64_t start_ms = 1000) : now_(start_ms) {}
  std::uint64_t now_ms() override { return now_; }
  void sleep_ms(std::uint32_t ms) override { now_ += ms; }
  void advance(std::uint64_t ms) { now_ += ms; }

 private:
  std::uint64_t now_;
};

}  // namespace quatrane::game
