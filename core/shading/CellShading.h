// Colour and light of one cell: the rules that every shading pass applies,
// cell by cell or eight cells at a time. The passes over a grid are in
// Shading.h.
//
// Colours are RGB in 0..1; a pixel's channels are bytes. Heights are those
// of the grid (0..1 on the disc); directions and normals are unit vectors in
// the planet's frame.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "planet/Numerics.h"
#include "shading/ShadeMode.h"
#include "surface/Surface.h"

class RandomGenerator;

namespace UnitPlanet {

struct PixelRGB {
  std::uint8_t R = 0, G = 0, B = 0;
  bool operator==(const PixelRGB&) const = default;
};

struct ColorRGB {
  double r = 0.0, g = 0.0, b = 0.0;
};

// Land colors by temperature: five bands between six limits (degrees C).
struct LandColorEntry {
  double Limit, r, g, b;
};
inline constexpr std::array<LandColorEntry, 6> LandColorTable{{
    {-250.0, 0.5, 0.5, 1.0},
    {-50.0, 1.0, 1.0, 1.0},
    {0.0, 0.0, 1.0, 0.0},
    {100.0, 1.0, 1.0, 0.0},
    {1000.0, 1.0, 0.0, 0.0},
    {5000.0, 1.0, 1.0, 1.0},
}};

// (-dx * s, -dy * s, s * s) with dx, dy the height steps to the right and
// below, divided by 10; not normalized.
Vector3D SlopeNormal(double below, double right, double height, double s);

// Sea, sea ice, rock, snow or banded land. Draws one integer for sea; one
// real and, unless rock, one integer for land.
void SurfaceColor(const PlanetRec& planet, const Vector3D& direction, const Vector3D& normal,
                  double height, ColorRGB& color, RandomGenerator& rng);
void GrayColor(const PlanetRec& planet, const Vector3D& direction, const Vector3D& normal,
               double height, ColorRGB& color);
ColorRGB BlendBand(double t, const LandColorEntry& lower, const LandColorEntry& upper);

// Surface normal of cell (i, j) from its right and lower neighbours, with
// the normal scale s; (0, 0, 1) on the rim, where a neighbour is
// OutsideHeight.
Vector3D CellNormal(const SurfaceGrid& grid, int i, int j, double s);

// The light vector and the curvature weight of one pass: the same for every
// cell, so computed once.
struct LightSetup {
  double w;
  Vector3D light;
};

LightSetup MakeLight(const PlanetRec& planet, double extent);

// The light falling on a cell: d * Diffus + Ambient, with d the cosine
// between the light and the normal bent by the curvature weight. It does not
// depend on the cell's colour.
double Intensity(const LightSetup& setup, const PlanetRec& planet, const Vector3D& direction,
                 const Vector3D& normal);

// The pixel of a colour under a light intensity: each channel
// intensity * c * 255 rounded, ties to even. Values outside 0..255 come only
// from light shares that a file can hold (negative, or summing above 1); they
// are clamped, NaN going to 0.
//
// Inlined: a call returns the three bytes packed in a register, which GCC
// takes apart through the stack, and the pixel loops then wait on that store.
[[gnu::always_inline]] inline PixelRGB LightPixel(double intensity, const ColorRGB& color) {
  auto channel = [&](double c) { return Numerics::RoundClampedByte(intensity * c * 255.0); };
  return PixelRGB{channel(color.r), channel(color.g), channel(color.b)};
}

// The same for one cell of a view of the given extent, its light set up
// afresh: LightPixel(Intensity(MakeLight(planet, extent), ...), color).
PixelRGB LightPixel(const PlanetRec& planet, const Vector3D& direction, const Vector3D& normal,
                  double extent, const ColorRGB& color);

// The steps of the colour choice that the random draws decide. SurfaceColor
// runs them on the generator; the split shading pass takes the draws in row
// order first and replays them afterwards, so both share one rule set.
inline bool IsSea(const PlanetRec& planet, double height) { return height < planet.Wasseranteil; }
inline double RockLimit(double real) { return real * 0.1 + 0.3; }
inline bool IsRock(double normalZ, double limit) { return std::fabs(normalZ) < limit; }

// What covers a cell, as the colour rules decide it: open sea, sea ice,
// rock, snow, or land coloured by its temperature band. The four kinds
// besides the sea's two partition the land; sea ice and snow look alike.
enum class Cover { Water, SeaIce, Rock, Snow, Land };

// The decision of the colour rules for one cell: its cover and the
// temperature (degrees C) that the rules read at its direction.
struct CellCover {
  Cover cover;
  double temperature;
};

// The temperature (degrees C) of a direction: the planet's mean plus half
// its difference at the equator, falling by the difference toward the poles.
inline double CellTemperature(const PlanetRec& planet, const Vector3D& direction) {
  return planet.MittlereTemperatur + planet.TemperaturDifferenz / 2.0 -
         std::fabs(direction.y * planet.TemperaturDifferenz);
}

// The cover of a cell from its direction, the z of its normal and its
// height, with the draws taken from `draws` (NextInt, NextReal) in the order
// SurfaceColor documents. Every colour of the rules is decided here
// (ChooseColor) and every mask of a masks map (maps/MapColor.h).
template <class Draws>
CellCover ChooseCover(const PlanetRec& planet, const Vector3D& direction, double normalZ,
                      double height, Draws& draws) {
  const double t = CellTemperature(planet, direction);
  if (IsSea(planet, height)) {
    // Sea: open water or ice
    const std::int32_t k = draws.NextInt(20);
    return CellCover{t + 5.0 + k >= 0.0 ? Cover::Water : Cover::SeaIce, t};
  }
  // Land: rock on steep slopes, snow where cold, else the temperature band
  if (IsRock(normalZ, RockLimit(draws.NextReal()))) return CellCover{Cover::Rock, t};
  const std::int32_t k = draws.NextInt(25);
  return CellCover{t + k < 0.0 ? Cover::Snow : Cover::Land, t};
}

// The colour of a cover, with the z of the cell's normal and its height.
inline ColorRGB CoverColor(const PlanetRec& planet, const CellCover& c, double normalZ,
                           double height) {
  switch (c.cover) {
    case Cover::Water:
      return ColorRGB{0.1, 0.1, height / (planet.Wasseranteil + 0.01) * 0.5 + 0.5};
    case Cover::SeaIce:
    case Cover::Snow:
      return ColorRGB{0.9, 0.9, 1.0};
    case Cover::Rock: {
      const double f = (0.95 - normalZ) / 0.95;
      return ColorRGB{f * 0.4 + 0.4, f * 0.4 + 0.4, f * 0.2 + 0.2};
    }
    case Cover::Land:
      break;
  }
  const double t = c.temperature;
  for (std::size_t i = 0; i + 1 < LandColorTable.size(); ++i) {
    if (LandColorTable[i].Limit <= t && t < LandColorTable[i + 1].Limit) {
      return BlendBand(t, LandColorTable[i], LandColorTable[i + 1]);
    }
  }
  // No band above the top limit (or a NaN temperature from a file): the
  // color of the top limit, so that the result never depends on earlier cells.
  const LandColorEntry& top = LandColorTable.back();
  return ColorRGB{top.r, top.g, top.b};
}

// The colour of a cell: the colour of its cover (ChooseCover).
template <class Draws>
ColorRGB ChooseColor(const PlanetRec& planet, const Vector3D& direction, double normalZ,
                     double height, Draws& draws) {
  return CoverColor(planet, ChooseCover(planet, direction, normalZ, height, draws), normalZ,
                    height);
}

// Gives back the draws recorded for one cell, in the order ChooseColor asks.
struct RecordedDraws {
  double real;
  std::int32_t integer;
  std::int32_t NextInt(std::int32_t) const { return integer; }
  double NextReal() const { return real; }
};

}  // namespace UnitPlanet
