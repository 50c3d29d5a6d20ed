// A single-value hand-over between the receiver thread and the frame loop:
// a newer value replaces one not taken yet, and a take reads and clears the
// slot in one atomic exchange, so neither side ever sees half a message.
// Each value carries the place it arrived in on its connection, so the frame
// loop can tell what came before what.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quatrane::net {

struct PendingLine {
  std::uint64_t order = 0;  // arrival order among all received lines
  std::string line;
};

class PendingSlot {
 public:
  PendingSlot() = default;
  ~PendingSlot() { delete value_.exchange(nullptr); }
  PendingSlot(const PendingSlot&) = delete;
  PendingSlot& operator=(const PendingSlot&) = delete;

  // Replaces whatever is waiting.
  void put(std::string line, std::uint64_t order = 0) {
    delete value_.exchange(new PendingLine{order, std::move(line)}, std::memory_order_acq_rel);
  }

  // The waiting value, and the slot is empty again.
  std::optional<PendingLine> take_line() {
    std::unique_ptr<PendingLine> value(value_.exchange(nullptr, std::memory_order_acq_rel));
    if (!value) return std::nullopt;
    return std::move(*value);
  }
  std::optional<std::string> take() {
    auto value = take_line();
    if (!value) return std::nullopt;
    return std::move(value->line);
  }

  // Drops what arrived before `order`; a later value stays (unless a newer
  // one has replaced it meanwhile, which then wins as always).
  void clear_before(std::uint64_t order) {
    auto value = take_line();
    if (!value || value->order < order) return;
    PendingLine* back = new PendingLine(std::move(*value));
    PendingLine* empty = nullptr;
    if (!value_.compare_exchange_strong(empty, back, std::memory_order_acq_rel)) delete back;
  }

  // Whether something waits; the value itself is only reachable by a take.
  bool has_value() const { return value_.load(std::memory_order_acquire) != nullptr; }

  void clear() { delete value_.exchange(nullptr, std::memory_order_acq_rel); }

 private:
  std::atomic<PendingLine*> value_{nullptr};
};

}  // namespace quatrane::net
