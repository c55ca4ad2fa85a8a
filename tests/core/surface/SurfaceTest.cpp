#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "TestExecution.h"
#include "TestPlanets.h"
#include "noise/NoiseFunktion.h"
#include "planet/Random.h"
#include "surface/Surface.h"

using namespace UnitPlanet;

namespace {

using testplanets::Start;

void ExpectVector(const Vector3D& v, double x, double y, double z, double tol = 1e-15) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

// Every visible height in [0, 1], every other -99.
void ExpectHeightsValid(const SurfaceGrid& g) {
  for (int i = 0; i <= g.GridMaxY(); ++i)
    for (int j = 0; j <= g.GridMaxX(); ++j) {
      const double h = g(i, j).Height;
      if (h == OutsideHeight) continue;
      ASSERT_TRUE(h >= 0.0 && h <= 1.0) << i << "," << j << " " << h;
    }
}

}  // namespace

TEST(ViewGeometry, RotationAndNormalization) {
  const double h = std::numbers::pi / 2;
  struct Case {
    double neigung, schwenkung, drehung;
    Vector3D in, out;
  };
  const Case cases[] = {
      {h, 0, 0, {0, 0, 1}, {-1, 0, 0}},
      {0, h, 0, {0, 0, 1}, {0, 1, 0}},
      {0, 0, h, {1, 0, 0}, {0, -1, 0}},
      {0, 0, 0, {0.3, -0.2, 0.7}, {0.3, -0.2, 0.7}},
      {1e19, 0, 0, {0.3, -0.2, 0.7}, {0, -0.2, 0}},  // sine and cosine 0
  };
  for (const Case& c : cases) {
    PlanetRec p;
    p.Neigung = c.neigung;
    p.Schwenkung = c.schwenkung;
    p.Drehung = c.drehung;
    Vector3D v = c.in;
    RotateVector(p, v);
    ExpectVector(v, c.out.x, c.out.y, c.out.z);
  }

  Vector3D zero{0, 0, 0};
  NormalizeVector(zero);
  ExpectVector(zero, 0, 0, -1, 0);
  Vector3D two{0, 0, 2};
  NormalizeVector(two);
  ExpectVector(two, 0, 0, 1, 0);
  Vector3D bad{std::numeric_limits<double>::infinity(), 1, 0};
  NormalizeVector(bad);
  ExpectVector(bad, 0, 0, -1, 0);
}

TEST(ViewGeometry, DefaultViewDisc) {
  const PlanetRec p = Start();
  SurfaceGrid g(400, 400, Exec::Execution::Reference());
  ProjectSphere(g, p, 24000.0, testexec::Fast());
  // R = 100 around (200, 200): columns 101..299 of row 200 are on the disc.
  for (int j = 0; j <= 400; ++j) {
    const bool inside = j >= 101 && j <= 299;
    EXPECT_EQ(g(200, j).Height, inside ? 0.0 : OutsideHeight) << j;
  }
  ExpectVector(g(200, 200).Direction, 0, 0, 1, 0);
  EXPECT_NEAR(g(200, 250).Direction.z, 2 * std::sqrt(0.75) - 1, 1e-15);
  EXPECT_EQ(g(0, 0).Height, OutsideHeight);
  // The spare column and row stay zero.
  EXPECT_EQ(g(200, 401).Height, 0.0);
  EXPECT_EQ(g(401, 200).Height, 0.0);

  Vector3D d{7, 7, 7};
  EXPECT_TRUE(PickSurfacePoint(400, 400, p, 24000.0, 200, 200, d));
  ExpectVector(d, 0, 0, 1, 0);
  EXPECT_TRUE(PickSurfacePoint(400, 400, p, 24000.0, 250, 200, d));
  ExpectVector(d, 0.5, 0, 2 * std::sqrt(0.75) - 1);
  d = Vector3D{7, 7, 7};
  EXPECT_FALSE(PickSurfacePoint(400, 400, p, 24000.0, 300, 200, d));
  ExpectVector(d, 7, 7, 7, 0);
}

TEST(ViewGeometry, LargeDiscAndNonSquareArea) {
  PlanetRec p = Start();
  p.Radius = 30000.0;  // R = 250 cells, more than the half-width 200
  SurfaceGrid g(400, 400, Exec::Execution::Reference());
  ProjectSphere(g, p, 24000.0, testexec::Fast());
  for (int j = 0; j <= 400; ++j) EXPECT_EQ(g(200, j).Height, 0.0) << j;
  EXPECT_EQ(g(0, 0).Height, OutsideHeight);  // corner distance 282.8

  // A wide area keeps a circular disc whose radius comes from the width.
  p.Radius = 12000.0;
  SurfaceGrid w(400, 200, Exec::Execution::Reference());  // centre (200, 100), R = 100
  ProjectSphere(w, p, 24000.0, testexec::Fast());
  EXPECT_EQ(w(100, 101).Height, 0.0);
  EXPECT_EQ(w(100, 100).Height, OutsideHeight);
  EXPECT_EQ(w(1, 200).Height, 0.0);
  EXPECT_EQ(w(0, 200).Height, OutsideHeight);
}

TEST(Heights, OctaveCounts) {
  struct Case {
    double extent;
    int octaves;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {{24000, 7}, {1500, 8}, {1000, 11}, {500, 18}, {400, 22}, {300, 24},
                        {1e-300, 24}, {0, 24}, {-5, 7}, {inf, 7}, {std::nan(""), 7}};
  for (const Case& c : cases) EXPECT_EQ(OctaveCount(c.extent), c.octaves) << c.extent;
}

TEST(Heights, CombinationRules) {
  const PlanetRec base = Start();
  auto heights = [&](const PlanetRec& p) {
    return ComputeSurface(p, 40, 40, 24000.0, testexec::Fast());
  };

  // No layer present: every visible cell 0.5.
  PlanetRec none = base;
  none.NumberedLayer(1).vorhanden = false;
  SurfaceGrid g = heights(none);
  EXPECT_EQ(g(20, 20).Height, 0.5);
  EXPECT_EQ(g(0, 0).Height, OutsideHeight);

  // One plain layer: min 0 and max 1 reached.
  g = heights(base);
  double lo = 2, hi = -2;
  for (int i = 0; i <= 40; ++i)
    for (int j = 0; j <= 40; ++j)
      if (g(i, j).Height != OutsideHeight) {
        lo = std::min(lo, g(i, j).Height);
        hi = std::max(hi, g(i, j).Height);
      }
  EXPECT_EQ(lo, 0.0);
  EXPECT_EQ(hi, 1.0);

  // Layer 1 multiplied in gives 0 everywhere, hence 0.5... no: hi == lo == 0
  // gives scale 1 and lo 0, so every cell stays 0.
  PlanetRec mul = base;
  mul.NumberedLayer(1).Verknuepfung = 2;
  g = heights(mul);
  EXPECT_EQ(g(20, 20).Height, 0.0);

  // Cuts swapped turn the layer upside down like Invertieren does.
  PlanetRec swapped = base;
  swapped.NumberedLayer(1).SchnittU = 1.0;
  swapped.NumberedLayer(1).SchnittO = 0.0;
  PlanetRec inverted = base;
  inverted.NumberedLayer(1).Invertieren = true;
  const SurfaceGrid a = heights(swapped), b = heights(inverted);
  for (int i = 0; i <= 40; ++i)
    for (int j = 0; j <= 40; ++j) EXPECT_EQ(a(i, j).Height, b(i, j).Height);

  // Gamma 0 makes the layer constant 1: a single constant layer ends at 1.
  PlanetRec flat = base;
  flat.NumberedLayer(1).Gamma = 0.0;
  g = heights(flat);
  EXPECT_EQ(g(20, 20).Height, 1.0);
}

TEST(Heights, TwoAddedLayersUseRunningRange) {
  PlanetRec p = Start();
  p.NumberedLayer(2).vorhanden = true;
  p.NumberedLayer(2).Anteil = 1.0;
  p.NumberedLayer(2).Seed = 777;
  p.NumberedLayer(1).Anteil = 1.0;
  const SurfaceGrid g = ComputeSurface(p, 30, 30, 24000.0, testexec::Fast());

  // Reference from the layers alone: each layer's fractal on the visible
  // cells, normalized to its own range (Gamma 1 and cuts 0..1 keep it so).
  SurfaceGrid proj(30, 30, Exec::Execution::Reference());
  ProjectSphere(proj, p, 24000.0, testexec::Fast());
  auto layer = [&](int k) {
    NoiseFunktion::NoiseTables t;
    NoiseFunktion::ExponentTables e;
    NoiseFunktion::InitNoise(t, p.NumberedLayer(k));
    NoiseFunktion::InitExponents(e, p.NumberedLayer(k));
    std::vector<double> v(31 * 31, 0.0);
    double lo = 1000, hi = -1000;
    for (int i = 0; i <= 30; ++i)
      for (int j = 0; j <= 30; ++j) {
        if (proj(i, j).Height == OutsideHeight) continue;
        const Vector3D d = proj(i, j).Direction;
        const double raw =
            NoiseFunktion::FractalNoise(t, e, p.NumberedLayer(k), 7, d.x + 0.5, d.y + 0.5, d.z);
        v[static_cast<std::size_t>(i * 31 + j)] = raw;
        lo = std::min(lo, raw);
        hi = std::max(hi, raw);
      }
    for (double& x : v) x = std::clamp((x - lo) * (1.0 / (hi - lo)), 0.0, 1.0);
    return v;
  };
  const std::vector<double> l1 = layer(1), l2 = layer(2);
  auto at = [](const std::vector<double>& v, int i, int j) {
    return v[static_cast<std::size_t>(i * 31 + j)];
  };
  double lo = 1000, hi = -1000;
  for (int i = 0; i <= 30; ++i)
    for (int j = 0; j <= 30; ++j) {
      if (proj(i, j).Height == OutsideHeight) continue;
      lo = std::min({lo, at(l1, i, j), at(l1, i, j) + at(l2, i, j)});
      hi = std::max({hi, at(l1, i, j), at(l1, i, j) + at(l2, i, j)});
    }
  for (int i = 0; i <= 30; ++i)
    for (int j = 0; j <= 30; ++j) {
      if (proj(i, j).Height == OutsideHeight) continue;
      const double want =
          (1.0 * at(l2, i, j) + (1.0 * at(l1, i, j) + 0.0) - lo) * (1.0 / (hi - lo));
      EXPECT_EQ(g(i, j).Height, std::clamp(want, 0.0, 1.0));
    }
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Heights, ExtremeRecordsGiveValidHeights) {
  struct Case {
    const char* name;
    void (*apply)(PlanetRec&);
    double extent;
  };
  const Case cases[] = {
      {"zero anstieg", [](PlanetRec& p) { p.NumberedLayer(1).Anstieg = 0; }, 300},
      {"negative anstieg", [](PlanetRec& p) { p.NumberedLayer(1).Anstieg = -2.5; p.NumberedLayer(1).FracDim = 0.7; }, 300},
      {"huge anstieg", [](PlanetRec& p) { p.NumberedLayer(1).Anstieg = 1e200; p.NumberedLayer(1).Typ = 3; }, 300},
      {"infinite fracdim", [](PlanetRec& p) { p.NumberedLayer(1).FracDim = kInf; }, 300},
      {"negative gamma", [](PlanetRec& p) { p.NumberedLayer(1).Gamma = -2; }, 24000},
      {"kNaN gamma", [](PlanetRec& p) { p.NumberedLayer(1).Gamma = kNaN; }, 24000},
      {"equal cuts", [](PlanetRec& p) { p.NumberedLayer(1).SchnittO = 0.4; p.NumberedLayer(1).SchnittU = 0.4; }, 24000},
      {"kNaN cut", [](PlanetRec& p) { p.NumberedLayer(1).SchnittO = kNaN; }, 24000},
      {"infinite share", [](PlanetRec& p) { p.NumberedLayer(1).Anteil = kInf; }, 24000},
      {"share -99", [](PlanetRec& p) { p.NumberedLayer(1).Anteil = -99; p.NumberedLayer(1).Gamma = 0; }, 24000},
      {"huge radius", [](PlanetRec& p) { p.Radius = 1e300; }, 24000},
      {"infinite radius", [](PlanetRec& p) { p.Radius = kInf; }, 24000},
      {"kNaN radius", [](PlanetRec& p) { p.Radius = kNaN; }, 24000},
      {"negative radius", [](PlanetRec& p) { p.Radius = -5; }, 24000},
      {"huge angles", [](PlanetRec& p) { p.Neigung = 1e20; p.Drehung = -1e300; }, 24000},
      {"kNaN angle", [](PlanetRec& p) { p.Schwenkung = kNaN; }, 24000},
      {"extent zero", [](PlanetRec&) {}, 0},
      {"extent tiny", [](PlanetRec&) {}, 1e-300},
      {"extent infinite", [](PlanetRec&) {}, kInf},
      {"extent kNaN", [](PlanetRec&) {}, kNaN},
      {"extent negative", [](PlanetRec&) {}, -24000},
      {"all ridged, offset huge", [](PlanetRec& p) { for (auto& l : p.Layers) { l.vorhanden = true; l.Typ = 5; l.Offset = 1e300; l.Verknuepfung = 2; } }, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlanetRec p = Start();
    c.apply(p);
    const SurfaceGrid g = ComputeSurface(p, 32, 32, c.extent, testexec::Fast());
    ExpectHeightsValid(g);
  }
}

TEST(Heights, SingleVisibleCellIsClampedNoise) {
  // A disc so small that only the centre cell is visible.
  PlanetRec p = Start();
  p.Radius = 1.0;
  const SurfaceGrid g = ComputeSurface(p, 40, 40, 24000.0, testexec::Fast());
  int visible = 0;
  for (int i = 0; i <= 40; ++i)
    for (int j = 0; j <= 40; ++j) visible += g(i, j).Height != OutsideHeight;
  EXPECT_EQ(visible, 1);
  // One cell: hi == lo, so the layer is its noise value clamped; combined with
  // hi == lo again the final height is that value.
  NoiseFunktion::NoiseTables t;
  NoiseFunktion::ExponentTables e;
  NoiseFunktion::InitNoise(t, p.NumberedLayer(1));
  NoiseFunktion::InitExponents(e, p.NumberedLayer(1));
  const Vector3D d = g(20, 20).Direction;
  const double h = NoiseFunktion::FractalNoise(t, e, p.NumberedLayer(1), 7, d.x + 0.5, d.y + 0.5, d.z);
  EXPECT_EQ(g(20, 20).Height, std::clamp(h, 0.0, 1.0));
}

TEST(Heights, GridSizeBounds) {
  EXPECT_THROW(SurfaceGrid(2050, 10, Exec::Execution::Reference()), std::invalid_argument);
  EXPECT_THROW(SurfaceGrid(10, -1, Exec::Execution::Reference()), std::invalid_argument);
  EXPECT_NO_THROW(SurfaceGrid(0, 0, Exec::Execution::Reference()));
}

// PrepareSurface gives back the spans it found while projecting; the shading
// uses them instead of scanning the finished grid, so they must be that
// grid's spans, on the reference and on the fast path.
TEST(Heights, PreparedSpansAreThoseOfTheFinishedGrid) {
  struct Case {
    const char* name;
    void (*apply)(PlanetRec&);
    int maxX, maxY;
    double extent;
  };
  const Case cases[] = {
      {"default view", [](PlanetRec&) {}, 400, 400, 24000},
      {"zoomed, wide area", [](PlanetRec&) {}, 300, 130, 300},
      {"disc beyond the grid", [](PlanetRec& p) { p.Radius = 30000.0; }, 200, 200, 24000},
      {"one visible cell", [](PlanetRec& p) { p.Radius = 1.0; }, 140, 140, 24000},
      {"share -99", [](PlanetRec& p) { p.NumberedLayer(1).Anteil = -99; p.NumberedLayer(1).Gamma = 0; }, 160, 160, 24000},
      {"no layer", [](PlanetRec& p) { for (auto& l : p.Layers) l.vorhanden = false; }, 160, 160, 24000},
      {"extent zero", [](PlanetRec&) {}, 130, 130, 0},
      {"kNaN radius", [](PlanetRec& p) { p.Radius = kNaN; }, 130, 130, 24000},
      {"small grid", [](PlanetRec&) {}, 20, 33, 3000},
  };
  for (const Case& c : cases) {
    for (const bool reference : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (reference ? ", reference" : ", fast"));
      const Exec::Execution exec = reference ? Exec::Execution::Reference() : testexec::Fast();
      PlanetRec p = Start();
      c.apply(p);
      SurfaceGrid g(c.maxX, c.maxY, exec);
      const std::vector<RowSpan> prepared = PrepareSurface(g, p, c.extent, exec);
      const std::vector<RowSpan> scanned = VisibleSpans(g, exec);
      ASSERT_EQ(prepared.size(), scanned.size());
      for (std::size_t i = 0; i < scanned.size(); ++i) {
        EXPECT_EQ(prepared[i].First, scanned[i].First) << "row " << i;
        EXPECT_EQ(prepared[i].Last, scanned[i].Last) << "row " << i;
      }
    }
  }
}

// A grid so large that its four layers' values are computed and combined one
// by one (nine loops) gives the heights of a grid small enough for all
// layers at once (three loops): the same disc, centred on both, at ten times
// the extent on a tenth of the width, shows the same directions and has the
// same octave count.
TEST(Heights, LayersOneByOneOnLargeGrids) {
  PlanetRec p = Start();
  p.Radius = 1500.0;  // a disc of radius 46.875 cells on both grids
  p.Neigung = 0.7;
  for (int k = 1; k <= LayerCount; ++k) {
    p.NumberedLayer(k).vorhanden = true;
    p.NumberedLayer(k).Typ = k + 1;
    p.NumberedLayer(k).Seed = 40 + k;
    p.NumberedLayer(k).Verknuepfung = k == 2 ? 2 : 1;
    p.NumberedLayer(k).Gamma = 0.5 + 0.25 * k;
  }
  struct Size {
    int max;
    double extent;
    int loops;
  };
  const Size large{1500, 24000.0, 9}, small{150, 2400.0, 3};
  EXPECT_EQ(PlanSurface(p, large.max, large.max).Loops(), large.loops);
  EXPECT_EQ(PlanSurface(p, small.max, small.max).Loops(), small.loops);
  EXPECT_EQ(OctaveCount(large.extent), OctaveCount(small.extent));
  for (const Exec::Execution& exec : {Exec::Execution::Reference(), testexec::Fast()}) {
    SCOPED_TRACE(exec.threads());
    long long rows = 0, total = 0;
    Exec::RowControl control;
    control.progress = [&](long long done, long long all) {
      rows = done;
      total = all;
    };
    const SurfaceGrid a = ComputeSurface(p, large.max, large.max, large.extent, exec, &control);
    EXPECT_EQ(rows, total);
    EXPECT_EQ(total, large.loops * (large.max + 1));
    const SurfaceGrid b = ComputeSurface(p, small.max, small.max, small.extent, exec);
    const int shift = (large.max - small.max) / 2;
    int visible = 0, mismatches = 0;
    for (int i = 0; i <= small.max; ++i) {
      for (int j = 0; j <= small.max; ++j) {
        const double want = b(i, j).Height;
        const double got = a(i + shift, j + shift).Height;
        visible += want != OutsideHeight ? 1 : 0;
        if (std::memcmp(&got, &want, sizeof got) != 0 && ++mismatches <= 5) {
          ADD_FAILURE() << "cell " << i << "," << j << ": " << got << " vs " << want;
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(visible, 6000);
  }
}

namespace {

// Where a direction of the unturned disc goes when the view is turned by a
// hand: `across` about the vertical axis (toward +x), then `down` about the
// horizontal one (toward +y).
Vector3D HandTurned(Vector3D v, double across, double down) {
  const double x = std::cos(across) * v.x + std::sin(across) * v.z;
  const double z = std::cos(across) * v.z - std::sin(across) * v.x;
  v = Vector3D{x, std::cos(down) * v.y + std::sin(down) * z,
               std::cos(down) * z - std::sin(down) * v.y};
  return v;
}

}  // namespace

// A drag grabs the surface: every point the view showed at v shows at the
// hand-turned v afterwards, whatever the angles before, over the poles too.
TEST(ViewGeometry, TurnToCentreShowsTheDirectionInTheMiddle) {
  // Directions all round the sphere, the poles and the back included, from
  // planets with and without a Drehung; any length.
  const Vector3D targets[] = {{0, 0, 1},   {1, 0, 0},     {0, -1, 0},     {0, 1, 0},
                              {0, 0, -2},  {-0.3, 0.4, -0.8}, {0.6, -0.7, 0.1}, {-1e-300, 0, 5}};
  for (const double drehung : {0.0, 0.8, -2.9}) {
    for (const Vector3D& d : targets) {
      PlanetRec p = Start();
      p.Drehung = drehung;
      p.Neigung = 1.0;
      p.Schwenkung = -0.5;
      TurnToCentre(p, d);
      EXPECT_EQ(p.Drehung, drehung);
      EXPECT_LE(std::fabs(p.Neigung), std::numbers::pi);
      EXPECT_LE(std::fabs(p.Schwenkung), std::numbers::pi / 2);
      Vector3D middle{0, 0, 1};
      RotateVector(p, middle);
      Vector3D unit = d;
      NormalizeVector(unit);
      ExpectVector(middle, unit.x, unit.y, unit.z, 1e-12);
    }
  }
  // The zero vector and directions that are not numbers change nothing.
  PlanetRec p = Start();
  p.Neigung = 0.5;
  for (const Vector3D& d : {Vector3D{0, 0, 0}, Vector3D{std::nan(""), 0, 1},
                            Vector3D{0, std::numeric_limits<double>::infinity(), 1}}) {
    PlanetRec q = p;
    TurnToCentre(q, d);
    EXPECT_EQ(q, p);
  }
}

TEST(ViewGeometry, TurnByDragGrabsTheSurface) {
  struct Case {
    const char* name;
    double drehung, neigung, schwenkung, across, down;
  };
  const double halfPi = std::numbers::pi / 2;
  const Case cases[] = {
      {"unturned, right", 0, 0, 0, 0.3, 0},
      {"unturned, down", 0, 0, 0, 0, 0.25},
      {"turned, both ways", 0.4, 1.2, -0.7, -0.2, 0.15},
      {"tilted far, up", -2.5, 2.9, 1.3, 0.05, -0.4},
      {"onto the north pole", 0, 0, 0, 0, -halfPi},
      {"over the south pole", 0.3, -0.5, 1.4, 0, 0.5},
  };
  const Vector3D views[] = {{0, 0, 1}, {0.3, -0.2, 0.9}, {-0.6, 0.5, 0.2}, {0.1, 0.7, -0.4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlanetRec before = Start();
    before.Drehung = c.drehung;
    before.Neigung = c.neigung;
    before.Schwenkung = c.schwenkung;
    PlanetRec after = before;
    TurnByDrag(after, c.across, c.down);
    EXPECT_LE(std::fabs(after.Neigung), std::numbers::pi);
    EXPECT_LE(std::fabs(after.Drehung), std::numbers::pi);
    EXPECT_LE(std::fabs(after.Schwenkung), halfPi);
    for (const Vector3D& v : views) {
      Vector3D was = v, now = HandTurned(v, c.across, c.down);
      RotateVector(before, was);
      RotateVector(after, now);
      ExpectVector(now, was.x, was.y, was.z, 1e-12);
    }
  }
  // From an unturned planet a sideways drag is a Neigung, an upright one a
  // Schwenkung, and neither touches the other angles.
  PlanetRec p = Start();
  TurnByDrag(p, 0.3, 0);
  EXPECT_NEAR(p.Neigung, 0.3, 1e-15);
  EXPECT_EQ(p.Schwenkung, 0.0);
  EXPECT_EQ(p.Drehung, 0.0);
  p = Start();
  TurnByDrag(p, 0, 0.25);
  EXPECT_NEAR(p.Schwenkung, -0.25, 1e-15);
  EXPECT_EQ(p.Neigung, 0.0);
  EXPECT_EQ(p.Drehung, 0.0);
  // Amounts that are not numbers change nothing.
  p.Neigung = 0.5;
  const double inf = std::numeric_limits<double>::infinity();
  for (const auto& [a, d] : {std::pair{inf, 0.0}, {0.0, -inf}, {std::nan(""), 0.1}}) {
    PlanetRec q = p;
    TurnByDrag(q, a, d);
    EXPECT_EQ(q.Neigung, 0.5);
    EXPECT_EQ(q.Schwenkung, -0.25);
  }
}
