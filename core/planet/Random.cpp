#include "planet/Random.h"

#include <chrono>

void RandomGenerator::SeedFromClock() {
  const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
  engine.seed(static_cast<std::uint64_t>(now));
}
