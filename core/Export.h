// The three exports of a view at a chosen resolution: N is the last index,
// so a file has N + 1 points (or pixels) a side.
//
// Each export computes its own surface with the same framing as the view,
// writes under a temporary name beside the target and replaces the target
// only when the file is complete. Failures throw: FileError for the file,
// std::bad_alloc for memory, std::invalid_argument for an N outside 1..2049
// (the grid's bound). The window and the headless tool offer narrower ranges.
#pragma once

#include <string>

#include "UnitPlanet.h"

class RandomGenerator;

namespace UnitPlanet {

// 24-bit bottom-up BMP; the window offers N = 255, 511, 1023, 2047.
void ExportBitmap(const std::string& fileName, int n, const PlanetRec& planet, int shadeMode,
                  double extent, RandomGenerator& rng);

// Terragen terrain; the window offers N = 256, 512, 1024, 2048.
void ExportTerragen(const std::string& fileName, int n, const PlanetRec& planet, double extent);

// Raw height field of doubles, column by column; N as for Terragen.
void ExportZentarik(const std::string& fileName, int n, const PlanetRec& planet, double extent);

}  // namespace UnitPlanet
