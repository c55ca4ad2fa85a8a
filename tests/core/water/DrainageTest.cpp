#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <numbers>
#include <queue>
#include <utility>
#include <vector>

#include "planet/Random.h"
#include "planet/UnitPlanet.h"
#include "TestExecution.h"
#include "WaterFields.h"
#include "water/Drainage.h"

using namespace Water;
using namespace waterfields;

namespace {

constexpr double Pi = std::numbers::pi;

Drainage Drain(const CubeSphere& grid, const HeightSource& terrain, int threads = 1,
               DrainageOptions options = {}) {
  return ComputeDrainage(grid, terrain, Exec::Execution().WithThreads(threads), options);
}

// What holds for every drainage: filled at or above the ground; lakes flat
// at their spill height above the ground; every land cell reaches the sea
// or a terminal sink along non-increasing filled heights; the areas of the
// outlets add up to the land
void ExpectDrains(const CubeSphere& grid, const Drainage& d) {
  const std::size_t cells = grid.CellCount();
  ASSERT_EQ(d.stack.size(), static_cast<std::size_t>(std::count(d.sea.begin(), d.sea.end(), 0)));
  for (std::size_t i = 0; i < cells; ++i) {
    ASSERT_GE(d.filled[i], d.metres[i]) << i;
    if (d.lake[i] >= 0) {
      const Lake& lake = d.lakes.at(static_cast<std::size_t>(d.lake[i]));
      ASSERT_EQ(d.filled[i], static_cast<float>(lake.surfaceM)) << i;
      ASSERT_TRUE(d.metres[i] < d.filled[i] || lake.terminal) << i;
    } else {
      ASSERT_TRUE(d.sea[i] || d.metres[i] == d.filled[i]) << i;
    }
  }
  // Reached along the stack: a cell's receiver comes before it
  std::vector<std::uint8_t> reached(cells, 0);
  for (CellIndex c : d.stack) {
    const CellIndex down = d.downstream[c];
    if (down == NoCell) {
      ASSERT_GE(d.lake[c], 0) << c;
      ASSERT_TRUE(d.lakes[static_cast<std::size_t>(d.lake[c])].terminal) << c;
    } else if (!d.sea[down]) {
      ASSERT_TRUE(reached[down]) << c;
      ASSERT_LE(d.filled[down], d.filled[c]) << c;
      std::array<CellIndex, 8> around{};
      const int k = grid.Neighbours(c, around);
      ASSERT_NE(std::find(around.begin(), around.begin() + k, down), around.begin() + k) << c;
    }
    reached[c] = 1;
  }
  EXPECT_EQ(d.summary.toSeaKm2 + d.summary.toLakesKm2, d.summary.landKm2);
}


// The flood as the plain improved Priority-Flood writes it: a binary heap of
// (height, index) pairs, a double-ended queue for the cells raised into a
// depression or level with the cell that reached them, a flag a cell for
// the cells reached. A lake is numbered when a cell first raises a
// neighbour, unless that cell is in a lake already; a planet without sea
// floods from its lowest cell, whose basin below the first spill is the
// terminal lake
struct PlainFlood {
  std::vector<float> filled;
  std::vector<std::int32_t> lake;
  std::vector<Lake> lakes;
};

PlainFlood FloodPlainly(const CubeSphere& grid, const Ground& g) {
  const auto cells = static_cast<CellIndex>(grid.CellCount());
  PlainFlood f{g.metres, std::vector<std::int32_t>(cells, -1), {}};
  std::vector<bool> reached(cells);
  using Open = std::pair<float, CellIndex>;
  std::priority_queue<Open, std::vector<Open>, std::greater<Open>> open;
  std::deque<CellIndex> pit;
  std::array<CellIndex, 8> around{};
  CellIndex lowest = NoCell;
  for (CellIndex c = 0; c < cells; ++c) {
    reached[c] = g.sea[c] != 0;
    if (g.sea[c]) continue;
    if (lowest == NoCell || g.metres[c] < g.metres[lowest]) lowest = c;
    const int k = grid.Neighbours(c, around);
    if (std::any_of(around.begin(), around.begin() + k, [&](CellIndex nb) { return g.sea[nb]; })) {
      reached[c] = true;
      open.emplace(g.metres[c], c);
    }
  }
  const bool noSea = open.empty();
  if (noSea) {
    reached[lowest] = true;
    open.emplace(g.metres[lowest], lowest);
  }
  std::vector<CellIndex> basin;
  bool spilled = false;
  while (!open.empty() || !pit.empty()) {
    CellIndex c;
    if (!pit.empty()) {
      c = pit.front();
      pit.pop_front();
    } else {
      c = open.top().second;
      open.pop();
    }
    const float level = f.filled[c];
    std::int32_t id = f.lake[c];
    bool raisedHere = false;
    const int k = grid.Neighbours(c, around);
    for (int j = 0; j < k; ++j) {
      const CellIndex nb = around[static_cast<std::size_t>(j)];
      if (reached[nb]) continue;
      reached[nb] = true;
      if (g.metres[nb] < level) {
        if (id < 0) {
          id = static_cast<std::int32_t>(f.lakes.size());
          f.lakes.push_back(Lake{.surfaceM = level, .outlet = c});
        }
        f.lake[nb] = id;
        f.filled[nb] = level;
        pit.push_back(nb);
        raisedHere = true;
      } else if (g.metres[nb] == level) {
        pit.push_back(nb);
      } else {
        open.emplace(g.metres[nb], nb);
      }
    }
    if (noSea && !spilled) {
      spilled = raisedHere;
      if (!spilled) basin.push_back(c);
    }
    if (noSea && spilled && !basin.empty()) {
      const auto terminal = static_cast<std::int32_t>(f.lakes.size());
      f.lakes.push_back(Lake{.surfaceM = level, .sink = lowest, .terminal = true});
      for (const CellIndex b : basin) {
        if (g.metres[b] < level) {
          f.filled[b] = level;
          f.lake[b] = terminal;
        }
      }
      basin.clear();
    }
  }
  if (noSea && !spilled) {
    f.lake[lowest] = static_cast<std::int32_t>(f.lakes.size());
    f.lakes.push_back(Lake{.surfaceM = g.metres[lowest], .sink = lowest, .terminal = true});
  }
  return f;
}
}  // namespace

TEST(Drainage, ConeGivesRadialRiversToTheSeaOnAnyFaceEdgeOrCorner) {
  struct Case {
    const char* name;
    Vector3D apex;
  };
  // Off the centre, rivers run over a face's edge or around a cube corner
  const Case cases[] = {{"face centre", {0.0, 0.0, 1.0}},
                        {"near an edge", Normalized(0.7, 0.0, 1.0)},
                        {"near a corner", Normalized(0.8, -0.8, 1.0)}};
  const CubeSphere grid(64, 6371.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Drainage d = Drain(grid, Cone(c.apex));
    ExpectDrains(grid, d);
    EXPECT_TRUE(d.lakes.empty());
    EXPECT_EQ(d.summary.toLakesKm2, 0.0);
    int crossings = 0;
    for (CellIndex cell : d.stack) {
      const CellIndex down = d.downstream[cell];
      ASSERT_GT(Angle(grid.Centre(down), c.apex), Angle(grid.Centre(cell), c.apex)) << cell;
      crossings += grid.PlaceOf(down).face != grid.PlaceOf(cell).face;
    }
    if (c.apex.z != 1.0) {
      EXPECT_GT(crossings, 0);
    }
  }
}

TEST(Drainage, BowlGivesOneLakeSpillingAtItsRimsLowestPoint) {
  const Vector3D pole{0.0, 0.0, 1.0};
  const CubeSphere grid(64, 6371.0);
  const Drainage d = Drain(grid, Bowl());
  ExpectDrains(grid, d);
  ASSERT_EQ(d.lakes.size(), 1u);
  const Lake& lake = d.lakes[0];
  EXPECT_FALSE(lake.terminal);
  EXPECT_GT(lake.cells, 20u);
  const Vector3D outlet = grid.Centre(lake.outlet);
  EXPECT_LT(std::cos(std::atan2(outlet.y, outlet.x)), -0.95);
  EXPECT_NEAR(Angle(outlet, pole), 0.3, 0.03);
  EXPECT_NEAR(lake.surfaceM, 500.0, 40.0);
  // The lake's water leaves over the outlet to the sea
  EXPECT_EQ(d.summary.toLakesKm2, 0.0);
  EXPECT_GE(d.areaKm2[lake.outlet], lake.areaKm2);
}

TEST(Drainage, FlatsDrainTowardTheirNearestEdge) {
  // A level plateau of 0.2 radians around the pole (about 8 cells across
  // its radius), falling to the sea outside
  const Vector3D pole{0.0, 0.0, 1.0};
  const FunctionHeights plateau([pole](const Vector3D& p) {
    const double a = Angle(p, pole);
    return a < 0.2 ? 1000.0 : 1000.0 - 3000.0 * (a - 0.2);
  });
  const CubeSphere grid(64, 6371.0);
  const Drainage d = Drain(grid, plateau);
  ExpectDrains(grid, d);
  EXPECT_TRUE(d.lakes.empty());
  const double cell = Pi / 2.0 / grid.N();
  int level = 0;
  for (CellIndex c : d.stack) {
    if (d.filled[c] != 1000.0f) continue;
    ++level;
    // Off the plateau within the steps to its nearest edge, plus one
    const double toEdge = (0.2 - Angle(grid.Centre(c), pole)) / cell;
    int steps = 0;
    for (CellIndex at = c; d.filled[at] == 1000.0f; at = d.downstream[at]) ++steps;
    ASSERT_LE(steps, toEdge + 2.0) << c;
  }
  EXPECT_GT(level, 150);
}

TEST(Drainage, FlatBesideHigherGroundDrainsAwayFromItAndTowardItsOutlet) {
  // On face +Z a level strip at 1000 m, rows 20 to 28 and columns 10 to 50,
  // walled by ground at 3000 m on its other three sides; west of it a
  // channel falls from 910 m to the sea beside column 0. Away from the east
  // wall, each cell of the strip drains one column west (toward its way
  // out) and one row nearer the middle row 24 (away from the walls beside
  // it), where the flow then runs west
  const CubeSphere grid(64, 6371.0);
  const FunctionHeights strip([&grid](const Vector3D& p) {
    const CubeSphere::Place at = grid.PlaceOf(grid.CellAt(p));
    if (at.face != 4) return -500.0;
    if (at.row < 20 || at.row > 28 || at.column > 50) return 3000.0;
    return at.column >= 10 ? 1000.0 : 100.0 + 90.0 * at.column;
  });
  const Drainage d = Drain(grid, strip);
  ExpectDrains(grid, d);
  EXPECT_TRUE(d.lakes.empty());
  for (int row = 20; row <= 28; ++row) {
    for (int column = 12; column <= 40; ++column) {
      const CubeSphere::Place down = grid.PlaceOf(d.downstream[grid.Cell(4, column, row)]);
      EXPECT_EQ(down.face, 4);
      EXPECT_EQ(down.column, column - 1) << row << " " << column;
      EXPECT_EQ(down.row, row + (row < 24) - (row > 24)) << row << " " << column;
    }
  }
}

TEST(Drainage, TiltedPlaneGivesParallelRivers) {
  // Land on face +Z only, falling with the face's column angle: every row a
  // river of its own running to the right
  const FunctionHeights plane([](const Vector3D& p) {
    return p.z > 0.8 ? 1500.0 - 1000.0 * std::atan(p.x / p.z) : -500.0;
  });
  const CubeSphere grid(64, 6371.0);
  const Drainage d = Drain(grid, plane);
  ExpectDrains(grid, d);
  EXPECT_TRUE(d.lakes.empty());
  int checked = 0;
  for (CellIndex cell : d.stack) {
    const CubeSphere::Place p = grid.PlaceOf(cell);
    ASSERT_EQ(p.face, 4);  // +Z
    ASSERT_EQ(d.strahler[cell], 1) << cell;
    // Away from the shore, where the sea is no steeper way down
    std::array<CellIndex, 8> around{};
    const int k = grid.Neighbours(cell, around);
    if (std::none_of(around.begin(), around.begin() + k, [&](CellIndex nb) { return d.sea[nb]; })) {
      const CellIndex right = grid.Cell(p.face, p.column + 1, p.row);
      ASSERT_EQ(d.downstream[cell], right) << cell;
      ++checked;
    }
  }
  EXPECT_GT(checked, 500);
}

TEST(Drainage, ClosedBasinWithoutSeaHoldsOneTerminalLake) {
  // No sea: a deep basin at +Z and a shallower one at +X
  const FunctionHeights basins([](const Vector3D& p) {
    const double a = Angle(p, Vector3D{0.0, 0.0, 1.0}), b = Angle(p, Vector3D{1.0, 0.0, 0.0});
    return 3000.0 - 1500.0 * std::exp(-a * a / 0.09) - 800.0 * std::exp(-b * b / 0.09);
  });
  const CubeSphere grid(64, 6371.0);
  const Drainage d = Drain(grid, basins);
  ExpectDrains(grid, d);
  const auto terminal = std::count_if(d.lakes.begin(), d.lakes.end(),
                                      [](const Lake& l) { return l.terminal; });
  ASSERT_EQ(terminal, 1);
  const Lake& lake = *std::find_if(d.lakes.begin(), d.lakes.end(),
                                   [](const Lake& l) { return l.terminal; });
  EXPECT_LT(Angle(grid.Centre(lake.sink), Vector3D{0.0, 0.0, 1.0}), 0.05);
  EXPECT_GT(lake.cells, 100u);
  EXPECT_EQ(d.summary.toSeaKm2, 0.0);
  EXPECT_NEAR(d.summary.toLakesKm2, 4.0 * Pi * 6371.0 * 6371.0, 1.0);
  EXPECT_EQ(d.areaKm2[lake.sink], d.summary.toLakesKm2);
}

TEST(Drainage, FloodGivesThePlainPriorityFloodsSurfaceAndLakes) {
  // Planets as they come, cut into terraces (ties of height everywhere:
  // level ground, lakes met from several sides, keys equal but for the
  // index) and lifted clear of the sea (flooded from the lowest cell)
  struct Case {
    const char* name;
    bool random;
    int n;
    float terraceM;  // 0: as it comes
    bool noSea;
  };
  const Case cases[] = {{"default", false, 64, 0.0f, false},
                        {"random", true, 128, 0.0f, false},
                        {"default in terraces", false, 96, 100.0f, false},
                        {"random in terraces", true, 64, 250.0f, false},
                        {"default without sea", false, 64, 0.0f, true},
                        {"random in terraces without sea", true, 96, 200.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UnitPlanet::PlanetRec planet;
    RandomGenerator rng(5);
    if (c.random) {
      UnitPlanet::RandomPlanet(planet, rng);
    } else {
      UnitPlanet::DefaultPlanet(planet, rng);
    }
    const CubeSphere grid(c.n, planet.Radius);
    const Exec::Execution exec;
    Ground g = ReadGround(grid, PlanetHeights(planet, grid.N(), exec), exec);
    const float lowest = *std::min_element(g.metres.begin(), g.metres.end());
    for (std::size_t i = 0; i < g.metres.size(); ++i) {
      float& m = g.metres[i];
      if (c.noSea) m -= lowest;
      if (c.terraceM > 0.0f) m = std::floor(m / c.terraceM) * c.terraceM;
      g.sea[i] = m < 0.0f ? 1 : 0;
    }
    const PlainFlood want = FloodPlainly(grid, g);
    const Drainage d = ComputeDrainage(grid, g, Exec::Execution().WithThreads(3), {});
    ExpectDrains(grid, d);
    EXPECT_EQ(d.filled, want.filled);
    EXPECT_EQ(d.lake, want.lake);
    ASSERT_EQ(d.lakes.size(), want.lakes.size());
    EXPECT_FALSE(d.lakes.empty());
    for (std::size_t k = 0; k < want.lakes.size(); ++k) {
      EXPECT_EQ(d.lakes[k].surfaceM, want.lakes[k].surfaceM) << k;
      EXPECT_EQ(d.lakes[k].outlet, want.lakes[k].outlet) << k;
      EXPECT_EQ(d.lakes[k].sink, want.lakes[k].sink) << k;
      EXPECT_EQ(d.lakes[k].terminal, want.lakes[k].terminal) << k;
    }
  }
}

TEST(Drainage, PlanetsDrainAlikeOnOneAndEightThreads) {
  struct Case {
    const char* name;
    bool random;
  };
  for (const Case& c : {Case{"default", false}, Case{"random", true}}) {
    SCOPED_TRACE(c.name);
    UnitPlanet::PlanetRec planet;
    RandomGenerator rng(11);
    if (c.random) {
      UnitPlanet::RandomPlanet(planet, rng);
    } else {
      UnitPlanet::DefaultPlanet(planet, rng);
    }
    const CubeSphere grid(64, planet.Radius);
    const Exec::Execution one = Exec::Execution().WithThreads(1);
    const PlanetHeights terrain(planet, grid.N(), one);
    DrainageOptions options;
    options.channelAreaKm2 = 5.0 * grid.AreaKm2(0);
    const Drainage a = ComputeDrainage(grid, terrain, one, options);
    const Drainage b = ComputeDrainage(grid, terrain, Exec::Execution::Best().WithThreads(8), options);
    ExpectDrains(grid, a);
    EXPECT_GT(a.summary.landKm2, 0.0);
    EXPECT_EQ(a.metres, b.metres);
    EXPECT_EQ(a.filled, b.filled);
    EXPECT_EQ(a.downstream, b.downstream);
    EXPECT_EQ(a.areaKm2, b.areaKm2);
    EXPECT_EQ(a.lake, b.lake);
    EXPECT_EQ(a.strahler, b.strahler);
    EXPECT_EQ(a.stack, b.stack);
    // Rivers cross the faces' edges and run on
    int crossings = 0;
    for (CellIndex cell : a.stack) {
      const CellIndex down = a.downstream[cell];
      if (down != NoCell && !a.sea[down] && grid.PlaceOf(down).face != grid.PlaceOf(cell).face &&
          a.strahler[cell] > 0) {
        ++crossings;
        EXPECT_GE(a.strahler[down], a.strahler[cell]);
        EXPECT_GT(a.areaKm2[down], a.areaKm2[cell]);
      }
    }
    EXPECT_GT(crossings, 0);
  }
}

TEST(Drainage, SeaIsWhereTheColourRulesPutIt) {
  UnitPlanet::PlanetRec planet;
  RandomGenerator rng(3);
  UnitPlanet::DefaultPlanet(planet, rng);
  const CubeSphere grid(64, planet.Radius);
  const Exec::Execution exec;
  const Drainage d = ComputeDrainage(grid, PlanetHeights(planet, grid.N(), exec), exec, {});
  for (std::size_t i = 0; i < grid.CellCount(); ++i) {
    // Metres below sea level exactly where the cell is sea
    ASSERT_EQ(d.sea[i] != 0, d.metres[i] < 0.0f) << i;
  }
}

TEST(Drainage, RunoffBelowZeroIsRefused) {
  const CubeSphere grid(64, 6371.0);
  DrainageOptions options;
  options.runoffMmPerYear = -1.0;
  EXPECT_THROW(Drain(grid, Cone(Vector3D{0.0, 0.0, 1.0}), 1, options), std::invalid_argument);
}

TEST(Drainage, ProgressRisesOnceAndCancellingStops) {
  const CubeSphere grid(64, 6371.0);
  const FunctionHeights cone = Cone(Vector3D{0.0, 0.0, 1.0});
  testexec::ProgressWatch watch;
  ComputeDrainage(grid, cone, Exec::Execution(), {}, &watch.control);
  EXPECT_TRUE(watch.rising);
  EXPECT_EQ(watch.last, watch.total);
  EXPECT_EQ(watch.total, 18 * grid.N());
  testexec::CancelPartWay half(2);
  EXPECT_THROW(ComputeDrainage(grid, cone, Exec::Execution(), {}, &half.control),
               Exec::Cancelled);
  EXPECT_LT(half.seen, half.total);
}

TEST(Drainage, RiverThroughADryBandCarriesLessThanUniformRunoff) {
  // The tilted plane's rivers run toward +x; a band across them gets no
  // runoff, the rest 500 mm: the rivers' mouths carry the water of the wet
  // cells alone, and a runoff of 500 mm everywhere given cell by cell
  // matches the uniform runoff
  const FunctionHeights plane([](const Vector3D& p) {
    return p.z > 0.8 ? 1500.0 - 1000.0 * std::atan(p.x / p.z) : -500.0;
  });
  const CubeSphere grid(64, 6371.0);
  const Drainage uniform = Drain(grid, plane);
  DrainageOptions wet, dry;
  wet.cellRunoffMm.assign(grid.CellCount(), 500.0f);
  dry.cellRunoffMm.assign(grid.CellCount(), 500.0f);
  for (std::size_t i = 0; i < grid.CellCount(); ++i) {
    const Vector3D p = grid.Centre(static_cast<CellIndex>(i));
    if (p.z > 0.0 && std::fabs(std::atan(p.x / p.z)) < 0.2) dry.cellRunoffMm[i] = 0.0f;
  }
  const Drainage sameBits = Drain(grid, plane, 8, wet);
  const Drainage banded = Drain(grid, plane, 1, dry);
  EXPECT_EQ(Drain(grid, plane, 1, dry).dischargeM3s, banded.dischargeM3s);
  int mouths = 0;
  for (CellIndex cell : uniform.stack) {
    if (!uniform.sea[uniform.downstream[cell]]) continue;
    const double q = uniform.DischargeM3s(cell);
    EXPECT_NEAR(sameBits.DischargeM3s(cell), q, 1e-9 * q) << cell;
    // The mouths on the far shore of rivers ten cells long or more, that
    // crossed the band
    const Vector3D p = grid.Centre(cell);
    if (std::atan(p.x / p.z) < 0.35 || uniform.areaKm2[cell] < 2.0e5) continue;
    ++mouths;
    EXPECT_LT(banded.DischargeM3s(cell), 0.8 * q) << cell;
    EXPECT_GT(banded.DischargeM3s(cell), 0.0) << cell;
  }
  EXPECT_GT(mouths, 10);
}

TEST(Drainage, TerminalLakeIsDryWhereItsInflowIsBelowItsEvaporation) {
  // The closed basin's terminal lake under 500 mm of runoff over the whole
  // planet: it evaporates less than that over its own surface, far more
  // where the surface's evaporation is a thousand times the runoff
  const FunctionHeights basins([](const Vector3D& p) {
    const double a = Angle(p, Vector3D{0.0, 0.0, 1.0});
    return 3000.0 - 1500.0 * std::exp(-a * a / 0.09);
  });
  const CubeSphere grid(64, 6371.0);
  struct Case {
    float evaporationMm;
    bool dry;
  };
  for (const Case c : {Case{1000.0f, false}, Case{5.0e8f, true}}) {
    SCOPED_TRACE(c.evaporationMm);
    DrainageOptions o;
    o.lakeEvaporationMm.assign(grid.CellCount(), c.evaporationMm);
    const Drainage d = Drain(grid, basins, 1, o);
    ASSERT_TRUE(d.lakeBalance);
    const Lake& lake = *std::find_if(d.lakes.begin(), d.lakes.end(),
                                     [](const Lake& l) { return l.terminal; });
    EXPECT_DOUBLE_EQ(lake.inflowM3s, d.DischargeM3s(lake.sink));
    EXPECT_NEAR(lake.evaporationM3s, lake.areaKm2 * 1e3 * c.evaporationMm / (365.25 * 86400.0),
                1e-9 * lake.evaporationM3s);
    EXPECT_EQ(lake.dry, c.dry);
  }
  EXPECT_FALSE(Drain(grid, basins).lakeBalance);
}

TEST(Drainage, RatesPerCellOutOfPlaceAreRefused) {
  const CubeSphere grid(64, 6371.0);
  struct Case {
    const char* name;
    std::vector<float> rates;
  };
  const std::size_t cells = grid.CellCount();
  std::vector<float> negative(cells, 1.0f), nan(cells, 1.0f);
  negative[7] = -1.0f;
  nan[9] = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {{"short", std::vector<float>(cells - 1, 1.0f)},
                        {"negative", negative},
                        {"nan", nan}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrainageOptions runoff, evaporation;
    runoff.cellRunoffMm = c.rates;
    evaporation.lakeEvaporationMm = c.rates;
    EXPECT_THROW(Drain(grid, Cone({0.0, 0.0, 1.0}), 1, runoff), std::invalid_argument);
    EXPECT_THROW(Drain(grid, Cone({0.0, 0.0, 1.0}), 1, evaporation), std::invalid_argument);
  }
}
