// The vector paths of the surface geometry: the sphere projection
// (ViewGeometry.cpp) and the normals and light of the shading
// (shading/CellShading.cpp).
// Compiled for AVX-512F and AVX-512DQ; call them only when the processor runs
// that path.
#pragma once

#include <cstddef>

#include "surface/Surface.h"

namespace UnitPlanet::Simd {

// Projects cells 0..GridMaxX of row i, for a disc of radius r around (cx, cy)
// with r and r * r finite: exactly what ProjectSphere does to each cell.
void ProjectRowAvx512(SurfaceGrid& grid, const ViewRotation& rotation, double cx, double cy,
                      double r, int i);

// One run of cells for LightRowAvx512, as arrays: each cell's height, the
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
void LightRowAvx512(const LightRowInput& in, std::size_t count, const LightParams& p,
                    double* normalZ, double* intensity);

}  // namespace UnitPlanet::Simd
