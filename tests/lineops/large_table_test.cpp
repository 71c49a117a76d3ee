#include "lineops/large_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace quillon {
namespace {

// Blocks below, at and above the size from which they are mapped apart, and
// of sizes that are not whole huge pages: each holds what is written to all
// of it, and a mapped one starts on a huge-page boundary.
TEST(LargeTableTest, BlocksOfEverySizeHoldTheirContent) {
  constexpr size_t kMiB = size_t{1} << 20;
  for (const size_t bytes :
       {size_t{1}, 3 * kMiB, 4 * kMiB - 8, 4 * kMiB, 4 * kMiB + 8, 9 * kMiB + 4096 + 24}) {
    std::vector<uint64_t, LargeTableAllocator<uint64_t>> table(bytes / sizeof(uint64_t) + 1);
    for (size_t i = 0; i < table.size(); ++i) table[i] = i * 0x9E3779B97F4A7C15u;
    for (size_t i = 0; i < table.size(); ++i) {
      ASSERT_EQ(table[i], i * 0x9E3779B97F4A7C15u) << bytes << " at " << i;
    }
    if (bytes >= 4 * kMiB) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(table.data()) % (2 * kMiB), 0u) << bytes;
    }
  }
}

TEST(LargeTableTest, ImpossibleSizesThrow) {
  LargeTableAllocator<uint64_t> allocator;
  EXPECT_THROW(static_cast<void>(allocator.allocate(SIZE_MAX / 4)), std::bad_array_new_length);
  EXPECT_THROW(static_cast<void>(allocator.allocate(SIZE_MAX / 16)), std::bad_alloc);
}

}  // namespace
}  // namespace quillon
