// Benchmarks of the climate of a whole planet (the default planet, on two
// threads as the targets are set) at grid sides 256 to 2048, from the
// ground (made once, apart: bench_water.cpp times it): temperatures, the
// cells upwind, the sweeps and the biomes. items_per_second counts the
// grid's cells, so a pass linear in the cells keeps it level. Run:
//   build/release/bench/vendrola-bench --benchmark_filter='Climate'
#include <benchmark/benchmark.h>

#include "climate/Climate.h"
#include "exec/Execution.h"
#include "planet/Random.h"
#include "planet/UnitPlanet.h"
#include "water/Drainage.h"

namespace {

UnitPlanet::PlanetRec DefaultPlanetRec() {
  UnitPlanet::PlanetRec p;
  RandomGenerator rng(1);
  UnitPlanet::DefaultPlanet(p, rng);
  return p;
}

void BM_Climate(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const UnitPlanet::PlanetRec planet = DefaultPlanetRec();
  const Exec::Execution exec = Exec::Execution::Best().WithThreads(2);
  const Water::CubeSphere grid(n, planet.Radius);
  const Water::Ground ground =
      Water::ReadGround(grid, Water::PlanetHeights(planet, n, exec), exec);
  for (auto _ : state) {
    const Climate::ClimateField f = Climate::ComputeClimate(grid, ground, planet, exec, {});
    benchmark::DoNotOptimize(f.precipitationMm.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(grid.CellCount()));
  state.counters["sweeps"] = Climate::Sweeps(n);
}

}  // namespace

BENCHMARK(BM_Climate)
    ->ArgName("grid")
    ->Arg(256)
    ->Arg(512)
    ->Arg(1024)
    ->Arg(2048)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
