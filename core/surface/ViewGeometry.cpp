#include <algorithm>
#include <array>
#include <cmath>

#include "planet/Numerics.h"
#include "surface/Surface.h"
#include "surface/SurfaceSimd.h"

namespace UnitPlanet {

namespace {

// Angles of magnitude 2^63 or more count as sine 0 and cosine 0; so does NaN,
// which has no magnitude at all.
bool AngleUsable(double a) { return std::fabs(a) < Numerics::TwoTo63; }
double SafeSin(double a) { return AngleUsable(a) ? std::sin(a) : 0.0; }
double SafeCos(double a) { return AngleUsable(a) ? std::cos(a) : 0.0; }

// The direction shown at offset (dx, dy) cells from the disc's center, for a
// disc of radius r cells, before rotation. Requires d < r.
Vector3D DiscDirection(double dx, double dy, double d, double r) {
  const double r2 = r * r;
  double z;
  if (std::isfinite(r2)) {
    z = 2.0 * std::sqrt(r2 - d * d) / r - 1.0;
  } else {
    // A disc so large that r^2 overflows: the same value in a form that stays
    // finite (every offset is tiny against r).
    const double q = d / r;
    z = 2.0 * std::sqrt(1.0 - q * q) - 1.0;
  }
  return Vector3D{dx / r, dy / r, z};
}

// The disc's radius in cells. A NaN radius (0/0 and the like) shows no disc;
// an infinite one is handled below.
double DiscRadius(double cx, const PlanetRec& planet, double extent) {
  const double r = cx * planet.Radius / extent;
  return std::isnan(r) ? 0.0 : r;
}

}  // namespace

ViewRotation::ViewRotation(const PlanetRec& planet)
    : cosA(SafeCos(planet.Neigung)),
      sinA(SafeSin(planet.Neigung)),
      cosB(SafeCos(planet.Schwenkung)),
      sinB(SafeSin(planet.Schwenkung)),
      cosC(SafeCos(planet.Drehung)),
      sinC(SafeSin(planet.Drehung)) {}

void ViewRotation::Apply(Vector3D& v) const {
  // Neigung turns (x, z)
  const double z1 = cosA * v.z + sinA * v.x;
  const double x1 = cosA * v.x - sinA * v.z;
  // Schwenkung turns (y, z)
  const double y1 = cosB * v.y + sinB * z1;
  const double z2 = cosB * z1 - sinB * v.y;
  // Drehung turns (x, y)
  const double x2 = cosC * x1 + sinC * y1;
  const double y2 = cosC * y1 - sinC * x1;
  v = Vector3D{x2, y2, z2};
}

void RotateVector(const PlanetRec& planet, Vector3D& v) { ViewRotation(planet).Apply(v); }

void NormalizeVector(Vector3D& v) {
  const double len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // An infinite length would give NaN components; it is treated like NaN.
  if (len == 0.0 || !std::isfinite(len)) {
    v = Vector3D{0.0, 0.0, -1.0};
    return;
  }
  const double f = 1.0 / len;
  v = Vector3D{v.x * f, v.y * f, v.z * f};
}

SphereProjection::SphereProjection(const SurfaceGrid& grid, const PlanetRec& planet,
                                   double extent, const Exec::Execution& exec)
    : rotation(planet),
      cx(grid.GridMaxX() * 0.5),
      cy(grid.GridMaxY() * 0.5),
      r(DiscRadius(cx, planet, extent)),
      // The vector rows handle the finite discs; the others are rare enough
      // for the cell-by-cell loop.
      vectorRow(std::isfinite(r) && std::isfinite(r * r) ? Simd::RowsOf(exec).project
                                                         : nullptr) {}

RowSpan SphereProjection::Row(SurfaceGrid& grid, int i, bool clear) const {
  if (clear) {
    SurfaceCell* first = &grid(i, 0);
    std::fill(first, first + grid.Stride(), SurfaceCell{});
  }
  // Each row's span is found while its cells are still in the cache
  if (vectorRow != nullptr) {
    vectorRow(grid, rotation, cx, cy, r, i);
    return VisibleSpan(grid, i);
  }
  const double dy = i - cy;
  for (int j = 0; j <= grid.GridMaxX(); ++j) {
    SurfaceCell& cell = grid(i, j);
    const double dx = j - cx;
    const double d = std::sqrt(dx * dx + dy * dy);
    if (d >= r) {
      cell.Height = OutsideHeight;
      continue;
    }
    // An infinite disc (extent 0) shows the center point in every cell.
    Vector3D dir = std::isinf(r) ? Vector3D{0.0, 0.0, 1.0} : DiscDirection(dx, dy, d, r);
    rotation.Apply(dir);
    cell.Direction = dir;
    cell.Height = 0.0;
  }
  return VisibleSpan(grid, i);
}

std::vector<RowSpan> ProjectSphere(SurfaceGrid& grid, const PlanetRec& planet, double extent,
                                   const Exec::Execution& exec, const Exec::RowControl* control) {
  std::vector<RowSpan> spans(static_cast<std::size_t>(grid.GridMaxY()) + 1);
  const SphereProjection projection(grid, planet, extent, exec);
  Exec::ParallelRows(exec, grid.GridMaxY() + 1, grid.GridMaxX() + 1, [&](int i) {
    spans[static_cast<std::size_t>(i)] = projection.Row(grid, i);
  }, control);
  return spans;
}

bool PickSurfacePoint(int viewWidth, int viewHeight, const PlanetRec& planet, double extent,
                      int pixelX, int pixelY, Vector3D& direction) {
  return PickSurfacePoint(viewWidth, viewHeight, planet, ViewRotation(planet), extent, pixelX,
                          pixelY, direction);
}

bool PickSurfacePoint(int viewWidth, int viewHeight, const PlanetRec& planet,
                      const ViewRotation& rotation, double extent, int pixelX, int pixelY,
                      Vector3D& direction) {
  const double cx = viewWidth * 0.5;
  const double cy = viewHeight * 0.5;
  const double r = DiscRadius(cx, planet, extent);
  const double dx = pixelX - cx;
  const double dy = pixelY - cy;
  const double d = std::sqrt(dx * dx + dy * dy);
  if (!(d < r)) return false;
  Vector3D dir = std::isinf(r) ? Vector3D{0.0, 0.0, 1.0} : DiscDirection(dx, dy, d, r);
  rotation.Apply(dir);
  direction = dir;
  return true;
}

void TurnByDrag(PlanetRec& planet, double across, double down) {
  if (!std::isfinite(across) || !std::isfinite(down)) return;
  // Rotations act on column vectors; the view's orientation M takes a
  // direction of the unturned disc to the planet's frame: M = C B A with A the
  // Neigung in (x, z), B the Schwenkung in (y, z) and C the Drehung in (x, y).
  using Matrix = std::array<std::array<double, 3>, 3>;
  auto multiply = [](const Matrix& a, const Matrix& b) {
    Matrix m{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) m[i][j] += a[i][k] * b[k][j];
    return m;
  };
  // Each matrix is what ViewRotation::Apply does for one angle.
  auto neigung = [](double a) {
    const double c = SafeCos(a), s = SafeSin(a);
    return Matrix{{{c, 0.0, -s}, {0.0, 1.0, 0.0}, {s, 0.0, c}}};
  };
  auto schwenkung = [](double b) {
    const double c = SafeCos(b), s = SafeSin(b);
    return Matrix{{{1.0, 0.0, 0.0}, {0.0, c, s}, {0.0, -s, c}}};
  };
  auto drehung = [](double c_) {
    const double c = SafeCos(c_), s = SafeSin(c_);
    return Matrix{{{c, s, 0.0}, {-s, c, 0.0}, {0.0, 0.0, 1.0}}};
  };
  const Matrix m = multiply(drehung(planet.Drehung),
                            multiply(schwenkung(planet.Schwenkung), neigung(planet.Neigung)));
  // A point that the view showed at v shows at R v after the turn, so the new
  // orientation is M R^-1; turning the surface right is a Neigung of the disc
  // and turning it down a negative Schwenkung.
  const Matrix t = multiply(m, multiply(neigung(across), schwenkung(-down)));

  // Angles of C(c) B(b) A(a): its last row is (cos b sin a, -sin b, cos b cos a)
  // and its middle column (cos b sin c, cos b cos c, -sin b).
  const double sb = std::clamp(-t[2][1], -1.0, 1.0);
  const double b = std::asin(sb);
  double a, c;
  if (std::fabs(sb) < 1.0 - 1e-12) {
    a = std::atan2(t[2][0], t[2][2]);
    c = std::atan2(t[0][1], t[1][1]);
  } else {
    // Looking straight at a pole only a + c or a - c is fixed: Drehung 0,
    // and the first row (cos a, 0, -sin a) gives a.
    c = 0.0;
    a = std::atan2(-t[0][2], t[0][0]);
  }
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) return;
  // + 0.0: no angle of -0
  planet.Neigung = a + 0.0;
  planet.Schwenkung = b + 0.0;
  planet.Drehung = c + 0.0;
}

void TurnToCentre(PlanetRec& planet, const Vector3D& d) {
  if (!std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.z)) return;
  if (d.x == 0.0 && d.y == 0.0 && d.z == 0.0) return;
  // The middle of the view shows C(c) B(b) A(a) (0, 0, 1); with w the
  // direction turned back by the Drehung c, B A (0, 0, 1) =
  // (-sin a, sin b cos a, cos b cos a) = w. cos a takes the sign of w.z, so
  // that b stays within -pi/2..pi/2.
  const double c = planet.Drehung;
  const double cc = SafeCos(c), sc = SafeSin(c);
  const Vector3D w{cc * d.x - sc * d.y, sc * d.x + cc * d.y, d.z};
  const double r = std::hypot(w.y, w.z);
  const double sign = w.z < 0.0 ? -1.0 : 1.0;
  const double a = std::atan2(-w.x, sign * r);
  const double b = r == 0.0 ? 0.0 : std::atan2(sign * w.y, sign * w.z);
  if (!std::isfinite(a) || !std::isfinite(b)) return;
  planet.Neigung = a + 0.0;
  planet.Schwenkung = b + 0.0;
}

}  // namespace UnitPlanet
