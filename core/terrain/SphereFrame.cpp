#include "terrain/SphereFrame.h"

#include <cmath>
#include <numbers>

namespace Maps {

Vector3D DirectionAt(double lon, double lat) {
  return SphereDirection(std::sin(lon), std::cos(lon), std::sin(lat), std::cos(lat));
}

LonLat LonLatOf(const Vector3D& d) {
  const double across = std::hypot(d.x, d.z);
  return LonLat{std::atan2(d.x, d.z), std::atan2(-d.y, across)};
}

Vector3D CubeFacePoint(CubeFace face, double s, double t) {
  // (X, Y, Z) of the cube frame, returned as the planet's (X, -Y, Z). Signs
  // are turned as 0 - v, so that the middle coordinate 0 stays +0 on every
  // face instead of becoming -0 on some
  switch (face) {
    case CubeFace::PosX: return Vector3D{1.0, t, 0.0 - s};
    case CubeFace::NegX: return Vector3D{-1.0, t, s};
    case CubeFace::PosY: return Vector3D{s, -1.0, t};
    case CubeFace::NegY: return Vector3D{s, 1.0, 0.0 - t};
    case CubeFace::PosZ: return Vector3D{s, t, 1.0};
    case CubeFace::NegZ: return Vector3D{0.0 - s, t, -1.0};
  }
  return Vector3D{};
}

double EquiangularCoordinate(double offset, int cells) {
  return std::tan(offset * (std::numbers::pi / 2.0 / cells));
}

Vector3D Unit(Vector3D v) {
  const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (!(length > 0.0)) return v;
  return Vector3D{v.x / length, v.y / length, v.z / length};
}

}  // namespace Maps
