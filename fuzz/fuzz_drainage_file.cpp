// Fuzzes the drainage file's reader with arbitrary bytes: reading ends with
// a drainage or one refusal, never a fault, and a drainage it gives carries
// maps' channels (every index it holds on the grid).
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>

#include "water/Channels.h"
#include "water/DrainageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The key the bytes name, so that the checks past the header are reached
  // (the header's planet, grid and runoff after the name and version)
  Water::DrainageKey key;
  constexpr std::size_t at = 18 + 4;
  if (size >= at + 20) {
    std::uint32_t grid = 0;
    std::memcpy(&key.planet, data + at, 8);
    std::memcpy(&grid, data + at + 8, 4);
    std::memcpy(&key.runoff, data + at + 12, 8);
    key.grid = static_cast<int>(grid);
  }
  try {
    const Water::Drainage d = Water::ParseDrainage(std::span(data, size), key, "fuzz");
    const Water::CubeSphere grid(d.n, 6371.0);
    const Water::Channels channels(grid, d, 1.0, 0.001);
    for (const Water::CellIndex c : {Water::CellIndex{0}, static_cast<Water::CellIndex>(grid.CellCount() - 1)}) {
      static_cast<void>(channels.At(grid.Centre(c), 0.0));
    }
  } catch (const std::runtime_error&) {
  }
  return 0;
}
