// The planet's heights in metres: the vertical range its heights 0..1 span,
// the sea level, the unit a height file holds, the planet's radius in
// metres.
//
// The heights 0..1 of a planet span a vertical range: height 0 lies `low`
// and height 1 `high` metres from the planet's sphere. The sea level lies
// where the colour rules put the shore, at the height of the water share
// (clamped to 0..1; a share that is not a number gives no sea, as the colour
// rules do). Height files hold metres above sea level:
// (h - share) * (high - low).
#pragma once

#include <optional>

#include "planet/UnitPlanet.h"

namespace Terrain {

// The metres of heights 0 (low) and 1 (high) from the planet's sphere.
struct ReliefRange {
  double low = 0.0, high = 0.0;
  bool operator==(const ReliefRange&) const = default;
};

// Earth's radius in km, whose planet spans EarthRelief.
inline constexpr double EarthRadiusKm = 6371.0;
inline constexpr ReliefRange EarthRelief{-11000.0, 9000.0};

// By default an Earth-sized planet spans EarthRelief, and others in
// proportion to their radius. Throws std::invalid_argument when the planet's
// radius gives no such range (not a positive number, or metres beyond a
// double).
ReliefRange DefaultReliefRange(const UnitPlanet::PlanetRec& planet);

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
double SeaLevelHeight(const UnitPlanet::PlanetRec& planet);

// The range that `units` gives for the planet (DefaultReliefRange unless
// one is given; checked).
ReliefRange UnitsRange(const UnitPlanet::PlanetRec& planet, const HeightUnits& units);

// The planet's radius in metres (the record holds km); unchecked.
inline double RadiusMetres(const UnitPlanet::PlanetRec& planet) { return planet.Radius * 1000.0; }

}  // namespace Terrain
