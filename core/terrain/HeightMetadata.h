// What a raster of heights says about its unit: metres above sea level over
// the planet's range of metres (Relief.h), or 0..1, with the metadata items
// that state it.
#pragma once

#include "formats/RasterWriter.h"
#include "planet/UnitPlanet.h"
#include "terrain/Relief.h"

namespace Terrain {

// Heights: "m" (metres above sea level) or "unit" (0..1)
inline constexpr const char* MetadataUnits = "VENDROLA_UNITS";
// Heights in metres: "LOW,HIGH", the metres of heights 0 and 1 from the
// planet's sphere, and the sea level's metres from it
inline constexpr const char* MetadataRelief = "VENDROLA_RELIEF_M";
inline constexpr const char* MetadataSeaLevel = "VENDROLA_SEA_LEVEL_M";

// Makes `description` hold heights in `units`: its metres (none for 0..1)
// and the metadata items MetadataUnits and, in metres, MetadataRelief and
// MetadataSeaLevel. Throws std::invalid_argument as UnitsRange.
void DescribeHeightUnits(Raster::RasterDescription& description,
                         const UnitPlanet::PlanetRec& planet, const HeightUnits& units);

}  // namespace Terrain
