// The masks of a whole-planet map: what the colour rules decide for each
// cell of an albedo colour map (the same cells, the same draws, so a cell
// the colour map paints as ice has ice 1), as numbers a GIS or a texture
// artist takes directly.
//
// Bands, in this order (their names are the GeoTIFF's band descriptions and
// the suffixes of the PNG files):
//   water        1 where the colour map paints open sea, else 0
//   depth        metres of the sea floor below sea level on every sea cell
//                (open or frozen; the height map's metres negated), 0 on land
//   ice          1 on sea ice and snow, else 0
//   rock         1 on rock, else 0
//   land         1 on land coloured by its temperature band, else 0
//                (water, ice, rock and land: exactly one is 1 in each cell)
//   temperature  degrees C of the cell's latitude, as the colour rules read it
//   slope        degrees of the metric heights' slope (the height steps to
//                the right and below in metres over the cells' distance on
//                the planet's sphere), not the steeper normal that decides rock
// and with water (MapRequest::water) only:
//   lake         1 where the drainage puts a lake, else 0
//   river        1 within a river's channel (water/Channels.h), else 0
//                (the cover bands above still say what lies beneath)
// Values beyond a float's range are clamped to it, and a NaN (a temperature
// from a planet file) is written as 0.
//
// As 8-bit PNGs (one per mask, 0..255 for 0..1, rounded): the masks 0 and
// 255; depth over the deepest depth the planet's range allows (sea level
// down to its lowest height); temperature -100..100 degrees C; slope 0..90
// degrees; each clamped.
#pragma once

#include <array>

#include "maps/MapColor.h"
#include "terrain/Relief.h"

namespace Maps {

inline constexpr int MaskCount = 9;
inline constexpr std::array<const char*, MaskCount> MaskNames{
    "water", "depth", "ice", "rock", "land", "temperature", "slope", "lake", "river"};
// The masks of a map without water: the first seven.
inline constexpr int DryMaskCount = 7;

// Turns the rules' decision of a cell into its masks.
class MaskScale {
 public:
  // range: the planet's heights in metres (UnitsRange); cellAngle the
  // angle between two cells on the equator (radians).
  MaskScale(const UnitPlanet::PlanetRec& planet, const Terrain::ReliefRange& range,
            double cellAngle);

  // The values of a cell of height h (0..1), in a lake or a river or not.
  std::array<float, MaskCount> Values(const MapShading::AlbedoCell& cell, double h,
                                      bool lake = false, bool river = false) const;

  // A mask's value as a PNG level 0..1.
  double Level(int mask, float value) const;

 private:
  double span_, offset_;  // metres above sea level: offset_ + h * span_
  double deepest_;        // metres from sea level to height 0
  double metresPerStep_;  // the metres of a height step 1 over one cell's metres
};

}  // namespace Maps
