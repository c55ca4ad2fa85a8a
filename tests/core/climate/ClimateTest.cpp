/*
 * Tests the climate model on small synthetic planets whose right answer is known from their shape.
 * Height functions of longitude and latitude describe the ground, Climatise turns one into a
 * climate field on a cube-sphere grid, and the tests compare bands, strips or single cells of that
 * field. Winds, option checks, biome classes and the runoff curve are also called directly with
 * tabled cases. The grids use the same radius as the test planet, and the tests share no mutable
 * state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "climate/Climate.h"
#include "shading/CellShading.h"
#include "TestExecution.h"

using namespace Climate;
using UnitPlanet::Vector3D;

namespace {

// Radians in one degree: multiply by it to get radians, divide by it to get degrees.
constexpr double Degree = std::numbers::pi / 180.0;

// North is towards negative y, hence the sign: (0, -1, 0) gives atan2(1, 0), which is 90 degrees.
// The vector need not have unit length.
double LatitudeDeg(const Vector3D& d) {
  return std::atan2(-d.y, std::sqrt(d.x * d.x + d.z * d.z)) / Degree;
}
// Longitude 0 lies towards +z and 90 towards +x; the result runs from -180 to 180 and jumps at the
// date line.
double LongitudeDeg(const Vector3D& d) { return std::atan2(d.x, d.z) / Degree; }

// A temperate planet: 35 degrees C at the equator, -5 at the poles
UnitPlanet::PlanetRec Temperate() {
  UnitPlanet::PlanetRec p;
  p.Radius = 6371.0;
  p.MittlereTemperatur = 15.0;
  p.TemperaturDifferenz = 40.0;
  return p;
}

// The planet is fixed, so results differ only by ground, grid, threads and options. Two threads by
// default make ordinary tests take the parallel path too.
ClimateField Climatise(const Water::CubeSphere& grid, const Water::HeightSource& terrain, int threads = 2,
                 const ClimateOptions& options = {}) {
  return ComputeClimate(grid, terrain, Temperate(), testexec::Fast().WithThreads(threads), options);
}

// Sea 1000 m deep everywhere but a small island at the date line's equator
Water::FunctionHeights MostlySea() {
  // The island covers longitudes 175..180 only, because the longitudes beyond the date line are
  // negative.
  return Water::FunctionHeights([](const Vector3D& p) {
    return LongitudeDeg(p) > 175.0 && std::fabs(LatitudeDeg(p)) < 3.0 ? 100.0 : -1000.0;
  });
}

// A north-south ridge `metres` high (3000 by default) at longitude 0 in the
// westerlies (latitudes 35..55), on a strip of land 20 degrees wide
Water::FunctionHeights Ridge(double metres = 3000.0) {
  // `metres` is captured by value because the function is called after Ridge has returned.
  return Water::FunctionHeights([metres](const Vector3D& p) {
    const double lon = LongitudeDeg(p), lat = LatitudeDeg(p);
    if (std::fabs(lon) > 10.0 || lat < 35.0 || lat > 55.0) return -1000.0;
    // A bell curve over a base of 100 m: with 3000 m the crest is 3000, 2 degrees away it is 100 +
    // 2900 / e, about 1167, and at the strip's edge about 100.
    return 100.0 + (metres - 100.0) * std::exp(-(lon / 2.0) * (lon / 2.0));
  });
}

// Mean precipitation of the ridge's windward side (longitudes -8..-1) and
// of its lee (1..8), at latitudes 40..50
struct Sides {
  double windward, lee;
};
// The westerlies blow towards the east, so the negative longitudes are windward. The crest between
// -1 and 1 counts to neither side. The means are over cells, not weighted by area.
Sides RidgeSides(const Water::CubeSphere& grid, const std::vector<float>& values) {
  double windward = 0.0, lee = 0.0;
  int nWindward = 0, nLee = 0;
  for (std::size_t i = 0; i < grid.CellCount(); ++i) {
    const Vector3D d = grid.Centre(static_cast<Water::CellIndex>(i));
    const double lon = LongitudeDeg(d), lat = LatitudeDeg(d);
    if (lat < 40.0 || lat > 50.0) continue;
    if (lon > -8.0 && lon < -1.0) {
      windward += values[i];
      ++nWindward;
    } else if (lon > 1.0 && lon < 8.0) {
      lee += values[i];
      ++nLee;
    }
  }
  // These expectations do not stop the helper, so the divisors below are kept at 1 or more to
  // avoid 0 / 0.
  EXPECT_GT(nWindward, 0);
  EXPECT_GT(nLee, 0);
  return {windward / std::max(1, nWindward), lee / std::max(1, nLee)};
}

}  // namespace

TEST(Climate, ZonalPrecipitationPeaksAtTheEquatorAndDipsInTheSubtropics) {
  const Water::CubeSphere grid(96, 6371.0);
  const ClimateField f = Climatise(grid, MostlySea());
  // Means over bands of 5 degrees, -90..90
  std::vector<double> sum(36), count(36);
  for (std::size_t i = 0; i < grid.CellCount(); ++i) {
    const double lat = LatitudeDeg(grid.Centre(static_cast<Water::CellIndex>(i)));
    // Latitude 7 gives 97 / 5 = 19.4, so band 19, whose centre is 7.5. The upper clamp puts
    // latitude 90, which would give 36, into the last band.
    const auto b = static_cast<std::size_t>(std::clamp((lat + 90.0) / 5.0, 0.0, 35.0));
    sum[b] += f.precipitationMm[i];
    count[b] += 1.0;
  }
  std::vector<double> mean(36);
  // Each band needs at least one cell or its mean is NaN; at 96 cells a face side a cell is about
  // one degree wide, well below the band's 5.
  for (std::size_t b = 0; b < 36; ++b) mean[b] = sum[b] / count[b];
  auto centre = [](std::size_t b) { return -87.5 + 5.0 * static_cast<double>(b); };
  const auto peak = std::max_element(mean.begin(), mean.end()) - mean.begin();
  // Centres within 10 degrees are -7.5, -2.5, 2.5 and 7.5, so the peak may lie in one of the four
  // middle bands.
  EXPECT_LE(std::fabs(centre(static_cast<std::size_t>(peak))), 10.0);
  // In each hemisphere the lowest band of 5..60 degrees lies in 15..35
  for (const double side : {-1.0, 1.0}) {
    SCOPED_TRACE(side);
    std::size_t lowest = 0;
    double low = std::numeric_limits<double>::infinity();
    for (std::size_t b = 0; b < 36; ++b) {
      // Multiplying by the side mirrors the south onto positive latitudes, so the same limits
      // serve both hemispheres. The centres searched are 7.5 to 57.5.
      const double a = side * centre(b);
      if (a > 5.0 && a < 60.0 && mean[b] < low) {
        low = mean[b];
        lowest = b;
      }
    }
    const double a = side * centre(lowest);
    // Among the band centres this allows 17.5 to 32.5.
    EXPECT_GE(a, 15.0);
    EXPECT_LE(a, 35.0);
    EXPECT_LT(2.0 * low, mean[static_cast<std::size_t>(peak)]);
  }
}

TEST(Climate, RidgeInTheWesterliesIsWetWindwardAndDryInItsLee) {
  // A ridge of 3 km, and a wall of 9 km whose climb would rain out most of
  // the air's water in one step: its rain stays within the bound of a
  // step's rain (with the convergence's on top) and its lee stays dry
  const Water::CubeSphere grid(128, 6371.0);
  for (const double metres : {3000.0, 9000.0}) {
    SCOPED_TRACE(metres);
    const ClimateField f = Climatise(grid, Ridge(metres));
    const Sides s = RidgeSides(grid, f.precipitationMm);
    // Compared as a product, so a lee without any rain causes no division by zero.
    EXPECT_GE(s.windward, 2.0 * s.lee) << s.windward << " " << s.lee;
    EXPECT_LE(*std::max_element(f.precipitationMm.begin(), f.precipitationMm.end()),
              1.2 * MaxStepRainMm);
  }
}

TEST(Climate, TemperatureFallsByTheLapseRateWithHeight) {
  // Heights rising with longitude, 0..6000 m on land, sea west of 0
  const Water::FunctionHeights slope([](const Vector3D& p) {
    // At longitude 90 the ground is 3000 m high, so a lapse rate of 6.5 makes it 19.5 degrees
    // colder than sea level there.
    const double lon = LongitudeDeg(p);
    return lon < 0.0 ? -500.0 : lon / 180.0 * 6000.0;
  });
  const Water::CubeSphere grid(64, 6371.0);
  for (const double lapse : {6.5, 0.0, 9.8}) {
    SCOPED_TRACE(lapse);
    ClimateOptions o;
    o.lapseRateKPerKm = lapse;
    const ClimateField f = Climatise(grid, slope, 2, o);
    // Read from the same function and grid as the climate, so index i means the same cell in both.
    const Water::Ground g = Water::ReadGround(grid, slope, testexec::Fast());
    for (std::size_t i = 0; i < grid.CellCount(); ++i) {
      const Vector3D d = grid.Centre(static_cast<Water::CellIndex>(i));
      const double sea = UnitPlanet::CellTemperature(Temperate(), d);
      // Sea cells count as height 0: the floor at -500 m must not make them warmer.
      const double above = g.sea[i] ? 0.0 : std::max(0.0, static_cast<double>(g.metres[i]));
      // ASSERT stops at the first wrong cell instead of reporting up to 24576 of them.
      ASSERT_NEAR(f.temperatureC[i], sea - lapse * above / 1000.0, 1e-4) << i;
    }
  }
}

// Compares with no tolerance, so even a sum taken in another order on more threads, and rounded
// differently, fails.
TEST(Climate, SameBitsOnOneAndEightThreads) {
  const Water::CubeSphere grid(64, 6371.0);
  const ClimateField one = Climatise(grid, Ridge(), 1), eight = Climatise(grid, Ridge(), 8);
  EXPECT_EQ(one.temperatureC, eight.temperatureC);
  EXPECT_EQ(one.precipitationMm, eight.precipitationMm);
  EXPECT_EQ(one.biome, eight.biome);
}

TEST(Climate, WindsFollowTheThreeCells) {
  struct Case {
    double latitudeDeg, east, north;  // signs
  };
  // Positive is towards the east and the north. At latitude 10 the signs -1, -1 mean a wind
  // blowing south-west, to the equator; the southern cases flip only the north sign.
  const Case cases[] = {{10.0, -1, -1}, {-10.0, -1, 1}, {45.0, 1, 1},
                        {-45.0, 1, -1}, {75.0, -1, -1}, {-75.0, -1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.latitudeDeg);
    const Wind w = WindAt(c.latitudeDeg * Degree, ClimateOptions{});
    // The product is above 0 only if the wind has the expected sign; a calm of exactly 0 fails
    // too.
    EXPECT_GT(w.east * c.east, 0.0);
    EXPECT_GT(w.north * c.north, 0.0);
  }
  // Configurable cells: at 35 degrees trades when their limit is 40
  ClimateOptions wide;
  wide.tradeLimitDeg = 40.0;
  // The same latitude is tried under both limits, so the change of direction can come only from
  // the option.
  EXPECT_LT(WindAt(35.0 * Degree, wide).east, 0.0);
  EXPECT_GT(WindAt(35.0 * Degree, ClimateOptions{}).east, 0.0);
}

TEST(Climate, BadOptionsRefusedNamingTheOption) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    ClimateOptions options;
  };
  // The fields are lapse rate, trade-wind limit and polar front, in that order. A front at 39 is
  // above its trade-wind limit of 30 and still refused, so the two have to keep a distance. NaN
  // needs its own cases because each ordered comparison with it is false.
  const Case cases[] = {
      {"lapse rate", {-0.1, 30.0, 60.0}},  {"lapse rate", {20.5, 30.0, 60.0}},
      {"lapse rate", {nan, 30.0, 60.0}},   {"lapse rate", {inf, 30.0, 60.0}},
      {"trade-wind limit", {6.5, 9.0, 60.0}}, {"trade-wind limit", {6.5, 51.0, 70.0}},
      {"trade-wind limit", {6.5, nan, 60.0}}, {"polar front", {6.5, 30.0, 39.0}},
      {"polar front", {6.5, 30.0, 81.0}},  {"polar front", {6.5, 30.0, -inf}},
  };
  for (const Case& c : cases) {
    try {
      CheckOptions(c.options);
      // Reached only when nothing was thrown; an exception of another type leaves the loop and
      // fails the test.
      ADD_FAILURE() << c.what << " accepted";
    } catch (const std::invalid_argument& e) {
      const std::string text = e.what();
      // rfind from position 0 can match only at the start, so the message has to begin with the
      // option's name.
      EXPECT_EQ(text.rfind(c.what, 0), 0u) << text;
      EXPECT_EQ(text.find('\n'), std::string::npos);
    }
  }
  // The ends of the ranges are allowed: lapse rates 0 and 20, trade-wind limits 10 and 50, a front
  // at 80, and a front 10 degrees above the limit.
  for (const ClimateOptions ok : {ClimateOptions{0.0, 10.0, 20.0}, ClimateOptions{20.0, 50.0, 80.0}}) {
    EXPECT_NO_THROW(CheckOptions(ok));
  }
  // The computation refuses them too, before any work
  const Water::CubeSphere grid(64, 6371.0);
  EXPECT_THROW(Climatise(grid, MostlySea(), 1, ClimateOptions{nan, 30.0, 60.0}), std::invalid_argument);
}

TEST(Biomes, ClassesAtAndBesideEachBoundary) {
  struct Case {
    double t, p;
    Biome biome;
  };
  // A boundary belongs to the class above it, so each is tried at its value and just below: -12 is
  // tundra, -12 - 1e-9 is ice.
  const double e = 1e-9;
  // The rain limits depend on the temperature: 400, 900 and 2200 mm at 10 degrees but 600 and 2500
  // at 25. The last row fixes the result for a NaN temperature, which fails each comparison.
  const Case cases[] = {
      {-12.0 - e, 5000.0, Biome::Ice},       {-12.0, 5000.0, Biome::Tundra},
      {-5.0 - e, 1000.0, Biome::Tundra},     {-5.0, 1000.0, Biome::BorealForest},
      {-5.0, 250.0 - e, Biome::TemperateGrassland}, {-5.0, 250.0, Biome::BorealForest},
      {3.0 - e, 300.0, Biome::BorealForest}, {3.0, 300.0, Biome::TemperateGrassland},
      {10.0, 400.0 - e, Biome::TemperateGrassland}, {10.0, 400.0, Biome::Woodland},
      {10.0, 900.0 - e, Biome::Woodland},    {10.0, 900.0, Biome::TemperateSeasonalForest},
      {10.0, 2200.0 - e, Biome::TemperateSeasonalForest},
      {10.0, 2200.0, Biome::TemperateRainForest},
      {20.0 - e, 2200.0, Biome::TemperateRainForest}, {20.0, 2200.0, Biome::TropicalSeasonalForest},
      {20.0 - e, 300.0, Biome::TemperateGrassland}, {20.0, 300.0, Biome::SubtropicalDesert},
      {25.0, 600.0 - e, Biome::SubtropicalDesert}, {25.0, 600.0, Biome::TropicalSeasonalForest},
      {25.0, 2500.0 - e, Biome::TropicalSeasonalForest}, {25.0, 2500.0, Biome::TropicalRainForest},
      {60.0, 0.0, Biome::SubtropicalDesert}, {-80.0, 0.0, Biome::Ice},
      {std::numeric_limits<double>::quiet_NaN(), 100.0, Biome::Tundra},
  };
  for (const Case& c : cases) {
    // to_string prints six decimals, so a case just below a boundary shows the same numbers as the
    // one on it; the expected biome tells them apart.
    SCOPED_TRACE(std::to_string(c.t) + " C, " + std::to_string(c.p) + " mm");
    EXPECT_EQ(LandBiome(c.t, c.p), c.biome);
    // Sea wins over temperature and rain, whatever class the land would have.
    EXPECT_EQ(CellBiome(true, c.t, c.p), Biome::Sea);
  }
  // Every class has its own name and the table lists them in class order
  for (std::size_t i = 0; i < BiomeInfos.size(); ++i) {
    // The position equals the enum's value, which lets the table be indexed by class.
    EXPECT_EQ(static_cast<std::size_t>(BiomeInfos[i].biome), i);
    // Comparing with the earlier entries covers each pair once; STRNE compares the text and not
    // the pointers.
    for (std::size_t j = 0; j < i; ++j) EXPECT_STRNE(BiomeInfos[i].name, BiomeInfos[j].name);
  }
}

TEST(Climate, RunoffFollowsBudykosCurve) {
  struct Case {
    double p, e, runoff;
  };
  // Fu's curve with w = 2.6: all runs off without evaporation, nothing
  // without rain, (2^(1/2.6) - 1) p where they are equal, little where the
  // air could take up far more than falls
  const Case cases[] = {{800.0, 0.0, 800.0},
                        {0.0, 1500.0, 0.0},
                        {1000.0, 1000.0, 1000.0 * (std::pow(2.0, 1.0 / 2.6) - 1.0)},
                        {200.0, 2000.0, 2000.0 * (std::pow(1.0 + std::pow(0.1, 2.6), 1.0 / 2.6) - 1.0)}};
  // The third case comes to about 305.5 mm and the last to about 1.93 mm. The tolerance grows with
  // the expected runoff, and the added 1 keeps it above 0 where none is expected.
  for (const Case& c : cases) {
    EXPECT_NEAR(RunoffMm(c.p, c.e), c.runoff, 1e-9 * (1.0 + c.runoff)) << c.p << " " << c.e;
  }
  // The limit is 4 mm, against about 1.93 from the curve.
  EXPECT_LT(RunoffMm(200.0, 2000.0), 0.02 * 200.0);
  EXPECT_NEAR(PotentialEvaporationMm(25.0), 1200.0, 1e-9);
  EXPECT_LT(PotentialEvaporationMm(0.0), 0.25 * PotentialEvaporationMm(25.0));
}

TEST(Climate, RidgesLeeRunsOffLessThanItsWindwardSide) {
  const Water::CubeSphere grid(128, 6371.0);
  const ClimateField f = Climatise(grid, Ridge());
  Water::DrainageOptions o;
  FeedDrainage(f, o);
  // The sizes are asserted first because the loop indexes both the options and the rain by cell.
  ASSERT_EQ(o.cellRunoffMm.size(), grid.CellCount());
  ASSERT_EQ(o.lakeEvaporationMm.size(), grid.CellCount());
  double windward = 0.0, lee = 0.0;
  for (std::size_t i = 0; i < grid.CellCount(); ++i) {
    // Runoff is rain less evaporation, so it can be neither more than the rain nor negative.
    ASSERT_LE(o.cellRunoffMm[i], f.precipitationMm[i]) << i;
    ASSERT_GE(o.cellRunoffMm[i], 0.0f) << i;
    const Vector3D d = grid.Centre(static_cast<Water::CellIndex>(i));
    const double lon = LongitudeDeg(d), lat = LatitudeDeg(d);
    if (lat < 40.0 || lat > 50.0) continue;
    // Sums serve as well as means here, since both strips are 7 degrees wide at the same
    // latitudes.
    if (lon > -8.0 && lon < -1.0) windward += o.cellRunoffMm[i];
    if (lon > 1.0 && lon < 8.0) lee += o.cellRunoffMm[i];
  }
  // A stronger contrast than the factor of 2 asked of the rain: on the curve, scarce rain leaves a
  // smaller share to run off.
  EXPECT_GT(windward, 3.0 * lee) << windward << " " << lee;
}
