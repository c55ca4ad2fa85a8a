/*
 * Supplies ground heights in metres and sea flags at given unit directions, either sampled from a
 * planet's height map or computed by a function. Both classes fill the caller's arrays index by
 * index, so metres and sea need room for n entries.
 */
#include "water/Terrain.h"

#include <numbers>
#include <vector>

#include "formats/RasterMetadata.h"
#include "maps/MapHeights.h"
#include "shading/CellShading.h"

namespace Water {

PlanetTerrain::PlanetTerrain(const UnitPlanet::PlanetRec& planet, int gridSide,
                             const Exec::Execution& exec)
    : planet_(planet) {
  const UnitPlanet::ReliefRange range = UnitPlanet::DefaultReliefRange(planet);
  span_ = range.high - range.low;
  seaLevel_ = UnitPlanet::SeaLevelHeight(planet);
  heights_ = std::make_unique<Maps::MapHeights>(planet, Octaves(planet, gridSide), exec);
}

PlanetTerrain::~PlanetTerrain() = default;

// Doubling gridSide halves the width passed to OctaveCount, so the octaves follow the cell size.
int PlanetTerrain::Octaves(const UnitPlanet::PlanetRec& planet, int gridSide) {
  // As a cube map of this side: four faces around the equator
  return UnitPlanet::OctaveCount(2.0 * std::numbers::pi * planet.Radius * 200.0 /
                                 (4.0 * gridSide));
}

void PlanetTerrain::Cells(const Exec::Execution& exec, const double* x, const double* y,
                          const double* z, std::size_t n, double* metres,
                          std::uint8_t* sea) const {
  Maps::MapHeights::Scratch scratch;
  std::vector<double> h(n);
  // The whole batch is sampled in one call, and the loop below then converts it cell by cell.
  heights_->Heights(exec, x, y, z, h.data(), n, scratch);
  for (std::size_t i = 0; i < n; ++i) {
    // The colour rules' test, so that colour maps and water agree
    sea[i] = UnitPlanet::IsSea(planet_, h[i]) ? 1 : 0;
    // Heights below seaLevel_ come out negative: 0.05 below it with a span of 10000 m is -500 m.
    metres[i] = (h[i] - seaLevel_) * span_;
  }
}

void FunctionTerrain::Cells(const Exec::Execution&, const double* x, const double* y,
                            const double* z, std::size_t n, double* metres,
                            std::uint8_t* sea) const {
  for (std::size_t i = 0; i < n; ++i) {
    // The function runs on the calling thread, so it must bear concurrent calls when Cells is
    // called from several threads.
    metres[i] = metres_(UnitPlanet::Vector3D{x[i], y[i], z[i]});
    sea[i] = metres[i] < 0.0 ? 1 : 0;
  }
}

}  // namespace Water
