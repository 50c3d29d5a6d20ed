// Waking the frame loop from its idle wait. When nothing moves, the game's
// loop sleeps until an input event arrives; a worker thread that has put
// something where the loop looks (a lobby command, a dialog's answer, a
// received network message) calls wake() so the loop runs a frame for it.
#pragma once

#include <functional>
#include <mutex>

namespace quatrane::shell {

class LoopWake {
 public:
  // The loop's way of being woken (an event into its queue), or nothing.
  void set(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
  }
  // Any thread; does nothing before set or after set(nullptr).
  void wake() const {
    std::lock_guard lock(mutex_);
    if (wake_) wake_();
  }

 private:
  mutable std::mutex mutex_;
  std::function<void()> wake_;
};

}  // namespace quatrane::shell
