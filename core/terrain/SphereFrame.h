// Directions in the planet's own frame (the frame of the directions in a
// view's grid): from longitude and latitude and from the faces of the cube
// around the planet. The maps place their cells with these (MapGeometry.h
// says how) and the water's cube-sphere grid lays its faces on the same
// frame, so a map's cube face and the grid's face are the same face.
#pragma once

#include "surface/Surface.h"
#include "terrain/CubeFace.h"

namespace Maps {

using UnitPlanet::Vector3D;

// The direction of a point from the sines and cosines of its longitude and
// latitude: (cos lat sin lon, -sin lat, cos lat cos lon).
inline Vector3D SphereDirection(double sinLon, double cosLon, double sinLat, double cosLat) {
  return Vector3D{cosLat * sinLon, -sinLat, cosLat * cosLon};
}

// The same from the angles.
Vector3D DirectionAt(double lon, double lat);

struct LonLat {
  double lon = 0.0, lat = 0.0;
};

// Longitude (-pi..pi) and latitude (-pi/2..pi/2) of a direction of any
// length; the zero vector gives 0, 0.
LonLat LonLatOf(const Vector3D& direction);

// The planet-frame point (X, -Y, Z) of face coordinates (s, t); not of unit
// length.
Vector3D CubeFacePoint(CubeFace face, double s, double t);

// The face coordinate of an equiangular grid of `cells` equal angles across
// a face: tan(offset * (pi / 2) / cells), offset counted in those angles
// from the face's centre line (-cells / 2 and cells / 2 at its edges; the
// result there is tan(+-pi/4) as rounded, not +-1).
double EquiangularCoordinate(double offset, int cells);

// Scales v to unit length (the zero vector stays).
Vector3D Unit(Vector3D v);

}  // namespace Maps
