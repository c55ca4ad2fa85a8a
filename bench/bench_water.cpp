// Benchmarks of the drainage of a whole planet (the default planet, on two
// threads as the targets are set), at grid sides 512, 1024, 2048 and 4096:
// the ground (the height map at every cell's centre) and the drainage made
// from it, apart; and the coastline traced on the ground (at 1024 and
// 2048). items_per_second counts the grid's cells. And maps with water
// against the same maps without, once the drainage is made (at the default
// grid, and on a coarser grid than the map; the sampler made outside the
// timing): the cells of an equirectangular map 2048 wide, heights, albedo
// and relief colours. Run:
//   build/release/bench/vendrola-bench --benchmark_filter='Water'
#include <benchmark/benchmark.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "exec/Execution.h"
#include "planet/Random.h"
#include "planet/UnitPlanet.h"
#include "maps/MapSampler.h"
#include "water/Coastline.h"
#include "water/Drainage.h"

namespace {

struct Setup {
  explicit Setup(int n)
      : planet(DefaultPlanetRec()),
        exec(Exec::Execution::Best().WithThreads(2)),
        grid(n, planet.Radius),
        terrain(planet, n, exec) {}

  static UnitPlanet::PlanetRec DefaultPlanetRec() {
    UnitPlanet::PlanetRec p;
    RandomGenerator rng(1);
    UnitPlanet::DefaultPlanet(p, rng);
    return p;
  }

  UnitPlanet::PlanetRec planet;
  Exec::Execution exec;
  Water::CubeSphere grid;
  Water::PlanetHeights terrain;
};

void CountCells(benchmark::State& state, const Water::CubeSphere& grid) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(grid.CellCount()));
}

void BM_WaterGround(benchmark::State& state) {
  const Setup s(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Water::Ground g = Water::ReadGround(s.grid, s.terrain, s.exec);
    benchmark::DoNotOptimize(g.metres.data());
  }
  CountCells(state, s.grid);
}

void BM_WaterDrainage(benchmark::State& state) {
  const Setup s(static_cast<int>(state.range(0)));
  const Water::Ground ground = Water::ReadGround(s.grid, s.terrain, s.exec);
  for (auto _ : state) {
    state.PauseTiming();
    Water::Ground copy = ground;
    state.ResumeTiming();
    Water::Drainage d = Water::ComputeDrainage(s.grid, std::move(copy), s.exec, {});
    benchmark::DoNotOptimize(d.areaKm2.data());
  }
  CountCells(state, s.grid);
}

void BM_WaterCoastline(benchmark::State& state) {
  const Setup s(static_cast<int>(state.range(0)));
  const Water::Ground ground = Water::ReadGround(s.grid, s.terrain, s.exec);
  for (auto _ : state) {
    std::vector<Water::Coastline> lines = Water::Coastlines(s.grid, ground.metres, ground.sea);
    benchmark::DoNotOptimize(lines.data());
  }
  CountCells(state, s.grid);
}

void GridSides(benchmark::internal::Benchmark* b) {
  b->ArgName("grid")->Arg(512)->Arg(1024)->Arg(2048)->Arg(4096);
  b->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
}

// range(0): 0 heights, 1 albedo, 2 relief; range(1): 1 with water on the
// default grid (a map cell wider than a drainage cell: each takes its
// drainage cell alone), 2 with water on grid 256 (the map finer than the
// grid: the nearest channel of each cell near one)
void BM_WaterMapCells(benchmark::State& state) {
  const UnitPlanet::PlanetRec planet = Setup::DefaultPlanetRec();
  const Exec::Execution exec = Exec::Execution::Best().WithThreads(2);
  Maps::MapRequest r;
  r.kind = state.range(0) == 0 ? Maps::Kind::Height : Maps::Kind::Color;
  r.relief = state.range(0) == 2;
  r.projection = Maps::Projection::Equirect;
  r.width = 2048;
  r.water = state.range(1) >= 1;
  if (state.range(1) == 2) r.grid = 256;
  const Maps::MapSampler sampler(r, planet, exec);
  const Maps::MapPart part = Maps::TilePart(r, Maps::CubeFace::PosX, 0, 0);
  const std::size_t cells = static_cast<std::size_t>(part.width) * part.height;
  std::vector<double> heights(r.kind == Maps::Kind::Height ? cells : 0);
  std::vector<std::uint8_t> rgb(r.kind == Maps::Kind::Color ? 3 * cells : 0);
  for (auto _ : state) {
    for (int first = 0; first < part.height; first += Raster::BandRows) {
      Raster::RowBand band;
      band.firstRow = first;
      band.rowCount = std::min(Raster::BandRows, part.height - first);
      band.width = part.width;
      const std::size_t at = static_cast<std::size_t>(first) * part.width;
      const std::size_t count = static_cast<std::size_t>(band.rowCount) * part.width;
      if (!heights.empty()) band.heights = {heights.data() + at, count};
      if (!rgb.empty()) band.rgb = {rgb.data() + 3 * at, 3 * count};
      sampler.Fill(part, band);
    }
    benchmark::DoNotOptimize(heights.data());
    benchmark::DoNotOptimize(rgb.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(cells));
}

}  // namespace

BENCHMARK(BM_WaterMapCells)
    ->ArgNames({"kind", "water"})
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_WaterGround)->Apply(GridSides);
BENCHMARK(BM_WaterDrainage)->Apply(GridSides);
BENCHMARK(BM_WaterCoastline)
    ->ArgName("grid")
    ->Arg(1024)
    ->Arg(2048)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
