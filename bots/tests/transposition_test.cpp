/*
 * Fills the table far past its starting size and reads the entries back, then fills one with a
 * fixed ceiling until new keys are refused. Both tests go through store and lookup, and use size
 * and capacity to tell growth, replacement and refusal apart.
 */
#include <random>

#include <gtest/gtest.h>

#include "bots/transposition.h"

namespace quatrane::bots {
namespace {

TEST(TranspositionTable, KeepsEveryEntryByFullKeyAndReplacesOnlyTheSameKey) {
  TranspositionTable tt(16);
  std::mt19937_64 rng(5);
  std::vector<std::uint64_t> keys;
  for (int i = 0; i < 5000; ++i) keys.push_back(rng());
  // Keys equal in their low bits land in the same slot and must stay apart.
  keys.push_back(keys[0] ^ (std::uint64_t(1) << 63));
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // The remainders keep the fields inside their packed widths: 7 bits for the values below 128,
    // 2 bits for the third.
    const SearchMove mv{std::uint8_t(i % 128), std::uint8_t((i + 1) % 128), std::uint8_t(i % 3),
                        std::uint8_t(i % 127), std::uint8_t(i % 126)};
    // Odd entries get large negative scores, so i = 1 stores -1001499 and checks the sign through
    // the 24-bit field.
    tt.store(keys[i], {int(i % 200), int(i) - 2500 - (i % 2 ? 999000 : 0), std::uint8_t(i % 3), mv});
  }
  EXPECT_EQ(tt.size(), keys.size());
  EXPECT_GT(tt.capacity(), keys.size());  // grew from 16
  for (std::size_t i = 0; i < keys.size(); ++i) {
    TtEntry e;
    ASSERT_TRUE(tt.lookup(keys[i], e)) << i;
    EXPECT_EQ(e.depth, int(i % 200));
    EXPECT_EQ(e.score, int(i) - 2500 - (i % 2 ? 999000 : 0));
    EXPECT_EQ(e.bound, i % 3);
    EXPECT_EQ(e.move, (SearchMove{std::uint8_t(i % 128), std::uint8_t((i + 1) % 128),
                                  std::uint8_t(i % 3), std::uint8_t(i % 127),
                                  std::uint8_t(i % 126)}));
  }
  tt.store(keys[3], {7, -1000001, BOUND_UPPER, SearchMove{}});
  TtEntry e;
  ASSERT_TRUE(tt.lookup(keys[3], e));
  EXPECT_EQ(e.score, -1000001);
  EXPECT_EQ(tt.size(), keys.size());
  EXPECT_FALSE(tt.lookup(12345, e));
}

TEST(TranspositionTable, AtItsLargestSizeItStopsTakingNewPositions) {
  TranspositionTable tt(16, 64);
  for (std::uint64_t k = 1; k <= 200; ++k) tt.store(k * 0x9E3779B97F4A7C15ull, {1, int(k), 0, {}});
  EXPECT_EQ(tt.capacity(), 64u);
  // A new key needs (count + 1) * 10 <= 64 * 9 = 576, so the count stops at 57.
  EXPECT_LE(tt.size(), 58u);
  TtEntry e;
  // The first ones are all still there, and can still be updated.
  for (std::uint64_t k = 1; k <= 40; ++k) ASSERT_TRUE(tt.lookup(k * 0x9E3779B97F4A7C15ull, e));
  // A known key skips the load check, so a full table still updates it.
  tt.store(1 * 0x9E3779B97F4A7C15ull, {9, 77, 0, {}});
  ASSERT_TRUE(tt.lookup(0x9E3779B97F4A7C15ull, e));
  EXPECT_EQ(e.score, 77);
}

}  // namespace
}  // namespace quatrane::bots
