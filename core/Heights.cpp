#include <omp.h>

#include <cmath>
#include <limits>
#include <vector>

#include "NoiseFunktion.h"
#include "Numerics.h"
#include "Surface.h"

namespace UnitPlanet {

namespace {

// A running minimum and maximum: a value below lo (above hi) replaces it,
// NaN never does. Rows run in any order, so each row keeps its own range and
// the rows are folded in row order afterwards; that gives exactly the result
// of one pass in row order, down to which of +0 and -0 is kept.
struct Range {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();

  void Add(double h) {
    if (h < lo) lo = h;
    if (h > hi) hi = h;
  }
};

void Fold(const std::vector<Range>& rows, double& lo, double& hi) {
  for (const Range& r : rows) {
    if (r.lo < lo) lo = r.lo;
    if (r.hi > hi) hi = r.hi;
  }
}

// Power of a layer's shaping: any base to the exponent 0 is 1 and 0 to a
// positive exponent is 0 (std::pow does both). A negative Gamma raises the
// layer's lowest value 0 to +infinity, which the cut step then maps to 1.
double ShapePower(double v, double gamma) { return std::pow(v, gamma); }

}  // namespace

int OctaveCount(double extent) {
  const double v = Numerics::RoundHalfEven(std::pow(24000.0 / extent, 0.75));
  // A negative or NaN extent has no power: it counts as the widest view.
  if (!(v >= 7.0)) return 7;
  if (v > 24.0) return 24;
  return static_cast<int>(v);
}

void PrepareSurface(SurfaceGrid& grid, const PlanetRec& planet, double extent) {
  ProjectSphere(grid, planet, extent);
  CombineLayers(grid, planet, OctaveCount(extent));
}

void ComputeLayer(const SurfaceGrid& grid, HeightBuffer& buffer, const PlanetRec& planet, int k,
                  int octaves) {
  const NoiseRec& layer = planet.Layer(k);
  NoiseFunktion::NoiseTables tables;
  NoiseFunktion::ExponentTables exps;
  NoiseFunktion::InitNoise(tables, layer);
  NoiseFunktion::InitExponents(exps, layer);
  buffer.Fill(0.0);

  // First pass: the raw fractal and its range. The visible cells of a row
  // are packed together and evaluated as one row of points.
  const int rows = grid.GridMaxY() + 1;
  const std::size_t width = static_cast<std::size_t>(grid.GridMaxX()) + 1;
  const int team = NoiseFunktion::SynthesisTeamSize();
  std::vector<Range> rowRange(static_cast<std::size_t>(rows));
  // Every row loop schedules dynamically: on a busy machine a thread that
  // starts late then finds the rows taken instead of holding up the others.
  // Per thread: x, y, z and the results of one row, and the packed columns
  std::vector<double> points(static_cast<std::size_t>(team) * 4 * width);
  std::vector<int> columns(static_cast<std::size_t>(team) * width);
#pragma omp parallel num_threads(team) if (team > 1)
  {
    const std::size_t t = static_cast<std::size_t>(omp_get_thread_num());
    double* xs = points.data() + t * 4 * width;
    double* ys = xs + width;
    double* zs = ys + width;
    double* hs = zs + width;
    int* cols = columns.data() + t * width;
#pragma omp for schedule(dynamic)
    for (int i = 0; i < rows; ++i) {
      std::size_t n = 0;
      for (int j = 0; j <= grid.GridMaxX(); ++j) {
        const SurfaceCell& cell = grid(i, j);
        if (cell.Height == OutsideHeight) continue;
        xs[n] = cell.Direction.x + 0.5;
        ys[n] = cell.Direction.y + 0.5;
        zs[n] = cell.Direction.z;
        cols[n] = j;
        ++n;
      }
      NoiseFunktion::FractalNoiseRow(tables, exps, layer, octaves, xs, ys, zs, hs, n);
      Range& range = rowRange[static_cast<std::size_t>(i)];
      for (std::size_t c = 0; c < n; ++c) {
        buffer(i, cols[c]) = hs[c];
        range.Add(hs[c]);
      }
    }
  }
  double lo = 1000.0;
  double hi = -1000.0;
  Fold(rowRange, lo, hi);

  double scale = 1.0;
  if (hi == lo) {
    lo = 0.0;
  } else {
    scale = 1.0 / (hi - lo);
  }
  // Equal cuts make this infinite: the layer then becomes a step, 0 at or
  // below the cut and 1 above it. The clamps below keep every value in [0, 1]
  // whatever the cuts, and turn NaN (from non-finite record values) into 0.
  const double cut = 1.0 / (layer.SchnittO - layer.SchnittU);

  // Second pass: normalize, shape, cut, invert.
#pragma omp parallel for num_threads(team) if (team > 1) schedule(dynamic, 16)
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j <= grid.GridMaxX(); ++j) {
      if (grid(i, j).Height == OutsideHeight) {
        buffer(i, j) = 0.0;
        continue;
      }
      double v = Numerics::ClampNaNLow((buffer(i, j) - lo) * scale, 0.0, 1.0);
      v = ShapePower(v, layer.Gamma);
      v = Numerics::ClampNaNLow((v - layer.SchnittU) * cut, 0.0, 1.0);
      buffer(i, j) = layer.Invertieren ? 1.0 - v : v;
    }
  }
}

void CombineLayers(SurfaceGrid& grid, const PlanetRec& planet, int octaves) {
  HeightBuffer buffer(grid);
  // The running heights are kept apart from the grid until the end, so that a
  // running height that happens to equal OutsideHeight (a share of -99 from a
  // file) cannot hide a visible cell from the later layers and the shading.
  HeightBuffer running(grid);
  running.Fill(0.0);
  double lo = 1000.0;
  double hi = -1000.0;
  const int rows = grid.GridMaxY() + 1;
  const int team = NoiseFunktion::SynthesisTeamSize();
  std::vector<Range> rowRange(static_cast<std::size_t>(rows));
  for (int k = 1; k <= LayerCount; ++k) {
    const NoiseRec& layer = planet.Layer(k);
    if (!layer.vorhanden) continue;
    ComputeLayer(grid, buffer, planet, k, octaves);
    const double a = layer.Anteil;
#pragma omp parallel for num_threads(team) if (team > 1) schedule(dynamic, 16)
    for (int i = 0; i < rows; ++i) {
      Range range;
      for (int j = 0; j <= grid.GridMaxX(); ++j) {
        if (grid(i, j).Height == OutsideHeight) continue;
        double& h = running(i, j);
        const double b = buffer(i, j);
        if (layer.Verknuepfung == 1) {
          h = a * b + h;
        } else if (layer.Verknuepfung == 2) {
          h = (h * a) * b;
        }
        range.Add(h);
      }
      rowRange[static_cast<std::size_t>(i)] = range;
    }
    Fold(rowRange, lo, hi);
  }

  double scale = 1.0;
  if (hi == lo) {
    lo = 0.0;
  } else {
    scale = 1.0 / (hi - lo);
  }
#pragma omp parallel for num_threads(team) if (team > 1) schedule(dynamic, 16)
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j <= grid.GridMaxX(); ++j) {
      SurfaceCell& cell = grid(i, j);
      if (cell.Height == OutsideHeight) continue;
      // NaN or infinite running heights (from non-finite shares in a file)
      // end at 0 instead of leaving [0, 1].
      cell.Height = Numerics::ClampNaNLow((running(i, j) - lo) * scale, 0.0, 1.0);
    }
  }
}

SurfaceGrid ComputeSurface(const PlanetRec& planet, int gridMaxX, int gridMaxY, double extent) {
  SurfaceGrid grid(gridMaxX, gridMaxY);
  PrepareSurface(grid, planet, extent);
  return grid;
}

}  // namespace UnitPlanet
