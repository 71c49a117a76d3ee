#include "lineops/line_hash.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "lineops/errors.h"
#include "lineops/integer_text.h"

// The low-level MD5 functions are deprecated in OpenSSL 3 in favour of EVP, but they run the same
// assembly core without the provider dispatch, which on short lines gives 20 to 30 percent more
// lines per second.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillon {
namespace {

constexpr size_t kDigestDigits = 2 * MD5_DIGEST_LENGTH;
constexpr int32_t kMaxHalfLength = static_cast<int32_t>(kDigestDigits);

using Digest = Md5Digest;
static_assert(sizeof(Digest) == MD5_DIGEST_LENGTH);

// Lines hashed together by WriteHashes: their digests stay in the first-level cache until they
// are written out as text.
constexpr size_t kDigestSlice = 512;

#if defined(__SSE2__)

// Writes all 32 digits of `digest` to `out`, sixteen bytes at once: converting byte by byte made
// hashing short lines about a tenth slower.
void WriteHex(const Digest& digest, char* out) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(digest.data()));
  const __m128i lowMask = _mm_set1_epi8(0x0f);
  const __m128i low = _mm_and_si128(bytes, lowMask);
  const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), lowMask);
  // Nibble 0..9 -> '0'..'9', 10..15 -> 'a'..'f'.
  const auto toDigits = [](__m128i nibbles) {
    const __m128i letterOffset =
        _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8('a' - '0' - 10));
    return _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), letterOffset);
  };
  // High nibble first.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), toDigits(_mm_unpacklo_epi8(high, low)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), toDigits(_mm_unpackhi_epi8(high, low)));
}

#else

void WriteHex(const Digest& digest, char* out) {
  constexpr char kDigits[] = "0123456789abcdef";
  for (unsigned char byte : digest) {
    *out++ = kDigits[byte >> 4];
    *out++ = kDigits[byte & 15];
  }
}

#endif

// Digest of the bytes already fed into `context` followed by `bytes`. Init/Update/Final rather
// than the one-shot MD5(), which wipes the context once more on top of MD5_Final.
Digest FinishMd5(MD5_CTX context, std::string_view bytes) {
  MD5_Update(&context, bytes.data(), bytes.size());
  Digest digest;
  MD5_Final(digest.data(), &context);
  return digest;
}

MD5_CTX FreshContext() {
  MD5_CTX context;
  MD5_Init(&context);
  return context;
}

// The first `digits` digits of each digest, the line's own digest first.
void WriteShortHash(const Digest& own, const Digest& salted, size_t digits, char* out) {
  // WriteHex always writes all 32 digits, so work in a scratch area of two digests.
  std::array<char, 2 * kDigestDigits> text;
  WriteHex(own, text.data());
  // The salted digits start right after the kept digits of the line's own digest.
  WriteHex(salted, text.data() + digits);
  std::memcpy(out, text.data(), 2 * digits);
}

// The state after the salt, computed once and copied for every salted digest.
const MD5_CTX& SaltedContext() {
  static const MD5_CTX context = [] {
    MD5_CTX salted = FreshContext();
    MD5_Update(&salted, kHashSalt.data(), kHashSalt.size());
    return salted;
  }();
  return context;
}

}  // namespace

std::string Md5Hex(std::string_view bytes) {
  std::string hex(kDigestDigits, '\0');
  WriteHex(FinishMd5(FreshContext(), bytes), hex.data());
  return hex;
}

int32_t HashHalfLengthFromAnswer(std::string_view answer) {
  return StrToInt(answer) / 2;  // C++ division rounds toward zero
}

LineHasher::LineHasher(int32_t halfLength, Md5Path path)
    : digitsPerDigest_(halfLength <= 0 ? 0
                                       : static_cast<size_t>(std::min(halfLength, kMaxHalfLength))),
      path_(path) {}

size_t LineHasher::WriteHash(std::string_view line, char* out) const {
  const Digest own = FinishMd5(FreshContext(), line);
  if (digitsPerDigest_ == 0) {
    WriteHex(own, out);
    return kDigestDigits;
  }
  WriteShortHash(own, FinishMd5(SaltedContext(), line), digitsPerDigest_, out);
  return 2 * digitsPerDigest_;
}

void LineHasher::WriteHashes(std::span<const std::string_view> lines, char* out) const {
  std::array<Digest, kDigestSlice> own;
  std::array<Digest, kDigestSlice> salted;
  const size_t length = HashLength();
  for (size_t first = 0; first < lines.size(); first += kDigestSlice) {
    const auto slice = lines.subspan(first, std::min(kDigestSlice, lines.size() - first));
    char* sliceOut = out + first * length;
    Md5Many(slice, {}, own.data(), path_);
    if (digitsPerDigest_ == 0) {
      for (size_t i = 0; i < slice.size(); ++i) WriteHex(own[i], sliceOut + i * kDigestDigits);
      continue;
    }
    Md5Many(slice, kHashSalt, salted.data(), path_);
    for (size_t i = 0; i < slice.size(); ++i) {
      WriteShortHash(own[i], salted[i], digitsPerDigest_, sliceOut + i * length);
    }
  }
}

void LineHasher::AppendHash(std::string_view line, std::string& out) const {
  char text[kMaxHashDigits];
  out.append(text, WriteHash(line, text));
}

size_t LineHasher::HashLength() const {
  return digitsPerDigest_ == 0 ? kDigestDigits : 2 * digitsPerDigest_;
}

}  // namespace quillon
