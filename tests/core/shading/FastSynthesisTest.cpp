// The row functions and the threaded height synthesis against the
// point-by-point, single-threaded computation: every result bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "TestPlanets.h"
#include "noise/NoiseFunktion.h"
#include "planet/Numerics.h"
#include "planet/Random.h"
#include "shading/Shading.h"
#include "surface/Surface.h"
#include "surface/SurfaceSimd.h"

using namespace NoiseFunktion;
using Exec::Execution;
using Exec::SimdPath;
using UnitPlanet::NoiseRec;
using UnitPlanet::PlanetRec;

namespace {

// Compares the fast noise, height, shading and rounding routines with slower counterparts computed
// in the same run, so no stored results are needed. Noise rows are held against Noise3 and
// FractalNoise point by point, whole surfaces and images against a run with
// Execution::Reference(), light rows against the cell functions, and roundings against nearbyint.
// Vector paths are filtered by what the processor supports, so the coverage depends on the
// machine. Inputs come from fixed tables and generators with fixed seeds, which makes a failure
// repeatable.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every spelling of the vector paths this processor runs: AVX2, and AVX-512
// with gradients by loads, by gathers, and by gathers after byte permutes.
struct Kernel {
  std::string name;
  Execution exec;
};

// Builds the full list first and then drops what the processor can't run, so a new variant needs
// just one more entry in the table. The names end up in the failure traces.
std::vector<Kernel> SupportedKernels() {
  auto on = [](SimdPath path, Exec::GradientFetch fetch, bool permutes) {
    // One thread here. The row tests use the kernels as they are, and the surface test derives its
    // threaded copies through WithThreads.
    return Execution(path, 1, fetch, permutes);
  };
  using Exec::GradientFetch;
  const Kernel all[] = {
      {"scalar", on(SimdPath::Scalar, GradientFetch::Loads, false)},
      {"avx2", on(SimdPath::Avx2, GradientFetch::Loads, false)},
      {"avx512 loads", on(SimdPath::Avx512, GradientFetch::Loads, false)},
      {"avx512 gathers", on(SimdPath::Avx512, GradientFetch::Gathers, false)},
      {"avx512 gathers, byte permutes", on(SimdPath::Avx512, GradientFetch::Gathers, true)},
  };
  std::vector<Kernel> kernels;
  for (const Kernel& k : all) {
    if (!Exec::PathSupported(k.exec.path())) continue;
    // Byte permutes are asked about separately, because a processor can have AVX-512 without them.
    // Running that variant there would stop the test program with an illegal instruction.
    if (k.exec.bytePermutes() && !Exec::BytePermutesSupported()) continue;
    kernels.push_back(k);
  }
  return kernels;
}

const char* PathName(SimdPath p) {
  switch (p) {
    case SimdPath::Scalar: return "scalar";
    case SimdPath::Avx2: return "avx2";
    case SimdPath::Avx512: return "avx512";
  }
  // Reached just for a value outside the enumerators. It stands after the switch instead of in a
  // default label, so compilers can still warn when a new enumerator has no case.
  return "?";
}

// Same bits; any NaN matches any NaN (its payload depends on operand order,
// which the compiler picks).
void ExpectSameDouble(double got, double want, std::size_t i) {
  if (std::isnan(want)) {
    EXPECT_TRUE(std::isnan(got)) << "point " << i;
  } else {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want))
        << "point " << i << ": " << got << " vs " << want;
  }
}

// Points along a row, as the surface evaluates them, followed by coordinates
// around every limit of the lattice set-up: -4096 (t = 0), the 32-bit and
// 2^51 limits of fast truncations, the 2^63 limit of the 64-bit one, beyond
// it, and the non-finite values.
struct Points {
  // Three parallel arrays, since the row functions take one pointer per coordinate. Add appends to
  // all three, which keeps their lengths equal, and Size relies on that.
  std::vector<double> x, y, z;
  void Add(double px, double py, double pz) {
    x.push_back(px);
    y.push_back(py);
    z.push_back(pz);
  }
  std::size_t Size() const { return x.size(); }
};

// Returns 193 points: 53 along an arc, then 35 limit values in four placements each. 193 is 48 * 4
// + 1 and 24 * 8 + 1, so a full row leaves a last group of one point for both four and eight
// lanes.
Points TestPoints() {
  Points p;
  for (int k = 0; k < 53; ++k) {
    const double a = 0.0371 * k;
    p.Add(0.5 + std::cos(a) * 0.9, 0.2 + 0.01 * k, std::sin(a) * 0.8);
  }
  const double limits[] = {
      -4096.0, -4096.5, -4095.999, -5000.25, -1e6 - 0.75, 0.0, -0.0, 3.0, 255.5, 256.0,
      0x1.0p31 - 4096.5, 0x1.0p31, -0x1.0p31 - 4096.0, 0x1.0p51 - 4096.0, 0x1.0p51, -0x1.0p51,
      0x1.0p52 + 3.0, 0x1.0p53 + 2.0, 1e17 + 24.0, -1e18, Numerics::TwoTo63 - 4096.0,
      Numerics::TwoTo63 - 8192.0, Numerics::TwoTo63, -Numerics::TwoTo63 - 4096.0,
      -Numerics::TwoTo63, -Numerics::TwoTo63 - 8192.0, 1e19, -1e19, 1e300, -1e300, kInf, -kInf,
      kNaN, std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max()};
  // The value goes into x, y and z alone and then into all three. A mistake in the set-up of one
  // axis thus shows up by itself, with ordinary numbers on the other two.
  for (double v : limits) {
    p.Add(v, 0.3, 0.7);
    p.Add(0.3, v, -0.2);
    p.Add(0.1, 0.6, v);
    p.Add(v, v, v);
  }
  return p;
}

}  // namespace

TEST(NoiseRows, Noise3RowMatchesNoise3OnEveryPath) {
  const Points pts = TestPoints();
  for (std::int32_t seed : {13571, 0, -9}) {
    // The tables depend on the seed alone and are shared by all kernels, so a difference between
    // kernels can't come from different tables.
    NoiseTables t;
    InitNoise(t, seed);
    for (const Kernel& kernel : SupportedKernels()) {
      SCOPED_TRACE(kernel.name + " seed " + std::to_string(seed));
      // Every count up to 17 covers the partly filled last group of each width.
      for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{5},
                                std::size_t{8}, std::size_t{9}, std::size_t{17}, pts.Size()}) {
        // One slot more than the row needs, filled with a marker. With count 0 the marker sits at
        // out[0] and shows that an empty row writes nothing there; with count 9 it follows the
        // single point left over after a group of eight.
        std::vector<double> out(count + 1, 12345.0);
        Noise3Row(kernel.exec, t, pts.x.data(), pts.y.data(), pts.z.data(), out.data(), count);
        for (std::size_t i = 0; i < count; ++i) {
          ExpectSameDouble(out[i], Noise3(t, pts.x[i], pts.y[i], pts.z[i]), i);
        }
        EXPECT_EQ(out[count], 12345.0) << "wrote past the end";
      }
    }
  }
}

TEST(NoiseRows, FractalNoiseRowMatchesFractalNoiseOnEveryPath) {
  const Points pts = TestPoints();
  struct Case {
    const char* name;
    double anstieg, fracDim, offset;
  };
  const Case cases[] = {
      {"defaults", 2.0, 1.0, 0.7},
      {"rough", 2.3, 0.4, 0.3},
      // Octave coordinates pass 2^51 and 2^63 within 24 octaves
      {"anstieg 6", 6.0, 0.9, 0.8},
      {"anstieg 7", 7.0, 0.9, -0.4},
      // Coordinates overflow to infinity after a few octaves
      {"huge anstieg", 1e200, 0.2, 1.1},
      {"negative anstieg", -2.5, 0.7, 0.5},
      {"anstieg 1", 1.0, 0.0, 0.9},
      {"nan offset", 2.0, 1.0, kNaN},
  };
  for (const Case& c : cases) {
    // Goes one past the types 0 to 5 that Mixed hands out, so the row function and the point
    // function must agree on type 6 too.
    for (int typ = 0; typ <= 6; ++typ) {
      NoiseRec layer;
      layer.Typ = typ;
      layer.Seed = 4242 + typ;
      layer.Anstieg = c.anstieg;
      layer.FracDim = c.fracDim;
      layer.Offset = c.offset;
      // Both tables are built from the layer, so its fields have to be set before this point. They
      // don't depend on the octave count and serve all five counts below.
      NoiseTables t;
      ExponentTables e;
      InitNoise(t, layer);
      InitExponents(e, layer);
      for (int octaves : {0, 1, 7, 24, 30}) {
        const std::size_t n = pts.Size();
        // The expected row doesn't depend on the kernel, so it is computed once per octave count
        // and reused for all of them.
        std::vector<double> want(n);
        for (std::size_t i = 0; i < n; ++i) {
          want[i] = FractalNoise(t, e, layer, octaves, pts.x[i], pts.y[i], pts.z[i]);
        }
        for (const Kernel& kernel : SupportedKernels()) {
          SCOPED_TRACE(std::string(c.name) + " type " + std::to_string(typ) + " octaves " +
                       std::to_string(octaves) + " " + kernel.name);
          std::vector<double> out(n);
          FractalNoiseRow(kernel.exec, t, e, layer, octaves, pts.x.data(), pts.y.data(),
                          pts.z.data(), out.data(), n);
          for (std::size_t i = 0; i < n; ++i) ExpectSameDouble(out[i], want[i], i);
        }
      }
    }
  }
}

namespace {

using testplanets::Start;

// Four layers of different types, joined by + and *.
PlanetRec Mixed(int firstType) {
  PlanetRec p = Start();
  for (int k = 1; k <= UnitPlanet::LayerCount; ++k) {
    NoiseRec& l = p.NumberedLayer(k);
    l.vorhanden = true;
    // Wraps after type 5: Mixed(4) gives the layers types 4, 5, 0 and 1, and Mixed(2) gives 2, 3,
    // 4 and 5.
    l.Typ = (firstType + k - 1) % 6;
    l.Seed = 900 + 17 * k;
    l.Verknuepfung = (k == 3) ? 2 : 1;
    l.Anteil = 1.0 / k;
    l.Offset = 0.3 * k;
  }
  return p;
}

// A planet and the grid and extent of one view of it.
struct SurfaceCase {
  const char* name;
  PlanetRec planet;
  double extent;
  // Highest pixel indices, not sizes: 60 means pixels 0 to 60. The grid of heights is read one row
  // and one column further, up to index 61.
  int maxX, maxY;
};

// A copy of p with change applied.
template <class Change>
PlanetRec With(PlanetRec p, Change change) {
  change(p);
  return p;
}

}  // namespace

// Computes each view once with the reference and then again for each supported kernel on one, two
// and three threads. One thread tests the row functions by themselves; a difference that appears
// just with more threads points to the way the work is divided.
TEST(FastSynthesis, HeightsMatchReferenceForEveryPathAndThreadCount) {
  const SurfaceCase cases[] = {
      {"default view", Start(), 24000.0, 60, 60},
      {"types 0-3, zoomed, turned", With(Mixed(0), [](PlanetRec& p) {
         p.Neigung = 0.4;
         p.Schwenkung = -1.1;
         p.Drehung = 2.5;
       }), 300.0, 70, 41},
      {"types 2-5, 11 octaves", Mixed(2), 1000.0, 37, 52},
      {"types 4-1, every cell on the disc", Mixed(4), 3000.0, 45, 45},
      {"anstieg 6 and 7: past 2^51 and 2^63", With(Mixed(1), [](PlanetRec& p) {
         p.NumberedLayer(1).Anstieg = 6.0;
         p.NumberedLayer(2).Anstieg = 7.0;
         p.NumberedLayer(3).Anstieg = 6.5;
       }), 300.0, 40, 40},
      {"negative and huge anstieg", With(Mixed(3), [](PlanetRec& p) {
         p.NumberedLayer(1).Anstieg = -3.0;
         p.NumberedLayer(2).Anstieg = 1e200;
         p.NumberedLayer(4).Anstieg = 1e30;
       }), 300.0, 40, 40},
      {"nan and infinite records", With(Mixed(0), [](PlanetRec& p) {
         p.NumberedLayer(2).Offset = kNaN;
         p.NumberedLayer(3).Anteil = kInf;
         p.NumberedLayer(4).Gamma = -2.0;
         p.Drehung = 1e300;
       }), 300.0, 30, 30},
      {"single row", Mixed(5), 300.0, 200, 0},
      {"disc partly off a wide grid", Mixed(2), 30000.0, 150, 47},
      {"huge disc, tiny extent", Mixed(3), 1e-290, 23, 17},
  };
  for (const SurfaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const UnitPlanet::SurfaceGrid want =
        UnitPlanet::ComputeSurface(c.planet, c.maxX, c.maxY, c.extent, Execution::Reference());
    for (const Kernel& kernel : SupportedKernels()) {
      for (int threads : {1, 2, 3}) {
        SCOPED_TRACE(kernel.name + ", " + std::to_string(threads) + " threads");
        const Execution exec = kernel.exec.WithThreads(threads);
        const UnitPlanet::SurfaceGrid got =
            UnitPlanet::ComputeSurface(c.planet, c.maxX, c.maxY, c.extent, exec);
        int mismatches = 0;
        // Runs to maxY + 1 and maxX + 1 inclusive, because the grid has a further row and column
        // past the last pixel. In the single-row case this compares rows 0 and 1.
        for (int i = 0; i <= c.maxY + 1; ++i) {
          for (int j = 0; j <= c.maxX + 1; ++j) {
            // Height and direction, bit for bit
            const UnitPlanet::SurfaceCell& g = got(i, j);
            const UnitPlanet::SurfaceCell& w = want(i, j);
            const double gv[] = {g.Height, g.Direction.x, g.Direction.y, g.Direction.z};
            const double wv[] = {w.Height, w.Direction.x, w.Direction.y, w.Direction.z};
            for (int v = 0; v < 4; ++v) {
              // The count goes up just when the bits differ, and it goes on past five while the
              // messages stop there. A badly broken path thus gives five examples and the total
              // instead of thousands of lines. NaNs have to agree in their bits here too.
              if (std::bit_cast<std::uint64_t>(gv[v]) != std::bit_cast<std::uint64_t>(wv[v]) &&
                  ++mismatches <= 5) {
                ADD_FAILURE() << "cell " << i << "," << j << " value " << v << ": " << gv[v]
                              << " vs " << wv[v];
              }
            }
          }
        }
        EXPECT_EQ(mismatches, 0);
      }
    }
  }
}

// Checks shading in two ways. ShadeSurface gets a grid made by the reference, so a difference
// there lies in the shading; ComputeView runs the whole chain, heights included. The number of
// random draws is compared as well, because a path that draws more or less would change whatever
// uses the generator next.
TEST(FastSynthesis, ShadingMatchesReferencePixelsAndDraws) {
  // The generator is local to the call and seeded by the argument, so the planet is the same in
  // each run and making it doesn't touch the generators used for shading.
  auto random = [](std::uint64_t seed) {
    RandomGenerator rng(seed);
    PlanetRec p;
    UnitPlanet::RandomPlanet(p, rng);
    return p;
  };
  const SurfaceCase cases[] = {
      {"default view", Start(), 24000.0, 160, 150},
      // Small extents flatten the normals: mostly rock
      {"zoomed, turned, rocky", With(Mixed(0), [](PlanetRec& p) {
         p.Neigung = 0.4;
         p.Drehung = 2.5;
       }), 300.0, 140, 131},
      // Cold: sea ice and snow on land
      {"cold, light turned with the planet", With(Mixed(3), [](PlanetRec& p) {
         p.MittlereTemperatur = -30.0;
         p.TemperaturDifferenz = 60.0;
         p.Schwenkung = 0.7;
       }), 5000.0, 150, 150},
      {"random planet 7", random(7), 12000.0, 133, 170},
      {"random planet 8, all sea", With(random(8), [](PlanetRec& p) {
         p.Wasseranteil = 2.0;
       }), 24000.0, 129, 129},
      {"small grid", Mixed(1), 2000.0, 33, 33},
  };
  for (const SurfaceCase& c : cases) {
    const UnitPlanet::SurfaceGrid grid =
        UnitPlanet::ComputeSurface(c.planet, c.maxX, c.maxY, c.extent, Execution::Reference());
    for (UnitPlanet::ShadeMode mode : {UnitPlanet::ShadeMode::Color, UnitPlanet::ShadeMode::Gray}) {
      SCOPED_TRACE(std::string(c.name) + (mode == UnitPlanet::ShadeMode::Color ? ", colour" : ", gray"));
      // The grid above shaded, and the whole view computed, each with its
      // own generator
      struct Shaded {
        // Both generators start from fixed seeds in each new Shaded, so all executions begin at
        // the same state and their draw counts can be compared directly.
        RandomGenerator rng{99}, viewRng{5};
        UnitPlanet::PixelBuffer surface, view;
      };
      auto shade = [&](const Execution& exec) {
        // The view starts as a placeholder that the result of ComputeView replaces, while the
        // surface buffer must have its full size before ShadeSurface fills it.
        Shaded r{.surface = UnitPlanet::PixelBuffer(c.maxX, c.maxY),
                 .view = UnitPlanet::PixelBuffer(0, 0)};
        UnitPlanet::ShadeSurface(grid, r.surface, c.planet, mode, c.extent, r.rng, exec);
        r.view =
            UnitPlanet::ComputeView(c.planet, c.maxX, c.maxY, mode, c.extent, r.viewRng, exec);
        return r;
      };
      Shaded want = shade(Execution::Reference());
      // The widest path on 1 to 3 threads, and AVX2 where it is narrower
      const SimdPath best = Exec::BestPath();
      // The scalar path on two threads tests the threading without vector code. On a processor
      // without vector paths best is Scalar, and the other three entries then repeat it on one to
      // three threads.
      std::vector<Execution> execs{Execution{SimdPath::Scalar, 2}, Execution{best, 1},
                                   Execution{best, 2}, Execution{best, 3}};
      if (best == SimdPath::Avx512) {
        execs.insert(execs.end(), {Execution{SimdPath::Avx2, 1}, Execution{SimdPath::Avx2, 2}});
      }
      for (const Execution& exec : execs) {
        SCOPED_TRACE(std::string(PathName(exec.path())) + ", " + std::to_string(exec.threads()) +
                     " threads");
        Shaded got = shade(exec);

        // Same draws, and the generators left in the same state
        EXPECT_EQ(got.rng.Draws(), want.rng.Draws());
        EXPECT_EQ(got.viewRng.Draws(), want.viewRng.Draws());
        // Drawing advances a generator, so the next number is taken from copies. want is used
        // again for the following executions and must stay as the reference left it.
        RandomGenerator a = got.rng, b = want.rng;
        EXPECT_EQ(a.NextInt(1 << 30), b.NextInt(1 << 30));
        int mismatches = 0;
        for (int i = 0; i <= c.maxY; ++i) {
          for (int j = 0; j <= c.maxX; ++j) {
            // A pixel counts once, whether it differs in the shaded grid, in the computed view or
            // in both.
            if ((got.surface(i, j) != want.surface(i, j) || got.view(i, j) != want.view(i, j)) &&
                ++mismatches <= 5) {
              ADD_FAILURE() << "pixel " << i << "," << j;
            }
          }
        }
        EXPECT_EQ(mismatches, 0);
      }
    }
  }
}

// The vector normals and light against the cell-by-cell functions they
// repeat, on values where a rounded pixel would hide a difference in the
// last bit, on every vector path this processor runs.
TEST(FastSynthesis, VectorLightMatchesCellByCell) {
  std::vector<SimdPath> paths;
  for (SimdPath p : {SimdPath::Avx2, SimdPath::Avx512}) {
    if (Exec::PathSupported(p)) paths.push_back(p);
  }
  // The comparison below needs a vector row function, so without a vector path the test is
  // reported as skipped instead of passing without having checked anything.
  if (paths.empty()) GTEST_SKIP() << "no vector path";
  using UnitPlanet::OutsideHeight;
  using UnitPlanet::Vector3D;
  // 203 is 50 * 4 + 3 and 25 * 8 + 3, so both vector widths end with a group of three cells. The
  // arrays hold eight more elements, which leaves room for the markers at index Count.
  constexpr std::size_t Count = 203;
  std::vector<double> h(Count + 8), right(Count + 8), below(Count + 8), dx(Count + 8),
      dy(Count + 8), dz(Count + 8), normalZ(Count + 8), intensity(Count + 8);
  RandomGenerator rng(17);
  for (std::size_t k = 0; k < Count; ++k) {
    h[k] = rng.NextReal();
    // Every seventh cell has no right neighbour and every eleventh none below; cells 0, 77 and 154
    // lack both. Of the others, every fifth has a lower neighbour of its own height, which gives a
    // slope of zero in that direction.
    right[k] = k % 7 == 0 ? OutsideHeight : rng.NextReal();
    below[k] = k % 11 == 0 ? OutsideHeight : (k % 5 == 0 ? h[k] : rng.NextReal());
    // Braces evaluate their elements from left to right, so the draws go to x, y and z in that
    // order with any compiler. Function arguments would not promise this.
    Vector3D d{rng.NextReal() - 0.5, rng.NextReal() - 0.5, rng.NextReal()};
    UnitPlanet::NormalizeVector(d);
    dx[k] = d.x;
    dy[k] = d.y;
    dz[k] = d.z;
  }
  struct Case {
    double s, w;
  };
  for (SimdPath path : paths) {
    // Default view, zoomed, overflowing s * s and w, and a zero scale
    for (const Case& c : {Case{0.001, 12.0}, Case{1.25e-5, 0.15}, Case{1e300, 1e308},
                          Case{0.0, 0.0}, Case{kInf, 1.0}}) {
      SCOPED_TRACE(std::string(PathName(path)) + ", s " + std::to_string(c.s));
      const UnitPlanet::Simd::LightRowFunction lightRow =
          UnitPlanet::Simd::RowsOf(Execution(path, 1)).light;
      Vector3D light{-1.0, -1.0, 1.0};
      UnitPlanet::NormalizeVector(light);
      const double diffus = 0.83, ambient = 0.17;
      // Set again for each case, since the arrays are reused. The markers stand right after the
      // last cell, where a full-width store of the last group would overwrite them.
      normalZ[Count] = intensity[Count] = 12345.0;
      lightRow({h.data(), right.data(), below.data(), dx.data(), dy.data(), dz.data()}, Count,
               {c.s, c.w, light.x, light.y, light.z, diffus, ambient}, normalZ.data(),
               intensity.data());
      for (std::size_t k = 0; k < Count; ++k) {
        // A cell with a neighbour outside keeps this upright normal, because OutsideHeight is a
        // marker and no height to take a slope from.
        Vector3D n{0.0, 0.0, 1.0};
        if (right[k] != OutsideHeight && below[k] != OutsideHeight) {
          n = UnitPlanet::SlopeNormal(below[k], right[k], h[k], c.s);
          UnitPlanet::NormalizeVector(n);
        }
        // Rounding depends on the order of operations, so regrouping these sums, or those of the
        // dot product below, can change the last bit and make the comparison fail.
        Vector3D v{c.w * dx[k] + n.x, c.w * dy[k] + n.y, c.w * dz[k] + n.z};
        UnitPlanet::NormalizeVector(v);
        double d = v.x * light.x + v.y * light.y + v.z * light.z;
        // Light from behind counts as none, which leaves just the ambient 0.17. A NaN is not less
        // than zero and passes through, and ExpectSameDouble then asks for a NaN from the row as
        // well.
        if (d < 0.0) d = 0.0;
        ExpectSameDouble(normalZ[k], n.z, k);
        ExpectSameDouble(intensity[k], d * diffus + ambient, k);
      }
      EXPECT_EQ(normalZ[Count], 12345.0) << "wrote past the end";
      EXPECT_EQ(intensity[Count], 12345.0) << "wrote past the end";
    }
  }
}

// The roundings of the pixels and the exports' points against rounding by
// nearbyint: ties on both sides, the ends of the ranges, values just inside
// and outside them, the limits of the fast rounding (2^51, 2^52), and
// non-finite values.
TEST(Numerics, FastRoundingsMatchNearbyint) {
  // nearbyint rounds ties to even in the default rounding mode: 0.5 gives 0, 1.5 and 2.5 both give
  // 2. Clamping comes before the cast, because converting an infinity or a value beyond the 64-bit
  // range to an integer is undefined.
  auto reference = [](double v, std::int64_t lo, std::int64_t hi) {
    const double r = std::nearbyint(v);
    // Written as a negated >= so that NaN, for which all ordered comparisons are false, gives lo.
    // A plain r < lo would let it through to the cast.
    if (!(r >= static_cast<double>(lo))) return lo;
    if (r > static_cast<double>(hi)) return hi;
    return static_cast<std::int64_t>(r);
  };
  // 0.49999999999999994 is the largest double below 0.5. Adding 0.5 to it rounds up to 1.0, so a
  // rounding done by adding a half and truncating would give 1 where nearbyint gives 0.
  std::vector<double> values = {0.0, -0.0, 0.5, 1.5, 2.5, 0.49999999999999994, 127.5, 128.5,
                                253.5, 254.5, 254.50000000000003, 255.0, 255.49999999999997,
                                255.5, 256.0, -0.5, -0.50000000000000011, -1.5, -255.0, 1e300,
                                -1e300, 0x1.0p52, 0x1.0p53 + 2.0, kInf, -kInf, kNaN,
                                std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::max(), -32768.5, -32767.5,
                                -32768.49999999999, 32766.5, 32767.5, 32767.499999999996,
                                65534.5, 65535.5, 0x1.0p51 - 0.5, 0x1.0p51, 0x1.0p51 + 0.5,
                                0x1.0p51 + 1.5, -0x1.0p51 - 0.5, 0x1.0p52 - 0.5, 0x1.0p52 + 1.0};
  // Steps of 1/32 from -62.5 to 318.5, all exact in binary. They cross both ends of the byte range
  // and hit each tie between.
  for (int k = -2000; k <= 2 * 256 * 16 + 2000; ++k) values.push_back(k / 32.0);
  // The next double above multiples of 0.0517, up to about 258.4, adds values with full mantissas.
  // For k = 0 it is the smallest denormal.
  for (int k = 0; k < 5000; ++k) values.push_back(std::nextafter(k * 0.0517, 300.0));
  // Ties from -69999.5 to 70000.5, past the ends of the 16-bit ranges. The odd step makes k
  // alternate between even and odd, so ties that go down and ties that go up both occur.
  for (int k = -70000; k <= 70000; k += 7) values.push_back(k + 0.5);
  struct Bounds {
    std::int64_t lo, hi;
  };
  for (double v : values) {
    SCOPED_TRACE(v);
    EXPECT_EQ(Numerics::RoundClampedByte(v), reference(v, 0, 255));
    // The bounds of 2^60 are exact as doubles and lie far beyond 2^53, so the large values near
    // 2^51 and 2^52 reach the rounding itself. With the narrow ranges they would just be clamped.
    for (const Bounds b : {Bounds{0, 255}, Bounds{-32768, 32767}, Bounds{0, 65535},
                           Bounds{-(std::int64_t{1} << 60), std::int64_t{1} << 60}}) {
      EXPECT_EQ(Numerics::RoundClamped(v, b.lo, b.hi), reference(v, b.lo, b.hi));
    }
  }
}
