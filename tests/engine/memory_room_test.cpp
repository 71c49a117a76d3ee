/*
 * Checks how available memory is read from text in the meminfo and cgroup formats, with nullopt
 * standing for no answer, and then asks the running machine once.
 */
#include "engine/memory_room.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillon {
namespace {

TEST(MemoryRoomTest, ReadsTheAvailableMemoryAndTheRoomUnderACgroupLimit) {
  // The first row adds free swap to the available memory: 2000 + 48 = 2048 kB, given in bytes.
  const struct {
    std::string meminfo;
    std::optional<uint64_t> room;
  } meminfoCases[] = {
      {"MemTotal:       24683500 kB\nMemFree:  100 kB\nMemAvailable:   2000 kB\nSwapFree: 48 kB\n",
       uint64_t{2048} * 1024},
      {"MemAvailable: 7 kB\n", uint64_t{7} * 1024},  // no swap line
      {"MemTotal: 5 kB\nMemAvailableX: 9 kB\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : meminfoCases)
    EXPECT_EQ(MemoryRoomFromMeminfo(c.meminfo), c.room) << c.meminfo;

  EXPECT_EQ(MemoryRoomFromCgroup("1000\n", "400\n"), uint64_t{600});
  EXPECT_EQ(MemoryRoomFromCgroup("400\n", "1000\n"), uint64_t{0});  // over its limit already
  // A limit of "max" sets no bound, so there is no figure.
  EXPECT_EQ(MemoryRoomFromCgroup("max\n", "400\n"), std::nullopt);
  // This machine says something, and something above nothing.
  const std::optional<uint64_t> room = MemoryRoom();
  ASSERT_TRUE(room.has_value());
  EXPECT_GT(*room, uint64_t{0});
}

}  // namespace
}  // namespace quillon
