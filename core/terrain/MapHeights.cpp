/*
 * Turns unit directions into planet heights whose scaling doesn't depend on which directions are
 * asked for. The constructor runs the present layers over the reference points in layer order,
 * measuring a layer's raw range, shaping with it, joining the result into the running heights and
 * measuring those. Heights later repeats the same steps with the kept ranges, so both must shift,
 * shape and join alike. After construction the object is only read; working memory comes from the
 * caller.
 */
#include "terrain/MapHeights.h"

#include <cmath>
#include <numbers>

#include "exec/ParallelRows.h"

namespace Terrain {

using namespace UnitPlanet;

namespace {

// The reference points are evaluated in rows of this many points.
constexpr int ReferenceRow = 1024;
// The row loops cover 65536 / 1024 = 64 full rows; a remainder would leave the last points
// unmeasured.
static_assert(ReferencePoints % ReferenceRow == 0);

}  // namespace

Vector3D ReferencePoint(int i) {
  // Equal steps in y (equal areas on the sphere), turned by the golden angle
  static const double golden = std::numbers::pi * (3.0 - std::sqrt(5.0));
  // The half step keeps y off the poles: i = 0 gives 1 - 1/65536, the last point its negative, so
  // the root below stays above zero.
  const double y = 1.0 - (2.0 * i + 1.0) / ReferencePoints;
  const double r = std::sqrt(1.0 - y * y);
  const double phi = golden * i;
  return Vector3D{r * std::cos(phi), y, r * std::sin(phi)};
}

MapHeights::MapHeights(const PlanetRec& planet, int octaves, const Exec::Execution& exec)
    : octaves_(octaves), layers_(LayerCount) {
  // Absent layers get their tables too, since RawLayer evaluates them as well.
  for (int k = 1; k <= LayerCount; ++k) {
    Layer& layer = layers_[static_cast<std::size_t>(k - 1)];
    layer.rec = planet.NumberedLayer(k);
    NoiseFunktion::InitNoise(layer.tables, layer.rec);
    NoiseFunktion::InitExponents(layer.exps, layer.rec);
  }

  // The reference points, offset as the layers take them
  const std::size_t n = ReferencePoints;
  std::vector<double> x(n), y(n), z(n), raw(n), running(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Vector3D p = ReferencePoint(static_cast<int>(i));
    x[i] = p.x + 0.5;
    y[i] = p.y + 0.5;
    z[i] = p.z;
  }

  // Each present layer's raw range, then the range of the running heights
  // after it is joined, both folded in point order as a view folds its rows
  constexpr int rows = ReferencePoints / ReferenceRow;
  std::vector<Range> rowRange(rows);
  for (Layer& layer : layers_) {
    if (!layer.rec.vorhanden) continue;
    Exec::ParallelRows(exec, rows, static_cast<long long>(ReferenceRow) * octaves, [&](int r) {
      const std::size_t first = static_cast<std::size_t>(r) * ReferenceRow;
      NoiseFunktion::FractalNoiseRow(exec, layer.tables, layer.exps, layer.rec, octaves,
                                     &x[first], &y[first], &z[first], &raw[first], ReferenceRow);
      Range range;
      for (std::size_t i = first; i < first + ReferenceRow; ++i) range.Add(raw[i]);
      // A row writes only its own slot, so the threads need no lock and the fold's order doesn't
      // depend on their timing.
      rowRange[static_cast<std::size_t>(r)] = range;
    });
    Fold(rowRange, layer.raw.lo, layer.raw.hi);
    // The shape needs the range of all the points, so shaping can't share the loop that computes
    // the noise.
    layer.shape = LayerShape(layer.rec, layer.raw.lo, layer.raw.hi);

    Exec::ParallelRows(exec, rows, ReferenceRow, [&](int r) {
      const std::size_t first = static_cast<std::size_t>(r) * ReferenceRow;
      Range range;
      for (std::size_t i = first; i < first + ReferenceRow; ++i) {
        // The first present layer joins onto 0.0. anyPresent_ changes only after the loop, so all
        // rows of a layer see the same value.
        running[i] = JoinLayer(layer.rec, anyPresent_ ? running[i] : 0.0, layer.shape(raw[i]));
        range.Add(running[i]);
      }
      rowRange[static_cast<std::size_t>(r)] = range;
    });
    Fold(rowRange, running_.lo, running_.hi);
    anyPresent_ = true;
  }
  stretch_ = HeightStretch(running_.lo, running_.hi);
}

void MapHeights::Heights(const Exec::Execution& exec, const double* x, const double* y,
                         const double* z, double* out, std::size_t n, Scratch& scratch) const {
  scratch.x.resize(n);
  scratch.y.resize(n);
  scratch.raw.resize(n);
  scratch.running.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    scratch.x[i] = x[i] + 0.5;
    scratch.y[i] = y[i] + 0.5;
  }
  // Plays the part of anyPresent_ in the constructor, but restarts with every call:
  // scratch.running may still hold an earlier call's heights until the first present layer
  // overwrites them.
  bool started = false;
  for (const Layer& layer : layers_) {
    if (!layer.rec.vorhanden) continue;
    NoiseFunktion::FractalNoiseRow(exec, layer.tables, layer.exps, layer.rec, octaves_,
                                   scratch.x.data(), scratch.y.data(), z, scratch.raw.data(), n);
    for (std::size_t i = 0; i < n; ++i) {
      scratch.running[i] =
          JoinLayer(layer.rec, started ? scratch.running[i] : 0.0, layer.shape(scratch.raw[i]));
    }
    started = true;
  }
  for (std::size_t i = 0; i < n; ++i) out[i] = stretch_(started ? scratch.running[i] : 0.0);
}

double MapHeights::RawLayer(int n, const Vector3D& direction) const {
  // An n outside 1..4 makes at() throw std::out_of_range; n = 0 wraps to a huge index.
  const Layer& layer = layers_.at(static_cast<std::size_t>(n - 1));
  return NoiseFunktion::FractalNoise(layer.tables, layer.exps, layer.rec, octaves_,
                                     direction.x + 0.5, direction.y + 0.5, direction.z);
}

}  // namespace Terrain
