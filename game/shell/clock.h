// Time for the shell, injected so tests can step it.
#pragma once

#include <cstdint>

namespace quatrane::shell {

// Milliseconds on a monotonic clock; only differences mean anything.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t now_ms() const = 0;
};

// The real monotonic clock.
class SteadyClock final : public Clock {
 public:
  std::int64_t now_ms() const override;
};

// A clock that moves only when told to.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::int64_t start_ms = 0) : now_(start_ms) {}
  std::int64_t now_ms() const override { return now_; }
  void set(std::int64_t ms) { now_ = ms; }
  void advance(std::int64_t ms) { now_ += ms; }

 private:
  std::int64_t now_;
};

}  // namespace quatrane::shell
