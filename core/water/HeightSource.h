// Where a drainage reads its ground: each cell's height in metres above sea
// level and whether the cell is sea. The planet's terrain is the
// whole-planet height map (the `map height` heights, in metres over the
// planet's default range) at the cells' centres, with the octaves that a
// cube map of the grid's side takes; the sea is where the colour rules put
// it (height below the water share). Other terrains (synthetic fields for
// tests) implement the same interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "exec/Execution.h"
#include "planet/UnitPlanet.h"
#include "surface/Surface.h"

namespace Terrain {
class MapHeights;
}

namespace Water {

class HeightSource {
 public:
  virtual ~HeightSource() = default;
  // For the unit directions (x[i], y[i], z[i]), i < n: metres[i] above sea
  // level and sea[i] 1 where the cell is sea, else 0. Called from several
  // threads at once, on the path of `exec` (never its threads).
  virtual void Cells(const Exec::Execution& exec, const double* x, const double* y,
                     const double* z, std::size_t n, double* metres,
                     std::uint8_t* sea) const = 0;
};

// The planet's terrain for a grid of side n.
class PlanetHeights final : public HeightSource {
 public:
  // Measures the height ranges on the threads of `exec`. Throws
  // std::invalid_argument when the planet's radius gives no metres.
  PlanetHeights(const UnitPlanet::PlanetRec& planet, int gridSide, const Exec::Execution& exec);
  ~PlanetHeights() override;

  // The octave count of a cube map of side n: OctaveCount of a 400-cell
  // view as wide as the cells at the equator.
  static int Octaves(const UnitPlanet::PlanetRec& planet, int gridSide);

  void Cells(const Exec::Execution& exec, const double* x, const double* y, const double* z,
             std::size_t n, double* metres, std::uint8_t* sea) const override;

 private:
  UnitPlanet::PlanetRec planet_;
  std::unique_ptr<Terrain::MapHeights> heights_;
  double span_, seaLevel_;  // metres = (h - seaLevel_) * span_
};

// A terrain of a function of the direction: metres above sea level, the
// sea where metres < 0.
class FunctionHeights final : public HeightSource {
 public:
  explicit FunctionHeights(std::function<double(const UnitPlanet::Vector3D&)> metres)
      : metres_(std::move(metres)) {}
  void Cells(const Exec::Execution& exec, const double* x, const double* y, const double* z,
             std::size_t n, double* metres, std::uint8_t* sea) const override;

  // The metres at one direction.
  double Metres(const UnitPlanet::Vector3D& direction) const { return metres_(direction); }

 private:
  std::function<double(const UnitPlanet::Vector3D&)> metres_;
};

}  // namespace Water
