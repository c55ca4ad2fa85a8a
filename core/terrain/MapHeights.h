// The heights of the whole planet, as its maps and globes take them: the
// view's layers at any unit direction, normalized once for the whole
// sphere.
//
// A direction's height is made as a view makes a cell's: each present
// layer's fractal at (x + 0.5, y + 0.5, z), shaped (range, Gamma, cuts,
// inversion) and joined (+ or *) into the running height, which is finally
// stretched to 0..1. A view takes the ranges (each layer's raw lo..hi and
// the running heights' lo..hi) from its own cells; a map takes them from a
// fixed sampling of the whole sphere, the same for every map of the planet
// at that octave count, whatever its size, projection or tile. Values beyond
// those ranges are clamped, as a view clamps.
#pragma once

#include <cstddef>
#include <vector>

#include "exec/Execution.h"
#include "noise/NoiseFunktion.h"
#include "planet/UnitPlanet.h"
#include "surface/HeightShaping.h"
#include "surface/Surface.h"

namespace Terrain {

// The reference sampling of the ranges: this many points spread evenly over
// the sphere (a Fibonacci lattice: equal area per point, no cluster at the
// poles as a grid of longitudes and latitudes would have). 2^16 points lie
// about 0.8 degrees apart, near the finest detail of 7 octaves; the lower
// octaves, which set the extremes, are sampled many times over.
inline constexpr int ReferencePoints = 1 << 16;

// Point i of the reference sampling (0 <= i < ReferencePoints), a unit vector.
UnitPlanet::Vector3D ReferencePoint(int i);

class MapHeights {
 public:
  // Measures the ranges on the reference sampling, on the threads of `exec`.
  // octaves: 1..24.
  MapHeights(const UnitPlanet::PlanetRec& planet, int octaves, const Exec::Execution& exec);

  int Octaves() const { return octaves_; }

  // Working memory of Heights, one per thread.
  struct Scratch {
    std::vector<double> x, y, raw, running;
  };

  // out[i] = the height 0..1 of the unit direction (x[i], y[i], z[i]) for
  // i < n, on the path of `exec` with its choices within it (its threads are
  // not used). Every execution gives the same heights.
  void Heights(const Exec::Execution& exec, const double* x, const double* y,
               const double* z, double* out, std::size_t n, Scratch& scratch) const;

  // The raw fractal of layer number n (1..4, as NumberedLayer; present or
  // not) at a direction: FractalNoise at (x + 0.5, y + 0.5, z), the value a
  // view's cell of that direction gets before any shaping.
  double RawLayer(int n, const UnitPlanet::Vector3D& direction) const;

  // The running heights' range measured on the reference sampling.
  UnitPlanet::Range RunningRange() const { return running_; }

 private:
  struct Layer {
    UnitPlanet::NoiseRec rec;
    NoiseFunktion::NoiseTables tables;
    NoiseFunktion::ExponentTables exps;
    UnitPlanet::Range raw{1000.0, -1000.0};
    UnitPlanet::LayerShape shape{UnitPlanet::NoiseRec{}, 0.0, 1.0};
  };

  int octaves_;
  std::vector<Layer> layers_;  // layers 1..4
  UnitPlanet::Range running_{1000.0, -1000.0};
  UnitPlanet::HeightStretch stretch_{0.0, 1.0};
  bool anyPresent_ = false;
};

}  // namespace Terrain
