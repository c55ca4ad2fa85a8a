// The erosion's re-routing: the drainage graph of eroded heights, made
// after every step without a flood of the whole planet.
//
//  1. Receivers: every land cell drains to its neighbour of steepest descent
//     (drop over great-circle arc, ties to the lower index), each cell from
//     the heights alone, rows spread over threads. A land cell with no lower
//     neighbour but the sea beside it drains to its lowest sea cell.
//  2. The land that reaches the sea by descent: the stack of Braun & Willett
//     2013 from the cells draining into the sea, in index order.
//  3. The rest drains into pits (land cells with no receiver), each pit's
//     cells its basin. As in Cordonnier, Bovy & Braun 2019 ("A versatile,
//     linear complexity algorithm for flow routing in topographies with
//     depressions"): the lowest pass between every two basins beside each
//     other (and to the sea: the land that descends to it and the sea's
//     cells), the higher of the two cells where they touch, the land cell's
//     own beside the sea; the minimum spanning tree of the basins and the sea
//     over those passes (Kruskal, ties by the passes' cells); and outward
//     from the sea along it, each pit draining to the cell across its
//     basin's pass, the basin's water standing at the highest pass on its way
//     to the sea. The basin's cells below that are a lake, whose outlet is
//     the cell across the pass. Each basin joins the stack after the one it
//     spills into. Land the sea cannot reach spills toward its lowest pit,
//     a terminal lake.
//  4. Upstream areas over the reversed stack, in the drainage's exact units.
// Heights are rounded to float first, as the drainage's ground is, so land
// without pits gets the downstream cells and areas of a full drainage.
//
// The result is a Water::Drainage holding the routing only: n, sea,
// downstream, areaKm2 (and its unit), lake, stack and lakes (surface,
// outlet, sink, terminal). Its ground, filled surface, orders, discharge and
// summary are left empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "exec/Execution.h"
#include "exec/ParallelRows.h"
#include "water/CubeSphere.h"
#include "water/Drainage.h"

namespace Erosion {

class Router {
 public:
  explicit Router(const Water::CubeSphere& grid);

  // Routes heights `z` (metres per cell, sea cells at their ground) into
  // `route`, whose `sea` is set (one byte a cell); the other arrays are
  // reused. Throws Exec::Cancelled when `control` cancels (it counts the 6 N
  // rows of the receivers).
  void Route(const std::vector<double>& z, Water::Drainage& route, const Exec::Execution& exec,
             const Exec::RowControl* control = nullptr) const;

  // The great-circle arc, radians, between a cell and one of its neighbours.
  double Arc(Water::CellIndex cell, Water::CellIndex neighbour) const;
  // The same for the cell at (column, row) of its face.
  double Arc(Water::CellIndex cell, int column, int row, Water::CellIndex neighbour) const;

  // The area of the cell at (column, row) of any face, m^2: its area in the
  // drainage's units.
  double AreaM2(int column, int row) const {
    return areaUnits_[static_cast<std::size_t>(row) * static_cast<std::size_t>(n_) +
                      static_cast<std::size_t>(column)] *
           areaUnitKm2_ * 1.0e6;
  }

  // Bytes of the geometry held (a few a cell of one face).
  std::size_t Bytes() const;

 private:
  // Calls f(neighbour, arc) for each neighbour of the cell at (column, row)
  template <class F>
  void Around(Water::CellIndex cell, int column, int row, F&& f) const;

  // The pits' basins joined to the sea (or to their own lowest pit) by the
  // lowest passes between them; the pits' receivers, the lakes and the rest
  // of the stack from them
  void ResolvePits(const std::vector<double>& z, Water::Drainage& d,
                   const std::vector<Water::CellIndex>& pits,
                   const std::vector<Water::CellIndex>& basinCells,
                   const std::vector<std::uint32_t>& basinStart, const Exec::Execution& exec) const;

  const Water::CubeSphere& grid_;
  int n_;
  // Arcs from the cell (c, r) of a face's first quadrant (c, r below
  // half_) to its neighbour (c + dc, r + dr) at arcs_[9 * (r * half_ + c) +
  // (dr + 1) * 3 + dc + 1], radians; the other quadrants and faces mirror
  // them (the faces are congruent, each symmetric under mirroring its
  // columns and its rows).
  int half_;
  std::vector<float> arcs_;
  std::vector<double> areaUnits_;  // each cell's area in units, per (column, row)
  double areaUnitKm2_ = 0.0;
};

}  // namespace Erosion
