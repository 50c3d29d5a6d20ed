#include "bots/transposition.h"

#include <bit>

namespace quatrane::bots {

namespace {

std::uint32_t pack_move(const SearchMove& m, std::uint8_t bound) {
  return std::uint32_t(m.from) | std::uint32_t(m.to) << 7 | std::uint32_t(m.kind & 3) << 14 |
         std::uint32_t(m.x1) << 16 | std::uint32_t(m.x2) << 23 | std::uint32_t(bound) << 30;
}

SearchMove unpack_move(std::uint32_t w) {
  return {std::uint8_t(w & 127), std::uint8_t((w >> 7) & 127), std::uint8_t((w >> 14) & 3),
          std::uint8_t((w >> 16) & 127), std::uint8_t((w >> 23) & 127)};
}

// Keys are Zobrist sums, already well mixed; the low bits index the table.
inline std::size_t home_slot(std::uint64_t key, std::size_t mask) {
  return std::size_t(key ^ (key >> 32)) & mask;
}

}  // namespace

TranspositionTable::TranspositionTable(std::size_t initial_capacity, std::size_t max_slots)
    : max_slots_(std::bit_ceil(max_slots < 16 ? 16 : max_slots)) {
  std::size_t cap = std::bit_ceil(initial_capacity < 16 ? 16 : initial_capacity);
  if (cap > max_slots_) cap = max_slots_;
  slots_.assign(cap, Slot{0, 0, EMPTY_SLOT});
  mask_ = cap - 1;
}

std::size_t TranspositionTable::find(std::uint64_t key) const {
  std::size_t i = home_slot(key, mask_);
  while (slots_[i].move_bound != EMPTY_SLOT && slots_[i].key != key) i = (i + 1) & mask_;
  return i;
}

bool TranspositionTable::lookup(std::uint64_t key, TtEntry& out) const {
  const Slot& s = slots_[find(key)];
  if (s.move_bound == EMPTY_SLOT) return false;
  out.score = std::int32_t(s.score_depth) >> 8;
  out.depth = int(s.score_depth & 0xFF);
  out.bound = std::uint8_t(s.move_bound >> 30);
  out.move = unpack_move(s.move_bound);
  return true;
}

void TranspositionTable::store(std::uint64_t key, const TtEntry& e) {
  std::size_t i = find(key);
  if (slots_[i].move_bound == EMPTY_SLOT) {
    // Keep the load under 70 % so probes stay short. At the largest size the
    // table fills to 90 % and then takes no new positions (known ones are
    // still updated): a decision never evicts, and never passes ~200 MB
    // (128 MB of table plus the old half while it doubles).
    if ((count_ + 1) * 10 > slots_.size() * 7) {
      if (slots_.size() < max_slots_) {
        grow();
        i = find(key);
      } else if ((count_ + 1) * 10 > slots_.size() * 9) {
        return;
      }
    }
    ++count_;
  }
  const int depth = e.depth < 0 ? 0 : (e.depth > 255 ? 255 : e.depth);
  slots_[i] = {key, std::uint32_t(e.score) << 8 | std::uint32_t(depth), pack_move(e.move, e.bound)};
}

void TranspositionTable::grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  slots_.assign(old.size() * 2, Slot{0, 0, EMPTY_SLOT});
  mask_ = slots_.size() - 1;
  for (const Slot& s : old)
    if (s.move_bound != EMPTY_SLOT) slots_[find(s.key)] = s;
}

}  // namespace quatrane::bots
