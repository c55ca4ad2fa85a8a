// Benchmarks of the synthesis: the noise, the six landscape types and whole
// surfaces. Run: build/release/bench/vendrola-bench
#include <benchmark/benchmark.h>

#include "NoiseFunktion.h"
#include "Random.h"
#include "Shading.h"

using namespace UnitPlanet;

namespace {

PlanetRec Start() {
  RandomGenerator rng(1);
  PlanetRec p;
  DefaultPlanet(p, rng);
  return p;
}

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

void BM_FractalNoise(benchmark::State& state) {
  NoiseRec layer = Start().Layer(1);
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

// The window's picture: 401 x 401 grid, heights and colour shading.
void BM_DefaultView(benchmark::State& state) {
  const PlanetRec p = Start();
  RandomGenerator rng(1);
  for (auto _ : state) {
    PixelBuffer px = ComputeView(p, 400, 400, ShadeColor, 24000.0, rng);
    benchmark::DoNotOptimize(px(200, 200));
  }
}
BENCHMARK(BM_DefaultView)->Unit(benchmark::kMillisecond);

PlanetRec FourLayers() {
  PlanetRec p = Start();
  for (int k = 1; k <= 4; ++k) {
    p.Layer(k).vorhanden = true;
    p.Layer(k).Typ = k;
    p.Layer(k).Seed = 1000 + k;
  }
  return p;
}

// Zoomed in: extent 300 (24 octaves), four layers.
void BM_ZoomedView(benchmark::State& state) {
  const PlanetRec p = FourLayers();
  RandomGenerator rng(1);
  for (auto _ : state) {
    PixelBuffer px = ComputeView(p, 400, 400, ShadeColor, 300.0, rng);
    benchmark::DoNotOptimize(px(200, 200));
  }
}
BENCHMARK(BM_ZoomedView)->Unit(benchmark::kMillisecond);

// The largest export surface: last index 2048, extent 300, four layers.
void BM_LargeSurface(benchmark::State& state) {
  const PlanetRec p = FourLayers();
  for (auto _ : state) {
    SurfaceGrid g = ComputeSurface(p, 2048, 2048, 300.0);
    benchmark::DoNotOptimize(g(1024, 1024).Height);
  }
}
BENCHMARK(BM_LargeSurface)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
