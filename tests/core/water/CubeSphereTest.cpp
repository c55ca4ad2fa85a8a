#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <stdexcept>
#include <utility>

#include "water/CubeSphere.h"

using namespace Water;

TEST(CubeSphere, GridSideAndRadiusOutOfRangeAreRefused) {
  EXPECT_THROW(CubeSphere(MinGrid - 1, 6371.0), std::invalid_argument);
  EXPECT_THROW(CubeSphere(MaxGrid + 1, 6371.0), std::invalid_argument);
  EXPECT_THROW(CubeSphere(64, 0.0), std::invalid_argument);
  EXPECT_THROW(CubeSphere(64, std::nan("")), std::invalid_argument);
}

TEST(CubeSphere, AreasCoverTheSphereNearlyEvenly) {
  const double radius = 3000.0;
  const CubeSphere grid(96, radius);
  double sum = 0.0, smallest = 1e300, largest = 0.0;
  for (std::size_t i = 0; i < grid.CellCount(); ++i) {
    const double a = grid.AreaKm2(static_cast<CellIndex>(i));
    sum += a;
    smallest = std::min(smallest, a);
    largest = std::max(largest, a);
  }
  EXPECT_NEAR(sum / (4.0 * std::numbers::pi * radius * radius), 1.0, 1e-12);
  EXPECT_LT(largest / smallest, 1.42);  // equiangular: about sqrt(2) at most
}

TEST(CubeSphere, NeighboursAreSymmetricCloseAndSevenOnlyAtCorners) {
  const CubeSphere grid(64, 1.0);
  const double cell = std::numbers::pi / 2.0 / grid.N();
  int corners = 0;
  std::array<CellIndex, 8> around{}, back{};
  for (std::size_t i = 0; i < grid.CellCount(); ++i) {
    const auto c = static_cast<CellIndex>(i);
    const int k = grid.Neighbours(c, around);
    const CubeSphere::Place p = grid.PlaceOf(c);
    const bool corner = (p.column == 0 || p.column == grid.N() - 1) &&
                        (p.row == 0 || p.row == grid.N() - 1);
    ASSERT_EQ(k, corner ? 7 : 8) << i;
    corners += corner;
    std::set<CellIndex> distinct(around.begin(), around.begin() + k);
    ASSERT_EQ(distinct.size(), static_cast<std::size_t>(k)) << i;
    ASSERT_EQ(distinct.count(c), 0u) << i;
    for (int j = 0; j < k; ++j) {
      const CellIndex nb = around[static_cast<std::size_t>(j)];
      // Within a diagonal step (cells near the corners are stretched)
      ASSERT_LT(grid.DistanceKm(c, nb), 1.9 * cell) << i << " " << nb;
      const int m = grid.Neighbours(nb, back);
      ASSERT_NE(std::find(back.begin(), back.begin() + m, c), back.begin() + m) << i << " " << nb;
    }
  }
  EXPECT_EQ(corners, 24);  // 8 cube corners, one cell on each of three faces
}

TEST(CubeSphere, CentresAreUnitAndMirroredAcrossFaceEdges) {
  const CubeSphere grid(64, 1.0);
  for (int f = 0; f < 6; ++f) {
    for (int k = 0; k < grid.N(); ++k) {
      const Vector3D a = grid.Centre(grid.Cell(f, k, 0));
      EXPECT_NEAR(a.x * a.x + a.y * a.y + a.z * a.z, 1.0, 1e-15);
      // A cell on an edge and its neighbour across it lie one cell apart
      std::array<CellIndex, 8> around{};
      const int m = grid.Neighbours(grid.Cell(f, k, 0), around);
      double nearest = 1e300;
      for (int j = 0; j < m; ++j) {
        if (grid.PlaceOf(around[static_cast<std::size_t>(j)]).face != f) {
          nearest = std::min(nearest, grid.DistanceKm(grid.Cell(f, k, 0), around[static_cast<std::size_t>(j)]));
        }
      }
      EXPECT_LT(nearest, 1.2 * std::numbers::pi / 2.0 / grid.N());
    }
  }
}

TEST(CubeSphere, CellAtFindsTheCellHoldingADirection) {
  const CubeSphere grid(64, 1.0);
  const int n = grid.N();
  for (CellIndex c = 0; c < grid.CellCount(); ++c) {
    const Vector3D centre = grid.Centre(c);
    ASSERT_EQ(grid.CellAt(centre), c);
    ASSERT_EQ(grid.CellAt(Vector3D{3.0 * centre.x, 3.0 * centre.y, 3.0 * centre.z}), c);
    // Just inside each of its four corners, on face edges and cube corners too
    const CubeSphere::Place p = grid.PlaceOf(c);
    for (const auto& [dc, dr] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}}) {
      const Vector3D k = grid.Corner(p.face, p.column + dc, p.row + dr);
      const Vector3D inside{0.99 * k.x + 0.01 * centre.x, 0.99 * k.y + 0.01 * centre.y,
                            0.99 * k.z + 0.01 * centre.z};
      ASSERT_EQ(grid.CellAt(inside), c) << "cell " << c << " corner " << dc << dr;
    }
  }
  // The same a hair's breadth inside the corners, on grids of other sizes
  // (the cell is guessed from the edges' angles and must land on the
  // table's edge exactly)
  for (const int side : {100, 4096}) {
    const CubeSphere other(side, 1.0);
    for (int f = 0; f < 6; ++f) {
      for (int k = 0; k < side; k += side / 32 + 1) {
        const CellIndex c = other.Cell(f, k, side - 1 - k);
        const Vector3D centre = other.Centre(c);
        for (const auto& [dc, dr] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}}) {
          const Vector3D q = other.Corner(f, k + dc, side - 1 - k + dr);
          const Vector3D inside{q.x + 1e-9 * (centre.x - q.x), q.y + 1e-9 * (centre.y - q.y),
                                q.z + 1e-9 * (centre.z - q.z)};
          ASSERT_EQ(other.CellAt(inside), c) << side << " face " << f << " cell " << k;
        }
      }
    }
  }
  // A direction on a face edge goes to a cell beside the edge, on one of its faces
  const Vector3D edge = grid.Corner(4, n / 2 + 3, 0);
  const CubeSphere::Place p = grid.PlaceOf(grid.CellAt(edge));
  const CellIndex below = grid.Cell(4, n / 2 + 3, 0);
  std::array<CellIndex, 8> around{};
  const int m = grid.Neighbours(below, around);
  EXPECT_TRUE(p.face == 4 ? p.row == 0
                          : std::count(around.begin(), around.begin() + m, grid.CellAt(edge)) == 1);
}
