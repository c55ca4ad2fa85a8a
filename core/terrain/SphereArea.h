// Areas on the planet's sphere, for cells of any grid over it.
//
// Areas are in the square of the radius' unit (a radius in km gives km^2,
// RadiusMetres gives m^2). Angles are radians. Exact on the sphere: no
// planar approximation, so the cells of a grid sum to 4 pi R^2 to the
// rounding of their sum.
#pragma once

#include "surface/Surface.h"

namespace Terrain {

// The cell between longitudes west..east and latitudes south..north:
// R^2 (east - west) (sin north - sin south). Negative when a span is
// reversed.
double LonLatCellArea(double radius, double west, double east, double south, double north);

// The triangle of the unit vectors a, b, c whose sides are great-circle
// arcs, smaller than a hemisphere: R^2 times its solid angle E, from
// tan(E / 2) = |a . (b x c)| / (1 + a.b + b.c + c.a) (Van Oosterom and
// Strackee, 1983), which keeps its precision for the smallest cells.
// Positive in either order of the corners.
double TriangleArea(double radius, const UnitPlanet::Vector3D& a, const UnitPlanet::Vector3D& b,
                    const UnitPlanet::Vector3D& c);

// The convex quadrilateral of the unit vectors a, b, c, d in order round it
// (a cube-sphere cell): the triangles a, b, c and a, c, d.
double QuadArea(double radius, const UnitPlanet::Vector3D& a, const UnitPlanet::Vector3D& b,
                const UnitPlanet::Vector3D& c, const UnitPlanet::Vector3D& d);

}  // namespace Terrain
