// Normals of the cells of a whole-planet normal map.
//
// A cell's normal comes from the heights in metres (MapHeights' 0..1 over
// the planet's range of metres, UnitsRange) at the four points around its
// direction that light the relief colours (MapShading::PointsAround: half a
// cell angle east, west, north and south), times the exaggeration: in the
// local frame east, north, up,
//   (-(mEast - mWest), -(mNorth - mSouth), d) normalized,
// with d the distance between the points east and west (equally north and
// south) in metres on the planet's sphere. By default the sea is its flat
// surface: heights below the sea level count as the sea level, so a cell
// whose four points lie under the sea is flat and the slopes of the shore
// are those of the land meeting the water; with the sea floor the heights
// are taken as they are. A flat planet (no layer present, or a range or an
// exaggeration that gives no slope) has exactly (0, 0, 1) everywhere.
//
// Spaces:
//   tangent (default): the normal in the tangent frame of the cell's texel,
//     x toward the image's right, y toward its top, z up (out of the
//     planet). Equirectangular maps: right is east, top north, so the
//     normal is the local one as it is. Cube faces: right is the direction
//     of the face's s (its columns) on the sphere and top the direction a
//     quarter turn from it toward north, as east is from north (CubeTurn);
//     the normal is the local one turned by the angle between east and that
//     right. The DirectX convention stores -y (the image's bottom).
//   object: the normal in the cube frame of the maps (MapGeometry.h:
//     X = x, Y = -y (north), Z = z of the planet's frame), whatever the
//     projection, so a cell's value depends on its direction alone: cells of
//     the same direction (the shared edges of cube faces) hold the same
//     bytes. Tangent values of a shared edge differ between the two faces,
//     whose frames are turned against each other; turned back they agree
//     to the encoding's rounding.
//
// Encoding: each component c (-1..1) as (c + 1) * 127.5 (8 bits) or
// (c + 1) * 32767.5 (16 bits), rounded to nearest, ties to even, so 0 is
// 128 (32768) and (0, 0, 1) is 128, 128, 255 (32768, 32768, 65535).
#pragma once

#include <cstdint>

#include "maps/MapGeometry.h"
#include "maps/MapRequest.h"
#include "terrain/Relief.h"

namespace Maps {

const char* NormalSpaceName(NormalSpace space);  // "tangent", "object"

// The exaggeration a normal map takes: 0 (flat) to this.
inline constexpr double MaxNormalExaggeration = 10000.0;

// The local normal of a direction from the heights around it.
class NormalSlopes {
 public:
  // range: the metres of heights 0 and 1; radius: the planet's in metres;
  // seaLevel: the sea's height 0..1; cellAngle: the map's cell angle
  // (radians), the angle between the points east and west of a direction;
  // exaggeration >= 0.
  NormalSlopes(const Terrain::ReliefRange& range, double radius, double seaLevel,
               double cellAngle, double exaggeration, bool seaFloor);

  // The unit normal (east, north, up) from the heights 0..1 east, west,
  // north and south of the direction.
  Vector3D Local(double hEast, double hWest, double hNorth, double hSouth) const;

 private:
  double k_;  // the normal's tilt per step of height 0..1, finite
  double sea_;
  bool seaFloor_;
};

// The texel's right on a cube face at unit direction d: (a, b) with right =
// a east + b north, a^2 + b^2 = 1; its top is -b east + a north.
struct CubeTurn {
  double a = 1.0, b = 0.0;
};
CubeTurn CubeTurnAt(CubeFace face, const Vector3D& d);

// The components -1..1 of a local normal in the map's space: tangent for
// the equirectangular map (turn none) or a cube face, or object space at
// direction d.
Vector3D TangentNormal(const Vector3D& local, const CubeTurn& turn);
Vector3D ObjectNormal(const Vector3D& local, const Vector3D& d);

std::uint8_t NormalByte(double c);
std::uint16_t NormalWord(double c);

}  // namespace Maps
