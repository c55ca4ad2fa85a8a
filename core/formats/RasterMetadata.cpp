/*
 * Derives the metre scale of a planet's height raster and records it in the raster description.
 * DescribeHeightUnits drives the rest: UnitsRange takes the given range or scales one from the
 * radius, SeaLevelHeight fixes where zero metres lies, and ShortestText writes the numbers as
 * metadata. No state is kept between calls.
 */
#include "formats/RasterMetadata.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace UnitPlanet {

// The decimal point is '.' in every locale, so the comma in "LOW,HIGH" can only be the separator.
// A double's shortest form has at most 24 characters, so the buffer suffices.
std::string ShortestText(double v) {
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
  return ec == std::errc() ? std::string(text, end) : std::string();
}

namespace {

// Earth's: its radius in km and the metres of its deepest and highest places
constexpr double EarthRadius = 6371.0;
constexpr double EarthLow = -11000.0, EarthHigh = 9000.0;

}  // namespace

// A radius of 3185.5 km gives r = 0.5 and thus -5500..4500 m. The negated comparison also catches
// NaN; low < high fails when a tiny radius rounds both ends to zero.
ReliefRange DefaultReliefRange(const PlanetRec& planet) {
  const double r = planet.Radius / EarthRadius;
  const ReliefRange range{EarthLow * r, EarthHigh * r};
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

// Finite ends alone are not enough: -1e308 and 1e308 pass, but their difference, later used as the
// scale, overflows.
void CheckReliefRange(const ReliefRange& range) {
  if (!std::isfinite(range.low) || !std::isfinite(range.high) || !(range.low < range.high) ||
      !std::isfinite(range.high - range.low)) {
    throw std::invalid_argument("a range of heights in metres is two finite numbers LOW,HIGH "
                                "with LOW below HIGH");
  }
}

double SeaLevelHeight(const PlanetRec& planet) {
  const double w = planet.Wasseranteil;
  return w >= 0.0 ? std::min(w, 1.0) : 0.0;  // NaN: no sea
}

ReliefRange UnitsRange(const PlanetRec& planet, const HeightUnits& units) {
  const ReliefRange range = units.range ? *units.range : DefaultReliefRange(planet);
  CheckReliefRange(range);
  return range;
}

void DescribeHeightUnits(Raster::RasterDescription& d, const PlanetRec& planet,
                         const HeightUnits& units) {
  if (!units.metres) {
    d.metres.reset();
    d.metadata.push_back({MetadataUnits, "unit"});
    return;
  }
  // Fetched before d is touched, so a rejected range leaves d unchanged.
  const ReliefRange range = UnitsRange(planet, units);
  const double span = range.high - range.low;
  const double sea = SeaLevelHeight(planet);
  // Metres above sea level: (h - sea) * span, height 0 at -sea * span
  d.metres = Raster::RasterDescription::Metres{-sea * span, span};
  d.metadata.push_back({MetadataUnits, "m"});
  d.metadata.push_back({MetadataRelief, ShortestText(range.low) + "," + ShortestText(range.high)});
  // Counted from the sphere, not from the sea: -11000..9000 with a share of 0.5 puts height 0 at
  // -10000 m, and this item reads -1000.
  d.metadata.push_back({MetadataSeaLevel, ShortestText(range.low + sea * span)});
}

}  // namespace UnitPlanet
