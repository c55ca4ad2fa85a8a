#include "water/CubeSphere.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>

#include "terrain/SphereFrame.h"

namespace Water {

namespace {

using Axis = std::array<int, 3>;

Axis AxisOf(const Vector3D& v) {
  return Axis{static_cast<int>(v.x), static_cast<int>(v.y), static_cast<int>(v.z)};
}

// The face whose centre axis has the largest component along(face) of a
// direction (ties to the lower face), and that component
template <class Along>
std::pair<int, double> LargestFace(const Along& along) {
  int face = 0;
  double best = along(0);
  for (int f = 1; f < 6; ++f) {
    const double w = along(f);
    if (w > best) {
      best = w;
      face = f;
    }
  }
  return {face, best};
}

long long Dot(const Axis& a, long long x, long long y, long long z) {
  return a[0] * x + a[1] * y + a[2] * z;
}

// The spherical excess of the face rectangle from the face's centre to
// (x, y) on the plane at distance 1: the area on the unit sphere
double CornerArea(double x, double y) { return std::atan(x * y / std::sqrt(1.0 + x * x + y * y)); }

}  // namespace

CubeSphere::CubeSphere(int n, double radiusKm)
    : n_(n), radiusKm_(radiusKm), faceCells_(static_cast<std::size_t>(n) * n) {
  if (n < MinGrid || n > MaxGrid) {
    throw std::invalid_argument("grid: " + std::to_string(MinGrid) + " to " +
                                std::to_string(MaxGrid) + " cells a face side, not " +
                                std::to_string(n));
  }
  if (!(radiusKm > 0.0) || !std::isfinite(radiusKm)) {
    throw std::invalid_argument("the planet's radius must be a positive number of km");
  }
  centreTan_.resize(static_cast<std::size_t>(n));
  edgeTan_.resize(static_cast<std::size_t>(n) + 1);
  for (int k = 0; k < n; ++k) {
    // From both ends alike, so that cell N - 1 - k mirrors cell k bit for bit
    centreTan_[static_cast<std::size_t>(k)] = Maps::EquiangularCoordinate(k + 0.5 - n / 2.0, n);
  }
  for (int k = 0; k <= n; ++k) {
    edgeTan_[static_cast<std::size_t>(k)] = Maps::EquiangularCoordinate(k - n / 2.0, n);
  }
  // A span is narrower than any cell (1/N against at least pi/2/N), so
  // over the span widened by a hair (for the rounding of its lookup) the
  // answer is the span's edge or the next
  constexpr double Hair = 1e-12;
  spans_.resize(2 * static_cast<std::size_t>(n));
  int edge = 0;
  for (int b = 0; b < 2 * n; ++b) {
    const double start = -1.0 + static_cast<double>(b) / n - Hair;
    while (edge + 1 < n && edgeTan_[static_cast<std::size_t>(edge) + 1] <= start) ++edge;
    spans_[static_cast<std::size_t>(b)] = {
        edge, edge + 1 < n ? edgeTan_[static_cast<std::size_t>(edge) + 1]
                           : std::numeric_limits<double>::infinity()};
  }
  // A signed unit axis as the component it picks and its sign
  auto pick = [](const Axis& a) {
    const int k = a[0] != 0 ? 0 : a[1] != 0 ? 1 : 2;
    return AxisPick{k, static_cast<double>(a[static_cast<std::size_t>(k)])};
  };
  for (int f = 0; f < 6; ++f) {
    const auto face = static_cast<Maps::CubeFace>(f);
    const Vector3D c = Maps::CubeFacePoint(face, 0.0, 0.0);
    const Vector3D s = Maps::CubeFacePoint(face, 1.0, 0.0);
    const Vector3D t = Maps::CubeFacePoint(face, 0.0, 1.0);
    normal_[f] = AxisOf(c);
    right_[f] = AxisOf(Vector3D{s.x - c.x, s.y - c.y, s.z - c.z});
    down_[f] = AxisOf(Vector3D{t.x - c.x, t.y - c.y, t.z - c.z});
    normalPick_[f] = pick(normal_[f]);
    rightPick_[f] = pick(right_[f]);
    downPick_[f] = pick(down_[f]);
  }
}

CubeSphere::Place CubeSphere::PlaceOf(CellIndex cell) const {
  // In 32 bits (every index is below 2^32): the divisions cost half
  const auto faceCells = static_cast<std::uint32_t>(faceCells_);
  const auto n = static_cast<std::uint32_t>(n_);
  const std::uint32_t face = cell / faceCells;
  const std::uint32_t within = cell - face * faceCells;
  const std::uint32_t row = within / n;
  return Place{static_cast<int>(face), static_cast<int>(within - row * n), static_cast<int>(row)};
}

Vector3D CubeSphere::Centre(CellIndex cell) const {
  const Place p = PlaceOf(cell);
  return Maps::Unit(Maps::CubeFacePoint(static_cast<Maps::CubeFace>(p.face),
                                        centreTan_[static_cast<std::size_t>(p.column)],
                                        centreTan_[static_cast<std::size_t>(p.row)]));
}

CellIndex CubeSphere::CellAt(const Vector3D& d) const {
  if (!std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.z)) return CellAtAny(d);
  // A face's axes are signed unit axes: each product with d is one signed
  // component of d, the same value as the full dot product (but for the
  // sign of a zero, which no comparison below sees)
  const double component[3] = {d.x, d.y, d.z};
  auto along = [&](const AxisPick& a) { return a.sign * component[a.axis]; };
  const auto [face, best] = LargestFace([&](int f) { return along(normalPick_[f]); });
  if (!(best > 0.0)) return CellAtAny(d);  // the zero direction
  // The last edge k at or below the face coordinate v (-1..1 here:
  // edgeTan_[k] <= v), within 0..N-1: the edge of v's span, or the next one
  auto index = [&](double v) {
    const double span = std::clamp((v + 1.0) * n_, 0.0, 2.0 * n_ - 1.0);
    const Span& at = spans_[static_cast<std::size_t>(span)];
    return at.edge + static_cast<int>(at.nextEdge <= v);
  };
  return Cell(face, index(along(rightPick_[face]) / best), index(along(downPick_[face]) / best));
}

CellIndex CubeSphere::CellAtAny(const Vector3D& d) const {
  auto along = [&](const Axis& a) { return a[0] * d.x + a[1] * d.y + a[2] * d.z; };
  const auto [face, best] = LargestFace([&](int f) { return along(normal_[f]); });
  // The last edge k at or below the face coordinate v (edgeTan_[k] <= v),
  // within 0..N-1, by search (NaN: the last)
  auto index = [&](double v) {
    if (std::isnan(v)) return n_ - 1;
    const auto above = std::upper_bound(edgeTan_.begin() + 1, edgeTan_.end() - 1, v);
    return static_cast<int>(above - edgeTan_.begin()) - 1;
  };
  return Cell(face, index(along(right_[face]) / best), index(along(down_[face]) / best));
}

Vector3D CubeSphere::Corner(int face, int column, int row) const {
  return Maps::Unit(Maps::CubeFacePoint(static_cast<Maps::CubeFace>(face),
                                        edgeTan_[static_cast<std::size_t>(column)],
                                        edgeTan_[static_cast<std::size_t>(row)]));
}

void CubeSphere::RowCentres(int face, int row, double* x, double* y, double* z) const {
  for (int c = 0; c < n_; ++c) {
    const Vector3D d = Centre(Cell(face, c, row));
    x[c] = d.x;
    y[c] = d.y;
    z[c] = d.z;
  }
}

double CubeSphere::AreaKm2(CellIndex cell) const {
  const Place p = PlaceOf(cell);
  const double x0 = edgeTan_[static_cast<std::size_t>(p.column)];
  const double x1 = edgeTan_[static_cast<std::size_t>(p.column) + 1];
  const double y0 = edgeTan_[static_cast<std::size_t>(p.row)];
  const double y1 = edgeTan_[static_cast<std::size_t>(p.row) + 1];
  const double unit = CornerArea(x1, y1) - CornerArea(x0, y1) - CornerArea(x1, y0) +
                      CornerArea(x0, y0);
  return unit * radiusKm_ * radiusKm_;
}

int CubeSphere::Neighbours(CellIndex cell, std::array<CellIndex, 8>& out) const {
  // Cells as integer points N * normal + S * right + T * down of the cube of
  // half side N, S = 2 column + 1 - N (odd steps of 2, the edges at +-N)
  const Place p = PlaceOf(cell);
  if (p.column > 0 && p.row > 0 && p.column < n_ - 1 && p.row < n_ - 1) {
    // Inside the face: the same order as the folds below
    const auto w = static_cast<CellIndex>(n_);
    out = {cell - w - 1, cell - w, cell - w + 1, cell - 1, cell + 1, cell + w - 1, cell + w,
           cell + w + 1};
    return 8;
  }
  const long long n = n_;
  int count = 0;
  for (int dr = -1; dr <= 1; ++dr) {
    for (int dc = -1; dc <= 1; ++dc) {
      if (dc == 0 && dr == 0) continue;
      const long long S = 2 * (p.column + dc) + 1 - n;
      const long long T = 2 * (p.row + dr) + 1 - n;
      const bool outS = S > n || S < -n, outT = T > n || T < -n;
      if (outS && outT) continue;  // beyond a cube corner: no cell
      const Axis& nf = normal_[p.face];
      const Axis& rf = right_[p.face];
      const Axis& df = down_[p.face];
      long long q[3];
      for (int k = 0; k < 3; ++k) q[k] = n * nf[k] + S * rf[k] + T * df[k];
      int face = p.face;
      if (outS || outT) {
        // Fold over the edge: one step beyond it on this face's plane is one
        // step inside the adjacent face, whose normal is the axis crossed
        const Axis& crossed = outS ? rf : df;
        const long long sign = outS ? (S > 0 ? 1 : -1) : (T > 0 ? 1 : -1);
        for (int k = 0; k < 3; ++k) {
          const long long along = outS ? T * df[k] : S * rf[k];
          q[k] = n * sign * crossed[k] + (n - 1) * nf[k] + along;
        }
        for (int f = 0; f < 6; ++f) {
          if (Dot(normal_[f], q[0], q[1], q[2]) == n) face = f;
        }
      }
      const long long s = Dot(right_[face], q[0], q[1], q[2]);
      const long long t = Dot(down_[face], q[0], q[1], q[2]);
      out[static_cast<std::size_t>(count++)] =
          Cell(face, static_cast<int>((s + n - 1) / 2), static_cast<int>((t + n - 1) / 2));
    }
  }
  return count;
}

double CubeSphere::DistanceKm(CellIndex a, CellIndex b) const {
  const Vector3D u = Centre(a), v = Centre(b);
  const double cx = u.y * v.z - u.z * v.y;
  const double cy = u.z * v.x - u.x * v.z;
  const double cz = u.x * v.y - u.y * v.x;
  const double dot = u.x * v.x + u.y * v.y + u.z * v.z;
  return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), dot) * radiusKm_;
}

}  // namespace Water
