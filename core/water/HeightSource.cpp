/*
 * Gives metres above sea level and a sea flag for batches of unit directions, from a planet's
 * height map or from a caller's function. The planet version fixes its span, sea level and octave
 * count at construction, and Cells then only applies them.
 */
#include "water/HeightSource.h"

#include <numbers>
#include <vector>

#include "terrain/Relief.h"
#include "terrain/MapHeights.h"
#include "shading/CellShading.h"

namespace Water {

PlanetHeights::PlanetHeights(const UnitPlanet::PlanetRec& planet, int gridSide,
                             const Exec::Execution& exec)
    : planet_(planet) {
  const Terrain::ReliefRange range = Terrain::DefaultReliefRange(planet);
  span_ = range.high - range.low;
  seaLevel_ = Terrain::SeaLevelHeight(planet);
  heights_ = std::make_unique<Terrain::MapHeights>(planet, Octaves(planet, gridSide), exec);
}

// Defined here, where MapHeights is a complete type, because the header only declares it and
// unique_ptr needs the full type to delete it.
PlanetHeights::~PlanetHeights() = default;

int PlanetHeights::Octaves(const UnitPlanet::PlanetRec& planet, int gridSide) {
  // As a cube map of this side: four faces around the equator
  return UnitPlanet::OctaveCount(2.0 * std::numbers::pi * planet.Radius * 200.0 /
                                 (4.0 * gridSide));
}

void PlanetHeights::Cells(const Exec::Execution& exec, const double* x, const double* y,
                          const double* z, std::size_t n, double* metres,
                          std::uint8_t* sea) const {
  // Scratch and h belong to the call, since several threads may share one object.
  Terrain::MapHeights::Scratch scratch;
  std::vector<double> h(n);
  heights_->Heights(exec, x, y, z, h.data(), n, scratch);
  for (std::size_t i = 0; i < n; ++i) {
    // The colour rules' test, so that colour maps and water agree
    sea[i] = UnitPlanet::IsSea(planet_, h[i]) ? 1 : 0;
    // With a span of 20000 m, a height 0.1 above seaLevel_ gives 2000 m.
    metres[i] = (h[i] - seaLevel_) * span_;
  }
}

void FunctionHeights::Cells(const Exec::Execution&, const double* x, const double* y,
                            const double* z, std::size_t n, double* metres,
                            std::uint8_t* sea) const {
  for (std::size_t i = 0; i < n; ++i) {
    metres[i] = metres_(UnitPlanet::Vector3D{x[i], y[i], z[i]});
    // Exactly 0 m counts as land.
    sea[i] = metres[i] < 0.0 ? 1 : 0;
  }
}

}  // namespace Water
