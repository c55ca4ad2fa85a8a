// Lakes that hold only the water that reaches them: a depression hierarchy
// of the drainage's lakes, and Fill-Spill-Merge over it (Barnes, Callaghan
// & Wickert 2020, "Computing water flow through complex landscapes, part 2:
// finding hierarchies in depressions and morphological segmentations", and
// 2021, "part 3: Fill-Spill-Merge: flow routing in depression hierarchies"),
// in steady state: each depression gains the runoff of its catchment and
// what spills into it, and loses the evaporation of its wet surface.
//
// The hierarchy. A lake of the priority flood is a filled depression; below
// its surface it may hold several pits, each the bottom of a depression,
// that meet at saddles into larger depressions, up to the lake. Within each
// lake the cells are taken in order of (ground, index): a cell with no
// neighbour of the lake taken before it is a pit and starts a depression; a
// cell beside one depression joins it; a cell beside two or more is their
// saddle: they meet there (two at a time, the lower ids first) into a new
// depression whose bottom is the saddle's ground. A depression's top is the
// saddle where it meets its sibling, or the lake's surface for a root (a
// lake has one root, or several where its cells touch only through its
// outlet). Each cell belongs to one depression, the one that is wet over it
// when that depression's own level rises above its bottom: the depression
// it joined, or its parent where the cell stands at its depression's top.
// Water that falls on a cell runs to the pit of its lowest neighbour taken
// before it (its own pit if none), and water spilling from a depression
// into its sibling runs to the pit that the saddle's lowest neighbour in
// the sibling reaches.
//
// Filling. A depression whose inflow is at least the evaporation of all of
// it at its top (every cell below the top wet) is full: it stands at its
// top and spills the surplus, into its sibling or, for a root, out over the
// lake's outlet to whatever lies downstream (the next lake, or the sea).
// Otherwise, where its children are both full (its inflow above their
// evaporation) it is one pool whose level is where its inflow equals its
// evaporation: its cells sorted by ground, those below the level wet; the
// level lies between the ground of the last cell the inflow keeps wet and
// the next, in proportion to what is left over; a pit that cannot keep its
// lowest cell wet is dry. Otherwise its children are pools of their own,
// the one that is full spilling into the other. Evaporation is the lakes'
// evaporation per cell (mm a year) over the cells' exact areas.
//
// A terminal lake (a planet without sea) has no outlet: its surplus, when
// full, stays (its level holds at its surface).
//
// Order and determinism: lakes are solved when the reversed stack reaches
// their last cell (the one nearest their way out), so every lake upstream
// has spilled first; every sum runs in a fixed order (the stack's, the
// sorted cells'), serially: the same bits on any thread count.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "water/CubeSphere.h"
#include "water/Drainage.h"

namespace Water {

struct Depression {
  std::int32_t lake = -1;
  std::int32_t parent = -1;                  // -1: a root of its lake
  std::array<std::int32_t, 2> children{-1, -1};  // -1: a pit
  float bottom = 0.0f;  // metres: the pit's ground, or the saddle's
  float top = 0.0f;     // metres: where it meets its sibling, or the lake's surface
  CellIndex saddle = NoCell;  // where its children meet (NoCell: a pit)
  // The pit that water spilling into it from its sibling runs to
  std::int32_t entry = -1;
  // Its own cells, in order of (ground, index): wet when its level rises
  // above its bottom; all below its top
  std::vector<CellIndex> cells;
};

struct DepressionHierarchy {
  // Children before their parents, lake by lake in lake order
  std::vector<Depression> depressions;
  // Per lake, its roots in id order
  std::vector<std::vector<std::int32_t>> roots;
  // Per cell (CubeSphere's layout), the pit its water runs to; -1 outside lakes
  std::vector<std::int32_t> pitOf;
};

// The depression hierarchy of the drainage's lakes.
DepressionHierarchy BuildDepressions(const CubeSphere& grid, const Drainage& d);

// Water a depression holds, m^3, with its surface at `level` metres over
// it and its descendants (every cell of them whose ground is below the
// level, to the level's height over its exact area).
double VolumeM3(const CubeSphere& grid, const Drainage& d, const DepressionHierarchy& h,
                std::int32_t depression, double level);

// Fill-Spill-Merge on `d`'s lakes with the runoff and lake evaporation of
// `options` (per cell where given, otherwise the uniform runoff and no
// evaporation): sets every lake's water (Lake::water, level, volume, wet
// area, inflow, evaporation, spill and dry), d.waterLevel, and
// d.dischargeM3s (each cell's discharge: below a lake what it spills).
// ComputeDrainage calls it when options.fillSpillMerge is set.
void FillSpillMerge(const CubeSphere& grid, Drainage& d, const DrainageOptions& options);

}  // namespace Water
