// A single-value hand-over between the receiver thread and the frame loop:
// a newer value replaces one not taken yet, and a take reads and clears the
// slot in one atomic exchange, so neither side ever sees half a message.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace quatrane::net {

class PendingSlot {
 public:
  PendingSlot() = default;
  ~PendingSlot() { delete value_.exchange(nullptr); }
  PendingSlot(const PendingSlot&) = delete;
  PendingSlot& operator=(const PendingSlot&) = delete;

  // Replaces whatever is waiting.
  void put(std::string line) {
    delete value_.exchange(new std::string(std::move(line)), std::memory_order_acq_rel);
  }

  // The waiting value, and the slot is empty again.
  std::optional<std::string> take() {
    std::unique_ptr<std::string> value(value_.exchange(nullptr, std::memory_order_acq_rel));
    if (!value) return std::nullopt;
    return std::move(*value);
  }

  // Whether something waits; the value itself is only reachable by take().
  bool has_value() const { return value_.load(std::memory_order_acquire) != nullptr; }

  void clear() { delete value_.exchange(nullptr, std::memory_order_acq_rel); }

 private:
  std::atomic<std::string*> value_{nullptr};
};

}  // namespace quatrane::net
