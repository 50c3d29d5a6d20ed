// A single-value hand-over between the receiver thread and the frame loop:
// a newer value replaces one not taken yet, and a take reads and clears the
// slot in one atomic exchange, so neither side ever sees half a message.
// Each value carries the place it arrived in on its connection, so the frame
// loop can tell what came before what.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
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

// Moves and promotions are not single values: two can arrive between two
// frames (a stalled frame, a bot that answers at once), and dropping one
// would leave this game out of step for good. They wait in arrival order in a
// short mutex-guarded queue instead; the frame loop takes them one at a time.
class PendingQueue {
 public:
  // More than a game can hold waiting; past it a flooding peer's lines are
  // refused rather than held without bound.
  static constexpr std::size_t MAX_WAITING = 1024;

  // Adds the line at the back; false (and nothing kept) when the queue is full.
  bool put(std::string line, std::uint64_t order = 0) {
    std::lock_guard lock(mutex_);
    if (lines_.size() >= MAX_WAITING) return false;
    lines_.push_back(PendingLine{order, std::move(line)});
    return true;
  }

  // The oldest waiting line, removed.
  std::optional<PendingLine> take_line() {
    std::lock_guard lock(mutex_);
    if (lines_.empty()) return std::nullopt;
    PendingLine front = std::move(lines_.front());
    lines_.pop_front();
    return front;
  }
  std::optional<std::string> take() {
    auto value = take_line();
    if (!value) return std::nullopt;
    return std::move(value->line);
  }

  // The arrival order of the oldest waiting line.
  std::optional<std::uint64_t> front_order() const {
    std::lock_guard lock(mutex_);
    if (lines_.empty()) return std::nullopt;
    return lines_.front().order;
  }

  // Drops every line that arrived before `order`; later ones stay.
  void clear_before(std::uint64_t order) {
    std::lock_guard lock(mutex_);
    while (!lines_.empty() && lines_.front().order < order) lines_.pop_front();
  }

  bool has_value() const {
    std::lock_guard lock(mutex_);
    return !lines_.empty();
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return lines_.size();
  }

  void clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::deque<PendingLine> lines_;
};

}  // namespace quatrane::net
