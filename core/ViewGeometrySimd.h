// The vector path of the sphere projection (ViewGeometry.cpp), compiled for
// AVX-512F and AVX-512DQ; call it only when the processor runs that path.
#pragma once

#include "Surface.h"

namespace UnitPlanet::Simd {

// Projects cells 0..GridMaxX of row i, for a disc of radius r around (cx, cy)
// with r and r * r finite: exactly what ProjectSphere does to each cell.
void ProjectRowAvx512(SurfaceGrid& grid, const ViewRotation& rotation, double cx, double cy,
                      double r, int i);

}  // namespace UnitPlanet::Simd
