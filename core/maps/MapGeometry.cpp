#include "maps/MapGeometry.h"

#include <cmath>
#include <numbers>

namespace Maps {

double EquirectLongitude(long long column, int width) {
  return ((static_cast<double>(column) + 0.5) / width) * (2.0 * std::numbers::pi) -
         std::numbers::pi;
}

double EquirectLatitude(long long row, int height) {
  return std::numbers::pi / 2.0 - ((static_cast<double>(row) + 0.5) / height) * std::numbers::pi;
}

const char* CubeFaceName(CubeFace face) {
  static constexpr const char* names[] = {"+X", "-X", "+Y", "-Y", "+Z", "-Z"};
  return names[static_cast<int>(face)];
}

const char* CubeFaceSuffix(CubeFace face) {
  static constexpr const char* names[] = {"px", "nx", "py", "ny", "pz", "nz"};
  return names[static_cast<int>(face)];
}

double CubeCoordinate(long long j, int side, CubeMapping mapping) {
  // An integer numerator: cells j and side - 1 - j get values of opposite
  // sign and equal magnitude, bit for bit
  const long long twice = 2 * j - (side - 1);
  if (mapping == CubeMapping::Gnomonic) {
    return static_cast<double>(twice) / static_cast<double>(side - 1);
  }
  // The edges exactly +-1, where the faces' cells meet (the tangent of
  // pi/4 as rounded is below 1); tan is odd, so the mirror holds
  if (twice == side - 1) return 1.0;
  if (twice == 1 - side) return -1.0;
  return EquiangularCoordinate(static_cast<double>(twice) / 2.0, side - 1);
}

MapGrid::MapGrid(Projection projection, CubeFace face, int width, long long firstColumn,
                 int count, CubeMapping mapping)
    : projection_(projection), face_(face), width_(width), mapping_(mapping) {
  a_.resize(static_cast<std::size_t>(count));
  b_.resize(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) {
    const long long c = firstColumn + k;
    if (projection_ == Projection::Equirect) {
      // Columns wrap around: column W is column 0, bit for bit
      const long long wrapped = ((c % width_) + width_) % width_;
      const double lon = EquirectLongitude(wrapped, width_);
      a_[static_cast<std::size_t>(k)] = std::sin(lon);
      b_[static_cast<std::size_t>(k)] = std::cos(lon);
    } else {
      a_[static_cast<std::size_t>(k)] = CubeCoordinate(c, width_, mapping_);
    }
  }
}

void MapGrid::RowDirections(long long row, double* x, double* y, double* z) const {
  const std::size_t count = a_.size();
  if (projection_ == Projection::Equirect) {
    const double lat = EquirectLatitude(row, Height());
    const double sinLat = std::sin(lat);
    const double cosLat = std::cos(lat);
    for (std::size_t k = 0; k < count; ++k) {
      const Vector3D d = SphereDirection(a_[k], b_[k], sinLat, cosLat);
      x[k] = d.x;
      y[k] = d.y;
      z[k] = d.z;
    }
    return;
  }
  const double t = CubeCoordinate(row, width_, mapping_);
  for (std::size_t k = 0; k < count; ++k) {
    // Points shared by two or three faces are the same vector on each, so
    // they normalize to the same direction
    const Vector3D d = Unit(CubeFacePoint(face_, a_[k], t));
    x[k] = d.x;
    y[k] = d.y;
    z[k] = d.z;
  }
}

}  // namespace Maps
