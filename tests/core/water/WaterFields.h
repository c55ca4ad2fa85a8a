// Synthetic ground for the water's tests: fields of metres over the sphere
// whose drainage is known.
#pragma once

#include <cmath>

#include "water/HeightSource.h"

namespace waterfields {

using UnitPlanet::Vector3D;

inline double Angle(const Vector3D& a, const Vector3D& b) {
  const double cx = a.y * b.z - a.z * b.y, cy = a.z * b.x - a.x * b.z, cz = a.x * b.y - a.y * b.x;
  return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), a.x * b.x + a.y * b.y + a.z * b.z);
}

inline Vector3D Normalized(double x, double y, double z) {
  const double l = std::sqrt(x * x + y * y + z * z);
  return Vector3D{x / l, y / l, z / l};
}

// A cone of land around `apex`, 2000 m high, 0.5 radians to its shore.
inline Water::FunctionHeights Cone(Vector3D apex) {
  return Water::FunctionHeights(
      [apex](const Vector3D& p) { return 2000.0 - 4000.0 * Angle(p, apex); });
}

// An island around the +Z pole whose rim, 0.3 radians out, is lowest at
// azimuth pi (500 m) and highest at 0 (1100 m), with a bowl inside it.
inline Water::FunctionHeights Bowl() {
  return Water::FunctionHeights([](const Vector3D& p) {
    const double a = Angle(p, Vector3D{0.0, 0.0, 1.0});
    const double rim = 800.0 + 300.0 * std::cos(std::atan2(p.y, p.x));
    return a < 0.3 ? rim - 1000.0 * (0.3 - a) : rim - 3000.0 * (a - 0.3);
  });
}

}  // namespace waterfields
