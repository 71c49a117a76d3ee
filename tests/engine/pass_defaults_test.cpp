#include "engine/pass_defaults.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace quillon {
namespace {

// The benchmarks time the default masks from a file of their own; it must
// hold exactly the masks the program starts with, in the same order.
TEST(PassDefaultsTest, BenchmarkMaskFileHoldsTheDefaultMasks) {
  std::ifstream file(QUILLON_SOURCE_DIR "/bench/masks/default-30.txt", std::ios::binary);
  ASSERT_TRUE(file) << "bench/masks/default-30.txt is missing";
  std::vector<std::string> fromFile;
  for (std::string line; std::getline(file, line);) fromFile.push_back(line);
  const std::vector<std::string> defaults(kDefaultMasks.begin(), kDefaultMasks.end());
  EXPECT_EQ(fromFile, defaults);
}

}  // namespace
}  // namespace quillon
