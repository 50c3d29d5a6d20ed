// The searcher's transposition table: one entry per full 64-bit position key,
// overwritten only by the same key and never evicted during a decision. Open
// addressing over one flat array that doubles when it fills, 16 bytes an entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bots/search_board.h"

namespace quatrane::bots {

enum : std::uint8_t { BOUND_EXACT = 0, BOUND_LOWER = 1, BOUND_UPPER = 2 };

struct TtEntry {
  int depth;
  int score;
  std::uint8_t bound;
  SearchMove move;
};

class TranspositionTable {
 public:
  // 2^23 slots of 16 bytes: 128 MB.
  static constexpr std::size_t MAX_SLOTS = std::size_t(1) << 23;

  explicit TranspositionTable(std::size_t initial_capacity = 1 << 16,
                              std::size_t max_slots = MAX_SLOTS);

  bool lookup(std::uint64_t key, TtEntry& out) const;
  void store(std::uint64_t key, const TtEntry& entry);

  std::size_t size() const { return count_; }
  std::size_t capacity() const { return slots_.size(); }
  std::size_t bytes() const { return slots_.size() * sizeof(Slot); }

 private:
  // score (24 bits, signed) with depth (8 bits) in one word; the move (30
  // bits) with the bound (2 bits) in the other. Bound 3 marks an empty slot.
  struct Slot {
    std::uint64_t key;
    std::uint32_t score_depth;
    std::uint32_t move_bound;
  };
  static constexpr std::uint32_t EMPTY_SLOT = 0xFFFFFFFFu;

  std::size_t find(std::uint64_t key) const;
  void grow();

  std::vector<Slot> slots_;
  std::size_t max_slots_;
  std::size_t mask_ = 0;
  std::size_t count_ = 0;
};

}  // namespace quatrane::bots
