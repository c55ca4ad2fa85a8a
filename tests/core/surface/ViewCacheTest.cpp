// Pictures drawn through a view cache against pictures computed afresh: the
// same heights, pixels and draws after every kind of change, and the noise
// computed again only for what the change touched.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "TestExecution.h"
#include "TestPlanets.h"
#include "planet/Random.h"
#include "shading/Shading.h"
#include "surface/ViewCache.h"

using namespace UnitPlanet;

namespace {

// Four layers of four types, joined by + and *, turned a little.
PlanetRec FourLayers() {
  PlanetRec p = testplanets::Start();
  for (int k = 1; k <= LayerCount; ++k) {
    NoiseRec& l = p.NumberedLayer(k);
    l.vorhanden = true;
    l.Typ = k;  // 1..4
    l.Seed = 700 + 31 * k;
    l.Verknuepfung = k == 3 ? 2 : 1;
    l.Anteil = 1.0 / k;
    l.Offset = 0.2 * k;
  }
  p.Neigung = 0.3;
  return p;
}

// A view of one size and extent of a planet.
struct View {
  PlanetRec planet;
  int maxX, maxY;
  double extent;
  ShadeMode shadeMode = ShadeMode::Color;
};

// Heights (and directions) of two grids, bit for bit.
void ExpectSameSurface(const SurfaceGrid& got, const SurfaceGrid& want) {
  ASSERT_EQ(got.GridMaxX(), want.GridMaxX());
  ASSERT_EQ(got.GridMaxY(), want.GridMaxY());
  int mismatches = 0;
  for (int i = 0; i <= want.GridMaxY() + 1; ++i) {
    for (int j = 0; j <= want.GridMaxX() + 1; ++j) {
      const SurfaceCell& g = got(i, j);
      const SurfaceCell& w = want(i, j);
      const double gv[] = {g.Height, g.Direction.x, g.Direction.y, g.Direction.z};
      const double wv[] = {w.Height, w.Direction.x, w.Direction.y, w.Direction.z};
      for (int v = 0; v < 4; ++v) {
        if (std::bit_cast<std::uint64_t>(gv[v]) != std::bit_cast<std::uint64_t>(wv[v]) &&
            ++mismatches <= 5) {
          ADD_FAILURE() << "cell " << i << "," << j << " value " << v;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// A picture through the cache against one without: pixels, the draws taken
// and the surface left in the cache.
void ExpectSameAsUncached(ViewCache& cache, const View& v, const Exec::Execution& exec) {
  RandomGenerator cachedRng(11), freshRng(11);
  const PixelBuffer cached = ComputeView(v.planet, v.maxX, v.maxY, v.shadeMode, v.extent,
                                         cachedRng, exec, nullptr, &cache);
  const PixelBuffer fresh = ComputeView(v.planet, v.maxX, v.maxY, v.shadeMode, v.extent,
                                        freshRng, Exec::Execution::Reference());
  EXPECT_EQ(cachedRng.Draws(), freshRng.Draws());
  int mismatches = 0;
  for (int i = 0; i <= v.maxY; ++i) {
    for (int j = 0; j <= v.maxX; ++j) {
      if (cached(i, j) != fresh(i, j) && ++mismatches <= 5) {
        ADD_FAILURE() << "pixel " << i << "," << j;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  // The cache holds this view's surface now: preparing it again computes nothing
  EXPECT_EQ(PlanCachedSurface(cache, v.planet, v.maxX, v.maxY, v.extent).Loops(), 0);
  const CachedSurface kept = PrepareSurface(cache, v.planet, v.maxX, v.maxY, v.extent, exec);
  ExpectSameSurface(kept.grid, ComputeSurface(v.planet, v.maxX, v.maxY, v.extent,
                                              Exec::Execution::Reference()));
}

}  // namespace

// One change after another, each of one kind of field: the cached picture
// stays the fresh one, and only the layers whose noise the change touched
// are computed again.
TEST(ViewCache, ChangesRedrawLikeFreshPictures) {
  struct Step {
    const char* name;
    std::function<void(View&)> change;
    int layersComputed;  // noise computations the step may take
  };
  const Step steps[] = {
      {"first picture", [](View&) {}, 4},
      {"same view again", [](View&) {}, 0},
      {"share", [](View& v) { v.planet.NumberedLayer(2).Anteil = 0.8; }, 0},
      {"gamma", [](View& v) { v.planet.NumberedLayer(1).Gamma = 1.7; }, 0},
      {"cuts", [](View& v) {
         v.planet.NumberedLayer(3).SchnittU = 0.2;
         v.planet.NumberedLayer(3).SchnittO = 0.9;
       }, 0},
      {"invert", [](View& v) { v.planet.NumberedLayer(4).Invertieren = true; }, 0},
      {"combination", [](View& v) { v.planet.NumberedLayer(2).Verknuepfung = 2; }, 0},
      {"water", [](View& v) { v.planet.Wasseranteil = 0.3; }, 0},
      {"temperatures", [](View& v) {
         v.planet.MittlereTemperatur = -20.0;
         v.planet.TemperaturDifferenz = 40.0;
       }, 0},
      {"light", [](View& v) {
         v.planet.LichtX = 0.4;
         v.planet.Ambient = 0.3;
       }, 0},
      {"gray", [](View& v) { v.shadeMode = ShadeMode::Gray; }, 0},
      {"name", [](View& v) { v.planet.Name = "Mars"; }, 0},
      {"offset of type 1, which ignores it", [](View& v) { v.planet.NumberedLayer(1).Offset = 3.0; }, 0},
      {"layer 3 off", [](View& v) { v.planet.NumberedLayer(3).vorhanden = false; }, 0},
      {"layer 3 on again: its buffer was freed", [](View& v) {
         v.planet.NumberedLayer(3).vorhanden = true;
       }, 1},
      {"seed", [](View& v) { v.planet.NumberedLayer(2).Seed = 99; }, 1},
      {"type", [](View& v) { v.planet.NumberedLayer(1).Typ = 5; }, 1},
      {"anstieg", [](View& v) { v.planet.NumberedLayer(3).Anstieg = 2.2; }, 1},
      {"offset of type 4", [](View& v) { v.planet.NumberedLayer(4).Offset = 0.1; }, 1},
      {"fractal dimension", [](View& v) { v.planet.NumberedLayer(4).FracDim = 0.8; }, 1},
      {"colour again", [](View& v) { v.shadeMode = ShadeMode::Color; }, 0},
      {"extent: more octaves", [](View& v) { v.extent = 1000.0; }, 4},
      {"radius", [](View& v) { v.planet.Radius = 9000.0; }, 4},
      {"drehung", [](View& v) { v.planet.Drehung = 0.7; }, 4},
      {"neigung", [](View& v) { v.planet.Neigung = -0.2; }, 4},
      {"schwenkung", [](View& v) { v.planet.Schwenkung = 1.1; }, 4},
      {"another size", [](View& v) {
         v.maxX = 150;
         v.maxY = 121;
       }, 4},
      {"disc partly off the grid", [](View& v) { v.extent = 9000.0; }, 4},
      {"share -99 and gamma 0", [](View& v) {
         v.planet.NumberedLayer(1).Anteil = -99.0;
         v.planet.NumberedLayer(1).Gamma = 0.0;
       }, 0},
      {"layer 2 off and layer 1 nan offset", [](View& v) {
         v.planet.NumberedLayer(2).vorhanden = false;
         v.planet.NumberedLayer(1).Offset = std::numeric_limits<double>::quiet_NaN();
       }, 1},
      {"nan offset again", [](View&) {}, 0},
      {"no layer", [](View& v) {
         for (NoiseRec& l : v.planet.Layers) l.vorhanden = false;
       }, 0},
  };
  for (const Exec::Execution& exec : {Exec::Execution::Reference(), testexec::Fast()}) {
    ViewCache cache;
    View view{FourLayers(), 140, 130, 3000.0};
    for (const Step& step : steps) {
      SCOPED_TRACE(std::string(step.name) + ", " + std::to_string(exec.threads()) + " threads");
      step.change(view);
      const long long before = cache.LayersComputed();
      ExpectSameAsUncached(cache, view, exec);
      EXPECT_EQ(cache.LayersComputed() - before, step.layersComputed);
    }
  }
}

// The buffers held: the grid, one buffer per present layer and the running
// heights, for the current size only.
TEST(ViewCache, MemoryStaysBounded) {
  const PlanetRec four = FourLayers();
  ViewCache cache;
  EXPECT_EQ(cache.BufferBytes(), 0u);
  RandomGenerator rng(2);
  ComputeView(four, 400, 400, ShadeMode::Color, 24000.0, rng, testexec::Fast(), nullptr, &cache);
  const std::size_t grid = 402u * 402u * sizeof(SurfaceCell);
  const std::size_t buffer = 401u * 402u * sizeof(double);
  EXPECT_GE(cache.BufferBytes(), grid + 5 * buffer);
  EXPECT_LE(cache.BufferBytes(), grid + 5 * buffer + 401 * sizeof(RowSpan));
  EXPECT_LE(cache.BufferBytes(), 16u << 20);

  PlanetRec one = four;
  for (int k = 2; k <= LayerCount; ++k) one.NumberedLayer(k).vorhanden = false;
  ComputeView(one, 400, 400, ShadeMode::Color, 24000.0, rng, testexec::Fast(), nullptr, &cache);
  EXPECT_LE(cache.BufferBytes(), grid + 2 * buffer + 401 * sizeof(RowSpan));

  // A smaller view: the buffers of the old size are gone
  ComputeView(four, 100, 80, ShadeMode::Color, 24000.0, rng, testexec::Fast(), nullptr, &cache);
  EXPECT_LE(cache.BufferBytes(), 82u * 102u * sizeof(SurfaceCell) + 5u * 81u * 102u * 8u +
                                     81 * sizeof(RowSpan));
  cache.Clear();
  EXPECT_EQ(cache.BufferBytes(), 0u);
}

// A picture cancelled in the middle of the noise leaves nothing in the cache
// that looks complete: the next one is the fresh picture. With a cache the
// progress counts the loops that run, reaching its total.
TEST(ViewCache, CancelledPictureAndProgress) {
  for (const Exec::Execution& exec : {Exec::Execution::Reference(), testexec::Fast()}) {
    SCOPED_TRACE(exec.threads());
    ViewCache cache;
    View view{FourLayers(), 160, 160, 2000.0};
    ExpectSameAsUncached(cache, view, exec);

    for (int cancelAt : {40, 200}) {
      // A new seed (noise of one layer) or a new angle (projection and all noise)
      view.planet.NumberedLayer(2).Seed += 1;
      if (cancelAt == 200) view.planet.Drehung += 0.25;
      std::atomic<bool> cancel{false};
      Exec::RowControl control;
      control.cancel = &cancel;
      control.progress = [&](long long done, long long) {
        if (done == cancelAt) cancel = true;
      };
      RandomGenerator rng(3);
      EXPECT_THROW(ComputeView(view.planet, view.maxX, view.maxY, view.shadeMode, view.extent,
                               rng, exec, &control, &cache),
                   Exec::Cancelled);
      ExpectSameAsUncached(cache, view, exec);
    }

    // Gamma only: the shaping, the scaling and the shading count
    view.planet.NumberedLayer(1).Gamma = 0.5;
    long long last = 0, total = -1, calls = 0;
    bool rising = true;
    Exec::RowControl control;
    control.progress = [&](long long done, long long all) {
      rising = rising && done == last + 1;
      last = done;
      total = all;
      ++calls;
    };
    RandomGenerator rng(4);
    ComputeView(view.planet, view.maxX, view.maxY, view.shadeMode, view.extent, rng, exec,
                &control, &cache);
    EXPECT_TRUE(rising);
    EXPECT_EQ(last, total);
    EXPECT_EQ(calls % 161, 0);
    EXPECT_GE(calls, 3 * 161);
  }
}

// The height under a pixel of the last picture: the fresh surface's height on
// the disc, none off it, off the grid, before any picture and after a
// cancelled one.
TEST(ViewCache, HeightUnderAPixel) {
  ViewCache cache;
  const View view{FourLayers(), 120, 90, 20000.0};  // a disc of radius 36
  EXPECT_FALSE(cache.HeightAt(45, 60));
  RandomGenerator rng(5);
  ComputeView(view.planet, view.maxX, view.maxY, view.shadeMode, view.extent, rng,
              testexec::Fast(), nullptr, &cache);
  const SurfaceGrid fresh =
      ComputeSurface(view.planet, view.maxX, view.maxY, view.extent, Exec::Execution::Reference());
  for (int i = 0; i <= view.maxY; i += 7) {
    for (int j = 0; j <= view.maxX; j += 5) {
      const double want = fresh(i, j).Height;
      const std::optional<double> got = cache.HeightAt(i, j);
      if (want == OutsideHeight) {
        EXPECT_FALSE(got) << i << "," << j;
      } else {
        ASSERT_TRUE(got) << i << "," << j;
        EXPECT_EQ(*got, want) << i << "," << j;
      }
    }
  }
  EXPECT_TRUE(cache.HeightAt(45, 60));
  EXPECT_FALSE(cache.HeightAt(0, 0));  // a corner, off the disc
  for (const auto& [i, j] : {std::pair{-1, 60}, {45, -1}, {91, 60}, {45, 121}})
    EXPECT_FALSE(cache.HeightAt(i, j)) << i << "," << j;

  PlanetRec turned = view.planet;
  turned.Drehung += 0.5;
  std::atomic<bool> cancel{true};
  Exec::RowControl control;
  control.cancel = &cancel;
  EXPECT_THROW(ComputeView(turned, view.maxX, view.maxY, view.shadeMode, view.extent, rng,
                           testexec::Fast(), &control, &cache),
               Exec::Cancelled);
  EXPECT_FALSE(cache.HeightAt(45, 60));
}
