// The surface of one view: projection of the visible hemisphere onto a grid,
// and the synthesized height of every visible cell.
//
// Frame: x grows with the column (right), y with the row (down), z points
// from the planet toward the viewer. Directions in the grid are in the
// planet's frame, after RotateVector.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "exec/Execution.h"
#include "exec/LargeArray.h"
#include "exec/ParallelRows.h"
#include "planet/UnitPlanet.h"

namespace UnitPlanet {

struct Vector3D {
  double x = 0.0, y = 0.0, z = 0.0;
};

// Turns v in place by the planet's angles: Neigung in (x, z), then Schwenkung
// in (y, z), then Drehung in (x, y). An angle of magnitude 2^63 or more, or
// NaN, counts as having sine 0 and cosine 0.
void RotateVector(const PlanetRec& planet, Vector3D& v);

// Scales v to length 1; a vector of length 0, infinite length or NaN
// components becomes (0, 0, -1).
void NormalizeVector(Vector3D& v);

// Sines and cosines of the three angles, computed once for many rotations.
struct ViewRotation {
  double cosA, sinA, cosB, sinB, cosC, sinC;
  explicit ViewRotation(const PlanetRec& planet);
  void Apply(Vector3D& v) const;
};

// Height of a cell off the planet's disc; tested for exact equality.
inline constexpr double OutsideHeight = -99.0;

// The grid's largest side including the spare column and row: the last index
// in use is at most 2049.
inline constexpr int GridCapacity = 2051;
inline constexpr int MaxGridIndex = GridCapacity - 2;

// Throws std::invalid_argument ("<what> index out of range 0..2049") unless
// both last indices lie in 0..MaxGridIndex.
void CheckGridIndices(int gridMaxX, int gridMaxY, const char* what);

struct SurfaceCell {
  double Height = 0.0;
  Vector3D Direction;
};

// Rows 0..GridMaxY by columns 0..GridMaxX are in use, both inclusive; one
// spare column and one spare row beyond them stay Height 0.0 for the
// shading's neighbour reads. Stored row by row: cell (i, j) is
// cells[i * Stride() + j]. Sized to the area in use, never to the capacity.
class SurfaceGrid {
 public:
  // Reserves and zero-fills the grid (on the threads of `exec`); throws
  // std::invalid_argument for a last index outside 0..2049 and std::bad_alloc
  // when memory runs out.
  SurfaceGrid(int gridMaxX, int gridMaxY, const Exec::Execution& exec);

  // Reserves the grid and zero-fills only its spare row: every row
  // 0..GridMaxY must be cleared before it is read (SphereProjection::Row
  // with clear does it while it projects the row), which saves a pass over
  // the whole grid.
  struct RowsUncleared {};
  SurfaceGrid(int gridMaxX, int gridMaxY, RowsUncleared);

  int GridMaxX() const { return maxX; }
  int GridMaxY() const { return maxY; }
  int Stride() const { return maxX + 2; }

  SurfaceCell& operator()(int i, int j) { return cells[Index(i, j)]; }
  const SurfaceCell& operator()(int i, int j) const { return cells[Index(i, j)]; }

 private:
  std::size_t Index(int i, int j) const {
    return static_cast<std::size_t>(i) * static_cast<std::size_t>(Stride()) +
           static_cast<std::size_t>(j);
  }
  int maxX, maxY;
  Exec::LargeArray<SurfaceCell> cells;
};

// Columns First..Last of a row hold all of its cells that are not
// OutsideHeight (others may lie between them); Last < First when it has none.
struct RowSpan {
  int First, Last;
};

// The span of row i, found from both ends of the row.
RowSpan VisibleSpan(const SurfaceGrid& grid, int i);

// The span of every row 0..GridMaxY.
std::vector<RowSpan> VisibleSpans(const SurfaceGrid& grid, const Exec::Execution& exec);

// The projection of a grid one row at a time, for loops that do more with a
// row than project it: what ProjectSphere does to each row.
class SphereProjection {
 public:
  // For grids of the size of `grid`, on the path of `exec` (or the next
  // narrower one).
  SphereProjection(const SurfaceGrid& grid, const PlanetRec& planet, double extent,
                   const Exec::Execution& exec);
  // Projects row i and returns its VisibleSpan. With `clear` every cell of
  // the row (the spare column too) is zeroed first, so that a grid projected
  // before holds what a cleared grid would: the zero direction off the disc.
  RowSpan Row(SurfaceGrid& grid, int i, bool clear = false) const;

 private:
  ViewRotation rotation;
  double cx, cy, r;
  // The vector path's row (see surface/SurfaceSimd.h), or null: cell by cell
  void (*vectorRow)(SurfaceGrid&, const ViewRotation&, double, double, double, int);
};

// Marks every cell off the disc with OutsideHeight and gives every cell on it
// its turned direction and Height 0.0. Returns VisibleSpans of the projected
// grid, found row by row as the rows are written.
std::vector<RowSpan> ProjectSphere(SurfaceGrid& grid, const PlanetRec& planet, double extent,
                                   const Exec::Execution& exec,
                                   const Exec::RowControl* control = nullptr);

// The direction that a pixel of a view of the given size shows; false (and
// `direction` untouched) when the pixel is off the disc.
bool PickSurfacePoint(int viewWidth, int viewHeight, const PlanetRec& planet, double extent,
                      int pixelX, int pixelY, Vector3D& direction);
// The same with the planet's rotation made once, for a loop over pixels.
bool PickSurfacePoint(int viewWidth, int viewHeight, const PlanetRec& planet,
                      const ViewRotation& rotation, double extent, int pixelX, int pixelY,
                      Vector3D& direction);

// Turns the planet as a hand turns a globe: by `across` radians about the
// view's vertical axis (positive: the surface moves right) and then by
// `down` radians about its horizontal axis (positive: the surface moves
// down). The three angles are set anew to the turned orientation, Neigung
// and Drehung in -pi..pi and Schwenkung in -pi/2..pi/2; when Schwenkung is
// +-pi/2, Drehung becomes 0. The planet stays as it was when either amount
// or the result is not finite.
void TurnByDrag(PlanetRec& planet, double across, double down);

// Turns the planet so that the direction `d` (the planet's frame, any
// length) shows at the middle of the view: Neigung and Schwenkung are set
// anew (Neigung in -pi..pi, Schwenkung in -pi/2..pi/2), Drehung stays. The
// planet stays as it was when d is zero or not finite.
void TurnToCentre(PlanetRec& planet, const Vector3D& d);

// Octave count for an extent: (24000 / extent)^0.75 rounded, within 7..24.
int OctaveCount(double extent);

// The row loops that the synthesis of a grid of the given last indices runs
// for a planet, decided before any runs: what the synthesis then runs and
// its progress counts, GridMaxY + 1 rows a loop. Three as a rule: the
// projection with every layer's noise, the shaping and combination of the
// layers, the scaling. Grids so large that more than two layers' values
// would take over 64 MiB have their layers computed and combined one by one
// instead, in two loops per layer and the scaling.
struct SurfacePlan {
  int gridMaxX = 0, gridMaxY = 0;
  int present = 0;        // the layers that take part
  bool oneByOne = false;  // their values computed and combined one after another
  int Loops() const { return oneByOne ? 2 * present + 1 : 3; }
};
SurfacePlan PlanSurface(const PlanetRec& planet, int gridMaxX, int gridMaxY);

// Projects the sphere and synthesizes the heights: afterwards every visible
// cell's Height lies in [0, 1] and every other cell's is OutsideHeight.
// Returns VisibleSpans of the finished grid (the heights move no cell on or
// off the disc), so that the shading need not scan for them again. `passes`
// (optional) takes the loops of PlanSurface() for the grid.
std::vector<RowSpan> PrepareSurface(SurfaceGrid& grid, const PlanetRec& planet, double extent,
                                    const Exec::Execution& exec,
                                    Exec::RowPasses* passes = nullptr);

// Combines the present layers into the visible cells' heights, normalized to
// 0..1: for each layer its fractal on the visible cells, normalized to its
// range, shaped (Gamma), cut and inverted, then added to (Verknuepfung 1) or
// multiplied into (2) the running heights. `spans`: the grid's VisibleSpans
// (or wider spans). `passes` (optional) takes the loops of PlanSurface()
// for the grid.
void CombineLayers(SurfaceGrid& grid, const PlanetRec& planet, int octaves,
                   const std::vector<RowSpan>& spans, const Exec::Execution& exec,
                   Exec::RowPasses* passes = nullptr);

// Reserves a grid of the given last indices and prepares its surface. A
// cancel flag of `control` that becomes true throws Exec::Cancelled.
SurfaceGrid ComputeSurface(const PlanetRec& planet, int gridMaxX, int gridMaxY, double extent,
                           const Exec::Execution& exec,
                           const Exec::RowControl* control = nullptr);

// The same for a road that goes on with the grid (the shading): the grid
// that `plan` (PlanSurface for the planet) describes, made as it says;
// `passes` (optional) takes its loops, and `spans` receives the grid's
// VisibleSpans.
SurfaceGrid ComputeSurface(const PlanetRec& planet, const SurfacePlan& plan, double extent,
                           const Exec::Execution& exec, Exec::RowPasses* passes,
                           std::vector<RowSpan>& spans);

}  // namespace UnitPlanet
