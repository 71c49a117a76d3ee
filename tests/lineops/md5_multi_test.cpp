#include "lineops/md5_multi.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/md5_path_name.h"
#include "support/rfc1321_cases.h"

namespace quillon {
namespace {

Md5Digest EvpMd5(std::string_view bytes) {
  Md5Digest digest{};
  unsigned int size = 0;
  EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_md5(), nullptr), 1);
  EXPECT_EQ(size, digest.size());
  return digest;
}

std::string Hex(const Md5Digest& digest) {
  std::string hex;
  char pair[3];
  for (unsigned char byte : digest) {
    snprintf(pair, sizeof pair, "%02x", byte);
    hex += pair;
  }
  return hex;
}

std::string RandomBytes(std::mt19937& random, size_t size) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xff);
  return bytes;
}

// Runs every test on each path; a path this CPU cannot run is skipped.
class Md5ManyTest : public ::testing::TestWithParam<Md5Path> {
 protected:
  void SetUp() override {
    if (!CanRunMd5Path(GetParam())) GTEST_SKIP() << "this CPU cannot run the path";
  }

  // Digests of prefix + message by Md5Many, checked one by one against EVP.
  void ExpectMatchesEvp(const std::vector<std::string>& messages, std::string_view prefix) {
    const std::vector<std::string_view> views(messages.begin(), messages.end());
    // One spare digest after the last: Md5Many must leave it alone.
    std::vector<Md5Digest> digests(views.size() + 1);
    Md5Digest untouched;
    untouched.fill(0xa5);
    digests.back() = untouched;
    Md5Many(views, prefix, digests.data(), GetParam());
    for (size_t i = 0; i < views.size(); ++i) {
      ASSERT_EQ(Hex(digests[i]), Hex(EvpMd5(std::string(prefix) + messages[i])))
          << "message " << i << " of " << views.size() << ", " << messages[i].size()
          << " bytes, prefix of " << prefix.size();
    }
    EXPECT_EQ(digests.back(), untouched);
  }
};

TEST_P(Md5ManyTest, Rfc1321TestSuiteInOneBatch) {
  const auto& cases = testing::kRfc1321Cases;
  std::vector<std::string_view> messages;
  for (const auto& c : cases) messages.push_back(c.first);
  std::vector<Md5Digest> digests(messages.size());
  Md5Many(messages, {}, digests.data(), GetParam());
  for (size_t i = 0; i < messages.size(); ++i) {
    EXPECT_EQ(Hex(digests[i]), cases[i].second) << '"' << cases[i].first << '"';
  }
}

// Each length from 0 to 200 bytes, shuffled so that lanes with messages of different lengths,
// and so different block counts and padding positions, run side by side. The prefixes cover no
// prefix, the salt of the short hash, and prefixes that end at and cross a block boundary.
TEST_P(Md5ManyTest, EveryLengthUpTo200MixedInOneBatch) {
  std::mt19937 random(1321);
  std::vector<std::string> messages;
  for (size_t length = 0; length <= 200; ++length) messages.push_back(RandomBytes(random, length));
  std::shuffle(messages.begin(), messages.end(), random);
  for (const std::string& prefix :
       {std::string(), std::string("PepperQuokkaLane"), RandomBytes(random, 55),
        RandomBytes(random, 64), RandomBytes(random, 100)}) {
    ExpectMatchesEvp(messages, prefix);
  }
}

// Batches too small for the vector paths, batches around their lane counts (16 and 32) and one
// large batch, with messages around the length where the vector paths hand over to the scalar one
// and much longer messages mixed in among short ones.
TEST_P(Md5ManyTest, BatchesOfEverySizeWithLongMessagesMixedIn) {
  std::mt19937 random(7);
  const size_t longLengths[] = {1007, 1008, 1009, 1023, 1024, 1025, 4096, 100000};
  const auto lengthAt = [&](size_t i) -> size_t {
    if (i % 5 != 2) return random() % 130;
    // One message of megabytes in each batch of 8 or more.
    return i == 7 ? 2u << 20 : longLengths[(i / 5) % std::size(longLengths)];
  };
  for (const size_t batchSize : {0, 1, 3, 4, 8, 15, 16, 17, 31, 32, 33, 1000}) {
    std::vector<std::string> messages;
    for (size_t i = 0; i < batchSize; ++i) messages.push_back(RandomBytes(random, lengthAt(i)));
    SCOPED_TRACE(::testing::Message() << "batch of " << batchSize);
    ExpectMatchesEvp(messages, {});
    ExpectMatchesEvp(messages, "PepperQuokkaLane");
  }
}

// All lanes run the same number of blocks, so every lane finishes and refills at the same call.
TEST_P(Md5ManyTest, EqualLengthsFinishTogether) {
  std::mt19937 random(66);
  std::vector<std::string> messages;
  for (size_t i = 0; i < 100; ++i) messages.push_back(RandomBytes(random, 66));
  ExpectMatchesEvp(messages, {});
  ExpectMatchesEvp(messages, "PepperQuokkaLane");
}

INSTANTIATE_TEST_SUITE_P(AllPaths, Md5ManyTest,
                         ::testing::Values(Md5Path::kScalar, Md5Path::kAvx2, Md5Path::kAvx512),
                         quillon::testing::Md5PathName);

}  // namespace
}  // namespace quillon
