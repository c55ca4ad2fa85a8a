/*
 * Allocates the grid's cells as raw storage, zero-fills them row by row in parallel, and finds for
 * each row the stretch of cells that lie on the disc.
 */
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "surface/Surface.h"

namespace UnitPlanet {

void CheckGridIndices(int gridMaxX, int gridMaxY, const char* what) {
  if (gridMaxX < 0 || gridMaxY < 0 || gridMaxX > MaxGridIndex || gridMaxY > MaxGridIndex) {
    throw std::invalid_argument(std::string(what) + " index out of range 0..2049");
  }
}

SurfaceGrid::SurfaceGrid(int gridMaxX, int gridMaxY, const Exec::Execution& exec)
    : maxX(gridMaxX), maxY(gridMaxY) {
  // Runs before the sizes are computed, so a negative index cannot become a huge unsigned cell
  // count.
  CheckGridIndices(gridMaxX, gridMaxY, "surface grid");
  static_assert(std::is_trivially_destructible_v<SurfaceCell>);
  const std::size_t stride = static_cast<std::size_t>(Stride());
  const int rows = maxY + 2;
  cells.reset(static_cast<SurfaceCell*>(
      ::operator new(static_cast<std::size_t>(rows) * stride * sizeof(SurfaceCell))));
  // Zero-filled row by row by the threads of the synthesis together: the
  // largest grid holds over 130 MB.
  SurfaceCell* base = cells.get();
  Exec::ParallelRows(exec, rows, Stride(), [&](int i) {
    std::uninitialized_value_construct_n(base + static_cast<std::size_t>(i) * stride, stride);
  });
}

RowSpan VisibleSpan(const SurfaceGrid& grid, int i) {
  // Trims from both ends, so an OutsideHeight cell between two visible ones stays in the span.
  // With GridMaxX 4 and no visible cell, first stops at 5 and last stays 4: first > last marks an
  // empty row.
  int first = 0;
  while (first <= grid.GridMaxX() && grid(i, first).Height == OutsideHeight) ++first;
  int last = grid.GridMaxX();
  while (last > first && grid(i, last).Height == OutsideHeight) --last;
  return RowSpan{first, last};
}

std::vector<RowSpan> VisibleSpans(const SurfaceGrid& grid, const Exec::Execution& exec) {
  std::vector<RowSpan> spans(static_cast<std::size_t>(grid.GridMaxY()) + 1);
  Exec::ParallelRows(exec, grid.GridMaxY() + 1, grid.GridMaxX() + 1,
                     [&](int i) { spans[static_cast<std::size_t>(i)] = VisibleSpan(grid, i); });
  return spans;
}

}  // namespace UnitPlanet
