#include "lineops/md5_multi.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

// The low-level MD5 functions are deprecated in OpenSSL 3 in favour of EVP, but they run the same
// assembly core without the provider dispatch, which matters on short messages.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>

#if defined(__x86_64__) && defined(__GNUC__)
#define QUILLON_MD5_LANES 1
// GCC 12 reports the deliberately undefined vectors inside its own AVX-512 intrinsics as used
// uninitialised once they are inlined here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#define QUILLON_MD5_LANES 0
#endif

namespace quillon {
namespace {

// OpenSSL, one message at a time; the prefix is hashed once and its state copied per message.
class ScalarMd5 {
 public:
  explicit ScalarMd5(std::string_view prefix) {
    MD5_Init(&afterPrefix_);
    MD5_Update(&afterPrefix_, prefix.data(), prefix.size());
  }

  void Hash(std::string_view message, Md5Digest& digest) const {
    MD5_CTX context = afterPrefix_;
    MD5_Update(&context, message.data(), message.size());
    MD5_Final(digest.data(), &context);
  }

 private:
  MD5_CTX afterPrefix_;
};

void Md5ManyScalar(std::span<const std::string_view> messages, std::string_view prefix,
                   Md5Digest* digests) {
  const ScalarMd5 scalar(prefix);
  for (size_t i = 0; i < messages.size(); ++i) scalar.Hash(messages[i], digests[i]);
}

#if QUILLON_MD5_LANES

constexpr size_t kBlockSize = 64;
constexpr uint32_t kInitialState[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

// Longer messages (prefix included) go to ScalarMd5: the lanes of the other messages would
// otherwise idle while the long one runs alone at the end of a batch.
constexpr size_t kMaxLaneMessage = 1024;

// With fewer messages most lanes would hash nothing: one by one is as fast from 4 messages of 66
// bytes down.
constexpr size_t kMinLaneMessages = 4;

// The block an idle lane hashes into a state nobody reads.
alignas(64) constexpr unsigned char kZeroBlock[kBlockSize] = {};

// Whole blocks of the longest message a lane takes: the message, the 0x80 byte and the 8-byte
// length, rounded up.
constexpr size_t kMaxLaneBlocks = (kMaxLaneMessage + 8) / kBlockSize + 1;

// The 64 steps of RFC 1321, section 3.4. STEP(f, a, b, c, d, word, rotation, constant) stands for
// a = b + ((a + f(b, c, d) + word + constant) <<< rotation).
// clang-format off
#define QUILLON_MD5_STEPS(STEP)                      \
  STEP(F, a, b, c, d,  0,  7, 0xd76aa478)            \
  STEP(F, d, a, b, c,  1, 12, 0xe8c7b756)            \
  STEP(F, c, d, a, b,  2, 17, 0x242070db)            \
  STEP(F, b, c, d, a,  3, 22, 0xc1bdceee)            \
  STEP(F, a, b, c, d,  4,  7, 0xf57c0faf)            \
  STEP(F, d, a, b, c,  5, 12, 0x4787c62a)            \
  STEP(F, c, d, a, b,  6, 17, 0xa8304613)            \
  STEP(F, b, c, d, a,  7, 22, 0xfd469501)            \
  STEP(F, a, b, c, d,  8,  7, 0x698098d8)            \
  STEP(F, d, a, b, c,  9, 12, 0x8b44f7af)            \
  STEP(F, c, d, a, b, 10, 17, 0xffff5bb1)            \
  STEP(F, b, c, d, a, 11, 22, 0x895cd7be)            \
  STEP(F, a, b, c, d, 12,  7, 0x6b901122)            \
  STEP(F, d, a, b, c, 13, 12, 0xfd987193)            \
  STEP(F, c, d, a, b, 14, 17, 0xa679438e)            \
  STEP(F, b, c, d, a, 15, 22, 0x49b40821)            \
  STEP(G, a, b, c, d,  1,  5, 0xf61e2562)            \
  STEP(G, d, a, b, c,  6,  9, 0xc040b340)            \
  STEP(G, c, d, a, b, 11, 14, 0x265e5a51)            \
  STEP(G, b, c, d, a,  0, 20, 0xe9b6c7aa)            \
  STEP(G, a, b, c, d,  5,  5, 0xd62f105d)            \
  STEP(G, d, a, b, c, 10,  9, 0x02441453)            \
  STEP(G, c, d, a, b, 15, 14, 0xd8a1e681)            \
  STEP(G, b, c, d, a,  4, 20, 0xe7d3fbc8)            \
  STEP(G, a, b, c, d,  9,  5, 0x21e1cde6)            \
  STEP(G, d, a, b, c, 14,  9, 0xc33707d6)            \
  STEP(G, c, d, a, b,  3, 14, 0xf4d50d87)            \
  STEP(G, b, c, d, a,  8, 20, 0x455a14ed)            \
  STEP(G, a, b, c, d, 13,  5, 0xa9e3e905)            \
  STEP(G, d, a, b, c,  2,  9, 0xfcefa3f8)            \
  STEP(G, c, d, a, b,  7, 14, 0x676f02d9)            \
  STEP(G, b, c, d, a, 12, 20, 0x8d2a4c8a)            \
  STEP(H, a, b, c, d,  5,  4, 0xfffa3942)            \
  STEP(H, d, a, b, c,  8, 11, 0x8771f681)            \
  STEP(H, c, d, a, b, 11, 16, 0x6d9d6122)            \
  STEP(H, b, c, d, a, 14, 23, 0xfde5380c)            \
  STEP(H, a, b, c, d,  1,  4, 0xa4beea44)            \
  STEP(H, d, a, b, c,  4, 11, 0x4bdecfa9)            \
  STEP(H, c, d, a, b,  7, 16, 0xf6bb4b60)            \
  STEP(H, b, c, d, a, 10, 23, 0xbebfbc70)            \
  STEP(H, a, b, c, d, 13,  4, 0x289b7ec6)            \
  STEP(H, d, a, b, c,  0, 11, 0xeaa127fa)            \
  STEP(H, c, d, a, b,  3, 16, 0xd4ef3085)            \
  STEP(H, b, c, d, a,  6, 23, 0x04881d05)            \
  STEP(H, a, b, c, d,  9,  4, 0xd9d4d039)            \
  STEP(H, d, a, b, c, 12, 11, 0xe6db99e5)            \
  STEP(H, c, d, a, b, 15, 16, 0x1fa27cf8)            \
  STEP(H, b, c, d, a,  2, 23, 0xc4ac5665)            \
  STEP(I, a, b, c, d,  0,  6, 0xf4292244)            \
  STEP(I, d, a, b, c,  7, 10, 0x432aff97)            \
  STEP(I, c, d, a, b, 14, 15, 0xab9423a7)            \
  STEP(I, b, c, d, a,  5, 21, 0xfc93a039)            \
  STEP(I, a, b, c, d, 12,  6, 0x655b59c3)            \
  STEP(I, d, a, b, c,  3, 10, 0x8f0ccc92)            \
  STEP(I, c, d, a, b, 10, 15, 0xffeff47d)            \
  STEP(I, b, c, d, a,  1, 21, 0x85845dd1)            \
  STEP(I, a, b, c, d,  8,  6, 0x6fa87e4f)            \
  STEP(I, d, a, b, c, 15, 10, 0xfe2ce6e0)            \
  STEP(I, c, d, a, b,  6, 15, 0xa3014314)            \
  STEP(I, b, c, d, a, 13, 21, 0x4e0811a1)            \
  STEP(I, a, b, c, d,  4,  6, 0xf7537e82)            \
  STEP(I, d, a, b, c, 11, 10, 0xbd3af235)            \
  STEP(I, c, d, a, b,  2, 15, 0x2ad7d2bb)            \
  STEP(I, b, c, d, a,  9, 21, 0xeb86d391)
// clang-format on

// Each call runs kGroups independent groups of lanes: the 64 steps form one chain of dependent
// instructions, and the second group's chain fills the execution units while the first waits.
constexpr size_t kGroups = 2;

// a + word + constant depends on nothing computed in the previous step, so it is summed first; the
// empty asm keeps the compiler from reassociating the sum, which put one more addition on the
// chain of dependent instructions between steps (about 8 percent slower).
#define QUILLON_MD5_STEP(f, a, b, c, d, word, rotation, constant)                          \
  _Pragma("GCC unroll 2") for (size_t g = 0; g < kGroups; ++g) {                           \
    auto independent = Add((a)[g], Add(words[g][(word)], Set1(constant)));                 \
    asm("" : "+v"(independent));                                                           \
    (a)[g] = Add((b)[g], Rotl<(rotation)>(Add((f)((b)[g], (c)[g], (d)[g]), independent))); \
  }

// Every lane-parallel function takes the lanes' state as four rows of kLanes words (a, b, c, d)
// and the address of one 64-byte block per lane, and runs each block through the state of its
// lane.
using CompressFn = void (*)(uint32_t* state, const unsigned char* const* blocks);

namespace avx512 {

#define QUILLON_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))

constexpr size_t kGroupLanes = 16;
constexpr size_t kLanes = kGroups * kGroupLanes;

QUILLON_AVX512 inline __m512i Add(__m512i x, __m512i y) {
  return _mm512_add_epi32(x, y);
}
QUILLON_AVX512 inline __m512i Set1(uint32_t x) {
  return _mm512_set1_epi32(static_cast<int>(x));
}
template <int kBits>
QUILLON_AVX512 inline __m512i Rotl(__m512i x) {
  return _mm512_rol_epi32(x, kBits);
}
// The round functions as truth tables of (b, c, d).
QUILLON_AVX512 inline __m512i F(__m512i b, __m512i c, __m512i d) {
  return _mm512_ternarylogic_epi32(b, c, d, 0xca);  // b ? c : d
}
QUILLON_AVX512 inline __m512i G(__m512i b, __m512i c, __m512i d) {
  return _mm512_ternarylogic_epi32(b, c, d, 0xe4);  // d ? b : c
}
QUILLON_AVX512 inline __m512i H(__m512i b, __m512i c, __m512i d) {
  return _mm512_ternarylogic_epi32(b, c, d, 0x96);  // b ^ c ^ d
}
QUILLON_AVX512 inline __m512i I(__m512i b, __m512i c, __m512i d) {
  return _mm512_ternarylogic_epi32(b, c, d, 0x39);  // c ^ (b | ~d)
}

// rows[i] holds the 16 words of lane i's block; afterwards rows[j] holds word j of every lane.
QUILLON_AVX512 inline void Transpose(__m512i* rows) {
  __m512i pairs[16];  // 2 x 2 blocks of words
  for (int i = 0; i < 16; i += 2) {
    pairs[i] = _mm512_unpacklo_epi32(rows[i], rows[i + 1]);
    pairs[i + 1] = _mm512_unpackhi_epi32(rows[i], rows[i + 1]);
  }
  // quads[4 * g + e]: in 128-bit part p, word 4p + e of lanes 4g .. 4g + 3.
  __m512i quads[16];
  for (int g = 0; g < 16; g += 4) {
    quads[g] = _mm512_unpacklo_epi64(pairs[g], pairs[g + 2]);
    quads[g + 1] = _mm512_unpackhi_epi64(pairs[g], pairs[g + 2]);
    quads[g + 2] = _mm512_unpacklo_epi64(pairs[g + 1], pairs[g + 3]);
    quads[g + 3] = _mm512_unpackhi_epi64(pairs[g + 1], pairs[g + 3]);
  }
  // Transpose the 4 x 4 grid of 128-bit parts for each e.
  for (int e = 0; e < 4; ++e) {
    const __m512i low01 = _mm512_shuffle_i32x4(quads[e], quads[4 + e], 0x44);
    const __m512i high01 = _mm512_shuffle_i32x4(quads[e], quads[4 + e], 0xee);
    const __m512i low23 = _mm512_shuffle_i32x4(quads[8 + e], quads[12 + e], 0x44);
    const __m512i high23 = _mm512_shuffle_i32x4(quads[8 + e], quads[12 + e], 0xee);
    rows[e] = _mm512_shuffle_i32x4(low01, low23, 0x88);
    rows[4 + e] = _mm512_shuffle_i32x4(low01, low23, 0xdd);
    rows[8 + e] = _mm512_shuffle_i32x4(high01, high23, 0x88);
    rows[12 + e] = _mm512_shuffle_i32x4(high01, high23, 0xdd);
  }
}

QUILLON_AVX512 void Compress(uint32_t* state, const unsigned char* const* blocks) {
  __m512i words[kGroups][16];
  __m512i a[kGroups], b[kGroups], c[kGroups], d[kGroups];
  // Row r of group g: state + r * kLanes + g * kGroupLanes.
  const auto row = [state](size_t r, size_t g) { return state + r * kLanes + g * kGroupLanes; };
  for (size_t g = 0; g < kGroups; ++g) {
    for (size_t i = 0; i < kGroupLanes; ++i) {
      words[g][i] = _mm512_loadu_si512(blocks[g * kGroupLanes + i]);
    }
    Transpose(words[g]);
    a[g] = _mm512_load_si512(row(0, g));
    b[g] = _mm512_load_si512(row(1, g));
    c[g] = _mm512_load_si512(row(2, g));
    d[g] = _mm512_load_si512(row(3, g));
  }
  QUILLON_MD5_STEPS(QUILLON_MD5_STEP)
  for (size_t g = 0; g < kGroups; ++g) {
    _mm512_store_si512(row(0, g), Add(a[g], _mm512_load_si512(row(0, g))));
    _mm512_store_si512(row(1, g), Add(b[g], _mm512_load_si512(row(1, g))));
    _mm512_store_si512(row(2, g), Add(c[g], _mm512_load_si512(row(2, g))));
    _mm512_store_si512(row(3, g), Add(d[g], _mm512_load_si512(row(3, g))));
  }
}

#undef QUILLON_AVX512

}  // namespace avx512

namespace avx2 {

#define QUILLON_AVX2 __attribute__((target("avx2")))

constexpr size_t kGroupLanes = 8;
constexpr size_t kLanes = kGroups * kGroupLanes;

QUILLON_AVX2 inline __m256i Add(__m256i x, __m256i y) {
  return _mm256_add_epi32(x, y);
}
QUILLON_AVX2 inline __m256i Set1(uint32_t x) {
  return _mm256_set1_epi32(static_cast<int>(x));
}
template <int kBits>
QUILLON_AVX2 inline __m256i Rotl(__m256i x) {
  return _mm256_or_si256(_mm256_slli_epi32(x, kBits), _mm256_srli_epi32(x, 32 - kBits));
}
QUILLON_AVX2 inline __m256i F(__m256i b, __m256i c, __m256i d) {
  return _mm256_xor_si256(d, _mm256_and_si256(b, _mm256_xor_si256(c, d)));
}
QUILLON_AVX2 inline __m256i G(__m256i b, __m256i c, __m256i d) {
  return _mm256_xor_si256(c, _mm256_and_si256(d, _mm256_xor_si256(b, c)));
}
QUILLON_AVX2 inline __m256i H(__m256i b, __m256i c, __m256i d) {
  return _mm256_xor_si256(_mm256_xor_si256(b, c), d);
}
QUILLON_AVX2 inline __m256i I(__m256i b, __m256i c, __m256i d) {
  const __m256i notD = _mm256_xor_si256(d, _mm256_set1_epi32(-1));
  return _mm256_xor_si256(c, _mm256_or_si256(b, notD));
}

// rows[i] holds 8 words of lane i's block; afterwards rows[j] holds word j of those 8 of every
// lane.
QUILLON_AVX2 inline void Transpose(__m256i* rows) {
  __m256i pairs[8];
  for (int i = 0; i < 8; i += 2) {
    pairs[i] = _mm256_unpacklo_epi32(rows[i], rows[i + 1]);
    pairs[i + 1] = _mm256_unpackhi_epi32(rows[i], rows[i + 1]);
  }
  // quads[4 * g + e]: in 128-bit half h, word 4h + e of lanes 4g .. 4g + 3.
  __m256i quads[8];
  for (int g = 0; g < 8; g += 4) {
    quads[g] = _mm256_unpacklo_epi64(pairs[g], pairs[g + 2]);
    quads[g + 1] = _mm256_unpackhi_epi64(pairs[g], pairs[g + 2]);
    quads[g + 2] = _mm256_unpacklo_epi64(pairs[g + 1], pairs[g + 3]);
    quads[g + 3] = _mm256_unpackhi_epi64(pairs[g + 1], pairs[g + 3]);
  }
  for (int e = 0; e < 4; ++e) {
    rows[e] = _mm256_permute2x128_si256(quads[e], quads[4 + e], 0x20);
    rows[4 + e] = _mm256_permute2x128_si256(quads[e], quads[4 + e], 0x31);
  }
}

QUILLON_AVX2 void Compress(uint32_t* state, const unsigned char* const* blocks) {
  __m256i words[kGroups][16];
  __m256i a[kGroups], b[kGroups], c[kGroups], d[kGroups];
  const auto row = [state](size_t r, size_t g) {
    return reinterpret_cast<__m256i*>(state + r * kLanes + g * kGroupLanes);
  };
  for (size_t g = 0; g < kGroups; ++g) {
    for (size_t half = 0; half < 2; ++half) {
      __m256i* rows = words[g] + 8 * half;
      for (size_t i = 0; i < kGroupLanes; ++i) {
        rows[i] = _mm256_loadu_si256(
            reinterpret_cast<const __m256i*>(blocks[g * kGroupLanes + i] + 32 * half));
      }
      Transpose(rows);
    }
    a[g] = _mm256_load_si256(row(0, g));
    b[g] = _mm256_load_si256(row(1, g));
    c[g] = _mm256_load_si256(row(2, g));
    d[g] = _mm256_load_si256(row(3, g));
  }
  QUILLON_MD5_STEPS(QUILLON_MD5_STEP)
  for (size_t g = 0; g < kGroups; ++g) {
    _mm256_store_si256(row(0, g), Add(a[g], _mm256_load_si256(row(0, g))));
    _mm256_store_si256(row(1, g), Add(b[g], _mm256_load_si256(row(1, g))));
    _mm256_store_si256(row(2, g), Add(c[g], _mm256_load_si256(row(2, g))));
    _mm256_store_si256(row(3, g), Add(d[g], _mm256_load_si256(row(3, g))));
  }
}

#undef QUILLON_AVX2

}  // namespace avx2

#undef QUILLON_MD5_STEP
#undef QUILLON_MD5_STEPS

// Feeds the messages through kLanes lanes, one block per lane per call of `compress`. A lane
// whose message is done takes the next one, so all lanes stay busy until the messages run out.
// Each lane's prefix, message and padding are laid out as whole blocks in a buffer of the lane's
// own when it takes the message, so that every call only hands over one address per lane.
template <size_t kLanes>
class LaneScheduler {
 public:
  LaneScheduler(std::string_view prefix, CompressFn compress)
      : prefix_(prefix), scalar_(prefix), compress_(compress) {}

  void Run(std::span<const std::string_view> messages, Md5Digest* digests) {
    messages_ = messages;
    digests_ = digests;
    next_ = 0;
    size_t busy = 0;
    for (size_t lane = 0; lane < kLanes; ++lane) busy += StartNextMessage(lane);
    while (busy > 0) {
      compress_(state_, blocks_);
      for (size_t lane = 0; lane < kLanes; ++lane) {
        Lane& current = lanes_[lane];
        if (current.digest == nullptr) continue;
        if (--current.blocksLeft != 0) {
          blocks_[lane] += kBlockSize;
        } else {
          StoreDigest(lane, *current.digest);
          busy -= !StartNextMessage(lane);
        }
      }
    }
  }

 private:
  struct Lane {
    size_t blocksLeft = 0;
    Md5Digest* digest = nullptr;  // null while the lane is idle
  };

  // Gives `lane` the next message short enough for the lanes, hashing the long ones on the way
  // with ScalarMd5. Returns false, leaving the lane idle on a block of zeros, when no message is
  // left.
  bool StartNextMessage(size_t lane) {
    Lane& current = lanes_[lane];
    while (next_ < messages_.size()) {
      const size_t index = next_++;
      const std::string_view message = messages_[index];
      const size_t size = prefix_.size() + message.size();
      if (size > kMaxLaneMessage) {
        scalar_.Hash(message, digests_[index]);
        continue;
      }
      // The message, the 0x80 byte and the 8-byte length, rounded up to whole blocks.
      const size_t blockCount = (size + 8) / kBlockSize + 1;
      unsigned char* padded = padded_[lane];
      const size_t paddedSize = blockCount * kBlockSize;
      // The padding lies in the last two blocks; zeroing them whole, before the message goes in,
      // takes two stores of fixed size (a memset of the exact size is several times slower).
      unsigned char* lastTwo = padded + paddedSize - 2 * kBlockSize;
      if (blockCount == 1) lastTwo += kBlockSize;
      std::memset(lastTwo, 0, kBlockSize);
      std::memset(lastTwo + kBlockSize, 0, kBlockSize);
      if (!prefix_.empty()) std::memcpy(padded, prefix_.data(), prefix_.size());
      if (!message.empty()) std::memcpy(padded + prefix_.size(), message.data(), message.size());
      padded[size] = 0x80;
      const uint64_t bitLength = uint64_t{size} * 8;
      std::memcpy(padded + paddedSize - 8, &bitLength, 8);  // little-endian, as on x86-64
      blocks_[lane] = padded;
      current.blocksLeft = blockCount;
      current.digest = &digests_[index];
      for (size_t word = 0; word < 4; ++word) state_[word * kLanes + lane] = kInitialState[word];
      return true;
    }
    current.digest = nullptr;
    blocks_[lane] = kZeroBlock;
    return false;
  }

  void StoreDigest(size_t lane, Md5Digest& digest) const {
    for (size_t word = 0; word < 4; ++word) {
      std::memcpy(digest.data() + 4 * word, &state_[word * kLanes + lane], 4);
    }
  }

  std::string_view prefix_;
  ScalarMd5 scalar_;
  CompressFn compress_;
  std::span<const std::string_view> messages_;
  Md5Digest* digests_ = nullptr;
  size_t next_ = 0;
  Lane lanes_[kLanes];
  const unsigned char* blocks_[kLanes] = {};
  alignas(64) uint32_t state_[4 * kLanes] = {};
  // One block more than a lane needs: a one-block message zeroes the block after its own.
  alignas(64) unsigned char padded_[kLanes][(kMaxLaneBlocks + 1) * kBlockSize];
};

bool CpuHasAvx512() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl");
  }();
  return has;
}

bool CpuHasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
  }();
  return has;
}

#endif  // QUILLON_MD5_LANES

}  // namespace

bool CanRunMd5Path(Md5Path path) {
#if QUILLON_MD5_LANES
  if (path == Md5Path::kAvx512) return CpuHasAvx512();
  if (path == Md5Path::kAvx2) return CpuHasAvx2();
#endif
  return path == Md5Path::kScalar;
}

Md5Path FastestMd5Path() {
  static const Md5Path fastest = CanRunMd5Path(Md5Path::kAvx512) ? Md5Path::kAvx512
                                 : CanRunMd5Path(Md5Path::kAvx2) ? Md5Path::kAvx2
                                                                 : Md5Path::kScalar;
  return fastest;
}

void Md5Many(std::span<const std::string_view> messages, std::string_view prefix,
             Md5Digest* digests, Md5Path path) {
  if (!CanRunMd5Path(path)) path = Md5Path::kScalar;
#if QUILLON_MD5_LANES
  if (messages.size() < kMinLaneMessages) path = Md5Path::kScalar;
  if (path == Md5Path::kAvx512) {
    LaneScheduler<avx512::kLanes>(prefix, avx512::Compress).Run(messages, digests);
    return;
  }
  if (path == Md5Path::kAvx2) {
    LaneScheduler<avx2::kLanes>(prefix, avx2::Compress).Run(messages, digests);
    return;
  }
#endif
  Md5ManyScalar(messages, prefix, digests);
}

}  // namespace quillon
