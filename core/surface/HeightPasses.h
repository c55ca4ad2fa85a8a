// The loops of the height synthesis, shared by PrepareSurface and the view
// cache: not for use outside the surface code.
#pragma once

#include <cstddef>
#include <vector>

#include "exec/Execution.h"
#include "exec/ParallelRows.h"
#include "surface/Surface.h"

namespace UnitPlanet {

// The index of cell (i, j) in a buffer of doubles laid out like the grid's
// rows 0..GridMaxY, spare column included.
inline std::size_t BufferIndex(const SurfaceGrid& grid, int i, int j) {
  return static_cast<std::size_t>(i) * static_cast<std::size_t>(grid.Stride()) +
         static_cast<std::size_t>(j);
}

// The doubles of such a buffer.
inline std::size_t BufferSize(const SurfaceGrid& grid) {
  return BufferIndex(grid, grid.GridMaxY() + 1, 0);
}

// One present layer of a computation: where its raw values are, and whether
// they still have to be computed or are known already (kept by a view cache,
// with their range).
struct LayerPass {
  const NoiseRec* layer;
  double* raw;  // laid out like the grid (BufferIndex), visible cells only
  bool compute;
  double lo = 1000.0, hi = -1000.0;  // the raw values' range
};

// One loop over the rows: projects each row (when `projection` is given,
// clearing it first when `clear`, and writing its span to `spans`) and
// evaluates the layers marked compute on its visible cells, all layers of a
// row on one thread; then sets their lo and hi. Without a projection `spans`
// must hold the grid's spans.
void EvaluateLayers(SurfaceGrid& grid, std::vector<RowSpan>& spans,
                    const SphereProjection* projection, bool clear, std::vector<LayerPass>& layers,
                    int octaves, const Exec::Execution& exec, const Exec::RowControl* control);

// Shapes the layers (their raw values and ranges known), combines them in
// order into the running heights (`running`, laid out like the grid; it may
// be the first layer's buffer) and scales those into the visible cells'
// Height: two loops over the rows, each taking one of `passes`.
void CombineAndScale(SurfaceGrid& grid, const std::vector<RowSpan>& spans,
                     const std::vector<LayerPass>& layers, double* running,
                     const Exec::Execution& exec, Exec::RowPasses* passes);

}  // namespace UnitPlanet
