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

// The running heights of a computation: the layers shaped and combined into
// them in order, with their range over every layer's step. Kept apart from
// the grid until the end, so that a running height that happens to equal
// OutsideHeight (a share of -99 from a file) cannot hide a visible cell from
// the later steps and the shading.
class RunningHeights {
 public:
  // `values`: laid out like the grid (BufferIndex). It may be the raw buffer
  // of a layer of the first Combine: each cell's raw values are read before
  // its running height is written. `spansExact`: every cell within a row's
  // span is visible, as in a grid just projected (the cells on the disc in a
  // row are those within some distance of its centre, and the distance grows
  // with the column's distance from the centre); the loops then read no
  // cell's Height to tell.
  RunningHeights(double* values, bool spansExact);

  // Shapes `layers` (their raw values and ranges known) and combines them in
  // order with the running heights (the first layer ever with 0): one loop
  // over the rows. Each layer's running range is folded in row order, as one
  // pass per layer in row order finds it.
  void Combine(const SurfaceGrid& grid, const std::vector<RowSpan>& spans,
               const std::vector<LayerPass>& layers, const Exec::Execution& exec,
               const Exec::RowControl* control);

  // Scales the running heights by their range into the visible cells'
  // Height, within [0, 1]: one loop over the rows.
  void Scale(SurfaceGrid& grid, const std::vector<RowSpan>& spans, const Exec::Execution& exec,
             const Exec::RowControl* control) const;

 private:
  double* values;
  bool exact;
  bool started = false;
  double lo = 1000.0, hi = -1000.0;
};

}  // namespace UnitPlanet
