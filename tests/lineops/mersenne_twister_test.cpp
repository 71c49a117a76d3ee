#include "lineops/mersenne_twister.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace quillon {
namespace {

// The random split draws its targets from this generator: from the same seed
// it gives the numbers of std::mt19937, across many regenerations of its
// state (624 numbers each), so that a split's targets stay what they were.
TEST(MersenneTwisterTest, SameNumbersAsTheStandardGenerator) {
  for (const uint32_t seed : {0u, 1u, 5489u, 0x9E3779B9u, UINT32_MAX}) {
    SCOPED_TRACE(seed);
    std::mt19937 standard(seed);
    MersenneTwister ours(seed);
    for (int i = 0; i < 200000; ++i) {
      const uint32_t expected = standard();
      const uint32_t got = ours();
      ASSERT_EQ(got, expected) << "number " << i;
    }
  }
}

// A resumed random split moves the generator on by the lines it passes over:
// discarding gives the numbers that drawing them would have, from any place in
// a state and across whole states.
TEST(MersenneTwisterTest, DiscardMovesOnAsTheStandardGenerator) {
  for (const uint64_t skip : {0ull, 1ull, 623ull, 624ull, 625ull, 5000ull, 1248ull * 7 + 3}) {
    for (const int drawnBefore : {0, 1, 400, 624}) {
      SCOPED_TRACE(testing::Message() << "skip " << skip << " after " << drawnBefore);
      std::mt19937 standard(5489u);
      MersenneTwister ours(5489u);
      for (int i = 0; i < drawnBefore; ++i) {
        standard();
        ours();
      }
      standard.discard(skip);
      ours.discard(skip);
      for (int i = 0; i < 1300; ++i) ASSERT_EQ(ours(), standard()) << "number " << i;
    }
  }
}

}  // namespace
}  // namespace quillon
