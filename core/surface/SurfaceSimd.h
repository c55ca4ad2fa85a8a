// The vector paths of the surface geometry: the sphere projection
// (ViewGeometry.cpp) and the normals and light of the shading
// (shading/CellShading.cpp), 4 cells at a time on AVX2 and 8 on AVX-512F
// with AVX-512DQ. Call each only when the processor runs its path
// (RowsOf picks them for an execution).
#pragma once

#include <cstddef>

#include "exec/Execution.h"
#include "surface/Surface.h"

namespace UnitPlanet::Simd {

// Projects cells 0..GridMaxX of row i, for a disc of radius r around (cx, cy)
// with r and r * r finite: exactly what ProjectSphere does to each cell.
void ProjectRowAvx2(SurfaceGrid& grid, const ViewRotation& rotation, double cx, double cy,
                    double r, int i);
void ProjectRowAvx512(SurfaceGrid& grid, const ViewRotation& rotation, double cx, double cy,
                      double r, int i);

// One run of cells for the light rows, as arrays: each cell's height, the
// heights of its right and lower neighbours, and its direction.
struct LightRowInput {
  const double *height, *right, *below, *dirX, *dirY, *dirZ;
};

// The constants of one shading pass: the normal scale s, the curvature
// weight w, the normalized light vector and the light shares.
struct LightParams {
  double s, w, lightX, lightY, lightZ, diffus, ambient;
};

// For cells 0..count-1: the z of the normal (0, 0, 1 on the rim, where a
// neighbour is OutsideHeight) and the light intensity, exactly as the
// shading's cell-by-cell code computes them. Reads and writes count values
// of each array, no more.
void LightRowAvx2(const LightRowInput& in, std::size_t count, const LightParams& p,
                  double* normalZ, double* intensity);
void LightRowAvx512(const LightRowInput& in, std::size_t count, const LightParams& p,
                    double* normalZ, double* intensity);

using ProjectRowFunction = void (*)(SurfaceGrid&, const ViewRotation&, double, double, double,
                                    int);
using LightRowFunction = void (*)(const LightRowInput&, std::size_t, const LightParams&, double*,
                                  double*);

// The vector rows of one path; null members on the scalar path.
struct SurfaceRows {
  ProjectRowFunction project = nullptr;
  LightRowFunction light = nullptr;
};

// The rows that `exec` runs (on its path or the next narrower one).
inline SurfaceRows RowsOf(const Exec::Execution& exec) {
  switch (exec.runPath()) {
    case Exec::SimdPath::Scalar: return {};
    case Exec::SimdPath::Avx2: return {&ProjectRowAvx2, &LightRowAvx2};
    case Exec::SimdPath::Avx512: return {&ProjectRowAvx512, &LightRowAvx512};
  }
  return {};
}

}  // namespace UnitPlanet::Simd
