// Colour and light of the cells of a whole-planet colour map.
//
// A cell is coloured by the view's rules (sea, sea ice, snow, rock,
// temperature bands; ChooseColor), with the temperature from its direction's
// y as in a view and the slope normal from its right and lower neighbours
// (SlopeNormal). Unlike a view, the map takes its random draws not from the
// program's generator but from a hash of the map's seed and the cell's
// place, so that every cell's colour is a function of its place alone: tiles,
// bands, threads and reruns agree.
//
// The slope normal: a view's neighbours lie one cell apart on its grid; a
// map's neighbours lie closer together toward the poles (equirectangular)
// and toward a cube face's edges and corners. Each height step is therefore
// scaled to the step over one equator cell (the map's cell angle), by the
// true distance between the two cells' directions, so that slopes read the
// same everywhere on the sphere. (In the few rows next to an
// equirectangular map's poles a row's cells lie far closer together than a
// cell's width, so the steps east there catch finer detail of the fractal,
// as the heights of those rows do.) The normal's scale s is the view's,
// 0.001 * extent / 24000, with the map's equivalent extent.
//
// Unlit (albedo) cells have the colour's channels * 255 rounded. Relief
// cells are lit as a view lights them (ambient + diffuse * the cosine
// between the light and the normal), with the planet's light vector taken
// in the map's own frame (x along the row, y down the columns, z out of the
// map) and without the view's sphere-curvature term.
#pragma once

#include <cstdint>

#include "shading/CellShading.h"

namespace Maps {

using UnitPlanet::PixelRGB;
using UnitPlanet::Vector3D;

// The random draws of one map cell, NextInt and NextReal as the program's
// generator offers them: a SplitMix64 stream started from the map's seed and
// the cell's place. `grid` tells the grids of one map apart (0 for an
// equirectangular map, 1..6 for the faces of a cube).
class CellDraws {
 public:
  CellDraws(std::uint64_t seed, int grid, long long row, long long column);

  // Uniform integer in [0, n) for n >= 1 (multiply-shift of the top 32
  // bits); n < 1 gives 0.
  std::int32_t NextInt(std::int32_t n) {
    const std::uint64_t top = Next() >> 32;
    if (n < 1) return 0;
    return static_cast<std::int32_t>((top * static_cast<std::uint64_t>(n)) >> 32);
  }
  // Uniform real in [0, 1): the top 53 bits.
  double NextReal() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

 private:
  std::uint64_t Next();
  std::uint64_t state;
};

// How a colour map colours and lights its cells.
class MapShading {
 public:
  // extent: the map's equivalent extent in km; cellAngle: the angle between
  // two neighbouring cells on the equator (radians).
  MapShading(const UnitPlanet::PlanetRec& planet, double extent, double cellAngle, bool relief,
             std::uint64_t seed);

  // The pixel of a cell of height h, with the heights of its right and lower
  // neighbours and the three cells' unit directions; `grid`, row and column
  // key its draws.
  PixelRGB Pixel(double h, double right, double below, const Vector3D& d, const Vector3D& dRight,
                 const Vector3D& dBelow, int grid, long long row, long long column) const;

 private:
  UnitPlanet::PlanetRec planet_;
  double s_;
  double cellAngle_;
  bool relief_;
  UnitPlanet::LightSetup light_;
  std::uint64_t seed_;
};

}  // namespace Maps
