/*
 * Checks how a planet's radius and an optional given range decide the metres that relief heights
 * span, and which ranges are refused with std::invalid_argument. Both tests walk a table of cases
 * over one planet, setting its radius anew for each row. An empty optional as the expected range
 * means that the call must throw.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "TestPlanets.h"
#include "terrain/Relief.h"

using namespace Terrain;
using UnitPlanet::PlanetRec;

namespace {

using testplanets::Turned;

}  // namespace

TEST(Relief, DefaultRangeOfMetresFollowsTheRadius) {
  PlanetRec planet = Turned();
  struct Case {
    double radius;
    std::optional<ReliefRange> range;  // none: refused
  };
  // The default scales with the radius: twice 6371 km gives twice the metres at both ends. At
  // 1e308 the ends would be about -1.7e308 and 1.4e308, each still finite, but their difference
  // overflows.
  const Case cases[] = {
      {6371.0, ReliefRange{-11000.0, 9000.0}},
      {12742.0, ReliefRange{-22000.0, 18000.0}},
      {0.0, std::nullopt},
      {-6371.0, std::nullopt},
      {std::nan(""), std::nullopt},
      {1e308, std::nullopt},  // a span of metres beyond a double
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    planet.Radius = c.radius;
    if (c.range) {
      const ReliefRange got = DefaultReliefRange(planet);
      EXPECT_DOUBLE_EQ(got.low, c.range->low);
      EXPECT_DOUBLE_EQ(got.high, c.range->high);
    } else {
      EXPECT_THROW(DefaultReliefRange(planet), std::invalid_argument);
    }
  }
  // The sea level of a water share outside 0..1, or none
  for (const auto& [share, height] : std::vector<std::pair<double, double>>{
           {0.5, 0.5}, {-1.0, 0.0}, {7.0, 1.0}, {std::nan(""), 0.0}}) {
    // The radius is still 1e308 from the last case above; the sea level must not depend on it.
    planet.Wasseranteil = share;
    EXPECT_EQ(SeaLevelHeight(planet), height) << share;
  }
}

TEST(Relief, RangesOfMetresAreCheckedWhetherGivenOrDefault) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double radius;                      // km
    std::optional<ReliefRange> given;   // none: the planet's default
    std::optional<ReliefRange> range;   // none: refused
  };
  const Case cases[] = {
      {"default", 6371.0, std::nullopt, ReliefRange{-11000.0, 9000.0}},
      {"given wins", 6371.0, ReliefRange{-5.0, 7.0}, ReliefRange{-5.0, 7.0}},
      {"given, no radius", 0.0, ReliefRange{-5.0, 7.0}, ReliefRange{-5.0, 7.0}},
      {"default, no radius", 0.0, std::nullopt, std::nullopt},
      {"reversed", 6371.0, ReliefRange{7.0, -5.0}, std::nullopt},
      {"empty", 6371.0, ReliefRange{3.0, 3.0}, std::nullopt},
      {"not a number", 6371.0, ReliefRange{std::nan(""), 1.0}, std::nullopt},
      {"infinite", 6371.0, ReliefRange{-inf, 1.0}, std::nullopt},
      {"span beyond a double", 6371.0, ReliefRange{-1e308, 1e308}, std::nullopt},
  };
  PlanetRec planet = Turned();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    planet.Radius = c.radius;
    // Only a given range can be checked by itself; rows without one go straight to UnitsRange,
    // which must fall back on the radius.
    if (c.given) {
      if (c.range) {
        EXPECT_NO_THROW(CheckReliefRange(*c.given));
      } else {
        EXPECT_THROW(CheckReliefRange(*c.given), std::invalid_argument);
      }
    }
    const HeightUnits units{true, c.given};
    if (c.range) {
      // Compared exactly, so the default at 6371 km must come out without any rounding error.
      EXPECT_EQ(UnitsRange(planet, units), *c.range);
    } else {
      EXPECT_THROW(UnitsRange(planet, units), std::invalid_argument);
    }
  }
  planet.Radius = 1000.0;
  EXPECT_EQ(RadiusMetres(planet), 1e6);
}
