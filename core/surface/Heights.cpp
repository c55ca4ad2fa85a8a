#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "exec/ParallelRows.h"
#include "noise/NoiseFunktion.h"
#include "planet/Numerics.h"
#include "surface/HeightShaping.h"
#include "surface/Surface.h"

namespace UnitPlanet {

namespace {

// The cells of a grid row, the work of a row in the cheap passes.
long long RowCells(const SurfaceGrid& grid) { return grid.GridMaxX() + 1; }

// A buffer of doubles indexed like the grid, left uninitialized.
class ScratchBuffer {
 public:
  explicit ScratchBuffer(const SurfaceGrid& grid)
      : stride(static_cast<std::size_t>(grid.Stride())),
        values(new double[stride * static_cast<std::size_t>(grid.GridMaxY() + 1)]) {}
  double& operator()(int i, int j) {
    return values[static_cast<std::size_t>(i) * stride + static_cast<std::size_t>(j)];
  }

 private:
  std::size_t stride;
  std::unique_ptr<double[]> values;
};

// The raw fractal of layer k on every visible cell, into `raw` (other cells
// untouched), and its range folded from lo = 1000, hi = -1000.
void RawLayer(const SurfaceGrid& grid, const std::vector<RowSpan>& spans, ScratchBuffer& raw,
              const NoiseRec& layer, int octaves, double& lo, double& hi,
              const Exec::Execution& exec, const Exec::RowControl* control) {
  NoiseFunktion::NoiseTables tables;
  NoiseFunktion::ExponentTables exps;
  NoiseFunktion::InitNoise(tables, layer);
  NoiseFunktion::InitExponents(exps, layer);

  // The visible cells of a row are packed together and evaluated as one row
  // of points. A cell costs one noise evaluation per octave.
  const int rows = grid.GridMaxY() + 1;
  const std::size_t width = static_cast<std::size_t>(grid.GridMaxX()) + 1;
  const long long rowWork = RowCells(grid) * octaves;
  const std::size_t workers = static_cast<std::size_t>(Exec::RowWorkers(exec, rows, rowWork));
  std::vector<Range> rowRange(static_cast<std::size_t>(rows));
  // Per worker: x, y, z and the results of one row, and the packed columns
  std::vector<double> points(workers * 4 * width);
  std::vector<int> columns(workers * width);
  Exec::ParallelRows(exec, rows, rowWork, [&](int i, int worker) {
    const std::size_t t = static_cast<std::size_t>(worker);
    double* xs = points.data() + t * 4 * width;
    double* ys = xs + width;
    double* zs = ys + width;
    double* hs = zs + width;
    int* cols = columns.data() + t * width;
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
    NoiseFunktion::FractalNoiseRow(exec.path, tables, exps, layer, octaves, xs, ys, zs, hs, n);
    Range& range = rowRange[static_cast<std::size_t>(i)];
    for (std::size_t c = 0; c < n; ++c) {
      raw(i, cols[c]) = hs[c];
      range.Add(hs[c]);
    }
  }, control);
  lo = 1000.0;
  hi = -1000.0;
  Fold(rowRange, lo, hi);
}

}  // namespace

int OctaveCount(double extent) {
  const double v = Numerics::RoundHalfEven(std::pow(24000.0 / extent, 0.75));
  // A negative or NaN extent has no power: it counts as the widest view.
  if (!(v >= 7.0)) return 7;
  if (v > 24.0) return 24;
  return static_cast<int>(v);
}

int SurfacePasses(const PlanetRec& planet) {
  int present = 0;
  for (const NoiseRec& layer : planet.Layers) present += layer.vorhanden ? 1 : 0;
  // The projection, the noise and the shaping of each layer, the scaling
  return 2 + 2 * present;
}

std::vector<RowSpan> PrepareSurface(SurfaceGrid& grid, const PlanetRec& planet, double extent,
                                    const Exec::Execution& exec, Exec::RowPasses* passes) {
  std::vector<RowSpan> spans =
      ProjectSphere(grid, planet, extent, exec, passes != nullptr ? passes->Next() : nullptr);
  CombineLayers(grid, planet, OctaveCount(extent), spans, exec, passes);
  return spans;
}

void CombineLayers(SurfaceGrid& grid, const PlanetRec& planet, int octaves,
                   const std::vector<RowSpan>& spans, const Exec::Execution& exec,
                   Exec::RowPasses* passes) {
  auto next = [&] { return passes != nullptr ? passes->Next() : nullptr; };
  // The raw values of the layer being added, and the running heights. These
  // are kept apart from the grid until the end, so that a running height that
  // happens to equal OutsideHeight (a share of -99 from a file) cannot hide a
  // visible cell from the later layers and the shading. Both are written
  // before they are read, on the visible cells only.
  ScratchBuffer raw(grid);
  ScratchBuffer running(grid);
  bool started = false;
  double lo = 1000.0;
  double hi = -1000.0;
  const int rows = grid.GridMaxY() + 1;
  std::vector<Range> rowRange(static_cast<std::size_t>(rows));
  for (int k = 1; k <= LayerCount; ++k) {
    const NoiseRec& layer = planet.Layer(k);
    if (!layer.vorhanden) continue;
    double layerLo, layerHi;
    RawLayer(grid, spans, raw, layer, octaves, layerLo, layerHi, exec, next());
    const LayerShape shape(layer, layerLo, layerHi);
    // Shape the layer and add it to the running heights
    Exec::ParallelRows(exec, rows, RowCells(grid), [&](int i) {
      Range range;
      const RowSpan span = spans[static_cast<std::size_t>(i)];
      for (int j = span.First; j <= span.Last; ++j) {
        if (grid(i, j).Height == OutsideHeight) continue;
        const double b = shape(raw(i, j));
        const double h = JoinLayer(layer, started ? running(i, j) : 0.0, b);
        running(i, j) = h;
        range.Add(h);
      }
      rowRange[static_cast<std::size_t>(i)] = range;
    }, next());
    Fold(rowRange, lo, hi);
    started = true;
  }

  const HeightStretch stretch(lo, hi);
  Exec::ParallelRows(exec, rows, RowCells(grid), [&](int i) {
    const RowSpan span = spans[static_cast<std::size_t>(i)];
    for (int j = span.First; j <= span.Last; ++j) {
      SurfaceCell& cell = grid(i, j);
      if (cell.Height == OutsideHeight) continue;
      cell.Height = stretch(started ? running(i, j) : 0.0);
    }
  }, next());
}

SurfaceGrid ComputeSurface(const PlanetRec& planet, int gridMaxX, int gridMaxY, double extent,
                           const Exec::Execution& exec, const Exec::RowControl* control) {
  SurfaceGrid grid(gridMaxX, gridMaxY, exec);
  Exec::RowPasses passes(control, grid.GridMaxY() + 1, SurfacePasses(planet));
  PrepareSurface(grid, planet, extent, exec, &passes);
  return grid;
}

}  // namespace UnitPlanet
