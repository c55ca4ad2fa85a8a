// Rivers and lakes on a map of any resolution: the drainage's channels
// carved into the ground and its lakes flattened at their surface, as a
// function of a map cell's direction and its ground alone (no neighbours,
// no order), so tiles, faces and thread counts give the same cells.
//
// Channels. A land cell outside lakes whose upstream area is at least the
// minimum area is a channel cell (unless it drains onto the dry ground of a
// lake that is not full: the river ends there); its channel is the chord
// from its centre to its downstream cell's centre. Its width and depth follow the
// hydraulic geometry of Leopold & Maddock 1953 from the cell's discharge Q
// (m^3/s): width = WidthCoefficient Q^WidthExponent metres, depth =
// DepthCoefficient Q^DepthExponent metres.
//
// Beds. Every drainage cell has a bed height: its filled height minus its
// channel's depth (0 off the channels and in lakes), raised where needed to
// its downstream cell's bed, so that beds never rise downstream (the
// drainage's stack order gives every downstream bed first). Along a
// channel the bed runs from its cell's bed to its downstream cell's, held
// at each end's bed within a few half-widths of the centre (so that a
// tributary meets the river at the confluence's own bed) and linear
// between.
//
// A map cell. Its drainage cell (CubeSphere::CellAt) decides: sea, nothing;
// a lake, the lake (the ground at the lake's surface; where the lake is
// not full, only its cells whose ground is below its water, at the
// water's level; the others are dry ground); otherwise the
// nearest channel among those of the drainage cell and its neighbours (the
// lower cell index on a tie). Within the channel's half-width the cell is
// river and its height the bed at the point of the chord nearest to it;
// beyond it, over as many half-widths again, the ground is blended down
// toward the bed. A half-width is at least 0.6 of the map's cells (so a
// river is never narrower than the map can draw it, and its cells join up)
// and at most 0.45 of a drainage cell. Maps coarser than that (a map cell
// wider than about 0.75 of a drainage cell) take the drainage cell alone:
// river on a channel cell, at its bed.
//
// Heights along a river's map cells (those whose nearest channel is the
// river's) are then non-increasing downstream at the map's resolution.
#pragma once

#include <cstdint>
#include <vector>

#include "water/CubeSphere.h"
#include "water/Drainage.h"

namespace Water {

// Leopold & Maddock 1953: w = a Q^b, d = c Q^f (metres, Q in m^3/s); the
// exponents are their downstream means; the coefficients put a river of
// 1000 m^3/s at about 130 m wide and 5 m deep.
inline constexpr double WidthCoefficient = 4.0, WidthExponent = 0.5;
inline constexpr double DepthCoefficient = 0.3, DepthExponent = 0.4;

double ChannelWidthM(double dischargeM3s);
double ChannelDepthM(double dischargeM3s);

// What water makes of a map cell.
struct WaterCell {
  bool lake = false, river = false;
  double metres = 0.0;  // the ground with water, metres above sea level
};

class Channels {
 public:
  // grid and drainage are kept by reference and must outlive this.
  // minAreaKm2: where a channel starts (> 0); mapCellAngle: the angle of a
  // map cell at the equator, radians (> 0).
  Channels(const CubeSphere& grid, const Drainage& drainage, double minAreaKm2,
           double mapCellAngle);

  // The cell of unit direction d whose ground is `metres`.
  WaterCell At(const Vector3D& d, double metres) const;
  // The same, d's drainage cell `home` (Grid().CellAt(d)) given.
  WaterCell At(const Vector3D& d, double metres, CellIndex home) const;
  // Whether every direction whose drainage cell is `home` keeps its ground
  // and is neither lake nor river (the sea, and land away from channels).
  bool Quiet(CellIndex home) const { return ((quiet_[home >> 6] >> (home & 63u)) & 1u) != 0; }

  // The drainage cell whose channel decides a map cell of direction d
  // (NoCell: none, or a lake or the sea): its nearest channel's cell.
  CellIndex ChannelOf(const Vector3D& d) const;

  bool IsChannel(CellIndex c) const { return chordOf_[c] != NoCell; }
  float Bed(CellIndex c) const { return bed_[c]; }
  double MinAreaKm2() const { return minAreaKm2_; }
  const Drainage& DrainageOf() const { return d_; }
  const CubeSphere& Grid() const { return grid_; }

 private:
  // A channel cell's chord, made once: from its centre to its downstream
  // cell's centre (radians on the unit sphere), its half-width and the beds
  // at both ends
  struct Chord {
    Vector3D from, step;
    double length2 = 0.0, length = 0.0;
    float halfWidth = 0.0f, bedFrom = 0.0f, bedTo = 0.0f;
  };
  struct Nearest {
    const Chord* chord = nullptr;
    CellIndex cell = NoCell;
    double distance = 0.0, along = 0.0;  // radians on the unit sphere
  };
  // What a cell is to the water, in one byte: a Place, and ChannelBit on a
  // channel cell
  enum Place : std::uint8_t { Far = 0, Sea = 1, Lake = 2, Near = 3 };
  static constexpr std::uint8_t PlaceBits = 3, ChannelBit = 4;
  Nearest NearestChannel(const Vector3D& d, CellIndex home) const;

  const CubeSphere& grid_;
  const Drainage& d_;
  double minAreaKm2_;
  bool coarse_;
  std::vector<float> bed_;        // metres
  std::vector<CellIndex> chordOf_;  // index into chords_; NoCell off the channels
  std::vector<Chord> chords_;
  // Near: a land cell outside lakes that is a channel cell or has one as a
  // neighbour; Far: any other land cell outside lakes; with ChannelBit on
  // the channel cells
  std::vector<std::uint8_t> place_;
  // Quiet, a bit a cell (cell c: bit c % 64 of word c / 64), an eighth of
  // place_'s bytes so that most of it stays in a core's cache
  std::vector<std::uint64_t> quiet_;
};

}  // namespace Water
