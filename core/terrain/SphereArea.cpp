/*
 * Computes areas on a sphere in closed form, for longitude-latitude cells and for triangles, from
 * which quadrilaterals are put together.
 */
#include "terrain/SphereArea.h"

#include <cmath>

namespace Terrain {

using UnitPlanet::Vector3D;

namespace {

double Dot(const Vector3D& a, const Vector3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vector3D Cross(const Vector3D& a, const Vector3D& b) {
  return Vector3D{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

}  // namespace

double LonLatCellArea(double radius, double west, double east, double south, double north) {
  // The full sphere gives 2 pi times (1 - -1), so 4 pi R^2.
  return radius * radius * (east - west) * (std::sin(north) - std::sin(south));
}

double TriangleArea(double radius, const Vector3D& a, const Vector3D& b, const Vector3D& c) {
  const double triple = std::fabs(Dot(a, Cross(b, c)));
  const double denominator = 1.0 + Dot(a, b) + Dot(b, c) + Dot(c, a);
  // atan2 stays right when the denominator is zero or negative, as for large triangles. Three
  // perpendicular corners give 2 atan2(1, 1) = pi / 2, an eighth of the sphere.
  return radius * radius * 2.0 * std::atan2(triple, denominator);
}

double QuadArea(double radius, const Vector3D& a, const Vector3D& b, const Vector3D& c,
                const Vector3D& d) {
  return TriangleArea(radius, a, b, c) + TriangleArea(radius, a, c, d);
}

}  // namespace Terrain
