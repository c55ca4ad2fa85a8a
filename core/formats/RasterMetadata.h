// What Vendrola's rasters say about themselves: the metadata keys that every
// raster (a view's export, a map, a globe's texture) carries, and the text
// of the numbers they hold. The items that state the unit of heights belong
// to the planet's terrain (terrain/HeightMetadata.h).
#pragma once

#include <string>

namespace Raster {

// Metadata keys of Vendrola's rasters.
inline constexpr const char* MetadataPlanet = "VENDROLA_PLANET";          // the ".pla" text
inline constexpr const char* MetadataOctaves = "VENDROLA_OCTAVES";        // octave count
inline constexpr const char* MetadataProjection = "VENDROLA_PROJECTION";  // "view"
inline constexpr const char* MetadataExtent = "VENDROLA_EXTENT_KM";       // a view's extent
inline constexpr const char* MetadataShading = "VENDROLA_SHADING";        // "color" or "gray"

// The shortest text that reads back as the same double.
std::string ShortestText(double v);

}  // namespace Raster
