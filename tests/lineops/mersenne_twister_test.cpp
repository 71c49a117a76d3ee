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

}  // namespace
}  // namespace quillon
