// Where the cells of a whole-planet map lie on the sphere.
//
// A map samples the unit sphere in the planet's own frame (the frame of the
// directions in a view's grid), so it does not depend on the view's angles.
// Longitude and latitude (radians) are placed as a view shows an unturned
// planet: longitude 0, latitude 0 is the direction (0, 0, 1), the view's
// centre; latitude +pi/2, the north pole, is (0, -1, 0), the top of an
// unturned view; east (longitude +pi/2) is (1, 0, 0), the view's right.
//
// Equirectangular: W x H cells with W = 2H; cell (row r, column c) has its
// centre at longitude ((c + 0.5) / W) * 2pi - pi and latitude
// pi/2 - ((r + 0.5) / H) * pi, so row 0 lies next to the north pole and
// column 0 and column W - 1 meet at longitude +-pi (the date line).
//
// Cube map: six square faces of N x N cells in the order +X, -X, +Y, -Y, +Z,
// -Z, oriented as the cube-map textures of graphics programs, in the cube
// frame X = x, Y = -y (north is up), Z = z: a program that looks up the
// cube with the direction (X, Y, Z) finds the planet's direction (X, -Y, Z).
// On a face, s runs to the right and t down, both from -1 at the first cell
// to +1 at the last, edges included (CubeCoordinate: by default at equal
// steps, gnomonic; equiangular cube maps at equal angles, s = tan(a) for
// angles a -pi/4..pi/4 at equal steps):
//   +X: (X, Y, Z) = ( 1, -t, -s)     -X: (-1, -t,  s)
//   +Y: ( s,  1,  t)                 -Y: ( s, -1, -t)
//   +Z: ( s, -t,  1)                 -Z: (-s, -t, -1)
// Seen from outside the planet, the four faces around the equator have
// north up and east to the right; +Y (north pole) has +Z below it, -Y
// (south pole) has +Z above it. Cells on an edge of a face have exactly the
// directions of the cells on the same edge of the adjacent face.
#pragma once

#include <array>
#include <vector>

#include "maps/MapRequest.h"
#include "surface/Surface.h"
#include "terrain/SphereFrame.h"

namespace Maps {

// Directions from longitude and latitude and the cube faces' points are
// SphereFrame.h's.

// Centres of equirectangular cells, for any row or column index (indices
// beyond the map continue its spacing).
double EquirectLongitude(long long column, int width);
double EquirectLatitude(long long row, int height);

// "+X", "-X", ... and the file-name suffixes "px", "nx", "py", "ny", "pz", "nz".
const char* CubeFaceName(CubeFace face);
const char* CubeFaceSuffix(CubeFace face);

// The face coordinate of cell j of a face of `side` cells:
// (2j - (side - 1)) / (side - 1) (gnomonic), or the tangent of that times
// pi/4 (equiangular: EquiangularCoordinate of side - 1 angles, exactly -1
// and +1 at the edges), so cell side - 1 - j has exactly the negative of
// cell j's. Indices beyond the face continue its spacing.
double CubeCoordinate(long long j, int side, CubeMapping mapping = CubeMapping::Gnomonic);

// The cells of one grid of a map: an equirectangular map of `width` x
// width / 2 cells, or one face of `width` x `width` cells of a cube map.
// Made for a run of columns (first .. first + count - 1) and then asked for
// the unit directions of those columns in any row. Rows and columns beyond
// the grid continue it: equirectangular columns wrap around (column W is
// column 0, bit for bit) and rows run on over the poles; a cube face extends
// its plane beyond its edges, so the directions are those of the adjacent
// faces' cells near the edge.
class MapGrid {
 public:
  MapGrid(Projection projection, CubeFace face, int width, long long firstColumn, int count,
          CubeMapping mapping = CubeMapping::Gnomonic);

  int Width() const { return width_; }
  int Height() const { return projection_ == Projection::Equirect ? width_ / 2 : width_; }

  // Unit directions of the grid's columns in `row`, into x, y, z[0..count-1].
  void RowDirections(long long row, double* x, double* y, double* z) const;

 private:
  Projection projection_;
  CubeFace face_;
  int width_;
  CubeMapping mapping_;
  // Per column: the sine and cosine of its longitude (equirectangular), or
  // its face coordinate s (cube)
  std::vector<double> a_, b_;
};

}  // namespace Maps
