/*
 * Reseeds the engine from the clock's tick count; the draw counter runs on.
 */
#include "planet/Random.h"

#include <chrono>

std::uint64_t RandomGenerator::ClockSeed() {
  return static_cast<std::uint64_t>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count());
}

void RandomGenerator::SeedFromClock() { Seed(ClockSeed()); }
