#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "surface/Surface.h"
#include "terrain/SphereArea.h"

using namespace Terrain;
using UnitPlanet::Vector3D;

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double R = 6371.0;  // km: areas in km^2
const double Sphere = 4.0 * Pi * R * R;

Vector3D Unit(double x, double y, double z) {
  const double n = std::sqrt(x * x + y * y + z * z);
  return Vector3D{x / n, y / n, z / n};
}

// The corner (i, j) of an equiangular grid of n x n cells on the cube face
// z = 1: the angles from the face's centre are -pi/4 + i pi/(2n).
Vector3D FaceCorner(int n, int i, int j) {
  const double a = -Pi / 4 + i * Pi / (2.0 * n), b = -Pi / 4 + j * Pi / (2.0 * n);
  return Unit(std::tan(a), std::tan(b), 1.0);
}

}  // namespace

TEST(SphereArea, GridsCoverTheSphere) {
  // A longitude-latitude grid of 72 x 36 cells
  double lonLat = 0.0;
  for (int i = 0; i < 72; ++i) {
    for (int j = 0; j < 36; ++j) {
      const double west = -Pi + i * Pi / 36, south = -Pi / 2 + j * Pi / 36;
      lonLat += LonLatCellArea(R, west, west + Pi / 36, south, south + Pi / 36);
    }
  }
  EXPECT_NEAR(lonLat / Sphere, 1.0, 1e-13);

  // One cube face, whole and as 64 x 64 equiangular cells: a sixth
  const double face = QuadArea(R, FaceCorner(1, 0, 0), FaceCorner(1, 1, 0), FaceCorner(1, 1, 1),
                               FaceCorner(1, 0, 1));
  EXPECT_NEAR(face / (Sphere / 6), 1.0, 1e-14);
  constexpr int n = 64;
  double cells = 0.0, smallest = Sphere, largest = 0.0;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const double a = QuadArea(R, FaceCorner(n, i, j), FaceCorner(n, i + 1, j),
                                FaceCorner(n, i + 1, j + 1), FaceCorner(n, i, j + 1));
      cells += a;
      smallest = std::fmin(smallest, a);
      largest = std::fmax(largest, a);
    }
  }
  EXPECT_NEAR(cells / (Sphere / 6), 1.0, 1e-12);
  // Equiangular cells differ in area by less than a factor of 1.5
  EXPECT_LT(largest / smallest, 1.5);
  EXPECT_GT(largest / smallest, 1.2);
}

TEST(SphereArea, TrianglesOfKnownArea) {
  const Vector3D x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
  // An octant, in either order of its corners
  EXPECT_NEAR(TriangleArea(R, x, y, z) / (Sphere / 8), 1.0, 1e-15);
  EXPECT_EQ(TriangleArea(R, x, y, z), TriangleArea(R, z, y, x));
  // Degenerate: no area
  EXPECT_EQ(TriangleArea(R, x, x, y), 0.0);
  // A tiny cell keeps its precision: a square of 1e-7 rad a side at the
  // equator is 1e-14 R^2 to within its curvature
  const double d = 1e-7;
  const Vector3D a = Unit(1, 0, 0), b = Unit(1, std::tan(d), 0), c = Unit(1, std::tan(d), std::tan(d)),
                 e = Unit(1, 0, std::tan(d));
  EXPECT_NEAR(QuadArea(R, a, b, c, e) / (R * R * d * d), 1.0, 1e-6);
  EXPECT_NEAR(LonLatCellArea(R, 0.0, d, 0.0, d) / (R * R * d * d), 1.0, 1e-12);
}
