// Benchmarks of the lakes filled as far as their water lets them: the
// drainage of the default planet by its climate's runoff (the ground and
// the climate made once, apart), with Fill-Spill-Merge and without, on two
// threads, at grid sides 512, 1024 and 2048. items_per_second counts the
// grid's cells; the two rows of one grid side give what Fill-Spill-Merge
// adds. Run:
//   build/release/bench/vendrola-bench --benchmark_filter='Lakes'
#include <benchmark/benchmark.h>

#include <utility>

#include "climate/Climate.h"
#include "exec/Execution.h"
#include "planet/Random.h"
#include "planet/UnitPlanet.h"
#include "water/Drainage.h"

namespace {

// range(0): the grid side; range(1): 1 with Fill-Spill-Merge
void BM_LakesDrainage(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  UnitPlanet::PlanetRec planet;
  RandomGenerator rng(1);
  UnitPlanet::DefaultPlanet(planet, rng);
  const Exec::Execution exec = Exec::Execution::Best().WithThreads(2);
  const Water::CubeSphere grid(n, planet.Radius);
  const Water::Ground ground =
      Water::ReadGround(grid, Water::PlanetHeights(planet, n, exec), exec);
  Water::DrainageOptions options;
  Climate::FeedDrainage(Climate::ComputeClimate(grid, ground, planet, exec, {}), options);
  options.fillSpillMerge = state.range(1) != 0;
  std::size_t partial = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Water::Ground copy = ground;
    state.ResumeTiming();
    const Water::Drainage d = Water::ComputeDrainage(grid, std::move(copy), exec, options);
    benchmark::DoNotOptimize(d.dischargeM3s.data());
    partial = 0;
    for (const Water::Lake& lake : d.lakes) partial += lake.water != Water::LakeWater::Full;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(grid.CellCount()));
  state.counters["not_full"] = static_cast<double>(partial);
}

}  // namespace

BENCHMARK(BM_LakesDrainage)
    ->ArgNames({"grid", "fsm"})
    ->ArgsProduct({{512, 1024, 2048}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
