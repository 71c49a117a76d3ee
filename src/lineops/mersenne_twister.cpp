#include "lineops/mersenne_twister.h"

#include <algorithm>

namespace quillon {

namespace {

// The upper bit of a, the lower 31 of b, twisted into c.
uint32_t Twisted(uint32_t a, uint32_t b, uint32_t c) {
  const uint32_t y = (a & 0x80000000u) | (b & 0x7FFFFFFFu);
  return c ^ (y >> 1) ^ ((0u - (y & 1u)) & 0x9908B0DFu);
}

}  // namespace

MersenneTwister::MersenneTwister(uint32_t seed) {
  state_[0] = seed;
  for (uint32_t i = 1; i < kWords; ++i) {
    state_[i] = 1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30)) + i;
  }
}

void MersenneTwister::discard(uint64_t count) {
  while (count > 0) {
    if (next_ >= kWords) Regenerate();
    const uint64_t step = std::min<uint64_t>(count, kWords - next_);
    next_ += static_cast<uint32_t>(step);
    count -= step;
  }
}

void MersenneTwister::Regenerate() {
  uint32_t* const x = state_;
  // Each loop reads words at a fixed distance ahead or behind only, so it
  // runs several words a step.
  for (uint32_t k = 0; k < kWords - kShift; ++k) x[k] = Twisted(x[k], x[k + 1], x[k + kShift]);
  for (uint32_t k = kWords - kShift; k < kWords - 1; ++k) {
    x[k] = Twisted(x[k], x[k + 1], x[k + kShift - kWords]);
  }
  x[kWords - 1] = Twisted(x[kWords - 1], x[0], x[kShift - 1]);
  next_ = 0;
}

}  // namespace quillon
