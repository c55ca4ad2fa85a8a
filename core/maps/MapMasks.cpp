/*
 * Turns a cell's cover, height and height steps into mask numbers, and a mask number into a PNG
 * level. The constructor derives the metre scales from the planet and its range; Values and Level
 * just read them, so one object can serve a whole map.
 */
#include "maps/MapMasks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace Maps {

using namespace UnitPlanet;
using namespace Terrain;

namespace {

float FiniteFloat(double v) {
  // NaN is tested first because clamp would pass it on; clamping before the cast keeps the
  // conversion within float's range.
  constexpr double big = std::numeric_limits<float>::max();
  return std::isnan(v) ? 0.0f : static_cast<float>(std::clamp(v, -big, big));
}

}  // namespace

// With a span of 20000 m and sea level 0.4, offset_ is -8000, so height 0.3 is -2000 m: depth
// 2000.
MaskScale::MaskScale(const PlanetRec& planet, const ReliefRange& range, double cellAngle)
    : span_(range.high - range.low),
      offset_(-SeaLevelHeight(planet) * (range.high - range.low)),
      deepest_(SeaLevelHeight(planet) * (range.high - range.low)),
      metresPerStep_((range.high - range.low) / (cellAngle * planet.Radius * 1000.0)) {}

std::array<float, MaskCount> MaskScale::Values(const MapShading::AlbedoCell& cell, double h,
                                               bool lake, bool river) const {
  const Cover c = cell.cover.cover;
  const bool sea = c == Cover::Water || c == Cover::SeaIce;
  // The height map's metres above sea level, negated
  const double depth = sea ? -(offset_ + h * span_) : 0.0;
  const double rise = std::hypot(cell.stepRight, cell.stepBelow) * metresPerStep_;
  const double slope = std::isnan(rise) ? 0.0 : std::atan(rise) * (180.0 / std::numbers::pi);
  return {c == Cover::Water ? 1.0f : 0.0f,
          FiniteFloat(depth),
          c == Cover::SeaIce || c == Cover::Snow ? 1.0f : 0.0f,
          c == Cover::Rock ? 1.0f : 0.0f,
          c == Cover::Land ? 1.0f : 0.0f,
          FiniteFloat(cell.cover.temperature),
          FiniteFloat(slope),
          lake ? 1.0f : 0.0f,
          river ? 1.0f : 0.0f};
}

// Cases are positions in MaskNames. Temperature 20 gives 120 / 200 = 0.6.
double MaskScale::Level(int mask, float value) const {
  switch (mask) {
    case 1:
      return deepest_ > 0.0 ? value / deepest_ : 0.0;
    case 5:
      return (value + 100.0) / 200.0;
    case 6:
      return value / 90.0;
    default:
      return value;
  }
}

}  // namespace Maps
