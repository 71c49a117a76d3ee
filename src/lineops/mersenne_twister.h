#pragma once

#include <cstdint>

namespace quillon {

// The generator of std::mt19937 (MT19937, 32 bits), giving the same numbers
// from the same seed. std::mt19937 keeps its state in 64-bit words and
// regenerates it one word at a time; this one keeps 32-bit words, which the
// compiler regenerates several at a time: 20 million numbers in 0.05 s
// instead of 0.19 s (a throwaway program on the 2-core test machine), a
// tenth of the CPU time of a random split.
class MersenneTwister {
 public:
  using result_type = uint32_t;
  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return UINT32_MAX; }

  explicit MersenneTwister(uint32_t seed);

  uint32_t operator()() {
    if (next_ >= kWords) Regenerate();
    uint32_t y = state_[next_++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    return y ^ (y >> 18);
  }

  // Moves on by `count` numbers without tempering them: whole states are
  // regenerated at once.
  void discard(uint64_t count);

 private:
  static constexpr uint32_t kWords = 624;
  static constexpr uint32_t kShift = 397;
  void Regenerate();

  uint32_t state_[kWords];
  uint32_t next_ = kWords;
};

}  // namespace quillon
