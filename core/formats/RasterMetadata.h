// What Vendrola's rasters say about themselves: the metadata keys that every
// raster (a view's export, a map, a globe's texture) carries, and the unit
// of its heights (metres above sea level, or 0..1) with the items that state
// it.
#pragma once

#include <optional>
#include <string>

#include "formats/RasterWriter.h"
#include "planet/UnitPlanet.h"

namespace UnitPlanet {

// Metadata keys of Vendrola's rasters.
inline constexpr const char* MetadataPlanet = "VENDROLA_PLANET";          // the ".pla" text
inline constexpr const char* MetadataOctaves = "VENDROLA_OCTAVES";        // octave count
inline constexpr const char* MetadataProjection = "VENDROLA_PROJECTION";  // "view"
inline constexpr const char* MetadataExtent = "VENDROLA_EXTENT_KM";       // a view's extent
inline constexpr const char* MetadataShading = "VENDROLA_SHADING";        // "color" or "gray"
// Heights: "m" (metres above sea level) or "unit" (0..1)
inline constexpr const char* MetadataUnits = "VENDROLA_UNITS";
// Heights in metres: "LOW,HIGH", the metres of heights 0 and 1 from the
// planet's sphere, and the sea level's metres from it
inline constexpr const char* MetadataRelief = "VENDROLA_RELIEF_M";
inline constexpr const char* MetadataSeaLevel = "VENDROLA_SEA_LEVEL_M";

// Heights in metres. The heights 0..1 of a planet span a vertical range:
// height 0 lies `low` and height 1 `high` metres from the planet's sphere.
// The sea level lies where the colour rules put the shore, at the height of
// the water share (clamped to 0..1; a share that is not a number gives no
// sea, as the colour rules do). Height files hold metres above sea level:
// (h - share) * (high - low).
struct ReliefRange {
  double low = 0.0, high = 0.0;
  bool operator==(const ReliefRange&) const = default;
};

// By default an Earth-sized planet (6371 km) spans -11000..9000 m, and
// others in proportion to their radius. Throws std::invalid_argument when
// the planet's radius gives no such range (not a positive number, or metres
// beyond a double).
ReliefRange DefaultReliefRange(const PlanetRec& planet);

// Throws std::invalid_argument unless low < high, both finite, with a
// finite difference.
void CheckReliefRange(const ReliefRange& range);

// The unit of height files: metres above sea level (by default, over the
// range given or DefaultReliefRange), or the unitless 0..1.
struct HeightUnits {
  bool metres = true;
  std::optional<ReliefRange> range;
  bool operator==(const HeightUnits&) const = default;
};

// The water share as the sea level's height 0..1.
double SeaLevelHeight(const PlanetRec& planet);

// The range that `units` gives for the planet (DefaultReliefRange unless
// one is given; checked).
ReliefRange UnitsRange(const PlanetRec& planet, const HeightUnits& units);

// Makes `description` hold heights in `units`: its metres (none for 0..1)
// and the metadata items MetadataUnits and, in metres, MetadataRelief and
// MetadataSeaLevel. Throws std::invalid_argument as UnitsRange.
void DescribeHeightUnits(Raster::RasterDescription& description, const PlanetRec& planet,
                         const HeightUnits& units);

// The shortest text that reads back as the same double.
std::string ShortestText(double v);

}  // namespace UnitPlanet
