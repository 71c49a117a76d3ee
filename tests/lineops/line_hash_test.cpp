/*
 * Checks MD5 digests in hex, the reading of a typed answer into a half length, and the line hashes
 * built from both. Digests are held against the RFC 1321 cases and OpenSSL's one-shot call, and
 * Md5Hex then serves as the reference for the line hashes. The batch tests run once per digest
 * path and compare WriteHashes with AppendHash called line by line.
 */
#include "lineops/line_hash.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

#include "lineops/errors.h"
#include "support/md5_path_name.h"
#include "support/rfc1321_cases.h"

namespace quillon {
namespace {

// A second, one-shot computation through the EVP interface.
std::string EvpMd5Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // EVP_Digest returns 1 on success. An ASSERT cannot be used here, because it returns no value
  // and this function has to return a string.
  EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr), 1);
  std::string hex;
  // Two hex digits and the terminating NUL that snprintf writes.
  char pair[3];
  for (unsigned int i = 0; i < size; ++i) {
    snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

std::string Hash(int32_t halfLength, std::string_view line) {
  std::string out;
  LineHasher(halfLength).AppendHash(line, out);
  return out;
}

// Returns the message of the CommandError, or "no error" if the answer is accepted, so that a
// wrongly accepted answer shows up as a plain text mismatch. An exception of another type passes
// through and fails the test.
std::string AnswerError(std::string_view answer) {
  try {
    HashHalfLengthFromAnswer(answer);
  } catch (const CommandError& error) {
    return error.what();
  }
  return "no error";
}

TEST(Md5HexTest, Rfc1321TestSuite) {
  for (const auto& [input, digest] : testing::kRfc1321Cases) {
    EXPECT_EQ(Md5Hex(input), digest) << '"' << input << '"';
  }
}

TEST(Md5HexTest, AgreesWithOneShotEvpOnEveryLengthAcrossBlockBoundaries) {
  std::string pattern;
  // The factor 37 is odd, so the 200 bytes are all different. Index 145 gives the zero byte: 145 *
  // 37 + 11 = 5376 = 21 * 256.
  for (int i = 0; i < 200; ++i) pattern.push_back(static_cast<char>((i * 37 + 11) & 0xff));
  ASSERT_NE(pattern.find('\0'), std::string::npos);
  // Lengths 0 to 200 pass the 64-byte block ends at 64, 128 and 192, and also the lengths from 56
  // on, where the padding no longer fits into the last block.
  for (size_t length = 0; length <= pattern.size(); ++length) {
    const std::string_view bytes(pattern.data(), length);
    ASSERT_EQ(Md5Hex(bytes), EvpMd5Hex(bytes)) << "length " << length;
  }
}

TEST(HashHalfLengthFromAnswerTest, HalvesTowardZero) {
  struct Case {
    const char* answer;
    int32_t halfLength;
  };
  // Halving drops the fraction instead of rounding down: -5 gives -2, not -3. So -1, 0 and 1 all
  // give 0. A sign and leading zeros are accepted, as in "-08".
  const Case cases[] = {{"-1", 0},     {"0", 0},
                        {"1", 0},      {"2", 1},
                        {"8", 4},      {"9", 4},
                        {"64", 32},    {"65", 32},
                        {"1000", 500}, {"-2", -1},
                        {"-5", -2},    {"+8", 4},
                        {"-08", -4},   {"2147483647", 1073741823}};
  for (const Case& c : cases)
    EXPECT_EQ(HashHalfLengthFromAnswer(c.answer), c.halfLength) << c.answer;
}

TEST(HashHalfLengthFromAnswerTest, NonIntegerAnswerIsRefusedWithItsText) {
  // 2147483648 is one more than an int32_t holds. Blanks before or after the number are refused,
  // not trimmed.
  for (const char* answer : {"", "abc", "99999999999", "2147483648", " 8", "8 ", "0x10", "4.5"}) {
    EXPECT_EQ(AnswerError(answer), std::string("\"") + answer + "\" is an invalid integer");
  }
}

TEST(LineHasherTest, PlainDigestOfKnownLines) {
  EXPECT_EQ(Hash(0, "abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Hash(0, ""), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(LineHasherTest, DefaultShortHashIsLineDigestThenSaltedDigest) {
  const std::string salted = Md5Hex(std::string("PepperQuokkaLane") + "abc");
  // The answer 8 halves to 4, so four digits come from the digest of the line (9001...) and four
  // from the digest of the salt followed by the line.
  EXPECT_EQ(Hash(HashHalfLengthFromAnswer("8"), "abc"), "9001" + salted.substr(0, 4));
}

TEST(LineHasherTest, DigitsPerLineByAnswer) {
  struct Case {
    const char* answer;
    size_t digits;
  };
  // A half length of zero or less gives the plain 32 digits, and a positive one gives twice its
  // value. Thus 9 halves to 4 and gives 8 digits, and 63 halves to 31 and gives 62. A digest has
  // 32 digits, so 1000, halved to 500, still gives only 64.
  const Case cases[] = {{"-1", 32}, {"0", 32},    {"1", 32},         {"-2", 32}, {"-5", 32},
                        {"2", 2},   {"8", 8},     {"9", 8},          {"63", 62}, {"64", 64},
                        {"65", 64}, {"1000", 64}, {"2147483647", 64}};
  const std::string line = "http://example.com/dir/page.html";
  for (const Case& c : cases) {
    const LineHasher hasher(HashHalfLengthFromAnswer(c.answer));
    std::string out;
    hasher.AppendHash(line, out);
    EXPECT_EQ(hasher.HashLength(), c.digits) << c.answer;
    EXPECT_EQ(out.size(), c.digits) << c.answer;
    EXPECT_EQ(out.find_first_not_of("0123456789abcdef"), std::string::npos) << c.answer;
    // No short hash at all: the same text as the plain digest.
    if (c.digits == 32) {
      EXPECT_EQ(out, Md5Hex(line)) << c.answer;
    }
  }
}

TEST(LineHasherTest, EveryHalfLengthTakesLeadingDigitsOfBothDigests) {
  for (const std::string line :
       {"", "abc", "a fairly long line of text that spans two md5 blocks"}) {
    const std::string own = Md5Hex(line);
    const std::string salted = Md5Hex(std::string("PepperQuokkaLane") + line);
    // At 32 both digests are taken whole, one after the other.
    for (size_t half = 1; half <= 32; ++half) {
      EXPECT_EQ(Hash(static_cast<int32_t>(half), line),
                own.substr(0, half) + salted.substr(0, half))
          << "line \"" << line << "\" half " << half;
    }
  }
}

TEST(LineHasherTest, AppendsAfterExistingTextOneHashPerCall) {
  const LineHasher hasher(4);
  std::string out = "head\r\n";
  hasher.AppendHash("abc", out);
  out += "\r\n";
  // The same line must hash the same again: nothing may carry over from the first call or from the
  // text already in out.
  hasher.AppendHash("abc", out);
  const std::string hash = Hash(4, "abc");
  EXPECT_EQ(out, "head\r\n" + hash + "\r\n" + hash);
}

TEST(LineHasherTest, HashesTheBytesAsTheyAre) {
  for (int32_t half : {0, 4}) {
    EXPECT_NE(Hash(half, "Example"), Hash(half, "example")) << half;
    // "é" in Latin-1 and in UTF-8.
    EXPECT_NE(Hash(half, "caf\xe9"), Hash(half, "caf\xc3\xa9")) << half;
    // An embedded NUL does not end the line.
    const std::string withNul("a\0b", 3);
    EXPECT_NE(Hash(half, withNul), Hash(half, "a")) << half;
  }
  const std::string bytes("a\0b\xff\x80", 5);
  EXPECT_EQ(Hash(0, bytes), EvpMd5Hex(bytes));
  EXPECT_EQ(Hash(16, bytes), EvpMd5Hex(bytes).substr(0, 16) +
                                 EvpMd5Hex(std::string("PepperQuokkaLane") + bytes).substr(0, 16));
}

// WriteHashes on every digest path this CPU runs, against WriteHash line by line.
class WriteHashesTest : public ::testing::TestWithParam<Md5Path> {
 protected:
  // A skip in SetUp keeps the test body from running, so instructions the CPU lacks are never
  // reached.
  void SetUp() override {
    if (!CanRunMd5Path(GetParam())) GTEST_SKIP() << "this CPU cannot run the path";
  }

  // Lines of every length from 0 to 130 bytes (random bytes, NUL and bytes above 127 included),
  // with a line over the vector paths' length limit every 97 lines and one of a megabyte.
  static std::vector<std::string> MixedLines(size_t count) {
    // Seeding with the count gives the same lines for the same count on each run.
    std::mt19937 random(count);
    std::vector<std::string> lines;
    for (size_t i = 0; i < count; ++i) {
      const size_t length = i == 500 ? 1u << 20 : i % 97 == 96 ? 1000 + i : i % 131;
      std::string line(length, '\0');
      for (char& byte : line) byte = static_cast<char>(random() & 0xff);
      lines.push_back(line);
    }
    return lines;
  }

  // WriteHashes puts the hashes next to each other with no separator, so the buffer must hold
  // HashLength() bytes per line. The expected text comes from a hasher on the same path, which
  // makes this a check of batch against single calls.
  void ExpectSameAsWriteHash(int32_t halfLength, const std::vector<std::string>& lines) {
    const LineHasher hasher(halfLength, GetParam());
    const size_t length = hasher.HashLength();
    std::string expected;
    for (const std::string& line : lines) hasher.AppendHash(line, expected);
    const std::vector<std::string_view> views(lines.begin(), lines.end());
    // Guard bytes after the hashes show any write past their end.
    std::string out(lines.size() * length + 16, '#');
    hasher.WriteHashes(views, out.data());
    EXPECT_EQ(out.substr(0, expected.size()), expected)
        << lines.size() << " lines, half length " << halfLength;
    EXPECT_EQ(out.substr(expected.size()), std::string(16, '#'))
        << lines.size() << " lines, half length " << halfLength;
  }
};

TEST_P(WriteHashesTest, EveryKindOfHashMatchesWriteHash) {
  // 1300 lines span more than one slice of digests.
  const std::vector<std::string> lines = MixedLines(1300);
  // A half length of 1 gives the shortest hash, 2 digits. 31 and 32 lie just below and at the full
  // digest, and 100 lies beyond it.
  for (int32_t halfLength : {0, 1, 4, 31, 32, 100, -1, -5}) {
    ExpectSameAsWriteHash(halfLength, lines);
  }
}

TEST_P(WriteHashesTest, BatchesOfEverySizeWriteExactlyTheirHashes) {
  // With no lines the expected text is empty, and only the guard bytes are left to check: they
  // must stay untouched.
  for (size_t count : {0, 1, 3, 4, 17, 33}) {
    const std::vector<std::string> lines = MixedLines(count);
    ExpectSameAsWriteHash(0, lines);
    ExpectSameAsWriteHash(4, lines);
  }
}

TEST_P(WriteHashesTest, KnownLines) {
  const std::vector<std::string_view> lines = {"abc", "", "abc"};
  const LineHasher hasher(0, GetParam());
  // Exactly 96 bytes for three hashes of 32 digits, with no room for a terminator. The empty line
  // in the middle must still get its own digest.
  std::string out(3 * 32, '#');
  hasher.WriteHashes(lines, out.data());
  EXPECT_EQ(out,
            "900150983cd24fb0d6963f7d28e17f72d41d8cd98f00b204e9800998ecf8427e"
            "900150983cd24fb0d6963f7d28e17f72");
}

INSTANTIATE_TEST_SUITE_P(AllPaths, WriteHashesTest,
                         ::testing::Values(Md5Path::kScalar, Md5Path::kAvx2, Md5Path::kAvx512),
                         quillon::testing::Md5PathName);

}  // namespace
}  // namespace quillon
