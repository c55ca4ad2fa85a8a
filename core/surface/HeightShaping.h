// How the layers' raw fractal values become heights, value by value: the
// range of a set of values, the shaping of one layer (normalize to its
// range, Gamma, cuts, inversion), the joining of a layer into the running
// heights (+ or *) and the final stretch to 0..1. CombineLayers applies them
// to the cells of a view; the whole-planet maps apply the same steps to
// their cells, with ranges measured once for the whole sphere.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "planet/Numerics.h"
#include "planet/UnitPlanet.h"

namespace UnitPlanet {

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

// Folds `count` row ranges, in order, into lo and hi.
inline void Fold(const Range* rows, std::size_t count, double& lo, double& hi) {
  for (std::size_t r = 0; r < count; ++r) {
    if (rows[r].lo < lo) lo = rows[r].lo;
    if (rows[r].hi > hi) hi = rows[r].hi;
  }
}

inline void Fold(const std::vector<Range>& rows, double& lo, double& hi) {
  Fold(rows.data(), rows.size(), lo, hi);
}

// Power of a layer's shaping: any base to the exponent 0 is 1 and 0 to a
// positive exponent is 0 (std::pow does both). A negative Gamma raises the
// layer's lowest value 0 to +infinity, which the cut step then maps to 1.
// The exponent 1 leaves every value as it is, so std::pow is skipped there.
inline double ShapePower(double v, double gamma) { return gamma == 1.0 ? v : std::pow(v, gamma); }

// Normalize, shape, cut and invert the raw values of one layer.
class LayerShape {
 public:
  // rawLo and rawHi: the range of the raw values
  LayerShape(const NoiseRec& rec, double rawLo, double rawHi) : layer(rec), lo(rawLo) {
    if (rawHi == rawLo) {
      lo = 0.0;
    } else {
      scale = 1.0 / (rawHi - rawLo);
    }
    // Equal cuts make this infinite: the layer then becomes a step, 0 at or
    // below the cut and 1 above it. The clamps below keep every value in
    // [0, 1] whatever the cuts, and turn NaN (from non-finite record values)
    // into 0.
    cut = 1.0 / (layer.SchnittO - layer.SchnittU);
  }

  double operator()(double raw) const {
    double v = Numerics::ClampNaNLow((raw - lo) * scale, 0.0, 1.0);
    v = ShapePower(v, layer.Gamma);
    v = Numerics::ClampNaNLow((v - layer.SchnittU) * cut, 0.0, 1.0);
    return layer.Invertieren ? 1.0 - v : v;
  }

 private:
  NoiseRec layer;
  double lo;
  double scale = 1.0;
  double cut;
};

// The running height after joining a layer's shaped value b into h: added
// with its share (Verknuepfung 1), multiplied in (2), or left alone.
inline double JoinLayer(const NoiseRec& layer, double h, double b) {
  if (layer.Verknuepfung == 1) return layer.Anteil * b + h;
  if (layer.Verknuepfung == 2) return (h * layer.Anteil) * b;
  return h;
}

// The last step: running heights stretched from their range lo..hi to 0..1.
class HeightStretch {
 public:
  HeightStretch(double runningLo, double runningHi) : lo(runningLo) {
    if (runningHi == runningLo) {
      lo = 0.0;
    } else {
      scale = 1.0 / (runningHi - runningLo);
    }
  }

  // NaN running heights (from non-finite shares in a file) end at 0; none
  // leaves [0, 1].
  double operator()(double h) const { return Numerics::ClampNaNLow((h - lo) * scale, 0.0, 1.0); }

 private:
  double lo;
  double scale = 1.0;
};

}  // namespace UnitPlanet
