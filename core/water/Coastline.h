// The coastline of a drainage: the lines at sea level between its sea and
// land cells.
//
// Tracing: the sides between a land cell and a sea cell are chained into
// loops, each side followed by the next one around the land (its end corner
// pivoted round through the land cells that share it, across face edges and
// cube corners like any other corner), so that every line is closed and has
// the land on one and the same side. Where two land cells meet at a corner
// only (and two sea cells at the other diagonal), the sea passes between
// them: they lie on separate loops. Each side stands in its line for the
// point where the ground crosses sea level on the way between the two
// cells' centres (metres interpolated linearly, halfway when both are 0),
// so a coast runs smoothly between the centres rather than in steps along
// the cells' edges, and a loop has as many points as it has sides.
//
// Order: loops start at the first land cell (in cell index order) and its
// first side (top, right, bottom, left) not yet traced; the result depends
// on the ground and the grid alone.
#pragma once

#include <vector>

#include "water/CubeSphere.h"

namespace Water {

struct Coastline {
  // Unit vectors along the line; the last repeats the first (closed)
  std::vector<Vector3D> points;
  double lengthKm = 0.0;  // along the line on the planet's sphere
};

// The coastlines of the ground `metres` (metres above sea level) with the
// sea cells `sea` (1 on sea), both in CubeSphere's layout on `grid`. Throws
// std::invalid_argument for arrays of another size.
std::vector<Coastline> Coastlines(const CubeSphere& grid, const std::vector<float>& metres,
                                  const std::vector<std::uint8_t>& sea);

}  // namespace Water
