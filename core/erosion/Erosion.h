// Erosion of the whole planet on the drainage's cube-sphere grid, in metres
// and years: fluvial incision by the stream-power law, hillslope diffusion,
// deposition in lakes, and re-routing of the drainage after every step.
//
// One step of `yearsPerStep` years, on the drainage of the heights before it:
//  1. Uplift: every land cell rises by U dt (the sea's cells stay as they
//     are: they are the base level).
//  2. Incision, dz/dt = U - K A^m S^n, implicit along the drainage tree in
//     its stack order (Braun & Willett 2013): each land cell after the cell
//     it drains to, so that the receiver's new height is known. For n = 1
//     the closed form z = (z' + F z_r) / (1 + F), F = K A^m dt / dx; for
//     other n a Newton iteration on z - z' + F (z - z_r)^n = 0, F = K A^m dt
//     / dx^n. A is the cell's upstream area in m^2, dx the great-circle
//     distance to its receiver in m, z' the uplifted height. The receiver's
//     height is sea level (0) for the sea and a lake's surface for a lake's
//     cell; a cell no higher than its receiver is not incised. Cells under a
//     lake are not incised.
//  3. Sediment: what a cell loses travels down the tree (summed over the
//     reversed stack) to the first lake or the sea. The sea takes all; a lake
//     is filled toward its surface (each of its cells raised by the same
//     share of its depth, so the volume put in is exactly what arrived)
//     and what it cannot hold goes on from its outlet; a full terminal lake
//     spreads the rest evenly over its cells. Lakes are served from the
//     highest surface down.
//  4. Diffusion, dz/dt = D laplace(z), explicit over the four edges of every
//     land cell: the flux through an edge is D L grad(z).n, L the edge's
//     length, with the gradient across the edge from the difference of the
//     two centres and, where the line between them is not at right angles
//     to the edge (near the faces' edges and corners), the difference of the
//     edge's two corners (each the mean of the cells that meet there). Each
//     edge's flux is the same number from both sides, so the land's volume
//     changes only by what crosses into the sea (whose cells count at sea
//     level). A step is refused unless D dt sum(w) / area is at most 1 on
//     every cell, w = L / (d e.n) the weight of the centres' difference
//     (d their distance, e.n the cosine of the line's angle to the edge's
//     normal): the corners' terms vanish on the grid's fastest modes, whose
//     decay sets the limit.
//  5. Re-routing (erosion/Routing.h): steepest-descent receivers on the new
//     heights, the pits' basins joined to the sea by their lowest passes
//     (lakes up to the passes), the stack and the upstream areas, without a
//     flood of the whole planet.
// The first step routes the ground the same way; after the last, the
// eroded ground gets a full drainage (Water::ComputeDrainage), which is the
// one the maps use. Every loop over cells either runs in stack or index
// order on one thread, or computes each cell from the heights before it, so
// the result is the same bits on any thread count.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "exec/Execution.h"
#include "water/CubeSphere.h"
#include "water/Drainage.h"

namespace Erosion {

// The most steps a run may take.
inline constexpr int MaxSteps = 10000;

struct ErosionOptions {
  // Steps; 0 is off. 0..MaxSteps.
  int steps = 0;
  // Years a step, above 0, at most 1e7.
  double yearsPerStep = 10000.0;
  // Erodibility K of the stream-power law, units m^(1-2m) / year for n = 1
  // (A in m^2); 0..1.
  double k = 1.0e-6;
  // Exponent m of the upstream area, 0..2.
  double m = 0.5;
  // Exponent n of the slope, 0.5..4.
  double n = 1.0;
  // Hillslope diffusivity D, m^2 a year, 0..1e9 (and within the explicit
  // step's stability on the grid).
  double diffusion = 300.0;
  // Uplift U of the land, metres a year, 0..0.1.
  double uplift = 0.0;
};

// Throws std::invalid_argument naming the option (--erosion, --erosion-years,
// --erosion-k, --erosion-m, --erosion-n, --diffusion, --uplift) and its range.
void Validate(const ErosionOptions& options);
// The same, and the explicit diffusion's stability on `grid`.
void Validate(const ErosionOptions& options, const Water::CubeSphere& grid);

// The largest D dt (m^2) a step may have on `grid`.
double MaxDiffusionPerStep(const Water::CubeSphere& grid);

// The volumes of one step, m^3: what incision took from the land and what
// diffusion moved into the sea (eroded), what lakes took (deposited), what
// went into the sea (to the sea). eroded = deposited + toSea to rounding.
struct StepBalance {
  double erodedM3 = 0.0;
  double depositedM3 = 0.0;
  double toSeaM3 = 0.0;
};

struct Eroded {
  // The drainage of the eroded heights (its `metres` are the eroded ground).
  Water::Drainage drainage;
  // Eroded minus original ground, metres, per cell (0 on the sea).
  std::vector<float> changeM;
  std::vector<StepBalance> balance;  // one a step
};

// Called after every step with the step's number (1..), the re-routed
// drainage (the routing only: sea, downstream, areaKm2, lake, lakes' surface,
// outlet, sink and terminal, stack; Router::Route) and the heights (metres,
// per cell).
using StepObserver =
    std::function<void(int step, const Water::Drainage& drainage, const std::vector<double>& metres)>;

// `options.steps` steps of erosion of `ground` on `grid`. Throws
// std::invalid_argument as Validate, Exec::Cancelled when `control` cancels.
// Progress rises once over all steps.
Eroded Erode(const Water::CubeSphere& grid, Water::Ground ground, const Exec::Execution& exec,
             const ErosionOptions& options, const Exec::RowControl* control = nullptr,
             const StepObserver& observer = {});

// The eroded ground alone, without the drainage of it: the heights as float
// (those a drainage of them reads), the sea, the change and the volumes.
struct ErodedGround {
  Water::Ground ground;
  std::vector<float> changeM;
  std::vector<StepBalance> balance;
};

// The same steps as Erode, for a caller that drains the eroded ground itself.
ErodedGround ErodeGround(const Water::CubeSphere& grid, Water::Ground ground,
                         const Exec::Execution& exec, const ErosionOptions& options,
                         const Exec::RowControl* control = nullptr,
                         const StepObserver& observer = {});

// The rows of progress an erosion of `steps` steps on grid side n counts
// (Erode; ErodeGround the second).
long long ProgressRows(int n, int steps);
long long GroundProgressRows(int n, int steps);

// Bytes an erosion of grid side n holds at its peak, beside the drainage.
std::size_t ErosionBytes(int n);

}  // namespace Erosion
