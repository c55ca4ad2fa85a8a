// Benchmarks of the synthesis: the noise, the six landscape types and whole
// surfaces. Run: build/release/bench/vendrola-bench
//
// The "Reference" runs (fast:0) use one thread and the point-by-point path
// (Exec::Execution::Reference()), the "Fast" runs (fast:1) every core and the
// widest vector path the processor has (Exec::Execution::Best()), so one run
// gives both sides of each speed-up.
#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#include "TestPlanets.h"
#include "exec/Execution.h"
#include "noise/NoiseFunktion.h"
#include "planet/Random.h"
#include "shading/Shading.h"
#include "surface/ViewCache.h"

using namespace UnitPlanet;

namespace {

using testplanets::Start;

void BM_Noise3(benchmark::State& state) {
  NoiseFunktion::NoiseTables t;
  NoiseFunktion::InitNoise(t, 13571);
  double x = 0.1, sum = 0.0;
  for (auto _ : state) {
    sum += NoiseFunktion::Noise3(t, x, 0.7, 0.3);
    x += 0.013;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Noise3);

// Noise3 over a row of points, on each path the processor runs, and on
// AVX-512 in each of its spellings: gradients by loads and shuffles
// (gathers:0) or by the processor's gathers (gathers:1), corners hashed lane
// by lane (permutes:0) or, for the gathers, by byte permutes (permutes:1,
// with AVX-512 VBMI).
// Neighbouring points (scattered:0) share lattice cells as a view's lower
// octaves do; scattered points (scattered:1) each fall in a cell of their
// own, as at the higher octaves.
void BM_Noise3Row(benchmark::State& state) {
  const Exec::Execution exec(
      static_cast<Exec::SimdPath>(state.range(0)), 1,
      state.range(2) != 0 ? Exec::GradientFetch::Gathers : Exec::GradientFetch::Loads,
      state.range(3) != 0);
  if (!Exec::PathSupported(exec.path()) ||
      (exec.bytePermutes() && !Exec::BytePermutesSupported())) {
    state.SkipWithError("path not supported by this processor");
    return;
  }
  const double step = state.range(1) == 0 ? 1.0 : 137.0;
  NoiseFunktion::NoiseTables t;
  NoiseFunktion::InitNoise(t, 13571);
  constexpr std::size_t Count = 1024;
  std::vector<double> x(Count), y(Count), z(Count), out(Count);
  for (std::size_t i = 0; i < Count; ++i) {
    x[i] = 0.1 + 0.013 * step * static_cast<double>(i);
    y[i] = 0.7 + 0.001 * step * static_cast<double>(i);
    z[i] = 0.3 + 0.007 * (step - 1.0) * static_cast<double>(i);
  }
  for (auto _ : state) {
    NoiseFunktion::Noise3Row(exec, t, x.data(), y.data(), z.data(), out.data(), Count);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Count));
}
BENCHMARK(BM_Noise3Row)
    ->ArgNames({"path", "scattered", "gathers", "permutes"})
    ->Apply([](benchmark::internal::Benchmark* b) {
      for (int scattered : {0, 1}) {
        b->Args({static_cast<int>(Exec::SimdPath::Scalar), scattered, 0, 0});
        b->Args({static_cast<int>(Exec::SimdPath::Avx2), scattered, 0, 0});
        // Byte permutes serve the gathers only
        for (const auto& [gathers, permutes] : {std::pair{0, 0}, {1, 0}, {1, 1}}) {
          b->Args({static_cast<int>(Exec::SimdPath::Avx512), scattered, gathers, permutes});
        }
      }
    });

void BM_FractalNoise(benchmark::State& state) {
  NoiseRec layer = Start().NumberedLayer(1);
  layer.Typ = static_cast<int>(state.range(0));
  const int octaves = static_cast<int>(state.range(1));
  NoiseFunktion::NoiseTables t;
  NoiseFunktion::ExponentTables e;
  NoiseFunktion::InitNoise(t, layer);
  NoiseFunktion::InitExponents(e, layer);
  double x = 0.1, sum = 0.0;
  for (auto _ : state) {
    sum += NoiseFunktion::FractalNoise(t, e, layer, octaves, x, 0.7, 0.3);
    x += 0.0013;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FractalNoise)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {7, 24}});

// The reference computation (argument 0), the fast one (argument 1), or
// the fast one held to AVX2 (argument 2: what a processor without AVX-512
// runs, on as many threads).
Exec::Execution Mode(const benchmark::State& state) {
  switch (state.range(0)) {
    case 0: return Exec::Execution::Reference();
    case 2: {
      const Exec::Execution best = Exec::Execution::Best();
      return Exec::Execution(Exec::SimdPath::Avx2, best.threads());
    }
    default: return Exec::Execution::Best();
  }
}

void ReferenceAndFast(benchmark::internal::Benchmark* b) {
  b->ArgName("fast")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
}

// The same, and the fast side on AVX2 where the processor has a wider path
void ReferenceFastAndAvx2(benchmark::internal::Benchmark* b) {
  ReferenceAndFast(b);
  if (Exec::BestPath() == Exec::SimdPath::Avx512) b->Arg(2);
}

// Colour pictures of p, `last` + 1 cells a side, in the mode of the state.
void ColorViews(benchmark::State& state, const PlanetRec& p, int last, double extent) {
  const Exec::Execution exec = Mode(state);
  RandomGenerator rng(1);
  for (auto _ : state) {
    PixelBuffer px = ComputeView(p, last, last, ShadeMode::Color, extent, rng, exec);
    benchmark::DoNotOptimize(px(last / 2, last / 2));
  }
}

// The window's picture: 401 x 401 grid, heights and colour shading.
void BM_DefaultView(benchmark::State& state) { ColorViews(state, Start(), 400, 24000.0); }
BENCHMARK(BM_DefaultView)->Apply(ReferenceFastAndAvx2);

// The shading alone of the default view: normals, light, the random draws in
// row order and the colours, on a surface computed once.
void BM_DefaultViewShading(benchmark::State& state) {
  const Exec::Execution exec = Mode(state);
  const PlanetRec p = Start();
  const SurfaceGrid g = ComputeSurface(p, 400, 400, 24000.0, exec);
  PixelBuffer px(400, 400);
  RandomGenerator rng(1);
  for (auto _ : state) {
    ShadeSurface(g, px, p, ShadeMode::Color, 24000.0, rng, exec);
    benchmark::DoNotOptimize(px(200, 200));
  }
}
BENCHMARK(BM_DefaultViewShading)->Apply(ReferenceAndFast);

// A small picture (33 x 33 grid): must not lose to the reference through
// the cost of starting threads.
void BM_SmallView(benchmark::State& state) {
  const Exec::Execution exec = Mode(state);
  const PlanetRec p = Start();
  RandomGenerator rng(1);
  for (auto _ : state) {
    PixelBuffer px = ComputeView(p, 32, 32, ShadeMode::Color, 3000.0, rng, exec);
    benchmark::DoNotOptimize(px(16, 16));
  }
}
BENCHMARK(BM_SmallView)->ArgName("fast")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

PlanetRec FourLayers() {
  PlanetRec p = Start();
  for (int k = 1; k <= 4; ++k) {
    p.NumberedLayer(k).vorhanden = true;
    p.NumberedLayer(k).Typ = k;
    p.NumberedLayer(k).Seed = 1000 + k;
  }
  return p;
}

// Zoomed in: extent 300 (24 octaves), four layers.
void BM_ZoomedView(benchmark::State& state) { ColorViews(state, FourLayers(), 400, 300.0); }
BENCHMARK(BM_ZoomedView)->Apply(ReferenceFastAndAvx2);

// Redraws of the zoomed view after a change, as the window draws them: the
// fast side (fast:1) keeps a ViewCache, the reference recomputes everything.
// Each iteration alternates the changed field between two values, so that
// every redraw follows a change.
template <class Change>
void ZoomedRedraw(benchmark::State& state, Change change) {
  const Exec::Execution exec = Mode(state);
  const bool cached = state.range(0) != 0;
  PlanetRec p = FourLayers();
  ViewCache cache;
  RandomGenerator rng(1);
  ComputeView(p, 400, 400, ShadeMode::Color, 300.0, rng, exec, nullptr, cached ? &cache : nullptr);
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    change(p, flip);
    PixelBuffer px =
        ComputeView(p, 400, 400, ShadeMode::Color, 300.0, rng, exec, nullptr, cached ? &cache : nullptr);
    benchmark::DoNotOptimize(px(200, 200));
  }
}

// Only the shaping changes (the Gamma slider): no noise is computed.
void BM_ZoomedRedrawReshaped(benchmark::State& state) {
  ZoomedRedraw(state, [](PlanetRec& p, bool flip) { p.NumberedLayer(2).Gamma = flip ? 1.3 : 0.8; });
}
BENCHMARK(BM_ZoomedRedrawReshaped)->Apply(ReferenceAndFast);

// One layer's noise changes (its seed): that layer alone is computed again.
void BM_ZoomedRedrawOneLayer(benchmark::State& state) {
  ZoomedRedraw(state, [](PlanetRec& p, bool flip) { p.NumberedLayer(3).Seed = flip ? 77 : 78; });
}
BENCHMARK(BM_ZoomedRedrawOneLayer)->Apply(ReferenceAndFast);

// The heights alone of the two views above, without the shading.
// Turning the default view by a drag, as the window redraws it: each picture
// follows a small turn (TurnByDrag), through the view's cache (a turn
// projects and computes the noise anew). Sides 400 and 600: the view at
// 100 % and at 150 % of the screen's pixels.
void BM_DragTurnDefaultView(benchmark::State& state) {
  const Exec::Execution exec = Exec::Execution::Best();
  const int side = static_cast<int>(state.range(0));
  PlanetRec p = Start();
  ViewCache cache;
  RandomGenerator rng(1);
  for (auto _ : state) {
    TurnByDrag(p, 0.01, 0.004);
    PixelBuffer px = ComputeView(p, side, side, ShadeMode::Color, 24000.0, rng, exec, nullptr, &cache);
    benchmark::DoNotOptimize(px(side / 2, side / 2));
  }
}
BENCHMARK(BM_DragTurnDefaultView)->ArgName("side")->Arg(400)->Arg(600)->Unit(
    benchmark::kMillisecond);

void BM_DefaultViewHeights(benchmark::State& state) {
  const Exec::Execution exec = Mode(state);
  const PlanetRec p = Start();
  for (auto _ : state) {
    SurfaceGrid g = ComputeSurface(p, 400, 400, 24000.0, exec);
    benchmark::DoNotOptimize(g(200, 200).Height);
  }
}
BENCHMARK(BM_DefaultViewHeights)->Apply(ReferenceAndFast);

void BM_ZoomedViewHeights(benchmark::State& state) {
  const Exec::Execution exec = Mode(state);
  const PlanetRec p = FourLayers();
  for (auto _ : state) {
    SurfaceGrid g = ComputeSurface(p, 400, 400, 300.0, exec);
    benchmark::DoNotOptimize(g(200, 200).Height);
  }
}
BENCHMARK(BM_ZoomedViewHeights)->Apply(ReferenceAndFast);

// The largest export surface: last index 2048, extent 300, four layers.
void BM_LargeSurface(benchmark::State& state) {
  const Exec::Execution exec = Mode(state);
  const PlanetRec p = FourLayers();
  for (auto _ : state) {
    SurfaceGrid g = ComputeSurface(p, 2048, 2048, 300.0, exec);
    benchmark::DoNotOptimize(g(1024, 1024).Height);
  }
}
BENCHMARK(BM_LargeSurface)->Apply(ReferenceFastAndAvx2)->Iterations(1);

// The largest picture export: the same surface, shaded in colour (what
// `vendrola-cli render --size 2049` computes before it writes).
void BM_LargeView(benchmark::State& state) { ColorViews(state, FourLayers(), 2048, 300.0); }
BENCHMARK(BM_LargeView)->Apply(ReferenceFastAndAvx2)->Iterations(1);

// The same surface on the fast path with one thread and with two: how the
// synthesis scales over the cores.
void BM_LargeSurfaceThreads(benchmark::State& state) {
  const Exec::Execution exec =
      Exec::Execution::Best().WithThreads(static_cast<int>(state.range(0)));
  const PlanetRec p = FourLayers();
  for (auto _ : state) {
    SurfaceGrid g = ComputeSurface(p, 2048, 2048, 300.0, exec);
    benchmark::DoNotOptimize(g(1024, 1024).Height);
  }
}
BENCHMARK(BM_LargeSurfaceThreads)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
