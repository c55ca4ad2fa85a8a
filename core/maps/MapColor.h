// Colour and light of the cells of a whole-planet colour map.
//
// A cell is coloured by the view's rules (sea, sea ice, snow, rock,
// temperature bands; ChooseColor), with the temperature from its direction's
// y as in a view. Unlike a view, the map takes its random draws not from the
// program's generator but from a hash of the map's seed and the cell's
// place, so that every cell's colour is a function of its place alone: tiles,
// bands, threads and reruns agree.
//
// Unlit (albedo) cells have the colour's channels * 255 rounded; the slope
// normal that decides rock comes from the cell's right and lower neighbours
// (AlbedoPixel), each height step scaled to the step over one equator cell
// (the map's cell angle) by the true distance between the two cells'
// directions, so that slopes read alike everywhere on the sphere. (In the
// few rows next to an equirectangular map's poles a row's cells lie far
// closer together than a cell's width, so the steps east there catch finer
// detail of the fractal, as the heights of those rows do.) The draws are
// keyed by the grid, row and column.
//
// Relief cells are a function of their direction alone, so that a direction
// has one relief colour in every projection, cube face and tile of maps with
// the same cell angle (an equirectangular map W wide and a cube of faces
// W / 4 a side): their draws are keyed by the direction's bits, and their
// normal comes from the heights at four points around the direction, a half
// cell angle a away along the local east and north (d cos a +- e sin a,
// d cos a +- n sin a; PointsAround), whose differences are the height steps
// over one cell east and north. Sea cells are lit as the flat sea surface,
// the normal the direction itself (or, asked for, as the sea floor's slopes). The normal in the local frame (east, north,
// up) is (-stepE k, -stepN k, 1) normalized, k = 1 / (10 s), the direction of
// the view's (-dx s, -dy s, s s) with the view's normal scale s = 0.001 *
// extent / 24000 at the map's equivalent extent; it is lit as a view lights
// a cell (ambient + diffuse * the cosine between the light and the normal)
// by the planet's light vector in the planet's frame, without the view's
// sphere-curvature term: the side of the planet turned away from the light
// gets the ambient light and what its slopes turn toward the light. East at
// a direction d is (d.z, 0, -d.x) / |(d.x, d.z)| and north (d.x d.y, -(d.x² +
// d.z²), d.y d.z) / |(d.x, d.z)|; at the poles themselves east is (1, 0, 0).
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
  // The draws of a direction (+0 and -0 alike).
  CellDraws(std::uint64_t seed, const Vector3D& direction);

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

// Unit east and north at a unit direction (at a pole, any east and the
// north a quarter turn from it).
struct EastNorth {
  Vector3D east, north;
};
EastNorth EastNorthAt(const Vector3D& d);

// The colour of the land of a unit direction, for a palette other than the
// colour rules' temperature bands (MapShading::SetLandColors).
class LandColors {
 public:
  virtual ~LandColors() = default;
  virtual UnitPlanet::ColorRGB LandColor(const Vector3D& direction) const = 0;
};

// How a colour map colours and lights its cells.
class MapShading {
 public:
  // extent: the map's equivalent extent in km; cellAngle: the angle between
  // two neighbouring cells on the equator (radians).
  // seaFloor: relief lights the sea floor's slopes under the sea's colour
  // instead of the flat sea surface.
  MapShading(const UnitPlanet::PlanetRec& planet, double extent, double cellAngle,
             std::uint64_t seed, bool seaFloor = false);

  // Relief: k, the factor of the height steps (0..1 over one cell angle) in
  // the local normal of a map of the equivalent extent (km); finite, >= 0.
  static double SlopeScale(double extent);

  // Albedo: the pixel of a cell of height h, with the heights of its right
  // and lower neighbours and the three cells' unit directions; `grid`, row
  // and column key its draws.
  PixelRGB AlbedoPixel(double h, double right, double below, const Vector3D& d,
                       const Vector3D& dRight, const Vector3D& dBelow, int grid, long long row,
                       long long column) const;

  // Albedo: what the rules decide for such a cell (AlbedoPixel is the
  // colour of its cover): the cover, the z of its normal and the height
  // steps to the right and below, each over one cell of the map's cell angle.
  struct AlbedoCell {
    UnitPlanet::CellCover cover;
    double normalZ, stepRight, stepBelow;
    Vector3D direction;
  };
  AlbedoCell AlbedoCover(double h, double right, double below, const Vector3D& d,
                         const Vector3D& dRight, const Vector3D& dBelow, int grid, long long row,
                         long long column) const;

  PixelRGB AlbedoPixel(const AlbedoCell& cell, double h) const;

  double CellAngle() const { return cellAngle_; }

  // Land that the rules colour by its temperature band (Cover::Land) takes
  // the colour of `colors` instead, albedo and relief alike; sea, ice, snow
  // and rock keep the rules' colours. Null (the default): the rules' bands.
  // `colors` outlives the shading.
  void SetLandColors(const LandColors* colors) { landColors_ = colors; }

  // Relief: the points east, west, north and south of the unit direction d
  // whose heights give its slope.
  struct Around {
    Vector3D east, west, north, south;
  };
  Around PointsAround(const Vector3D& d) const;

  // Relief: the pixel of direction d of height h, with the heights at the
  // points around it.
  // A lake's or a river's pixel at unit direction d: the colour of open
  // water at the shore, lit as a flat surface (lit) or unlit (albedo).
  PixelRGB FreshWaterPixel(const Vector3D& d, bool lit) const;

  PixelRGB ReliefPixel(const Vector3D& d, double h, double hEast, double hWest, double hNorth,
                       double hSouth) const;

 private:
  UnitPlanet::PlanetRec planet_;
  double s_;
  double k_;  // relief: 1 / (10 s), kept finite (MapColor.cpp)
  double cellAngle_;
  double cosHalf_, sinHalf_;  // of half the cell angle
  UnitPlanet::LightSetup light_;
  std::uint64_t seed_;
  bool seaFloor_;
  const LandColors* landColors_ = nullptr;

  // The colour of a cover at direction d: the land colours' for land
  UnitPlanet::ColorRGB Color(const UnitPlanet::CellCover& c, const Vector3D& d, double normalZ,
                             double h) const;
};

}  // namespace Maps
