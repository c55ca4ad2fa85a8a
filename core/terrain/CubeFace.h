// The six faces of the cube around the planet, in the order +X, -X, +Y, -Y,
// +Z, -Z: the faces of a cube map and of the cube-sphere grid of the water.
// Their frame on the sphere is in SphereFrame.h.
#pragma once

#include <array>

namespace Maps {

enum class CubeFace { PosX, NegX, PosY, NegY, PosZ, NegZ };
inline constexpr std::array<CubeFace, 6> CubeFaces{CubeFace::PosX, CubeFace::NegX,
                                                   CubeFace::PosY, CubeFace::NegY,
                                                   CubeFace::PosZ, CubeFace::NegZ};

// How a face's cells are spread over it: at equal steps of the face plane's
// coordinates (gnomonic: cells at a face's corners are about 5 times smaller
// than at its centre), or at equal steps of the angle seen from the planet's
// centre (equiangular: within a factor of about 1.4; the face coordinate is
// the tangent of that angle, EquiangularCoordinate).
enum class CubeMapping { Gnomonic, Equiangular };


}  // namespace Maps
