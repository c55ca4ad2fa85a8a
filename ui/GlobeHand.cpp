#include "GlobeHand.h"

#include <array>
#include <cmath>

namespace GlobeHand {

namespace {

using UnitPlanet::PlanetRec;
using UnitPlanet::Vector3D;

// Gauss-Newton steps at most, and the step of the difference quotients.
constexpr int MaxSteps = 12;
constexpr double Delta = 1e-7;
// How near the grabbed direction must come (chord length, radians).
constexpr double Tolerance = 1e-6;

// The unit direction shown at (x, y) after `start` is turned by (a, b);
// false off the disc.
bool ShownAfter(const PlanetRec& start, double a, double b, int width, int height,
                double extent, int x, int y, Vector3D& d, PlanetRec& turned) {
  turned = start;
  UnitPlanet::TurnByDrag(turned, a, b);
  if (!UnitPlanet::PickSurfacePoint(width, height, turned, extent, x, y, d)) return false;
  const double n = std::hypot(d.x, d.y, d.z);
  if (!(n > 0.0) || !std::isfinite(n)) return false;
  d = Vector3D{d.x / n, d.y / n, d.z / n};
  return true;
}

std::array<double, 3> Minus(const Vector3D& p, const Vector3D& q) {
  return {p.x - q.x, p.y - q.y, p.z - q.z};
}

double Length(const std::array<double, 3>& v) { return std::hypot(v[0], v[1], v[2]); }

}  // namespace

bool FollowPointer(PlanetRec& planet, const PlanetRec& start, const Vector3D& grabbed, int width,
                   int height, double extent, int x, int y, double& acrossFound,
                   double& downFound) {
  double across = acrossFound, down = downFound;
  const double g = std::hypot(grabbed.x, grabbed.y, grabbed.z);
  if (!(g > 0.0) || !std::isfinite(g)) return false;
  const Vector3D target{grabbed.x / g, grabbed.y / g, grabbed.z / g};
  PlanetRec turned;
  Vector3D d;
  if (!ShownAfter(start, across, down, width, height, extent, x, y, d, turned)) return false;
  std::array<double, 3> r = Minus(d, target);
  // Gauss-Newton on the two turns: the residual is the shown direction less
  // the grabbed one, its Jacobian taken by forward differences.
  for (int step = 0; step < MaxSteps && Length(r) > Tolerance * 1e-3; ++step) {
    Vector3D da, db;
    PlanetRec unused;
    if (!ShownAfter(start, across + Delta, down, width, height, extent, x, y, da, unused) ||
        !ShownAfter(start, across, down + Delta, width, height, extent, x, y, db, unused))
      break;
    const std::array<double, 3> ja = Minus(da, d), jb = Minus(db, d);
    double aa = 0, ab = 0, bb = 0, ar = 0, br = 0;
    for (int i = 0; i < 3; ++i) {
      const double ca = ja[i] / Delta, cb = jb[i] / Delta;
      aa += ca * ca;
      ab += ca * cb;
      bb += cb * cb;
      ar += ca * r[i];
      br += cb * r[i];
    }
    const double det = aa * bb - ab * ab;
    if (!(std::fabs(det) > 0.0)) break;
    const double stepA = -(bb * ar - ab * br) / det;
    const double stepB = -(aa * br - ab * ar) / det;
    // Halve a step that leaves the disc or does not come nearer.
    double scale = 1.0;
    bool better = false;
    for (int tries = 0; tries < 8 && !better; ++tries, scale *= 0.5) {
      Vector3D dn;
      PlanetRec tn;
      if (!ShownAfter(start, across + scale * stepA, down + scale * stepB, width, height, extent,
                      x, y, dn, tn))
        continue;
      const std::array<double, 3> rn = Minus(dn, target);
      if (Length(rn) < Length(r)) {
        across += scale * stepA;
        down += scale * stepB;
        d = dn;
        r = rn;
        turned = tn;
        better = true;
      }
    }
    if (!better) break;
  }
  if (!(Length(r) <= Tolerance)) return false;
  acrossFound = across;
  downFound = down;
  planet.Drehung = turned.Drehung;
  planet.Neigung = turned.Neigung;
  planet.Schwenkung = turned.Schwenkung;
  return true;
}

}  // namespace GlobeHand
