/*
 * Settles which metres the heights 0 and 1 stand for, and where the sea lies between them.
 * UnitsRange picks the given range or the one derived from the radius, and checks either before
 * handing it on.
 */
#include "terrain/Relief.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace Terrain {

ReliefRange DefaultReliefRange(const UnitPlanet::PlanetRec& planet) {
  // Half of Earth's radius, 3185.5 km, gives -5500..4500.
  const double r = planet.Radius / EarthRadiusKm;
  const ReliefRange range{EarthRelief.low * r, EarthRelief.high * r};
  // Written as negated comparisons so that a NaN radius fails too; low < high also catches a
  // radius so tiny that both ends round to zero.
  if (!(planet.Radius > 0.0) || !std::isfinite(range.high - range.low) ||
      !(range.low < range.high)) {
    char radius[32];
    std::snprintf(radius, sizeof radius, "%g", planet.Radius);
    throw std::invalid_argument(std::string("the planet's radius of ") + radius +
                                " km gives its heights no range in metres: name one, or "
                                "write heights 0..1");
  }
  return range;
}

void CheckReliefRange(const ReliefRange& range) {
  // Two finite ends can still overflow their difference, as -1e308 and 1e308 do.
  if (!std::isfinite(range.low) || !std::isfinite(range.high) || !(range.low < range.high) ||
      !std::isfinite(range.high - range.low)) {
    throw std::invalid_argument("a range of heights in metres is two finite numbers LOW,HIGH "
                                "with LOW below HIGH");
  }
}

double SeaLevelHeight(const UnitPlanet::PlanetRec& planet) {
  const double w = planet.Wasseranteil;
  return w >= 0.0 ? std::min(w, 1.0) : 0.0;  // NaN: no sea
}

ReliefRange UnitsRange(const UnitPlanet::PlanetRec& planet, const HeightUnits& units) {
  const ReliefRange range = units.range ? *units.range : DefaultReliefRange(planet);
  CheckReliefRange(range);
  return range;
}

}  // namespace Terrain
