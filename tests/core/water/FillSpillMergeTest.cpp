#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "planet/Random.h"
#include "planet/UnitPlanet.h"
#include "WaterFields.h"
#include "water/Channels.h"
#include "water/FillSpillMerge.h"

using namespace Water;
using namespace waterfields;

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double SecondsPerYear = 365.25 * 86400.0;
const Vector3D Pole{0.0, 0.0, 1.0};

double FlowM3s(double km2, double mmPerYear) { return km2 * 1.0e3 * mmPerYear / SecondsPerYear; }

// Runoff and lake evaporation per cell, Fill-Spill-Merge on
DrainageOptions Balance(std::vector<float> runoffMm, float evaporationMm) {
  DrainageOptions o;
  o.lakeEvaporationMm.assign(runoffMm.size(), evaporationMm);
  o.cellRunoffMm = std::move(runoffMm);
  o.fillSpillMerge = true;
  return o;
}

Drainage Drain(const CubeSphere& grid, const HeightSource& terrain, const DrainageOptions& o,
               int threads = 1) {
  return ComputeDrainage(grid, terrain, Exec::Execution().WithThreads(threads), o);
}

// Runoff `mm` on the cells within `radius` of `centre`, none elsewhere
std::vector<float> RunoffNear(const CubeSphere& grid, Vector3D centre, double radius, float mm) {
  std::vector<float> r(grid.CellCount(), 0.0f);
  for (std::size_t i = 0; i < r.size(); ++i) {
    if (Angle(grid.Centre(static_cast<CellIndex>(i)), centre) < radius) r[i] = mm;
  }
  return r;
}

// The land's water in, m^3/s, against where it goes: the lakes'
// evaporation, the sea and what terminal lakes hold
void ExpectMassBalance(const CubeSphere& grid, const Drainage& d,
                       const std::vector<float>& runoffMm) {
  double in = 0.0, out = 0.0;
  for (std::size_t i = 0; i < grid.CellCount(); ++i) {
    if (d.sea[i]) continue;
    in += FlowM3s(grid.AreaKm2(static_cast<CellIndex>(i)), runoffMm[i]);
    const CellIndex down = d.downstream[i];
    if (down != NoCell && d.sea[down]) out += d.dischargeM3s[i];
  }
  for (const Lake& lake : d.lakes) {
    EXPECT_NEAR(lake.inflowM3s, lake.evaporationM3s + lake.spillM3s, 1e-12 * lake.inflowM3s);
    EXPECT_GE(lake.evaporationM3s, 0.0);
    out += lake.evaporationM3s + (lake.terminal ? lake.spillM3s : 0.0);
  }
  EXPECT_NEAR(out, in, 1e-9 * in);
}

// A round bowl at the pole, its ground 100 m + 2000 m times the square of
// the angle from the pole, to a rim 0.5 radians out at 600 m, then down
// to the sea
FunctionHeights RoundBowl() {
  return FunctionHeights([](const Vector3D& p) {
    const double a = Angle(p, Pole);
    return a < 0.5 ? 100.0 + 2000.0 * a * a : 600.0 - 4000.0 * (a - 0.5);
  });
}

// The bowl's water at depth `depth` over its bottom: the cap it covers
// (radians) and its volume, m^3, on a sphere of radius r km
struct BowlWater {
  double angle, volumeM3;
};
BowlWater RoundBowlWater(double depth, double rKm) {
  const double a = std::sqrt(depth / 2000.0), r2 = rKm * rKm * 1.0e6;
  // The integral of (depth - 2000 t^2) 2 pi r^2 sin t dt over 0..a
  const double integral = 2.0 * a * std::sin(a) - a * a * std::cos(a) + 2.0 * std::cos(a) - 2.0;
  return {a, 2.0 * Pi * r2 * (depth * (1.0 - std::cos(a)) - 2000.0 * integral)};
}

// The one lake of a drainage whose area is the largest
const Lake& LargestLake(const Drainage& d) {
  return *std::max_element(d.lakes.begin(), d.lakes.end(),
                           [](const Lake& a, const Lake& b) { return a.areaKm2 < b.areaKm2; });
}

}  // namespace

TEST(FillSpillMerge, BowlFillsToWhereInflowAndEvaporationBalance) {
  // Runoff on the bowl's middle, 1000 mm of evaporation over its water:
  // the water covers the cap whose evaporation is the inflow, to the depth
  // and volume of that cap, within 1%; far more inflow fills it and spills
  // the rest, far less leaves a salt flat
  const CubeSphere grid(128, 6371.0);
  const FunctionHeights bowl = RoundBowl();
  struct Case {
    const char* name;
    float runoffMm;
    LakeWater water;
  };
  const Case cases[] = {{"balanced", 4000.0f, LakeWater::Partial},
                        {"spilling", 40000.0f, LakeWater::Full},
                        {"salt flat", 0.001f, LakeWater::Dry}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> runoff = RunoffNear(grid, Pole, 0.2, c.runoffMm);
    const Drainage d = Drain(grid, bowl, Balance(runoff, 1000.0f));
    ExpectMassBalance(grid, d, runoff);
    const Lake& lake = LargestLake(d);
    EXPECT_EQ(lake.water, c.water);
    EXPECT_EQ(lake.dry, c.water == LakeWater::Dry);
    double in = 0.0;
    for (std::size_t i = 0; i < runoff.size(); ++i) {
      in += FlowM3s(grid.AreaKm2(static_cast<CellIndex>(i)), runoff[i]);
    }
    EXPECT_NEAR(lake.inflowM3s, in, 1e-12 * in);
    const double evaporationM3sPerKm2 = FlowM3s(1.0, 1000.0);
    if (c.water == LakeWater::Partial) {
      const double cap = lake.inflowM3s / evaporationM3sPerKm2;
      const double angle = std::acos(1.0 - cap / (2.0 * Pi * 6371.0 * 6371.0));
      const double depth = 2000.0 * angle * angle;
      EXPECT_NEAR(lake.levelM - 100.0, depth, 0.01 * depth);
      EXPECT_NEAR(lake.volumeM3, RoundBowlWater(depth, 6371.0).volumeM3,
                  0.01 * lake.volumeM3);
      EXPECT_EQ(lake.spillM3s, 0.0);
      // Wet exactly below the level, all of it drawn at the level
      for (std::size_t i = 0; i < grid.CellCount(); ++i) {
        if (d.lake[i] != d.lake[grid.CellAt(Pole)]) continue;
        const bool below = d.metres[i] < lake.levelM;
        ASSERT_EQ(d.Wet(static_cast<CellIndex>(i)), below) << i;
        if (below) {
          ASSERT_EQ(d.WaterSurfaceM(static_cast<CellIndex>(i)), static_cast<float>(lake.levelM));
        }
      }
    } else if (c.water == LakeWater::Full) {
      EXPECT_EQ(lake.levelM, lake.surfaceM);
      EXPECT_NEAR(lake.spillM3s, lake.inflowM3s - evaporationM3sPerKm2 * lake.areaKm2,
                  1e-9 * lake.inflowM3s);
      EXPECT_GT(lake.spillM3s, 0.0);
    } else {
      EXPECT_EQ(lake.volumeM3, 0.0);
      EXPECT_EQ(lake.wetKm2, 0.0);
      EXPECT_EQ(lake.spillM3s, 0.0);
      EXPECT_NEAR(lake.levelM, 100.0, 1.0);
    }
  }
}

TEST(FillSpillMerge, MapsDrawAPartialLakeAtItsLevel) {
  // On a map, the bowl's cells under its water are lake at the water's
  // level, the others its dry ground as it is; without Fill-Spill-Merge
  // the whole bowl is lake at its spill height
  const CubeSphere grid(128, 6371.0);
  const FunctionHeights bowl = RoundBowl();
  const Drainage full = Drain(grid, bowl, {});
  const Drainage partial = Drain(grid, bowl, Balance(RunoffNear(grid, Pole, 0.2, 4000.0f), 1000.0f));
  const double minArea = 10.0 * grid.AreaKm2(0), mapCell = 0.5 * Pi / grid.N();
  const Channels fullMap(grid, full, minArea, mapCell), partialMap(grid, partial, minArea, mapCell);
  const std::int32_t id = full.lake[grid.CellAt(Pole)];
  int wet = 0, dry = 0;
  for (std::size_t i = 0; i < grid.CellCount(); ++i) {
    if (full.lake[i] != id) continue;
    const auto c = static_cast<CellIndex>(i);
    const Vector3D p = grid.Centre(c);
    const double ground = full.metres[i] + 1.0;
    const WaterCell f = fullMap.At(p, ground), w = partialMap.At(p, ground);
    ASSERT_TRUE(f.lake) << i;
    ASSERT_EQ(f.metres, full.filled[i]) << i;
    ASSERT_EQ(w.lake, partial.Wet(c)) << i;
    ASSERT_FALSE(w.river) << i;
    ASSERT_EQ(w.metres, w.lake ? partial.waterLevel[i] : ground) << i;
    ++(w.lake ? wet : dry);
  }
  EXPECT_GT(wet, 100);
  EXPECT_GT(dry, 100);
}

TEST(FillSpillMerge, BowlVolumeFollowsItsShape) {
  // The hierarchy of the bowl: one pit, and one depression up to the rim;
  // its volume against the paraboloid's at three depths
  const CubeSphere grid(128, 6371.0);
  const Drainage d = Drain(grid, RoundBowl(), {});
  const DepressionHierarchy h = BuildDepressions(grid, d);
  const std::int32_t id = d.lake[grid.CellAt(Pole)];
  ASSERT_GE(id, 0);
  ASSERT_EQ(h.roots[static_cast<std::size_t>(id)].size(), 1u);
  const std::int32_t root = h.roots[static_cast<std::size_t>(id)][0];
  EXPECT_EQ(h.depressions[static_cast<std::size_t>(root)].children[0], -1);
  EXPECT_FLOAT_EQ(h.depressions[static_cast<std::size_t>(root)].top,
                  static_cast<float>(d.lakes[static_cast<std::size_t>(id)].surfaceM));
  for (const double depth : {50.0, 200.0, 450.0}) {
    SCOPED_TRACE(depth);
    const double v = RoundBowlWater(depth, 6371.0).volumeM3;
    EXPECT_NEAR(VolumeM3(grid, d, h, root, 100.0 + depth), v, 0.01 * v);
  }
}

namespace {

// Two pits in a ringed basin at the pole: A (deeper) and B on either side
// of the pole along x, meeting at a saddle near the pole about 587 m
// high; the basin's floor rises gently outward to a ring whose lowest
// point, at azimuth pi, is 650 m; the sea beyond
const Vector3D PitA = Normalized(std::sin(0.2), 0.0, std::cos(0.2));
const Vector3D PitB = Normalized(-std::sin(0.2), 0.0, std::cos(0.2));
FunctionHeights TwoPits() {
  return FunctionHeights([](const Vector3D& p) {
    const double a = Angle(p, Pole), da = Angle(p, PitA), db = Angle(p, PitB);
    const double ring = 700.0 + 50.0 * std::cos(std::atan2(p.y, p.x));
    if (a >= 0.5) return ring - 5000.0 * (a - 0.5);
    if (a >= 0.45) return ring;
    return 600.0 + 100.0 * a - 400.0 * std::exp(-da * da / 0.01) -
           300.0 * std::exp(-db * db / 0.01);
  });
}

}  // namespace

TEST(FillSpillMerge, TwoPitsFillApartThenSpillThenMerge) {
  const CubeSphere grid(128, 6371.0);
  const FunctionHeights ground = TwoPits();
  // The hierarchy: the lake's root holds a depression whose two children
  // are the pits, meeting at the saddle
  const Drainage plain = Drain(grid, ground, {});
  const std::int32_t id = plain.lake[grid.CellAt(Pole)];
  ASSERT_GE(id, 0);
  const DepressionHierarchy h = BuildDepressions(grid, plain);
  const auto& deps = h.depressions;
  const std::int32_t pitA = h.pitOf[grid.CellAt(PitA)], pitB = h.pitOf[grid.CellAt(PitB)];
  ASSERT_NE(pitA, pitB);
  const std::int32_t meet = deps[static_cast<std::size_t>(pitA)].parent;
  ASSERT_EQ(meet, deps[static_cast<std::size_t>(pitB)].parent);
  const float saddle = deps[static_cast<std::size_t>(meet)].bottom;
  EXPECT_NEAR(saddle, 587.0, 3.0);
  EXPECT_EQ(deps[static_cast<std::size_t>(pitA)].top, saddle);
  EXPECT_EQ(h.roots[static_cast<std::size_t>(id)].size(), 1u);

  // Each pit's evaporation at the saddle, and the lake's at its surface,
  // from the ground (1000 mm a year over the cells below)
  double pitAtSaddle[2] = {0.0, 0.0}, whole = 0.0;
  for (std::size_t i = 0; i < grid.CellCount(); ++i) {
    if (plain.lake[i] != id) continue;
    const double e = FlowM3s(grid.AreaKm2(static_cast<CellIndex>(i)), 1000.0);
    whole += e;
    if (plain.metres[i] < saddle) pitAtSaddle[grid.Centre(static_cast<CellIndex>(i)).x > 0 ? 0 : 1] += e;
  }
  // Runoff on the cells around pit A alone, as a share of those figures
  double aroundA = 0.0;
  const std::vector<float> unit = RunoffNear(grid, PitA, 0.05, 1.0f);
  for (std::size_t i = 0; i < unit.size(); ++i) {
    aroundA += FlowM3s(grid.AreaKm2(static_cast<CellIndex>(i)), unit[i]);
  }
  struct Case {
    const char* name;
    double inflowM3s;
    LakeWater water;
    bool aFull, bWet, merged;
  };
  const double a = pitAtSaddle[0], b = pitAtSaddle[1];
  const Case cases[] = {
      {"A alone", 0.5 * a, LakeWater::Partial, false, false, false},
      {"A spills into B", a + 0.5 * b, LakeWater::Partial, true, true, false},
      {"merged", a + b + 0.5 * (whole - a - b), LakeWater::Partial, true, true, true},
      {"full", 2.0 * whole, LakeWater::Full, true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> runoff =
        RunoffNear(grid, PitA, 0.05, static_cast<float>(c.inflowM3s / aroundA));
    const Drainage d = Drain(grid, ground, Balance(runoff, 1000.0f));
    ExpectMassBalance(grid, d, runoff);
    const Lake& lake = d.lakes[static_cast<std::size_t>(id)];
    EXPECT_EQ(lake.water, c.water);
    EXPECT_NEAR(lake.inflowM3s, c.inflowM3s, 1e-6 * c.inflowM3s);
    const float levelA = d.WaterSurfaceM(grid.CellAt(PitA));
    const float levelB = d.WaterSurfaceM(grid.CellAt(PitB));
    EXPECT_TRUE(d.Wet(grid.CellAt(PitA)));
    EXPECT_EQ(d.Wet(grid.CellAt(PitB)), c.bWet);
    if (c.merged) {
      EXPECT_GT(levelA, saddle);
      EXPECT_EQ(levelA, levelB);
    } else {
      EXPECT_EQ(levelA == saddle, c.aFull);
      EXPECT_LE(levelA, saddle);
      if (c.bWet) {
        EXPECT_LT(levelB, saddle);
      }
    }
    // What the wet cells evaporate is the inflow, to within the cells of
    // the one height the level stands in: two, the ground being mirrored
    // across y = 0
    double wet = 0.0, cell = 0.0;
    for (std::size_t i = 0; i < grid.CellCount(); ++i) {
      const double e = FlowM3s(grid.AreaKm2(static_cast<CellIndex>(i)), 1000.0);
      cell = std::max(cell, e);
      if (d.Wet(static_cast<CellIndex>(i))) wet += e;
    }
    if (c.water == LakeWater::Partial) {
      EXPECT_LE(wet, lake.inflowM3s);
      EXPECT_GT(wet, lake.inflowM3s - 2.0 * cell);
    } else {
      EXPECT_NEAR(wet, whole, 1e-9 * whole);
    }
  }
}

namespace {

// A slope falling toward +x into the sea, with a pit high on it (A) and
// one below it (B), in line: what A spills runs down into B
FunctionHeights TwoPitsOnASlope() {
  return FunctionHeights([](const Vector3D& p) {
    if (p.z < 0.6) return -500.0;
    const double x = std::atan(p.x / p.z), y = std::atan(p.y / p.z);
    const double da = (x + 0.25) * (x + 0.25) + y * y, db = (x - 0.15) * (x - 0.15) + y * y;
    return 1500.0 - 2000.0 * x - 600.0 * std::exp(-da / 0.005) - 600.0 * std::exp(-db / 0.005);
  });
}

}  // namespace

TEST(FillSpillMerge, FullLakeSpillsIntoTheNextDownstream) {
  const CubeSphere grid(128, 6371.0);
  const FunctionHeights ground = TwoPitsOnASlope();
  const Vector3D a = Normalized(std::tan(-0.25), 0.0, 1.0), b = Normalized(std::tan(0.15), 0.0, 1.0);
  struct Case {
    const char* name;
    float runoffMm;
    LakeWater upper, lower;
  };
  const Case cases[] = {{"upper partial, lower dry", 300.0f, LakeWater::Partial, LakeWater::Dry},
                        {"upper full, lower partial", 4000.0f, LakeWater::Full, LakeWater::Partial},
                        {"both full", 1.0e6f, LakeWater::Full, LakeWater::Full}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Runoff on the upper pit's side alone: the lower lake has only what
    // the upper one spills
    const std::vector<float> runoff = RunoffNear(grid, a, 0.04, c.runoffMm);
    const Drainage d = Drain(grid, ground, Balance(runoff, 1000.0f));
    ExpectMassBalance(grid, d, runoff);
    ASSERT_GE(d.lake[grid.CellAt(a)], 0);
    ASSERT_GE(d.lake[grid.CellAt(b)], 0);
    const Lake& upper = d.lakes[static_cast<std::size_t>(d.lake[grid.CellAt(a)])];
    const Lake& lower = d.lakes[static_cast<std::size_t>(d.lake[grid.CellAt(b)])];
    EXPECT_EQ(upper.water, c.upper);
    EXPECT_EQ(lower.water, c.lower);
    EXPECT_EQ(lower.inflowM3s, upper.spillM3s);
    // The river from the upper lake's outlet carries its spill; the one
    // below the lower lake carries the lower's
    EXPECT_EQ(d.dischargeM3s[d.downstream[upper.outlet]], upper.spillM3s);
    EXPECT_EQ(d.dischargeM3s[upper.outlet], upper.spillM3s);
    EXPECT_EQ(d.dischargeM3s[lower.outlet], lower.spillM3s);
  }
}

TEST(FillSpillMerge, TerminalLakeKeepsWhatItCannotEvaporate) {
  // A planet without sea: two polar basins behind an equatorial ridge
  // lowest at -x; the north's bottom is the planet's lowest, so the flood
  // makes it the terminal lake, the south a lake spilling into it. Under
  // 500 mm of runoff everywhere and no evaporation both are full, the
  // south spilling all it gets and the north keeping all the planet's
  // water; with evaporation the north stands lower than its surface, with
  // far more it is a salt flat
  const FunctionHeights basins([](const Vector3D& p) {
    const double a = Angle(p, Pole);
    return 1500.0 - 1000.0 * std::cos(2.0 * a) + 200.0 * p.x - 50.0 * p.z;
  });
  const CubeSphere grid(64, 6371.0);
  const std::vector<float> runoff(grid.CellCount(), 500.0f);
  const Drainage plain = Drain(grid, basins, {});
  const std::int32_t north = plain.lake[grid.CellAt(Pole)];
  const std::int32_t south = plain.lake[grid.CellAt(Vector3D{0.0, 0.0, -1.0})];
  ASSERT_GE(north, 0);
  ASSERT_GE(south, 0);
  ASSERT_TRUE(plain.lakes[static_cast<std::size_t>(north)].terminal);
  ASSERT_FALSE(plain.lakes[static_cast<std::size_t>(south)].terminal);
  const double all = FlowM3s(plain.summary.landKm2, 500.0);
  const auto evaporation = static_cast<float>(
      4.0 * 500.0 * plain.summary.landKm2 / plain.lakes[static_cast<std::size_t>(north)].areaKm2);
  struct Case {
    const char* name;
    float evaporationMm;
    LakeWater north;
  };
  for (const Case& c : {Case{"no evaporation", 0.0f, LakeWater::Full},
                        Case{"evaporation", evaporation, LakeWater::Partial},
                        Case{"far more", 5.0e8f, LakeWater::Dry}}) {
    SCOPED_TRACE(c.name);
    const Drainage d = Drain(grid, basins, Balance(runoff, c.evaporationMm));
    ExpectMassBalance(grid, d, runoff);
    const Lake& n = d.lakes[static_cast<std::size_t>(north)];
    const Lake& s = d.lakes[static_cast<std::size_t>(south)];
    EXPECT_EQ(n.water, c.north);
    if (c.north == LakeWater::Full) {
      EXPECT_EQ(s.water, LakeWater::Full);
      EXPECT_EQ(s.spillM3s, s.inflowM3s);
      EXPECT_NEAR(n.inflowM3s, all, 1e-9 * all);
      EXPECT_EQ(n.spillM3s, n.inflowM3s);
    } else {
      EXPECT_LT(n.levelM, n.surfaceM);
      EXPECT_EQ(n.spillM3s, 0.0);
    }
  }
}

TEST(FillSpillMerge, WithoutEvaporationEveryLakeIsFullAsBefore) {
  // A planet's lakes under its uniform runoff, given cell by cell with no
  // evaporation: all full at their spill heights, the rivers carrying what
  // they carry without, on 1 and 8 threads alike
  UnitPlanet::PlanetRec planet;
  RandomGenerator rng(5);
  UnitPlanet::RandomPlanet(planet, rng);
  const CubeSphere grid(64, planet.Radius);
  const Exec::Execution one = Exec::Execution().WithThreads(1);
  const PlanetHeights terrain(planet, grid.N(), one);
  DrainageOptions uniform;
  uniform.cellRunoffMm.assign(grid.CellCount(), 500.0f);
  DrainageOptions fsm = uniform;
  fsm.fillSpillMerge = true;
  const Drainage before = ComputeDrainage(grid, terrain, one, uniform);
  const Drainage after = ComputeDrainage(grid, terrain, one, fsm);
  ASSERT_GT(after.lakes.size(), 3u);
  EXPECT_TRUE(before.waterLevel.empty());
  for (const Lake& lake : after.lakes) {
    EXPECT_EQ(lake.water, LakeWater::Full);
    EXPECT_EQ(lake.levelM, lake.surfaceM);
    EXPECT_EQ(lake.spillM3s, lake.inflowM3s);
  }
  for (std::size_t i = 0; i < grid.CellCount(); ++i) {
    const auto c = static_cast<CellIndex>(i);
    ASSERT_EQ(after.Wet(c), before.Wet(c) && after.metres[i] < after.filled[i]) << i;
    if (after.lake[i] >= 0) {
      ASSERT_EQ(after.WaterSurfaceM(c), before.filled[i]) << i;
    }
    if (after.lake[i] < 0 && !after.sea[i]) {
      ASSERT_NEAR(after.dischargeM3s[i], before.dischargeM3s[i], 1e-9 * before.dischargeM3s[i]) << i;
    }
  }
  const Drainage eight = ComputeDrainage(grid, terrain, Exec::Execution::Best().WithThreads(8), fsm);
  EXPECT_EQ(eight.dischargeM3s, after.dischargeM3s);
}

TEST(FillSpillMerge, PlanetsWaterBalancesAndRepeatsOnAnyThreads) {
  // A dry climate on real ground: lakes full, partial and dry, the water
  // in equal to what evaporates and reaches the sea, the same bits on 1 and
  // 8 threads
  for (const std::uint64_t seed : {5u, 17u}) {
    SCOPED_TRACE(seed);
    UnitPlanet::PlanetRec planet;
    RandomGenerator rng(seed);
    UnitPlanet::RandomPlanet(planet, rng);
    const CubeSphere grid(64, planet.Radius);
    const Exec::Execution one = Exec::Execution().WithThreads(1);
    const PlanetHeights terrain(planet, grid.N(), one);
    std::vector<float> runoff(grid.CellCount());
    for (std::size_t i = 0; i < runoff.size(); ++i) {
      runoff[i] = static_cast<float>(400.0 * (1.0 + std::sin(7.0 * grid.Centre(static_cast<CellIndex>(i)).x)));
    }
    const DrainageOptions o = Balance(runoff, 2500.0f);
    const Drainage d = ComputeDrainage(grid, terrain, one, o);
    const Drainage eight = ComputeDrainage(grid, terrain, Exec::Execution::Best().WithThreads(8), o);
    ExpectMassBalance(grid, d, runoff);
    EXPECT_EQ(d.dischargeM3s, eight.dischargeM3s);
    ASSERT_EQ(d.waterLevel.size(), eight.waterLevel.size());
    EXPECT_EQ(std::memcmp(d.waterLevel.data(), eight.waterLevel.data(),
                          d.waterLevel.size() * sizeof(float)),
              0);
    int notFull = 0;
    for (std::size_t i = 0; i < d.lakes.size(); ++i) {
      const Lake& lake = d.lakes[i];
      EXPECT_EQ(lake.levelM, eight.lakes[i].levelM);
      EXPECT_EQ(lake.volumeM3, eight.lakes[i].volumeM3);
      // Water up to the level, never above the spill height; only a full
      // lake spills
      EXPECT_LE(lake.levelM, lake.surfaceM);
      if (lake.water != LakeWater::Full) {
        ++notFull;
        EXPECT_EQ(lake.spillM3s, 0.0);
        EXPECT_LT(lake.wetKm2, lake.areaKm2);
      }
    }
    EXPECT_GT(notFull, 0);
  }
}
