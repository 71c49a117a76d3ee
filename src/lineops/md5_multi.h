#pragma once

#include <array>
#include <span>
#include <string_view>

namespace quillon {

using Md5Digest = std::array<unsigned char, 16>;

// How many MD5 digests are computed: OpenSSL one message after the other, or 8 (AVX2) or 16
// (AVX-512) messages side by side, one per 32-bit lane of a vector register.
enum class Md5Path { kScalar, kAvx2, kAvx512 };

// Whether this build on this CPU can run `path`. kScalar runs everywhere.
bool CanRunMd5Path(Md5Path path);

// The fastest path this CPU runs, detected on the first call.
Md5Path FastestMd5Path();

// Writes the MD5 digest (RFC 1321) of `prefix` followed by messages[i] to digests[i], for every
// i. A path that CanRunMd5Path refuses is taken as kScalar. Messages of more than a few blocks are
// hashed one by one even on the vector paths, so that a long message does not hold up the other
// lanes.
void Md5Many(std::span<const std::string_view> messages, std::string_view prefix,
             Md5Digest* digests, Md5Path path = FastestMd5Path());

}  // namespace quillon
