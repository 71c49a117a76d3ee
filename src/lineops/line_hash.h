#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "lineops/md5_multi.h"

namespace quillon {

// Put in front of the line for the second digest of the salted short hash.
inline constexpr std::string_view kHashSalt = "PepperQuokkaLane";

// MD5 (RFC 1321) of `bytes` as 32 lowercase hex digits, high nibble first.
std::string Md5Hex(std::string_view bytes);

// The answer of the hash length dialog -> half length: the integer divided by 2, rounded toward
// zero. Throws CommandError with the invalid-integer message unless the answer is an int32
// decimal.
int32_t HashHalfLengthFromAnswer(std::string_view answer);

// Hashes the lines of one pass. Holds no per-line state and allocates nothing per line.
class LineHasher {
 public:
  // `halfLength` above 32 counts as 32. 0 selects the plain 32-digit digest, and so does a
  // negative half length (an answer of -2 or less): every source line still yields exactly one
  // output line, and the plain digest is the one hash that needs no length. `path` is the way
  // WriteHashes computes its digests.
  explicit LineHasher(int32_t halfLength, Md5Path path = FastestMd5Path());

  // Appends the hash text of `line` (without any line end) to `out`: the 32-digit digest, or the
  // first L digits of the line's digest followed by the first L digits of the digest of
  // kHashSalt + line.
  void AppendHash(std::string_view line, std::string& out) const;
  // The same hash text written to out, which has room for kMaxHashDigits; returns its length.
  size_t WriteHash(std::string_view line, char* out) const;
  static constexpr size_t kMaxHashDigits = 64;
  // Writes the hash text of lines[i] at out + i * HashLength() for every i, without separators:
  // the same text as WriteHash, with many lines hashed side by side where the CPU allows.
  void WriteHashes(std::span<const std::string_view> lines, char* out) const;

  // Digits appended per line: 32 for the plain digest, else twice the half length.
  size_t HashLength() const;

 private:
  size_t digitsPerDigest_;  // 0 for the plain digest
  Md5Path path_;
};

}  // namespace quillon
