// The biomes of a climate: each land cell classed by its annual mean
// temperature (degrees C) and annual precipitation (mm a year) after
// Whittaker's diagram, as rectangles of the two; plus ice and sea.
//
// The whole table is here (BiomeTable): its rows are tried in order and the
// first whose ranges hold the cell's values gives its class. Ranges are
// half-open, [min, max). docs/climate.md shows the same table.
//
//   ice                           T < -12 (the colour rules paint land snow
//                                 on more than half of their draws there:
//                                 snow where T + k < 0, k one of 0..24)
//   tundra                        -12 <= T < -5
//   temperate grassland/cold desert -5 <= T < 20, P < 250 (below 3 degrees)
//                                 or P < 400 (3 degrees and above)
//   boreal forest                 -5 <= T < 3, P >= 250
//   woodland/shrubland            3 <= T < 20, 400 <= P < 900
//   temperate seasonal forest     3 <= T < 20, 900 <= P < 2200
//   temperate rain forest         3 <= T < 20, P >= 2200
//   subtropical desert            T >= 20, P < 600
//   tropical seasonal forest/savanna T >= 20, 600 <= P < 2500
//   tropical rain forest          T >= 20, P >= 2500
//
// A value that no row holds (NaN, or an infinite temperature) gives tundra.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

namespace Climate {

// The classes as a biome map stores them (one byte a cell).
enum class Biome : std::uint8_t {
  Sea = 0,
  Ice,
  Tundra,
  BorealForest,
  TemperateGrassland,  // temperate grassland / cold desert
  Woodland,            // woodland / shrubland
  TemperateSeasonalForest,
  TemperateRainForest,
  SubtropicalDesert,
  TropicalSeasonalForest,  // tropical seasonal forest / savanna
  TropicalRainForest,
};
inline constexpr int BiomeCount = 11;

// A class's name (as a map's attribute table and legend give it) and its
// natural colour (the biome palette of colour maps: greens for forests,
// browns and ochres for dry land, white for ice, the sea's blue).
struct BiomeInfo {
  Biome biome;
  const char* name;
  std::uint8_t r, g, b;
};
inline constexpr std::array<BiomeInfo, BiomeCount> BiomeInfos{{
    {Biome::Sea, "sea", 40, 70, 140},
    {Biome::Ice, "ice", 240, 244, 250},
    {Biome::Tundra, "tundra", 160, 166, 140},
    {Biome::BorealForest, "boreal forest", 50, 92, 70},
    {Biome::TemperateGrassland, "temperate grassland/cold desert", 198, 186, 128},
    {Biome::Woodland, "woodland/shrubland", 156, 150, 78},
    {Biome::TemperateSeasonalForest, "temperate seasonal forest", 72, 130, 54},
    {Biome::TemperateRainForest, "temperate rain forest", 30, 104, 70},
    {Biome::SubtropicalDesert, "subtropical desert", 220, 190, 130},
    {Biome::TropicalSeasonalForest, "tropical seasonal forest/savanna", 168, 164, 60},
    {Biome::TropicalRainForest, "tropical rain forest", 22, 110, 30},
}};

inline const BiomeInfo& InfoOf(Biome biome) {
  return BiomeInfos[static_cast<std::size_t>(biome)];
}

// One rectangle of the diagram: temperature [tMin, tMax) and
// precipitation [pMin, pMax).
struct BiomeRow {
  double tMin, tMax, pMin, pMax;
  Biome biome;
};

inline constexpr double Inf = std::numeric_limits<double>::infinity();
inline constexpr std::array<BiomeRow, 11> BiomeTable{{
    {-Inf, -12.0, -Inf, Inf, Biome::Ice},
    {-12.0, -5.0, -Inf, Inf, Biome::Tundra},
    {-5.0, 3.0, -Inf, 250.0, Biome::TemperateGrassland},
    {-5.0, 3.0, 250.0, Inf, Biome::BorealForest},
    {3.0, 20.0, -Inf, 400.0, Biome::TemperateGrassland},
    {3.0, 20.0, 400.0, 900.0, Biome::Woodland},
    {3.0, 20.0, 900.0, 2200.0, Biome::TemperateSeasonalForest},
    {3.0, 20.0, 2200.0, Inf, Biome::TemperateRainForest},
    {20.0, Inf, -Inf, 600.0, Biome::SubtropicalDesert},
    {20.0, Inf, 600.0, 2500.0, Biome::TropicalSeasonalForest},
    {20.0, Inf, 2500.0, Inf, Biome::TropicalRainForest},
}};

// The class of a land cell of annual mean temperature t (degrees C) and
// precipitation p (mm a year).
inline Biome LandBiome(double t, double p) {
  for (const BiomeRow& row : BiomeTable) {
    if (row.tMin <= t && t < row.tMax && row.pMin <= p && p < row.pMax) return row.biome;
  }
  return Biome::Tundra;
}

// The class of any cell: sea, or its land class.
inline Biome CellBiome(bool sea, double t, double p) {
  return sea ? Biome::Sea : LandBiome(t, p);
}

}  // namespace Climate
