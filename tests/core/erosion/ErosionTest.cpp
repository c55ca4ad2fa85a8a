#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <utility>

#include "TestExecution.h"
#include "erosion/ChangeField.h"
#include "erosion/Erosion.h"
#include "erosion/Routing.h"
#include "planet/Random.h"
#include "planet/UnitPlanet.h"
#include "water/WaterFields.h"

using namespace Erosion;
using namespace waterfields;
using Water::CellIndex;
using Water::CubeSphere;
using Water::NoCell;

namespace {

Water::Ground GroundOf(const CubeSphere& grid, const Water::HeightSource& terrain) {
  return Water::ReadGround(grid, terrain, Exec::Execution());
}

Water::Ground DefaultPlanetGround(const CubeSphere& grid) {
  UnitPlanet::PlanetRec planet;
  RandomGenerator rng(1);
  UnitPlanet::DefaultPlanet(planet, rng);
  const Exec::Execution exec = testexec::Fast();
  const Water::PlanetHeights terrain(planet, grid.N(), exec);
  return Water::ReadGround(grid, terrain, exec);
}

}  // namespace

// Under uniform uplift the land reaches the steady state of the stream-power
// law, where incision balances uplift: S = (U / K)^(1/n) A^(-m/n) on every
// channel cell, with the slope to the receiver and the upstream area
TEST(Erosion, UpliftedConeReachesTheStreamPowerSteadyState) {
  struct Case {
    const char* name;
    Vector3D apex;
    double k, m, n;
  };
  const Case cases[] = {
      {"n = 1 at a face centre", {0.0, 0.0, 1.0}, 1e-5, 0.5, 1.0},
      {"n = 1, m = 0.4 across an edge", Normalized(1.0, 0.0, 1.0), 1e-4, 0.4, 1.0},
      {"n = 2 (Newton) near a corner", Normalized(0.8, -0.8, 1.0), 1e-3, 0.5, 2.0},
      {"n = 0.7 (Newton)", {0.0, 0.0, 1.0}, 1e-5, 0.5, 0.7},
  };
  const CubeSphere grid(64, 6371.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ErosionOptions o;
    o.steps = 80;
    o.yearsPerStep = 1e6;
    o.k = c.k;
    o.m = c.m;
    o.n = c.n;
    o.diffusion = 0.0;
    o.uplift = 1e-3;
    // The heights after the last step against the drainage it incised on,
    // where the drainage has settled all the way to the sea (receivers and
    // areas the same over the last steps): near-ties of the steepest descent may still flip
    std::vector<Water::Drainage> last;
    std::vector<double> z;
    const Eroded e = Erode(grid, GroundOf(grid, Cone(c.apex)), Exec::Execution(), o, nullptr,
                           [&](int step, const Water::Drainage& now, const std::vector<double>& h) {
                             if (step >= o.steps - 2 && step < o.steps) last.push_back(now);
                             if (step == o.steps) z = h;
                           });
    ASSERT_EQ(last.size(), 2u);
    const Water::Drainage& d = last[1];
    const auto settled = [&](CellIndex cell) {
      for (const Water::Drainage* other : {&std::as_const(last[0]), &e.drainage}) {
        if (other->downstream[cell] != d.downstream[cell] ||
            other->areaKm2[cell] != d.areaKm2[cell]) {
          return false;
        }
      }
      return true;
    };
    double worst = 0.0;
    std::size_t checked = 0;
    std::vector<std::uint8_t> ok(grid.CellCount(), 0);  // settled down to the sea
    for (const CellIndex cell : d.stack) {
      const CellIndex r = d.downstream[cell];
      ASSERT_NE(r, NoCell);
      ASSERT_LT(d.lake[cell], 0) << cell;
      if (!settled(cell) || (!d.sea[r] && !ok[r])) continue;
      ok[cell] = 1;
      const double base = d.sea[r] ? 0.0 : z[r];
      const double slope = (z[cell] - base) / (grid.DistanceKm(cell, r) * 1000.0);
      const double expected =
          std::pow(o.uplift / o.k, 1.0 / o.n) * std::pow(d.areaKm2[cell] * 1e6, -o.m / o.n);
      worst = std::max(worst, std::abs(slope / expected - 1.0));
      ++checked;
    }
    EXPECT_GT(checked, 3 * d.stack.size() / 4);
    EXPECT_LT(worst, 0.02);
  }
}

// A Gaussian bump spreads as the plane's heat kernel while it is small
// beside the sphere: h = h0 s0^2 / s^2 exp(-r^2 / (2 s^2)), s^2 = s0^2 + 2 D t
TEST(Erosion, DiffusedBumpSpreadsAsTheAnalyticGaussian) {
  struct Case {
    const char* name;
    Vector3D centre;
    double tolerance;  // of the peak
  };
  // On a face edge the grid's lines meet off the right angle a few cells
  // away: the flux's cross term keeps the error there as small as inside
  const Case cases[] = {{"face centre", {0.0, 0.0, 1.0}, 0.02},
                        {"another face's centre", {1.0, 0.0, 0.0}, 0.02},
                        {"on a face edge", Normalized(1.0, 0.0, 1.0), 0.02}};
  const double radiusKm = 6371.0;
  const CubeSphere grid(64, radiusKm);
  const double s0 = 0.12 * radiusKm * 1000.0;  // metres, about 5 cells
  const double h0 = 1000.0, floor = 500.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Vector3D centre = c.centre;
    const Water::FunctionHeights bump([&](const Vector3D& p) {
      const double r = Angle(p, centre) * radiusKm * 1000.0;
      return floor + h0 * std::exp(-r * r / (2.0 * s0 * s0));
    });
    ErosionOptions o;
    o.k = 0.0;
    o.uplift = 0.0;
    o.yearsPerStep = 1000.0;
    o.diffusion = 0.9 * MaxDiffusionPerStep(grid) / o.yearsPerStep;
    o.steps = static_cast<int>(std::ceil(s0 * s0 / (2.0 * o.diffusion * o.yearsPerStep)));
    const Water::Ground ground = GroundOf(grid, bump);
    const Eroded e = Erode(grid, ground, Exec::Execution(), o);
    const double s2 = s0 * s0 + 2.0 * o.diffusion * o.yearsPerStep * o.steps;
    double worst = 0.0;
    for (std::size_t i = 0; i < grid.CellCount(); ++i) {
      const double r = Angle(grid.Centre(static_cast<CellIndex>(i)), centre) * radiusKm * 1000.0;
      const double expected = floor + h0 * s0 * s0 / s2 * std::exp(-r * r / (2.0 * s2));
      worst = std::max(worst, std::abs(e.drainage.metres[i] - expected));
    }
    // The peak fell to about half: the error is measured against the peak
    EXPECT_LT(worst, c.tolerance * h0 * s0 * s0 / s2);
  }
}

// At the largest step allowed, diffusion of a rough field (steps of a
// cell's size, corners and face edges included) only narrows its range: the
// step's limit holds with the flux's cross term
TEST(Erosion, DiffusionAtItsLimitOnlyNarrowsARoughField) {
  const CubeSphere grid(64, 6371.0);
  const Water::FunctionHeights rough([](const Vector3D& p) {
    const double v = std::sin(97.0 * p.x + 13.0 * p.y) * std::cos(89.0 * p.z - 7.0 * p.x);
    return 1000.0 + (v > 0.0 ? 500.0 : -500.0) + 100.0 * std::sin(300.0 * p.y);
  });
  ErosionOptions o;
  o.k = 0.0;
  o.yearsPerStep = 1000.0;
  o.diffusion = 0.999 * MaxDiffusionPerStep(grid) / o.yearsPerStep;
  o.steps = 60;
  const Water::Ground ground = GroundOf(grid, rough);
  double lo = *std::min_element(ground.metres.begin(), ground.metres.end());
  double hi = *std::max_element(ground.metres.begin(), ground.metres.end());
  Erode(grid, ground, Exec::Execution(), o, nullptr,
        [&](int step, const Water::Drainage&, const std::vector<double>& z) {
          if (step % 20 != 0) return;
          SCOPED_TRACE(step);
          const auto [low, high] = std::minmax_element(z.begin(), z.end());
          EXPECT_GT(*low, lo);
          EXPECT_LT(*high, hi);
          lo = *low;
          hi = *high;
        });
  EXPECT_LT(hi - lo, 600.0);
}

// Every step: the land's volume changes by what lakes took less what was
// eroded (uplift aside), eroded = deposited + to the sea, and every land cell
// drains to the sea or a terminal lake on the re-routed drainage
TEST(Erosion, EveryStepConservesMassAndLeavesEveryCellDraining) {
  struct Case {
    const char* name;
    Water::Ground ground;
    double uplift;
  };
  const CubeSphere grid(64, 6371.0);
  Case cases[] = {{"default planet", DefaultPlanetGround(grid), 2e-4},
                  {"bowl with a lake", GroundOf(grid, Bowl()), 0.0}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ErosionOptions o;
    o.steps = 6;
    o.uplift = c.uplift;
    o.k = 1e-4;
    std::vector<double> before(c.ground.metres.begin(), c.ground.metres.end());
    double deposited = 0.0;
    std::vector<std::pair<double, double>> changes;  // volume change, volume moved
    const Eroded e = Erode(
        grid, c.ground, testexec::Fast(), o, nullptr,
        [&](int step, const Water::Drainage& d, const std::vector<double>& z) {
          SCOPED_TRACE(step);
          double change = 0.0, moved = 0.0;
          for (std::size_t i = 0; i < z.size(); ++i) {
            if (d.sea[i]) {
              ASSERT_EQ(z[i], before[i]);
              continue;
            }
            const double dv = (z[i] - before[i] - o.uplift * o.yearsPerStep) *
                              grid.AreaKm2(static_cast<CellIndex>(i)) * 1e6;
            change += dv;
            moved += std::abs(dv);
          }
          before = z;
          // Reached along the stack: each cell's receiver before it
          ASSERT_EQ(d.stack.size(),
                    static_cast<std::size_t>(std::count(d.sea.begin(), d.sea.end(), 0)));
          std::vector<std::uint8_t> reached(z.size(), 0);
          for (const CellIndex cell : d.stack) {
            const CellIndex r = d.downstream[cell];
            if (r == NoCell) {
              ASSERT_GE(d.lake[cell], 0);
              ASSERT_TRUE(d.lakes[static_cast<std::size_t>(d.lake[cell])].terminal);
            } else {
              ASSERT_TRUE(d.sea[r] || reached[r]) << cell;
            }
            reached[cell] = 1;
          }
          changes.push_back({change, moved});
        });
    ASSERT_EQ(e.balance.size(), static_cast<std::size_t>(o.steps));
    for (std::size_t s = 0; s < e.balance.size(); ++s) {
      const StepBalance& b = e.balance[s];
      SCOPED_TRACE(s + 1);
      EXPECT_GT(b.erodedM3, 0.0);
      EXPECT_NEAR(b.erodedM3, b.depositedM3 + b.toSeaM3, 1e-9 * b.erodedM3);
      EXPECT_NEAR(changes[s].first, b.depositedM3 - b.erodedM3, 1e-9 * changes[s].second);
      deposited += b.depositedM3;
    }
    if (std::string(c.name) == "bowl with a lake") {
      EXPECT_GT(deposited, 0.0);
    }
  }
}

// The re-routing's water stands where a full priority flood fills it: every
// land cell's surface (its lake's, or its own height) is the flood's filled
// height, lakes are the raised cells, and land without pits gets the
// flood's downstream cells and areas
TEST(Erosion, ReroutingFillsAsTheFullFlood) {
  struct Case {
    const char* name;
    Water::Ground ground;
  };
  const CubeSphere grid(64, 6371.0);
  Case cases[] = {{"default planet", DefaultPlanetGround(grid)},
                  {"bowl with a lake", GroundOf(grid, Bowl())},
                  {"cone without pits", GroundOf(grid, Cone(Normalized(1.0, 0.2, 1.0)))}};
  const Erosion::Router router(grid);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Water::Drainage full =
        Water::ComputeDrainage(grid, c.ground, Exec::Execution(), Water::DrainageOptions());
    const std::vector<double> z(c.ground.metres.begin(), c.ground.metres.end());
    Water::Drainage route;
    route.sea = c.ground.sea;
    router.Route(z, route, testexec::Fast());
    std::size_t wrongSurface = 0, wrongLake = 0, land = 0;
    for (std::size_t i = 0; i < z.size(); ++i) {
      if (route.sea[i]) continue;
      ++land;
      const std::int32_t l = route.lake[i];
      const double surface =
          l >= 0 ? route.lakes[static_cast<std::size_t>(l)].surfaceM : c.ground.metres[i];
      if (surface != full.filled[i]) ++wrongSurface;
      if ((l >= 0) != (full.lake[i] >= 0)) ++wrongLake;
    }
    EXPECT_EQ(wrongSurface, 0u);
    EXPECT_EQ(wrongLake, 0u);
    EXPECT_EQ(route.stack.size(), land);
    if (full.lakes.empty()) {
      EXPECT_TRUE(route.lakes.empty());
      EXPECT_EQ(route.downstream, full.downstream);
      EXPECT_EQ(route.areaKm2, full.areaKm2);
    } else {
      EXPECT_FALSE(route.lakes.empty());
    }
  }
}

// The same bits on one thread and on eight, on a planet with sea and lakes
TEST(Erosion, SameBitsOnOneAndEightThreads) {
  const CubeSphere grid(128, 6371.0);
  const Water::Ground ground = DefaultPlanetGround(grid);
  ErosionOptions o;
  o.steps = 3;
  o.uplift = 1e-4;
  o.n = 1.5;
  const Eroded one = Erode(grid, ground, Exec::Execution().WithThreads(1), o);
  const Eroded eight = Erode(grid, ground, Exec::Execution::Best().WithThreads(8), o);
  ASSERT_EQ(one.changeM.size(), eight.changeM.size());
  EXPECT_EQ(std::memcmp(one.changeM.data(), eight.changeM.data(), one.changeM.size() * 4), 0);
  EXPECT_EQ(one.drainage.downstream, eight.drainage.downstream);
  float most = 0.0f;
  for (const float c : one.changeM) most = std::max(most, std::abs(c));
  EXPECT_GT(most, 1.0f);
}

TEST(Erosion, RefusesOptionsOutOfRangeNamingThem) {
  struct Case {
    const char* option;
    void (*set)(ErosionOptions&);
  };
  const Case cases[] = {
      {"--erosion", [](ErosionOptions& o) { o.steps = -1; }},
      {"--erosion", [](ErosionOptions& o) { o.steps = MaxSteps + 1; }},
      {"--erosion-years", [](ErosionOptions& o) { o.yearsPerStep = 0.0; }},
      {"--erosion-years", [](ErosionOptions& o) { o.yearsPerStep = NAN; }},
      {"--erosion-k", [](ErosionOptions& o) { o.k = -1e-6; }},
      {"--erosion-k", [](ErosionOptions& o) { o.k = INFINITY; }},
      {"--erosion-m", [](ErosionOptions& o) { o.m = -0.1; }},
      {"--erosion-n", [](ErosionOptions& o) { o.n = 0.0; }},
      {"--diffusion", [](ErosionOptions& o) { o.diffusion = -1.0; }},
      {"--uplift", [](ErosionOptions& o) { o.uplift = -1e-3; }},
      {"--uplift", [](ErosionOptions& o) { o.uplift = NAN; }},
      // Beyond the explicit step's stability at this grid
      {"--diffusion", [](ErosionOptions& o) { o.diffusion = 1e6, o.yearsPerStep = 1e5; }},
  };
  const CubeSphere grid(64, 6371.0);
  for (const Case& c : cases) {
    ErosionOptions o;
    o.steps = 1;
    c.set(o);
    try {
      Validate(o, grid);
      ADD_FAILURE() << c.option << " accepted";
    } catch (const std::invalid_argument& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.rfind(std::string(c.option) + ":", 0), 0u) << what;
    }
  }
  // The defaults are stable on every grid of the start planet's radius
  ErosionOptions defaults;
  defaults.steps = 1;
  EXPECT_NO_THROW(Validate(defaults, CubeSphere(Water::MaxGrid, 12000.0)));
  // The limit itself is accepted
  ErosionOptions o;
  o.yearsPerStep = 1000.0;
  o.diffusion = 0.999 * MaxDiffusionPerStep(grid) / o.yearsPerStep;
  EXPECT_NO_THROW(Validate(o, grid));
}

// The change field reproduces a smooth field from its cells' values, across
// the cube's edges and corners as inside a face, and has no step at an edge
TEST(Erosion, ChangeFieldIsSmoothAcrossFaceEdges) {
  const CubeSphere grid(64, 6371.0);
  const auto smooth = [](const Vector3D& p) {
    return 100.0 * std::sin(3.0 * p.x + 1.0) * std::cos(2.0 * p.y - 0.5) + 50.0 * p.z;
  };
  std::vector<float> values(grid.CellCount());
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i] = static_cast<float>(smooth(grid.Centre(static_cast<CellIndex>(i))));
  }
  const ChangeField field(grid, values);
  // Away from the grid's cells' centres: every face's middle, edges, corners.
  // Within a face the interpolation's own error; near an edge the stencil's
  // cells across it lie up to half a cell off the grid continued, which is
  // the larger error there (a fraction of a percent of the field's range)
  double inside = 0.0, nearEdges = 0.0;
  for (int i = 0; i <= 60; ++i) {
    for (int j = 0; j <= 60; ++j) {
      const double a = -1.0 + i / 30.0, b = -1.0 + j / 30.0;
      const bool middle = std::abs(a) < 0.85 && std::abs(b) < 0.85;
      for (const Vector3D& p : {Normalized(1.0, a, b), Normalized(a, -1.0, b), Normalized(a, b, 1.0)}) {
        double& worst = middle ? inside : nearEdges;
        worst = std::max(worst, std::abs(field.At(p) - smooth(p)));
      }
    }
  }
  EXPECT_LT(inside, 0.1);
  EXPECT_LT(nearEdges, 1.5);
  // Either side of an edge and a corner, a hair apart
  for (const Vector3D& p : {Normalized(1.0, 0.3, 1.0), Normalized(1.0, 1.0, 1.0)}) {
    const Vector3D q = Normalized(p.x * (1.0 + 1e-9), p.y, p.z);
    EXPECT_LT(std::abs(field.At(p) - field.At(q)), 0.05);
  }
}

