// The three exports of a view at a chosen resolution: N is the last index,
// so a file has N + 1 points (or pixels) a side.
//
// Each export computes its own surface with the same framing as the view,
// writes under a temporary name beside the target and replaces the target
// only when the file is complete. Failures throw: FileError for the file,
// std::bad_alloc for memory, std::invalid_argument for an N out of range.
#pragma once

#include <string>

#include "UnitPlanet.h"

class RandomGenerator;

namespace UnitPlanet {

// 24-bit bottom-up BMP, N in 255..2047 (256 to 2048 pixels a side).
void ExportBitmap(const std::string& fileName, int n, const PlanetRec& planet, int shadeMode,
                  double extent, RandomGenerator& rng);

// Terragen terrain, N in 256..2048 (257 to 2049 points a side).
void ExportTerragen(const std::string& fileName, int n, const PlanetRec& planet, double extent);

// Raw height field of doubles, column by column, N in 256..2048.
void ExportZentarik(const std::string& fileName, int n, const PlanetRec& planet, double extent);

}  // namespace UnitPlanet
