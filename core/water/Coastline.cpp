#include "water/Coastline.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "terrain/SphereFrame.h"

namespace Water {

namespace {

// A cell's four sides, in the order of its corners (c, r), (c + 1, r),
// (c + 1, r + 1), (c, r + 1): side k runs from corner k to corner k + 1.
// Every face has the same turn (s right, t down, seen from outside), so two
// cells sharing a side run it in opposite directions.
constexpr int Sides = 4;

class SideNeighbours {
 public:
  explicit SideNeighbours(const CubeSphere& grid) : grid_(grid) {}

  // The cell across side k of `cell`: the neighbour above, right, below or
  // left, picked from CubeSphere's list (rows above, beside and below,
  // left to right, the diagonal beyond a cube corner left out)
  CellIndex Across(CellIndex cell, int k) const {
    static constexpr int Row[Sides] = {-1, 0, 1, 0}, Column[Sides] = {0, 1, 0, -1};
    std::array<CellIndex, 8> around{};
    const int count = grid_.Neighbours(cell, around);
    const CubeSphere::Place p = grid_.PlaceOf(cell);
    // The diagonal that a cube corner's cell lacks
    const int missingRow = p.row == 0 ? -1 : 1, missingColumn = p.column == 0 ? -1 : 1;
    const bool corner = count == 7;
    int index = 0;
    for (int dr = -1; dr <= 1; ++dr) {
      for (int dc = -1; dc <= 1; ++dc) {
        if (dr == 0 && dc == 0) continue;
        if (corner && dr == missingRow && dc == missingColumn) continue;
        if (dr == Row[k] && dc == Column[k]) return around[static_cast<std::size_t>(index)];
        ++index;
      }
    }
    return NoCell;  // not reached: every cell has its four sides' neighbours
  }

  // The side of `cell` across which `other` lies
  int SideTowards(CellIndex cell, CellIndex other) const {
    for (int k = 0; k < Sides; ++k) {
      if (Across(cell, k) == other) return k;
    }
    throw std::logic_error("coastline: cells that share no side");
  }

 private:
  const CubeSphere& grid_;
};

struct Side {
  CellIndex cell;  // the land cell
  int k;
  bool operator==(const Side&) const = default;
};

double AngleBetween(const Vector3D& u, const Vector3D& v) {
  const double cx = u.y * v.z - u.z * v.y;
  const double cy = u.z * v.x - u.x * v.z;
  const double cz = u.x * v.y - u.y * v.x;
  return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), u.x * v.x + u.y * v.y + u.z * v.z);
}

}  // namespace

std::vector<Coastline> Coastlines(const CubeSphere& grid, const std::vector<float>& metres,
                                  const std::vector<std::uint8_t>& sea) {
  const std::size_t cells = grid.CellCount();
  if (metres.size() != cells || sea.size() != cells) {
    throw std::invalid_argument("coastline: the ground does not match the grid");
  }
  const SideNeighbours sides(grid);
  // The land sides already traced, one bit a side
  std::vector<std::uint8_t> traced(cells, 0);

  // The side after `s` along the coast: pivot round its end corner through
  // the land cells that share it until a side faces the sea
  const auto next = [&](Side s) {
    Side at{s.cell, (s.k + 1) % Sides};
    for (int step = 0; step < 8; ++step) {
      const CellIndex beyond = sides.Across(at.cell, at.k);
      if (sea[beyond]) return at;
      at = Side{beyond, (sides.SideTowards(beyond, at.cell) + 1) % Sides};
    }
    throw std::logic_error("coastline: a corner with no way on");
  };
  // Where the ground crosses sea level between the land and the sea cell
  const auto crossing = [&](CellIndex land, CellIndex water) {
    const double up = metres[land], down = metres[water];
    const double t = up - down > 0.0 ? std::clamp(up / (up - down), 0.0, 1.0) : 0.5;
    const Vector3D a = grid.Centre(land), b = grid.Centre(water);
    return Maps::Unit(Vector3D{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)});
  };

  std::vector<Coastline> lines;
  for (CellIndex cell = 0; cell < cells; ++cell) {
    if (sea[cell]) continue;
    for (int k = 0; k < Sides; ++k) {
      if ((traced[cell] >> k & 1) || !sea[sides.Across(cell, k)]) continue;
      // Trace the loop through this side
      Coastline line;
      const Side start{cell, k};
      Side s = start;
      do {
        traced[s.cell] = static_cast<std::uint8_t>(traced[s.cell] | 1 << s.k);
        line.points.push_back(crossing(s.cell, sides.Across(s.cell, s.k)));
        s = next(s);
      } while (!(s == start));
      line.points.push_back(line.points.front());
      for (std::size_t i = 1; i < line.points.size(); ++i) {
        line.lengthKm += AngleBetween(line.points[i - 1], line.points[i]);
      }
      line.lengthKm *= grid.RadiusKm();
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

}  // namespace Water
