// Benchmarks of the erosion of the whole planet (the default planet, on two
// threads as the targets are set), at grid sides 1024 and 2048: ErodeGround
// with one step and with two, each from the same ground. A run routes the
// ground before the first step (and leaves the full drainage of the eroded
// ground to its caller), so the time of one step (incision, deposition,
// diffusion and the re-routing) is the difference of the two;
// items_per_second counts the grid's cells a step. BM_ErosionRoute is the
// re-routing alone (Router::Route of the uneroded ground).
//   build/release/bench/vendrola-bench --benchmark_filter='Erosion'
// BM_ErosionSteps/grid:1024/steps:100 is the run of 100 steps (about
// half a minute): --benchmark_filter='Erosion.*steps:100'.
#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#include "erosion/Erosion.h"
#include "erosion/Routing.h"
#include "exec/Execution.h"
#include "planet/Random.h"
#include "planet/UnitPlanet.h"
#include "water/Drainage.h"

namespace {

// The default planet's ground on grid side n, read on two threads
struct Start {
  Exec::Execution exec = Exec::Execution::Best().WithThreads(2);
  UnitPlanet::PlanetRec planet;
  Water::CubeSphere grid;
  Water::Ground ground;

  static UnitPlanet::PlanetRec Default() {
    UnitPlanet::PlanetRec p;
    RandomGenerator rng(1);
    UnitPlanet::DefaultPlanet(p, rng);
    return p;
  }
  explicit Start(int n) : planet(Default()), grid(n, planet.Radius) {
    const Water::PlanetHeights terrain(planet, n, exec);
    ground = Water::ReadGround(grid, terrain, exec);
  }
};

void BM_ErosionSteps(benchmark::State& state) {
  const Start start(static_cast<int>(state.range(0)));
  const Exec::Execution& exec = start.exec;
  const Water::CubeSphere& grid = start.grid;
  const Water::Ground& ground = start.ground;
  Erosion::ErosionOptions options;
  options.steps = static_cast<int>(state.range(1));
  for (auto _ : state) {
    state.PauseTiming();
    Water::Ground copy = ground;
    state.ResumeTiming();
    Erosion::ErodedGround e = Erosion::ErodeGround(grid, std::move(copy), exec, options);
    benchmark::DoNotOptimize(e.changeM.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * options.steps *
                          static_cast<std::int64_t>(grid.CellCount()));
}

void BM_ErosionRoute(benchmark::State& state) {
  const Start start(static_cast<int>(state.range(0)));
  const Exec::Execution& exec = start.exec;
  const Water::CubeSphere& grid = start.grid;
  const std::vector<double> z(start.ground.metres.begin(), start.ground.metres.end());
  const Erosion::Router router(grid);
  Water::Drainage route;
  route.sea = start.ground.sea;
  for (auto _ : state) {
    router.Route(z, route, exec);
    benchmark::DoNotOptimize(route.stack.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(grid.CellCount()));
}

}  // namespace

BENCHMARK(BM_ErosionRoute)
    ->ArgNames({"grid"})
    ->Arg(1024)
    ->Arg(2048)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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
