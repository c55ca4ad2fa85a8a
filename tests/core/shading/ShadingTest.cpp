#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TestExecution.h"
#include "TestPlanets.h"
#include "planet/Random.h"
#include "shading/PlanetView.h"
#include "shading/Shading.h"

using namespace UnitPlanet;

namespace {

PlanetRec Start() { return testplanets::StartFixedLight(); }

void ExpectColor(const ColorRGB& c, double r, double g, double b) {
  EXPECT_DOUBLE_EQ(c.r, r);
  EXPECT_DOUBLE_EQ(c.g, g);
  EXPECT_DOUBLE_EQ(c.b, b);
}

const Vector3D Flat{0, 0, 1};
const Vector3D Steep{1, 0, 0};
const Vector3D Equator{0, 0, 1};

}  // namespace

TEST(Shading, BandsAndBlend) {
  PlanetRec p = Start();
  p.TemperaturDifferenz = 0.0;
  struct Case {
    double t, r, g, b;
  };
  // On flat land that is warm enough for no snow: band colours.
  const Case cases[] = {{0, 0, 1, 0}, {50, 0.5, 1, 0}, {100, 1, 1, 0}, {550, 1, 0.5, 0},
                        {1000, 1, 0, 0}, {4999, 1, 0.999, 0.999}, {5000, 1, 1, 1}, {1e9, 1, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    p.MittlereTemperatur = c.t;
    RandomGenerator rng(5);
    ColorRGB color{0.3, 0.3, 0.3};
    // Draw until the cell is not rock: with normal z = 1 it never is.
    SurfaceColor(p, Equator, Flat, 0.9, color, rng);
    EXPECT_NEAR(color.r, c.r, 1e-3);
    EXPECT_NEAR(color.g, c.g, 1e-3);
    EXPECT_NEAR(color.b, c.b, 1e-3);
    EXPECT_EQ(rng.Draws(), 2u);
  }
  ExpectColor(BlendBand(50, LandColorTable[2], LandColorTable[3]), 0.5, 1.0, 0.0);
}

TEST(Shading, SeaIceSnowRockByTemperatureAndDraws) {
  PlanetRec p = Start();
  p.TemperaturDifferenz = 0.0;
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    RandomGenerator rng(seed);
    ColorRGB c;
    // Sea at T = -5 is never ice, at T = -25 always ice.
    p.MittlereTemperatur = -5;
    SurfaceColor(p, Equator, Flat, 0.2, c, rng);
    ExpectColor(c, 0.1, 0.1, 0.2 / 0.51 * 0.5 + 0.5);
    p.MittlereTemperatur = -25;
    SurfaceColor(p, Equator, Flat, 0.2, c, rng);
    ExpectColor(c, 0.9, 0.9, 1.0);
    // Flat land at T = -25 is always snow; at T = 0 never.
    SurfaceColor(p, Equator, Flat, 0.5, c, rng);  // height == Wasseranteil is land
    ExpectColor(c, 0.9, 0.9, 1.0);
    p.MittlereTemperatur = 0;
    SurfaceColor(p, Equator, Flat, 0.7, c, rng);
    ExpectColor(c, 0, 1, 0);
    // A steep slope (|normal.z| below 0.3) is always rock and takes one draw.
    const std::uint64_t before = rng.Draws();
    SurfaceColor(p, Equator, Vector3D{0.9, 0, 0.2}, 0.7, c, rng);
    EXPECT_EQ(rng.Draws(), before + 1);
    const double f = (0.95 - 0.2) / 0.95;
    ExpectColor(c, f * 0.4 + 0.4, f * 0.4 + 0.4, f * 0.2 + 0.2);
    ASSERT_EQ(rng.Draws(), 1u + 1 + 2 + 2 + 1);
  }
}

TEST(Shading, LightingRoundsHalfToEven) {
  PlanetRec p = Start();
  p.LichtX = 0;
  p.LichtY = 0;
  p.LichtZ = 1;
  // Facing the light: d = 1, full channel.
  EXPECT_EQ(LightPixel(p, Flat, Flat, 24000, ColorRGB{1, 1, 1}), (PixelRGB{255, 255, 255}));
  // Facing away: d = 0, Round(38.25) = 38.
  EXPECT_EQ(LightPixel(p, Vector3D{0, 0, -1}, Vector3D{0, 0, -1}, 24000, ColorRGB{1, 0, 0}),
            (PixelRGB{38, 0, 0}));
  // Ties: 0.5 -> 0 and 1.5 -> 2 with only ambient light 1.
  p.Ambient = 1.0;
  p.Diffus = 0.0;
  EXPECT_EQ(LightPixel(p, Flat, Flat, 24000, ColorRGB{0.5 / 255, 1.5 / 255, 2.5 / 255}),
            (PixelRGB{0, 2, 2}));
  // A zero light vector faces away from the viewer: ambient only.
  p = Start();
  p.LichtX = p.LichtY = p.LichtZ = 0;
  EXPECT_EQ(LightPixel(p, Flat, Flat, 24000, ColorRGB{1, 1, 1}), (PixelRGB{38, 38, 38}));
  // Light shares that a file can hold clamp instead of wrapping.
  p.Ambient = 3.0;
  EXPECT_EQ(LightPixel(p, Flat, Flat, 24000, ColorRGB{1, 1, 1}), (PixelRGB{255, 255, 255}));
  p.Ambient = -3.0;
  EXPECT_EQ(LightPixel(p, Flat, Flat, 24000, ColorRGB{1, 1, 1}), (PixelRGB{0, 0, 0}));
  p.Ambient = std::nan("");
  EXPECT_EQ(LightPixel(p, Flat, Flat, 24000, ColorRGB{1, 1, 1}), (PixelRGB{0, 0, 0}));
}

TEST(Shading, LightTurnsWithPlanetAboveTwoThousandKm) {
  PlanetRec p = Start();
  p.LichtX = 0;
  p.LichtY = 0;
  p.LichtZ = 1;
  p.Neigung = std::numbers::pi / 2;  // turns the light to (-1, 0, 0) when rotated
  const Vector3D dir{0, 0, 1};
  // Extent 2000: w = 1, light not rotated, faces the surface.
  EXPECT_EQ(LightPixel(p, dir, Flat, 2000, ColorRGB{1, 1, 1}).R, 255);
  // Extent 2001: rotated away, ambient only.
  EXPECT_EQ(LightPixel(p, dir, Flat, 2001, ColorRGB{1, 1, 1}).R, 38);
}

TEST(Shading, PassRules) {
  const PlanetRec p = Start();
  SurfaceGrid g(40, 40, Exec::Execution::Reference());
  PrepareSurface(g, p, 24000, testexec::Fast());
  int visible = 0;
  for (int i = 0; i <= 40; ++i)
    for (int j = 0; j <= 40; ++j) visible += g(i, j).Height != OutsideHeight;

  // Gray mode draws nothing; off-disc pixels are black.
  RandomGenerator rng(11);
  PixelBuffer gray(40, 40);
  ShadeSurface(g, gray, p, ShadeMode::Gray, 24000, rng, testexec::Fast());
  EXPECT_EQ(rng.Draws(), 0u);
  EXPECT_EQ(gray(0, 0), (PixelRGB{0, 0, 0}));

  // Colour mode draws one or two values per visible cell and none elsewhere.
  PixelBuffer color(40, 40);
  ShadeSurface(g, color, p, ShadeMode::Color, 24000, rng, testexec::Fast());
  EXPECT_GE(rng.Draws(), static_cast<std::uint64_t>(visible));
  EXPECT_LE(rng.Draws(), static_cast<std::uint64_t>(2 * visible));

  // Gray mode: with the normal's lighting known, a cell's gray value follows
  // from its height. Rim cells (right neighbour off the disc) use normal (0,0,1).
  for (int j = 0; j < 40; ++j) {
    if (g(20, j).Height != OutsideHeight && g(20, j + 1).Height == OutsideHeight) {
      const double h = g(20, j).Height;
      const PixelRGB want = LightPixel(p, g(20, j).Direction, Vector3D{0, 0, 1}, 24000,
                                       ColorRGB{h, h, h});
      EXPECT_EQ(gray(20, j), want);
    }
  }
}

TEST(Shading, LastColumnReadsSpareNeighbourAsHeightZero) {
  PlanetRec p = Start();
  p.Radius = 1e6;  // the disc covers the whole grid
  SurfaceGrid g(8, 8, Exec::Execution::Reference());
  PrepareSurface(g, p, 24000, testexec::Fast());
  RandomGenerator rng(1);
  PixelBuffer px(8, 8);
  ShadeSurface(g, px, p, ShadeMode::Gray, 24000, rng, testexec::Fast());
  const double s = 0.001;
  Vector3D n = SlopeNormal(g(4, 8 + 0).Height, 0.0, g(4, 8).Height, s);
  n.y = -((g(5, 8).Height - g(4, 8).Height) / 10.0) * s;
  NormalizeVector(n);
  const double h = g(4, 8).Height;
  EXPECT_EQ(px(4, 8), LightPixel(p, g(4, 8).Direction, n, 24000, ColorRGB{h, h, h}));
}

TEST(PlanetView, PackAndRender) {
  EXPECT_EQ(PackPixel(PixelRGB{255, 128, 0}), 0x00FF8000u);

  struct Image : PlanetImage {
    std::vector<std::uint32_t> data = std::vector<std::uint32_t>(400 * 400, 0xDEADBEEF);
    int repaints = 0;
    int Width() const override { return 400; }
    int Height() const override { return 400; }
    std::uint32_t* ScanLine(int r) override { return data.data() + r * 400; }
    void Repaint() override { ++repaints; }
  } image;
  RandomGenerator rng(2);
  RenderPlanet(image, Start(), ShadeMode::Color, 24000, rng, testexec::Fast());
  EXPECT_EQ(image.repaints, 1);
  // Disc of radius 100 around pixel (200, 200).
  for (int r = 0; r < 400; ++r)
    for (int c = 0; c < 400; ++c) {
      const double d = std::hypot(c - 200.0, r - 200.0);
      if (d >= 100) ASSERT_EQ(image.data[r * 400 + c], 0u) << r << "," << c;
      else ASSERT_NE(image.data[r * 400 + c], 0xDEADBEEF);
    }
  EXPECT_NE(image.data[200 * 400 + 200], 0u);
}

TEST(Shading, ExtremeRecordsShadeWithoutFault) {
  const double inf = std::numeric_limits<double>::infinity();
  for (double extent : {0.0, 1e-300, 1e300, inf, 24000.0}) {
    PlanetRec p = Start();
    p.MittlereTemperatur = 1e308;
    p.TemperaturDifferenz = inf;
    p.LichtX = inf;
    p.Wasseranteil = -0.01;
    RandomGenerator rng(3);
    const PixelBuffer px = ComputeView(p, 16, 16, ShadeMode::Color, extent, rng, testexec::Fast());
    EXPECT_EQ(px.GridMaxX(), 16);
  }
}

// The progress of a whole view counts the rows of every pass of the surface
// and the shading once: it rises to its total, whatever the mode, the number
// of layers and the threads (the split colour shading has a pass more).
TEST(ComputeView, ProgressReachesItsTotal) {
  PlanetRec twoLayers = Start();
  twoLayers.NumberedLayer(3).vorhanden = true;
  for (const PlanetRec& p : {Start(), twoLayers}) {
    for (ShadeMode mode : {ShadeMode::Color, ShadeMode::Gray}) {
      for (const Exec::Execution& exec : {Exec::Execution::Reference(), testexec::Fast()}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(mode)) + ", " +
                     std::to_string(exec.threads()) + " threads");
        long long calls = 0, last = 0, total = -1;
        bool rising = true;
        Exec::RowControl control;
        control.progress = [&](long long done, long long all) {
          rising = rising && done == last + 1 && (total < 0 || all == total);
          ++calls;
          last = done;
          total = all;
        };
        RandomGenerator rng(4);
        ComputeView(p, 200, 150, mode, 24000, rng, exec, &control);
        EXPECT_TRUE(rising);
        EXPECT_EQ(last, total);
        EXPECT_EQ(calls % 151, 0);
      }
    }
  }
}
