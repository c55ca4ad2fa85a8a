// The drainage of a whole planet on a cube-sphere grid: depressions filled,
// lakes, a downstream cell for every land cell, upstream areas, discharge
// and Strahler orders.
//
// Filling is a priority flood (Barnes, Lehman & Mulla 2014, the variant
// with a plain queue for the cells of a depression) from the sea's shore:
// the land cells beside a sea cell are the seeds, and cells leave the flood
// in order of (filled height, cell index). A planet without sea floods from
// its lowest cell (lowest by the same key), which holds the one terminal
// lake: the cells of its basin below the height where the flood first spills
// into another depression, raised to that height (the lowest cell alone when
// the planet is a single basin).
//
// A lake is a connected set of raised cells (filled above the ground),
// flat at its spill height, with an id (0, 1, ... in the order the flood
// reaches them), its outlet (the cell on its rim from which it was filled,
// over which it spills) and whether it is terminal.
//
// Downstream cells: the neighbour of steepest descent on the filled surface
// (drop over great-circle distance, ties to the lower index) wherever a
// neighbour lies strictly lower. Flats (lake surfaces, level ground) drain
// as in Barnes, Lehman & Mulla 2014 ("An efficient assignment of drainage
// direction over flat surfaces"), toward lower terrain and away from higher
// terrain at once: each flat cell drains to the neighbour of the least
// 2 x (steps to the flat's low edge) - (steps from its high edge), so every
// path runs down or along a flat toward its way out, leaving the higher
// ground around the flat behind, and ends in the sea or the terminal lake's
// lowest cell.
// The filled surface does not depend on the flood's order, and the
// downstream cells depend on the filled surface alone.
//
// Order: the stack of Braun & Willett 2013 (every cell before the cells that
// drain into it), built from the outlets in cell-index order; upstream areas
// add up over the reversed stack. Areas are whole multiples of a unit (a
// power of two km^2, the sphere's area over 2^52 or less), so every sum of
// them is exact: the same bits in any order, and the land's area is exactly
// what reaches the sea plus what reaches terminal lakes. Only the ground and
// the downstream cells, each a function of its own cell, are spread over
// threads.
//
// Layout of every per-cell array: CubeSphere's cell index (face by face,
// row by row), so that a face's values are one contiguous run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "exec/Execution.h"
#include "exec/ParallelRows.h"
#include "water/CubeSphere.h"
#include "water/HeightSource.h"

namespace Water {

struct DrainageOptions {
  // Runoff, mm of water a year over every land cell: discharge = upstream
  // area times runoff. Default 500; not below 0.
  double runoffMmPerYear = 500.0;
  // Land cells with an upstream area of at least this (km^2) are channels;
  // Strahler orders count channels only. 0: every land cell is one.
  double channelAreaKm2 = 0.0;
  // Runoff of each cell, mm a year (CubeSphere's layout; sea cells
  // ignored), in place of the uniform runoff: discharge is then the sum of
  // area times runoff over the cells upstream. Empty: uniform. Each 0 or
  // more and finite.
  std::vector<float> cellRunoffMm;
  // Evaporation from open water of each cell, mm a year (the same layout):
  // a terminal lake whose inflow is below its surface's evaporation is dry.
  // Empty: no lake is dry. Each 0 or more and finite.
  std::vector<float> lakeEvaporationMm;
  // Lakes that fill only as far as their water lets them, spilling on
  // (FillSpillMerge.h), with the runoff and evaporation above. Off: every
  // lake stands at its spill height.
  bool fillSpillMerge = false;
};

// How far a lake is filled (with Fill-Spill-Merge; Full otherwise)
enum class LakeWater : std::uint8_t {
  Full,     // at its spill height
  Partial,  // below it, where its inflow and evaporation balance
  Dry,      // no water: a salt flat
};

struct Lake {
  double surfaceM = 0.0;     // metres above sea level, the spill height
  CellIndex outlet = NoCell;  // the rim cell it spills over (NoCell: terminal)
  CellIndex sink = NoCell;    // a terminal lake's lowest cell, where its water ends
  bool terminal = false;
  std::uint32_t cells = 0;
  double areaKm2 = 0.0;
  // A terminal lake's water balance, m^3/s: the discharge reaching its sink
  // (its cells' own runoff with all upstream) and the evaporation of its
  // surface (0 without lake evaporation); dry (a salt flat) where the
  // inflow is the less. Other lakes spill over their outlet: 0, not dry.
  double inflowM3s = 0.0;
  double evaporationM3s = 0.0;
  bool dry = false;
  // With Fill-Spill-Merge, for every lake: inflow is all water reaching it
  // (its catchment's runoff and what lakes upstream spill into it),
  // evaporation what it evaporates, spill what leaves over its outlet (a
  // terminal lake's surplus, which stays), inflow = evaporation + spill;
  // dry where it holds no water. Its level is its highest water surface
  // (its lowest ground when dry), its volume and wet area the water's.
  LakeWater water = LakeWater::Full;
  double levelM = 0.0;
  double volumeM3 = 0.0;
  double wetKm2 = 0.0;
  double spillM3s = 0.0;
};

struct DrainageSummary {
  double landKm2 = 0.0;
  double toSeaKm2 = 0.0;    // land whose water reaches the sea
  double toLakesKm2 = 0.0;  // land whose water ends in terminal lakes
  std::size_t lakes = 0;
};

struct Drainage {
  int n = 0;
  double runoffMmPerYear = 0.0;
  std::vector<float> metres;        // ground, metres above sea level
  std::vector<std::uint8_t> sea;    // 1 on sea cells
  std::vector<float> filled;        // filled surface, metres (sea cells: their ground)
  std::vector<CellIndex> downstream;  // NoCell on sea cells and terminal sinks
  std::vector<double> areaKm2;      // upstream area with the cell's own; 0 on sea
  double areaUnitKm2 = 0.0;         // every area is a whole multiple of this
  std::vector<std::int32_t> lake;   // lake id, -1 outside lakes
  std::vector<std::uint8_t> strahler;  // 0 off the channels and on sea
  std::vector<CellIndex> stack;     // land cells, each before its donors
  std::vector<Lake> lakes;
  DrainageSummary summary;
  // With a runoff per cell: each land cell's discharge, m^3/s, summed over
  // the reversed stack (a fixed order: the same bits on any thread count);
  // with Fill-Spill-Merge, what a lake spills (0 below a lake that does not
  // spill) and on its cells. Empty with a uniform runoff and neither.
  std::vector<double> dischargeM3s;
  // Whether the lakes' evaporation was given (and `Lake::dry` says more
  // than "not known")
  bool lakeBalance = false;
  // With Fill-Spill-Merge: the water surface over each lake cell, metres
  // (NaN where no water stands over it, and outside lakes). Empty without.
  std::vector<float> waterLevel;

  // Whether a lake cell is under water: every lake cell, or with
  // Fill-Spill-Merge those whose ground is below their water surface.
  bool Wet(CellIndex cell) const {
    return lake[cell] >= 0 && (waterLevel.empty() || metres[cell] < waterLevel[cell]);
  }
  // The water's surface over a wet lake cell, metres.
  float WaterSurfaceM(CellIndex cell) const {
    return waterLevel.empty() ? filled[cell] : waterLevel[cell];
  }

  // Discharge m^3/s of a cell: upstream area times the runoff, or the sum
  // of the runoff per cell upstream when there is one.
  double DischargeM3s(CellIndex cell) const;
};

// The ground of every cell (CubeSphere's layout), read from a terrain.
struct Ground {
  std::vector<float> metres;      // metres above sea level
  std::vector<std::uint8_t> sea;  // 1 on sea cells
};

// The ground of `terrain` on `grid`, face row by face row on the threads of
// `exec`. Throws Exec::Cancelled when `control` cancels.
Ground ReadGround(const CubeSphere& grid, const HeightSource& terrain, const Exec::Execution& exec,
                  const Exec::RowControl* control = nullptr);

// Bytes a drainage of grid side n holds at its peak (the arrays above and
// the flood's working arrays), for refusing a grid before allocating.
std::size_t DrainageBytes(int n);

// The memory the system could still give: MemAvailable of /proc/meminfo,
// or the process's address-space limit where that is less; nothing where
// neither says.
std::optional<std::size_t> AvailableMemory();

// The drainage of `ground` (taken over into the result) on `grid`, on the
// threads of `exec`. Throws std::invalid_argument for options out of range
// or a ground of another size, Exec::Cancelled when `control` cancels.
Drainage ComputeDrainage(const CubeSphere& grid, Ground ground, const Exec::Execution& exec,
                         const DrainageOptions& options,
                         const Exec::RowControl* control = nullptr);

// The same from the ground of `terrain`. Progress (when `control` has it)
// rises once over the rows of the ground, the descent and the areas.
Drainage ComputeDrainage(const CubeSphere& grid, const HeightSource& terrain,
                         const Exec::Execution& exec, const DrainageOptions& options,
                         const Exec::RowControl* control = nullptr);

}  // namespace Water
