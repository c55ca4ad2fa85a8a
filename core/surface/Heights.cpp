#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "exec/ParallelRows.h"
#include "noise/NoiseFunktion.h"
#include "planet/Numerics.h"
#include "surface/HeightPasses.h"
#include "surface/HeightShaping.h"
#include "surface/Surface.h"

namespace UnitPlanet {

namespace {

// The cells of a grid row, the work of a row in the cheap passes.
long long RowCells(const SurfaceGrid& grid) { return grid.GridMaxX() + 1; }

// Above this size together the layers' buffers are not all held at once:
// fresh memory costs a page fault per 2 MiB at best, and on a virtual machine
// the host may have to supply every page afresh (a large export's four layer
// buffers took longer to touch than the extra loops of one layer at a time).
constexpr std::size_t AllLayersBytes = std::size_t{64} << 20;

int PresentLayers(const PlanetRec& planet) {
  int present = 0;
  for (const NoiseRec& layer : planet.Layers) present += layer.vorhanden ? 1 : 0;
  return present;
}

// Whether `present` layers with buffers of `size` doubles go one by one.
bool LayersOneByOne(int present, std::size_t size) {
  return present > 2 &&
         static_cast<std::size_t>(present) * size * sizeof(double) > AllLayersBytes;
}

// The present layers of a planet in the order 1..4 and the buffers of one
// computation. With two layers or fewer, or buffers of up to AllLayersBytes
// together, each layer has a buffer of its own and all are computed in one
// loop, the running heights going to a layer's buffer; otherwise the
// layers share one buffer and are computed and combined one after another,
// the running heights in a buffer of their own.
struct OwnLayers {
  std::vector<Exec::LargeArray<double>> buffers;
  std::vector<LayerPass> passes;
  bool oneByOne = false;

  OwnLayers(const SurfaceGrid& grid, const PlanetRec& planet, const SurfacePlan& plan) {
    const std::size_t size = BufferSize(grid);
    oneByOne = plan.oneByOne;
    for (const NoiseRec& layer : planet.Layers) {
      if (!layer.vorhanden) continue;
      if (!oneByOne || buffers.empty()) buffers.emplace_back(size);
      passes.push_back(LayerPass{&layer, buffers.back().get(), true});
    }
    if (oneByOne) buffers.emplace_back(size);
  }

  // Where the running heights go: the last buffer, a layer's (whose raw
  // value of a cell is read before the cell's running height is written) or
  // their own.
  double* Running() { return buffers.empty() ? nullptr : buffers.back().get(); }

  // Projects (by `projection`, clearing each row first when `clear`) and
  // computes the layers into the grid's heights.
  void Compute(SurfaceGrid& grid, std::vector<RowSpan>& spans,
               const SphereProjection* projection, bool clear, int octaves,
               const Exec::Execution& exec, Exec::RowPasses* rowPasses) {
    auto next = [&] { return rowPasses != nullptr ? rowPasses->Next() : nullptr; };
    RunningHeights running(Running(), projection != nullptr);
    if (!oneByOne) {
      EvaluateLayers(grid, spans, projection, clear, passes, octaves, exec, next());
      running.Combine(grid, spans, passes, exec, next());
    } else {
      for (std::size_t k = 0; k < passes.size(); ++k) {
        std::vector<LayerPass> one{passes[k]};
        EvaluateLayers(grid, spans, k == 0 ? projection : nullptr, clear, one, octaves, exec,
                       next());
        running.Combine(grid, spans, one, exec, next());
      }
    }
    running.Scale(grid, spans, exec, next());
  }
};

}  // namespace

void EvaluateLayers(SurfaceGrid& grid, std::vector<RowSpan>& spans,
                    const SphereProjection* projection, bool clear, std::vector<LayerPass>& layers,
                    int octaves, const Exec::Execution& exec, const Exec::RowControl* control) {
  struct Noise {
    LayerPass* pass;
    NoiseFunktion::NoiseTables tables;
    NoiseFunktion::ExponentTables exps;
  };
  std::vector<Noise> noise;
  noise.reserve(layers.size());
  for (LayerPass& pass : layers) {
    if (!pass.compute) continue;
    noise.push_back(Noise{&pass, {}, {}});
    NoiseFunktion::InitNoise(noise.back().tables, *pass.layer);
    NoiseFunktion::InitExponents(noise.back().exps, *pass.layer);
  }

  // The visible cells of a row are packed together and evaluated as one row
  // of points. A cell costs one noise evaluation per octave and layer.
  const int rows = grid.GridMaxY() + 1;
  const std::size_t width = static_cast<std::size_t>(grid.GridMaxX()) + 1;
  const long long rowWork =
      RowCells(grid) * (static_cast<long long>(octaves) * static_cast<long long>(noise.size()) + 1);
  std::vector<Range> rowRange(noise.size() * static_cast<std::size_t>(rows));
  // Per worker: x, y, z and the results of one row, and the packed columns
  // (none for a projection without noise)
  struct RowPoints {
    std::vector<double> points;
    std::vector<int> columns;
  };
  const std::size_t scratchWidth = noise.empty() ? 0 : width;
  Exec::PerWorker<RowPoints> perWorker([&] {
    return RowPoints{std::vector<double>(4 * scratchWidth), std::vector<int>(scratchWidth)};
  });
  Exec::ParallelRows(exec, rows, rowWork, perWorker, [&](int i, RowPoints& scratch) {
    if (projection != nullptr) spans[static_cast<std::size_t>(i)] = projection->Row(grid, i, clear);
    if (noise.empty()) return;
    double* xs = scratch.points.data();
    double* ys = xs + width;
    double* zs = ys + width;
    double* hs = zs + width;
    int* cols = scratch.columns.data();
    std::size_t n = 0;
    const RowSpan span = spans[static_cast<std::size_t>(i)];
    for (int j = span.First; j <= span.Last; ++j) {
      const SurfaceCell& cell = grid(i, j);
      if (cell.Height == OutsideHeight) continue;
      xs[n] = cell.Direction.x + 0.5;
      ys[n] = cell.Direction.y + 0.5;
      zs[n] = cell.Direction.z;
      cols[n] = j;
      ++n;
    }
    for (std::size_t k = 0; k < noise.size(); ++k) {
      const Noise& layer = noise[k];
      NoiseFunktion::FractalNoiseRow(exec, layer.tables, layer.exps, *layer.pass->layer,
                                     octaves, xs, ys, zs, hs, n);
      double* raw = layer.pass->raw + BufferIndex(grid, i, 0);
      // The row's range in a local, stored once: the ranges of neighbouring
      // rows, on other threads, share cache lines
      Range range;
      for (std::size_t c = 0; c < n; ++c) {
        raw[cols[c]] = hs[c];
        range.Add(hs[c]);
      }
      rowRange[k * static_cast<std::size_t>(rows) + static_cast<std::size_t>(i)] = range;
    }
  }, control);

  for (std::size_t k = 0; k < noise.size(); ++k) {
    LayerPass& pass = *noise[k].pass;
    pass.lo = 1000.0;
    pass.hi = -1000.0;
    Fold(rowRange.data() + k * static_cast<std::size_t>(rows), static_cast<std::size_t>(rows),
         pass.lo, pass.hi);
  }
}

RunningHeights::RunningHeights(double* buffer, bool spansExact)
    : values(buffer), exact(spansExact) {}

void RunningHeights::Combine(const SurfaceGrid& grid, const std::vector<RowSpan>& spans,
                             const std::vector<LayerPass>& layers, const Exec::Execution& exec,
                             const Exec::RowControl* control) {
  const int rows = grid.GridMaxY() + 1;
  const std::size_t layerCount = layers.size();
  std::vector<LayerShape> shapes;
  shapes.reserve(layerCount);
  for (const LayerPass& pass : layers) shapes.emplace_back(*pass.layer, pass.lo, pass.hi);

  // Shape each layer and add it to (or multiply it into) the running height
  std::vector<Range> rowRange(layerCount * static_cast<std::size_t>(rows));
  Exec::ParallelRows(exec, rows, RowCells(grid) * static_cast<long long>(layerCount), [&](int i) {
    if (layerCount == 0) return;
    const RowSpan span = spans[static_cast<std::size_t>(i)];
    // The row's ranges in locals, stored once: the ranges of neighbouring
    // rows, on other threads, share cache lines
    std::array<Range, LayerCount> range;
    for (int j = span.First; j <= span.Last; ++j) {
      if (!exact && grid(i, j).Height == OutsideHeight) continue;
      const std::size_t at = BufferIndex(grid, i, j);
      // The first layer combines with 0
      double h = started ? values[at] : 0.0;
      for (std::size_t k = 0; k < layerCount; ++k) {
        h = JoinLayer(*layers[k].layer, h, shapes[k](layers[k].raw[at]));
        range[k].Add(h);
      }
      values[at] = h;
    }
    for (std::size_t k = 0; k < layerCount; ++k) {
      rowRange[k * static_cast<std::size_t>(rows) + static_cast<std::size_t>(i)] = range[k];
    }
  }, control);
  Fold(rowRange.data(), rowRange.size(), lo, hi);
  started = started || layerCount != 0;
}

void RunningHeights::Scale(SurfaceGrid& grid, const std::vector<RowSpan>& spans,
                           const Exec::Execution& exec, const Exec::RowControl* control) const {
  const HeightStretch stretch(lo, hi);
  Exec::ParallelRows(exec, grid.GridMaxY() + 1, RowCells(grid), [&](int i) {
    const RowSpan span = spans[static_cast<std::size_t>(i)];
    for (int j = span.First; j <= span.Last; ++j) {
      SurfaceCell& cell = grid(i, j);
      if (!exact && cell.Height == OutsideHeight) continue;
      cell.Height = stretch(started ? values[BufferIndex(grid, i, j)] : 0.0);
    }
  }, control);
}

int OctaveCount(double extent) {
  const double v = Numerics::RoundHalfEven(std::pow(24000.0 / extent, 0.75));
  // A negative or NaN extent has no power: it counts as the widest view.
  if (!(v >= 7.0)) return 7;
  if (v > 24.0) return 24;
  return static_cast<int>(v);
}

SurfacePlan PlanSurface(const PlanetRec& planet, int gridMaxX, int gridMaxY) {
  // The buffers' size (BufferSize); indices that no grid has plan the rule
  const std::size_t size =
      gridMaxX < 0 || gridMaxY < 0
          ? 0
          : static_cast<std::size_t>(gridMaxY + 1) * static_cast<std::size_t>(gridMaxX + 2);
  SurfacePlan plan;
  plan.gridMaxX = gridMaxX;
  plan.gridMaxY = gridMaxY;
  plan.present = PresentLayers(planet);
  plan.oneByOne = LayersOneByOne(plan.present, size);
  return plan;
}

namespace {

// PrepareSurface, clearing each row first when `clear` (a grid made with
// SurfaceGrid::RowsUncleared).
std::vector<RowSpan> Prepare(SurfaceGrid& grid, const PlanetRec& planet, const SurfacePlan& plan,
                             double extent, const Exec::Execution& exec, Exec::RowPasses* passes,
                             bool clear) {
  std::vector<RowSpan> spans(static_cast<std::size_t>(grid.GridMaxY()) + 1);
  OwnLayers layers(grid, planet, plan);
  const SphereProjection projection(grid, planet, extent, exec);
  layers.Compute(grid, spans, &projection, clear, OctaveCount(extent), exec, passes);
  return spans;
}

}  // namespace

std::vector<RowSpan> PrepareSurface(SurfaceGrid& grid, const PlanetRec& planet, double extent,
                                    const Exec::Execution& exec, Exec::RowPasses* passes) {
  return Prepare(grid, planet, PlanSurface(planet, grid.GridMaxX(), grid.GridMaxY()), extent, exec,
                 passes, false);
}

void CombineLayers(SurfaceGrid& grid, const PlanetRec& planet, int octaves,
                   const std::vector<RowSpan>& spans, const Exec::Execution& exec,
                   Exec::RowPasses* passes) {
  OwnLayers layers(grid, planet, PlanSurface(planet, grid.GridMaxX(), grid.GridMaxY()));
  std::vector<RowSpan> rowSpans = spans;
  layers.Compute(grid, rowSpans, nullptr, false, octaves, exec, passes);
}

SurfaceGrid ComputeSurface(const PlanetRec& planet, int gridMaxX, int gridMaxY, double extent,
                           const Exec::Execution& exec, const Exec::RowControl* control) {
  CheckGridIndices(gridMaxX, gridMaxY, "surface grid");
  const SurfacePlan plan = PlanSurface(planet, gridMaxX, gridMaxY);
  Exec::RowPasses passes(control, gridMaxY + 1, plan.Loops());
  std::vector<RowSpan> spans;
  return ComputeSurface(planet, plan, extent, exec, &passes, spans);
}

SurfaceGrid ComputeSurface(const PlanetRec& planet, const SurfacePlan& plan, double extent,
                           const Exec::Execution& exec, Exec::RowPasses* passes,
                           std::vector<RowSpan>& spans) {
  // Each row is cleared as it is projected
  SurfaceGrid grid(plan.gridMaxX, plan.gridMaxY, SurfaceGrid::RowsUncleared{});
  spans = Prepare(grid, planet, plan, extent, exec, passes, true);
  return grid;
}

}  // namespace UnitPlanet
