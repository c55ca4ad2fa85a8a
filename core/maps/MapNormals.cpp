/*
 * Computes a cell's unit normal from four neighbouring heights and encodes its components as
 * integers. NormalSlopes::Local gives the normal in east, north, up; that result then goes through
 * TangentNormal, with a CubeTurn on cube faces, or through ObjectNormal, before NormalByte or
 * NormalWord packs each component.
 */
#include "maps/MapNormals.h"

#include <algorithm>
#include <cmath>

#include "maps/MapColor.h"
#include "planet/Numerics.h"

namespace Maps {

using namespace UnitPlanet;
using namespace Terrain;

namespace {

// The largest tilt factor: the normal's squares stay finite.
constexpr double MaxTilt = 1e150;

}  // namespace

const char* NormalSpaceName(NormalSpace space) {
  return space == NormalSpace::Tangent ? "tangent" : "object";
}

NormalSlopes::NormalSlopes(const ReliefRange& range, double radius, double seaLevel,
                           double cellAngle, double exaggeration, bool seaFloor)
    : sea_(seaLevel), seaFloor_(seaFloor) {
  // Metres per step of 0..1 over the chord between the points east and west
  const double chord = 2.0 * std::sin(cellAngle / 2.0) * radius;
  // The chord is the straight distance between the two sample points, so k is metres of rise per
  // metre for a height step of 1.
  const double k = exaggeration * (range.high - range.low) / chord;
  k_ = k >= 0.0 ? std::min(k, MaxTilt) : 0.0;  // NaN: flat
}

Vector3D NormalSlopes::Local(double hEast, double hWest, double hNorth, double hSouth) const {
  auto h = [&](double v) { return seaFloor_ ? v : std::max(v, sea_); };
  Vector3D n{(h(hWest) - h(hEast)) * k_, (h(hSouth) - h(hNorth)) * k_, 1.0};
  NormalizeVector(n);
  return n;
}

CubeTurn CubeTurnAt(CubeFace face, const Vector3D& d) {
  const Vector3D origin = CubeFacePoint(face, 0.0, 0.0);
  const Vector3D s = CubeFacePoint(face, 1.0, 0.0);
  const Vector3D along{s.x - origin.x, s.y - origin.y, s.z - origin.z};
  const EastNorth f = EastNorthAt(d);
  const double a = along.x * f.east.x + along.y * f.east.y + along.z * f.east.z;
  const double b = along.x * f.north.x + along.y * f.north.y + along.z * f.north.z;
  const double length = std::sqrt(a * a + b * b);
  // A zero or NaN length has no direction to divide by, so the turn stays none: right is east.
  if (!(length > 0.0)) return CubeTurn{};
  return CubeTurn{a / length, b / length};
}

Vector3D TangentNormal(const Vector3D& l, const CubeTurn& t) {
  // With a = 0, b = 1 the image's right is north, so a normal leaning east (1, 0) becomes (0, -1),
  // toward the bottom.
  return Vector3D{l.x * t.a + l.y * t.b, l.y * t.a - l.x * t.b, l.z};
}

Vector3D ObjectNormal(const Vector3D& l, const Vector3D& d) {
  const EastNorth f = EastNorthAt(d);
  const Vector3D n{l.x * f.east.x + l.y * f.north.x + l.z * d.x,
                   l.x * f.east.y + l.y * f.north.y + l.z * d.y,
                   l.x * f.east.z + l.y * f.north.z + l.z * d.z};
  // Subtracting from 0.0 yields +0 for a zero y, where a unary minus would yield -0.
  return Vector3D{n.x, 0.0 - n.y, n.z};
}

std::uint8_t NormalByte(double c) {
  return static_cast<std::uint8_t>(Numerics::RoundClamped((c + 1.0) * 127.5, 0, 255));
}

std::uint16_t NormalWord(double c) {
  return static_cast<std::uint16_t>(Numerics::RoundClamped((c + 1.0) * 32767.5, 0, 65535));
}

}  // namespace Maps
