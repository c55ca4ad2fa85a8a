// Benchmarks of the whole-planet maps against the view, cost per cell at the
// same octave count (7), on one run: items_per_second of the map's and the
// view's benchmark of one kind, side by side. Run:
//   build/release/bench/vendrola-bench --benchmark_filter='PerCell'
//
// The view is drawn at extent 12000, where its disc fills the grid (about
// 126000 of its 161000 cells) and the octave count is 7, as the map's here;
// its items are the cells on the disc. The map is 1024 x 512 cells, filled
// band by band as the raster writer asks; its items are all its cells. The
// map's one-off cost, the ranges measured on the sphere, is measured apart.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "TestPlanets.h"
#include "exec/Execution.h"
#include "maps/MapWriting.h"
#include "maps/Maps.h"
#include "planet/Random.h"
#include "shading/Shading.h"
#include "terrain/MapHeights.h"

using namespace UnitPlanet;

namespace {

constexpr double ViewExtent = 12000.0;  // 7 octaves, the disc filling the grid
constexpr int MapWidth = 1024;

Exec::Execution Mode(const benchmark::State& state) {
  return state.range(0) == 0 ? Exec::Execution::Reference() : Exec::Execution::Best();
}

void ReferenceAndFast(benchmark::internal::Benchmark* b) {
  b->ArgName("fast")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

std::int64_t DiscCells(const PlanetRec& p) {
  const SurfaceGrid g = ComputeSurface(p, 400, 400, ViewExtent, Exec::Execution::Best());
  std::int64_t n = 0;
  for (int i = 0; i <= 400; ++i)
    for (int j = 0; j <= 400; ++j) n += g(i, j).Height != OutsideHeight;
  return n;
}

Maps::MapRequest MapOf(Maps::Kind kind, bool relief = true) {
  Maps::MapRequest r;
  r.kind = kind;
  r.width = MapWidth;
  r.octaves = 7;
  r.relief = kind == Maps::Kind::Color && relief;
  return r;
}

// Every band of the map, as the writer pulls them.
void FillMap(const Maps::MapSampler& sampler, const Maps::MapRequest& r, std::vector<double>& heights,
             std::vector<std::uint8_t>& rgb) {
  const Maps::MapPart part = Maps::TilePart(r, Maps::CubeFace::PosX, 0, 0);
  const std::size_t band = static_cast<std::size_t>(Raster::BandRows) * part.width;
  heights.resize(r.kind == Maps::Kind::Height ? band : 0);
  rgb.resize(r.kind == Maps::Kind::Color ? 3 * band : 0);
  for (int first = 0; first < part.height; first += Raster::BandRows) {
    Raster::RowBand b{first, Raster::BandRows, part.width, heights, rgb, {}, {}, {}};
    sampler.Fill(part, b);
  }
}

// The cells of the map of `r`, per cell.
void MapPerCell(benchmark::State& state, const Maps::MapRequest& r) {
  const Exec::Execution exec = Mode(state);
  const Maps::MapSampler sampler(r, testplanets::Start(), exec);
  std::vector<double> heights;
  std::vector<std::uint8_t> rgb;
  for (auto _ : state) {
    FillMap(sampler, r, heights, rgb);
    benchmark::DoNotOptimize(heights.data());
    benchmark::DoNotOptimize(rgb.data());
  }
  state.SetItemsProcessed(state.iterations() * MapWidth * (MapWidth / 2));
}

void BM_ViewHeightsPerCell(benchmark::State& state) {
  const Exec::Execution exec = Mode(state);
  const PlanetRec p = testplanets::Start();
  for (auto _ : state) {
    SurfaceGrid g = ComputeSurface(p, 400, 400, ViewExtent, exec);
    benchmark::DoNotOptimize(g(200, 200).Height);
  }
  state.SetItemsProcessed(state.iterations() * DiscCells(p));
}
BENCHMARK(BM_ViewHeightsPerCell)->Apply(ReferenceAndFast);

void BM_MapHeightsPerCell(benchmark::State& state) { MapPerCell(state, MapOf(Maps::Kind::Height)); }
BENCHMARK(BM_MapHeightsPerCell)->Apply(ReferenceAndFast);

// Heights and colour: the view's picture against a relief map.
void BM_ViewColorPerCell(benchmark::State& state) {
  const Exec::Execution exec = Mode(state);
  const PlanetRec p = testplanets::Start();
  RandomGenerator rng(1);
  for (auto _ : state) {
    PixelBuffer px = ComputeView(p, 400, 400, ShadeMode::Color, ViewExtent, rng, exec);
    benchmark::DoNotOptimize(px(200, 200));
  }
  state.SetItemsProcessed(state.iterations() * DiscCells(p));
}
BENCHMARK(BM_ViewColorPerCell)->Apply(ReferenceAndFast);

void BM_MapColorPerCell(benchmark::State& state) { MapPerCell(state, MapOf(Maps::Kind::Color)); }
BENCHMARK(BM_MapColorPerCell)->Apply(ReferenceAndFast);

// Unlit colours: one height a cell and the neighbours' for rock, where
// relief takes the heights of five points a cell.
void BM_MapAlbedoPerCell(benchmark::State& state) { MapPerCell(state, MapOf(Maps::Kind::Color, false)); }
BENCHMARK(BM_MapAlbedoPerCell)->Apply(ReferenceAndFast);

// The biome palette against the classic colours above, the climate (grid
// 1024) made once with the sampler, outside the timing: a grid cell's look-up
// a land cell more.
Maps::MapRequest BiomeMapOf(bool relief) {
  Maps::MapRequest r = MapOf(Maps::Kind::Color, relief);
  r.palette = Maps::ColorPalette::Biome;
  r.grid = 1024;
  return r;
}
void BM_MapBiomeColorPerCell(benchmark::State& state) { MapPerCell(state, BiomeMapOf(true)); }
BENCHMARK(BM_MapBiomeColorPerCell)->Apply(ReferenceAndFast);
void BM_MapBiomeAlbedoPerCell(benchmark::State& state) { MapPerCell(state, BiomeMapOf(false)); }
BENCHMARK(BM_MapBiomeAlbedoPerCell)->Apply(ReferenceAndFast);

// The one-off cost of a map (of every tile): the ranges of the heights on
// the sphere's reference sampling, at 7 and 24 octaves.
void BM_MapNormalization(benchmark::State& state) {
  const Exec::Execution exec = Exec::Execution::Best();
  const PlanetRec p = testplanets::Start();
  for (auto _ : state) {
    const Terrain::MapHeights heights(p, static_cast<int>(state.range(0)), exec);
    benchmark::DoNotOptimize(heights.RunningRange().hi);
  }
}
BENCHMARK(BM_MapNormalization)
    ->ArgName("octaves")
    ->Arg(7)
    ->Arg(24)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A height map 8192 cells wide written whole, as a 16-bit PNG (format:1)
// or as raw 16-bit cells (format:0): what the PNG's compression adds to the
// computation and the plain write, on every core.
void BM_MapFile(benchmark::State& state) {
  const bool png = state.range(0) != 0;
  Maps::MapRequest r;
  r.width = 8192;
  r.format = png ? Raster::Format::Png16 : Raster::Format::Raw16;
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / (png ? "vendrola-bench-map.png" : "vendrola-bench-map.r16");
  const PlanetRec p = testplanets::Start();
  for (auto _ : state) Maps::WriteMap(file.string(), r, p, Exec::Execution::Best());
  std::error_code ec;
  std::filesystem::remove(file, ec);
  std::filesystem::remove(file.string() + ".aux.xml", ec);
  std::filesystem::remove(file.string() + ".vrt", ec);
}
BENCHMARK(BM_MapFile)
    ->ArgName("png16")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
