// The interpreter's random generator: the classic C library linear congruential generator, kept
// per instance so that runs do not disturb each other.
#pragma once

#include <cstdint>

namespace tav {

class RandomGenerator {
 public:
  void seed(std::uint32_t s) { state_ = s; }
  // A number from 0 to 32767.
  int next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFF);
  }

 private:
  std::uint32_t state_ = 1;
};

// A seed from the clock: seconds since 1970 modulo the milliseconds since system start, never
// the generator's default of 1.
std::uint32_t clock_random_seed();

}  // namespace tav
