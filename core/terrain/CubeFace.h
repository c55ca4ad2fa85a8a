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

}  // namespace Maps
