// A planet's drainage kept in a file, so that separate processes (the tiles
// of one map, on one machine or several) read it instead of making it
// again. It holds what maps take of a drainage: the sea, the filled
// surface, the downstream cells, the upstream areas, the lake ids and the
// stack order; not the ground, the lakes' records or the Strahler orders.
//
// Format, little-endian, version 2 (version 1, refused, held flats drained
// toward lower terrain alone):
//   "VENDROLA-DRAINAGE\n"   18 bytes
//   uint32 version (2)
//   uint64 planet           the planet's key (the caller's hash of it)
//   uint32 grid             N, MinGrid..MaxGrid
//   float64 runoff          mm a year
//   uint64 land             the stack's length: the cells that are not sea
//   then per cell, 6 N^2 each in CubeSphere's order: sea uint8,
//   filled float32, downstream uint32, area float64, lake int32;
//   then the stack, `land` uint32.
// A file whose header names another planet, grid or runoff is refused with
// one line naming what it was made for; a damaged one (any size or value
// out of place) with one line naming the first fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "water/Drainage.h"

namespace Water {

struct DrainageKey {
  std::uint64_t planet = 0;
  int grid = 0;
  double runoff = 0.0;
};

// Writes the drainage atomically (a temporary file renamed over the target
// once complete); FileError on failure, the old file then unchanged.
void WriteDrainageFile(const std::string& fileName, const DrainageKey& key, const Drainage& d);

// The drainage of a file's bytes, made for `key`; std::runtime_error with
// one line (starting with `name`) for another key or damaged bytes.
Drainage ParseDrainage(std::span<const std::uint8_t> bytes, const DrainageKey& key,
                       const std::string& name);

// The same of a file; FileError when it cannot be read.
Drainage ReadDrainageFile(const std::string& fileName, const DrainageKey& key);

// A planet's key: FNV-1a of its text (the planet file's content).
std::uint64_t PlanetKey(const std::string& planetText);

}  // namespace Water
