// The landscape types: which fractal of gradient noise a layer makes
// (NoiseRec::Typ; NoiseFunktion.h computes them). The record keeps the bare
// number, as the planet file does, so that a file naming no type keeps its
// value; a layer of any other number gives height 0 without noise.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace UnitPlanet {

enum class LandscapeType : std::int32_t {
  Standard = 0,            // fBm: the sum of the octaves
  StandardMagnitudes = 1,  // fBm of the octaves' magnitudes
  MultiFractal = 2,
  HeteroTerrain = 3,
  HybridMultiFractal = 4,
  RidgedMultiFractal = 5,
};

inline constexpr int LandscapeTypeCount = 6;

// The types in the order of their numbers, with the names the window shows.
struct LandscapeTypeRow {
  LandscapeType type;
  const char* name;
};
inline constexpr std::array<LandscapeTypeRow, LandscapeTypeCount> LandscapeTypes{{
    {LandscapeType::Standard, "Standard"},
    {LandscapeType::StandardMagnitudes, "|Standard|"},
    {LandscapeType::MultiFractal, "Multi Fractal"},
    {LandscapeType::HeteroTerrain, "Hetero Terrain"},
    {LandscapeType::HybridMultiFractal, "Hybrid Multifractal"},
    {LandscapeType::RidgedMultiFractal, "Ridged Multifractal"},
}};
static_assert(
    [] {
      for (int k = 0; k < LandscapeTypeCount; ++k) {
        if (static_cast<int>(LandscapeTypes[static_cast<std::size_t>(k)].type) != k) return false;
      }
      return true;
    }(),
    "row k of LandscapeTypes is type k, the window's button k");

// The types that read the layer's Offset (2..4 as an offset, 5 as the ridge
// level); the others never do.
constexpr bool ReadsOffset(std::int32_t typ) {
  return typ >= static_cast<std::int32_t>(LandscapeType::MultiFractal) && typ < LandscapeTypeCount;
}

}  // namespace UnitPlanet
