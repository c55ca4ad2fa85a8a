// Benchmarks of the erosion of the whole planet (the default planet, on two
// threads as the targets are set), at grid sides 1024 and 2048: Erode with
// one step and with two, each from the same ground. A run of S steps makes
// S + 1 drainages (the first before any step), so the time of one step
// (incision, deposition, diffusion and the re-routing drainage) is the
// difference of the two; items_per_second counts the grid's cells a step.
//   build/release/bench/vendrola-bench --benchmark_filter='Erosion'
// BM_ErosionSteps/grid:1024/steps:100 is the run of 100 steps (about
// two minutes): --benchmark_filter='Erosion.*steps:100'.
#include <benchmark/benchmark.h>

#include <utility>

#include "erosion/Erosion.h"
#include "exec/Execution.h"
#include "planet/Random.h"
#include "planet/UnitPlanet.h"
#include "water/Drainage.h"

namespace {

void BM_ErosionSteps(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  UnitPlanet::PlanetRec planet;
  RandomGenerator rng(1);
  UnitPlanet::DefaultPlanet(planet, rng);
  const Exec::Execution exec = Exec::Execution::Best().WithThreads(2);
  const Water::CubeSphere grid(n, planet.Radius);
  const Water::PlanetHeights terrain(planet, n, exec);
  const Water::Ground ground = Water::ReadGround(grid, terrain, exec);
  Erosion::ErosionOptions options;
  options.steps = static_cast<int>(state.range(1));
  for (auto _ : state) {
    state.PauseTiming();
    Water::Ground copy = ground;
    state.ResumeTiming();
    Erosion::Eroded e = Erosion::Erode(grid, std::move(copy), exec, options);
    benchmark::DoNotOptimize(e.changeM.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * options.steps *
                          static_cast<std::int64_t>(grid.CellCount()));
}

}  // namespace

BENCHMARK(BM_ErosionSteps)
    ->ArgNames({"grid", "steps"})
    ->Args({1024, 1})
    ->Args({1024, 2})
    ->Args({2048, 1})
    ->Args({2048, 2})
    ->Args({1024, 100})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
