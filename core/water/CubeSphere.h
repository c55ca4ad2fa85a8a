// The cube-sphere grid of the planet's water: six faces of N x N cells,
// equiangular (each face's cells span equal angles seen from the planet's
// centre, so cells differ in area by at most a factor of about 1.3).
//
// Faces are numbered and oriented as the faces of a cube map (+X, -X, +Y,
// -Y, +Z, -Z; Maps::CubeFacePoint): on face f, column c runs with s to the
// right and row r with t down, and the centre of cell (c, r) is the unit
// vector of CubeFacePoint(f, tan a(c), tan a(r)) with
// a(k) = ((k + 0.5) / N - 0.5) * pi / 2. A cell's index is
// f * N * N + r * N + c (below 2^32 for every N allowed), so each face is a
// contiguous run of N * N cells, rows one after another.
//
// Areas are exact on the sphere of the planet's radius (km^2): a cell is
// bounded by four great circles, and its area follows from the spherical
// excess of the rectangles on the face plane. Neighbours are the 8 cells
// around a cell; across a face's edge the grid folds onto the adjacent face,
// and the cells at the cube's 8 corners have 7.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "surface/Surface.h"

namespace Water {

using UnitPlanet::Vector3D;
using CellIndex = std::uint32_t;
inline constexpr CellIndex NoCell = 0xFFFFFFFFu;

// Grid sides that a drainage may use.
inline constexpr int MinGrid = 64, MaxGrid = 4096;

class CubeSphere {
 public:
  // n: MinGrid..MaxGrid (std::invalid_argument otherwise); radiusKm: the
  // planet's radius, positive and finite (std::invalid_argument otherwise).
  CubeSphere(int n, double radiusKm);

  int N() const { return n_; }
  double RadiusKm() const { return radiusKm_; }
  std::size_t CellCount() const { return 6 * faceCells_; }
  std::size_t FaceCells() const { return faceCells_; }

  struct Place {
    int face, column, row;
  };
  CellIndex Cell(int face, int column, int row) const {
    return static_cast<CellIndex>(static_cast<std::size_t>(face) * faceCells_ +
                                  static_cast<std::size_t>(row) * n_ + column);
  }
  Place PlaceOf(CellIndex cell) const;

  // The unit vector of a cell's centre.
  Vector3D Centre(CellIndex cell) const;
  // The cell that holds a direction of any length (not zero): the face
  // whose centre axis has the largest component (ties to the lower face),
  // then the column and row between whose edges the direction's face
  // coordinates fall (a direction on an edge goes to the cell after it,
  // the last column and row keep the face's far edge). The centre of every
  // cell gives back that cell.
  CellIndex CellAt(const Vector3D& direction) const;
  // The centres of the N cells of one row of a face, into x, y, z[0..N-1].
  void RowCentres(int face, int row, double* x, double* y, double* z) const;

  // The unit vector of corner (column, row) of a face's cells, 0..N each:
  // cell (c, r) has the corners (c, r), (c + 1, r), (c + 1, r + 1), (c, r + 1).
  Vector3D Corner(int face, int column, int row) const;

  // A cell's area on the planet's sphere, km^2. The six faces' cells add
  // up to the sphere's 4 pi R^2 (to rounding).
  double AreaKm2(CellIndex cell) const;

  // The cell's neighbours into out[0..], their count returned (8, or 7 at a
  // cube corner), in a fixed order: rows above, beside and below as the
  // cell's own face sees them, left to right.
  int Neighbours(CellIndex cell, std::array<CellIndex, 8>& out) const;

  // Great-circle distance between two cells' centres, km.
  double DistanceKm(CellIndex a, CellIndex b) const;

 private:
  int n_;
  double radiusKm_;
  std::size_t faceCells_;
  std::vector<double> centreTan_;  // tan a(k), k = 0..N-1
  std::vector<double> edgeTan_;    // tan of the cell edges' angles, 0..N
  // For 2N equal spans of the face coordinate over -1..1: the last edge at
  // or below the span's start (less a hair), 0..N-1, and the next edge's
  // tan (infinite after the last); each span holds at most one edge
  struct Span {
    int edge;
    double nextEdge;
  };
  std::vector<Span> spans_;
  // Per face the integer axes of its plane: centre normal, s and t
  std::array<std::array<int, 3>, 6> normal_{}, right_{}, down_{};
  // The same axes as the component of a direction each picks, and its sign
  struct AxisPick {
    int axis;
    double sign;
  };
  std::array<AxisPick, 6> normalPick_{}, rightPick_{}, downPick_{};
  // CellAt of directions with a component that is not finite, or of zero
  CellIndex CellAtAny(const Vector3D& direction) const;
};

}  // namespace Water
