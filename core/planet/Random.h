// The program's one pseudo-random generator.
//
// Every value of the planet and the shading that is meant to look random comes
// from one instance of this class, owned by the window (or the headless tool)
// and passed by reference, so the order of the draws shows in the signatures.
// Each NextReal and each NextInt takes exactly one value of the engine.
#pragma once

#include <cstdint>
#include <random>

class RandomGenerator {
 public:
  // A fixed start seed: until the first clock seeding every run draws the
  // same sequence.
  static constexpr std::uint64_t DefaultSeed = 5489u;

  explicit RandomGenerator(std::uint64_t seed = DefaultSeed) : engine(seed) {}

  void Seed(std::uint64_t seed) { engine.seed(seed); }
  // Seed(ClockSeed()).
  void SeedFromClock();

  // A seed from the high-resolution clock: different for every run.
  static std::uint64_t ClockSeed();

  // Uniform real in [0, 1): the top 53 bits of one engine value.
  double NextReal() {
    ++draws;
    return static_cast<double>(engine() >> 11) * 0x1.0p-53;
  }

  // Uniform integer in [0, n) for n >= 1 (multiply-shift of the top 32 bits);
  // n < 1 gives 0 but still takes one value.
  std::int32_t NextInt(std::int32_t n) {
    ++draws;
    const std::uint64_t top = engine() >> 32;
    if (n < 1) return 0;
    return static_cast<std::int32_t>((top * static_cast<std::uint64_t>(n)) >> 32);
  }

  // Number of values taken since construction (for tests of the draw order).
  std::uint64_t Draws() const { return draws; }

 private:
  std::mt19937_64 engine;
  std::uint64_t draws = 0;
};
