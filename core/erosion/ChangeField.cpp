/*
 * Interpolates one value a cell of a cube-sphere grid at a direction. The constructor checks the
 * value count and stores three axes a face; At turns the direction into fractional cell
 * coordinates on its face and blends 16 cells that Sample fetches. Nothing changes after
 * construction.
 */
#include "erosion/ChangeField.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "terrain/SphereFrame.h"

namespace Erosion {

namespace {

constexpr double QuarterPi = std::numbers::pi / 4.0;

double Dot(const Water::Vector3D& a, const Water::Vector3D& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Catmull-Rom weights of the four samples around a fraction f in 0..1
void Weights(double f, double w[4]) {
  // The weights sum to 1, so a constant field stays constant; f = 0 gives 0, 1, 0, 0, the cell's
  // own value, and f = 0.5 gives -0.0625, 0.5625, 0.5625, -0.0625.
  const double f2 = f * f, f3 = f2 * f;
  w[0] = 0.5 * (-f3 + 2.0 * f2 - f);
  w[1] = 0.5 * (3.0 * f3 - 5.0 * f2 + 2.0);
  w[2] = 0.5 * (-3.0 * f3 + 4.0 * f2 + f);
  w[3] = 0.5 * (f3 - f2);
}

}  // namespace

ChangeField::ChangeField(const Water::CubeSphere& grid, std::vector<float> values)
    : grid_(grid), values_(std::move(values)) {
  if (values_.size() != grid_.CellCount()) {
    throw std::invalid_argument("a change field needs one value a cell of its grid");
  }
  // Pushed in face order, because At indexes the axes by face number.
  for (int f = 0; f < 6; ++f) {
    const auto face = static_cast<Maps::CubeFace>(f);
    const Water::Vector3D c = Maps::CubeFacePoint(face, 0.0, 0.0);
    const Water::Vector3D s = Maps::CubeFacePoint(face, 1.0, 0.0);
    const Water::Vector3D t = Maps::CubeFacePoint(face, 0.0, 1.0);
    normal_.push_back(c);
    right_.push_back({s.x - c.x, s.y - c.y, s.z - c.z});
    down_.push_back({t.x - c.x, t.y - c.y, t.z - c.z});
  }
}

double ChangeField::Sample(int face, int column, int row) const {
  const int n = grid_.N();
  if (column >= 0 && row >= 0 && column < n && row < n) {
    return values_[grid_.Cell(face, column, row)];
  }
  // The face's grid continued over its edge, in the cell that holds it
  const auto angle = [n](int k) { return ((k + 0.5) / n - 0.5) * 2.0 * QuarterPi; };
  // With n = 4, column -1 lies at -56.25 degrees, past the face's edge at -45.
  const Water::Vector3D p = Maps::CubeFacePoint(static_cast<Maps::CubeFace>(face),
                                                std::tan(angle(column)), std::tan(angle(row)));
  return values_[grid_.CellAt(p)];
}

double ChangeField::At(const Water::Vector3D& d) const {
  const Water::CellIndex cell = grid_.CellAt(d);
  const int face = grid_.PlaceOf(cell).face;
  const auto f = static_cast<std::size_t>(face);
  const double along = Dot(normal_[f], d);
  const int n = grid_.N();
  // Cell-centre coordinates: column c's centre at c
  const auto coordinate = [&](const Water::Vector3D& axis) {
    // Dividing by the part along the normal projects d onto the face's plane; the arctangent makes
    // cells equally wide in angle.
    const double a = std::atan(Dot(axis, d) / along);
    return (a / (2.0 * QuarterPi) + 0.5) * n - 0.5;
  };
  const double u = coordinate(right_[f]), v = coordinate(down_[f]);
  const double u0 = std::floor(u), v0 = std::floor(v);
  double wu[4], wv[4];
  Weights(u - u0, wu);
  Weights(v - v0, wv);
  // The stencil starts one cell before the floor: n = 4 and angle 0 give u = 1.5, so columns 0 to
  // 3.
  const int c0 = static_cast<int>(u0) - 1, r0 = static_cast<int>(v0) - 1;
  double sum = 0.0;
  for (int j = 0; j < 4; ++j) {
    double row = 0.0;
    for (int i = 0; i < 4; ++i) row += wu[i] * Sample(face, c0 + i, r0 + j);
    sum += wv[j] * row;
  }
  return sum;
}

}  // namespace Erosion
