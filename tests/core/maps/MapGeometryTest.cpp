#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "maps/MapGeometry.h"
#include "maps/MapRequest.h"

using namespace Maps;

namespace {

constexpr double Pi = std::numbers::pi;

void ExpectNear(const Vector3D& v, const Vector3D& want, double tol = 1e-15) {
  EXPECT_NEAR(v.x, want.x, tol);
  EXPECT_NEAR(v.y, want.y, tol);
  EXPECT_NEAR(v.z, want.z, tol);
}

// The direction of one cell of a grid.
Vector3D CellDirection(Projection projection, CubeFace face, int width, long long row,
                       long long column, CubeMapping mapping = CubeMapping::Gnomonic) {
  const MapGrid grid(projection, face, width, column, 1, mapping);
  Vector3D d;
  grid.RowDirections(row, &d.x, &d.y, &d.z);
  return d;
}

// A direction's exact bits, to find cells of the same direction.
using Bits = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>;
Bits BitsOf(const Vector3D& v) {
  std::uint64_t x, y, z;
  std::memcpy(&x, &v.x, 8);
  std::memcpy(&y, &v.y, 8);
  std::memcpy(&z, &v.z, 8);
  return {x, y, z};
}

}  // namespace

TEST(MapGeometry, LongitudeAndLatitudeAsAnUnturnedViewShowsThem) {
  struct Case {
    const char* name;
    double lon, lat;
    Vector3D direction;
  };
  const Case cases[] = {
      {"centre of the map: the view's centre", 0.0, 0.0, {0, 0, 1}},
      {"north pole: the top of the view", 0.0, Pi / 2, {0, -1, 0}},
      {"south pole", 0.0, -Pi / 2, {0, 1, 0}},
      {"east: the view's right", Pi / 2, 0.0, {1, 0, 0}},
      {"west", -Pi / 2, 0.0, {-1, 0, 0}},
      {"date line: the far side", Pi, 0.0, {0, 0, -1}},
      {"45 north on the centre meridian", 0.0, Pi / 4, {0, -std::sqrt(0.5), std::sqrt(0.5)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Vector3D d = DirectionAt(c.lon, c.lat);
    ExpectNear(d, c.direction);
    // And back, away from the poles, where the longitude is defined
    if (std::fabs(c.lat) < 1.0) {
      const LonLat ll = LonLatOf(d);
      EXPECT_NEAR(std::fabs(ll.lon), std::fabs(c.lon), 1e-15);
      EXPECT_NEAR(ll.lat, c.lat, 1e-15);
    }
  }
}

TEST(MapGeometry, EquirectCellsRunEastAndSouthFromTheNorthWestCorner) {
  constexpr int W = 512, H = 256;
  const auto cell = [](long long r, long long c) {
    return CellDirection(Projection::Equirect, CubeFace::PosX, W, r, c);
  };
  // Cell centres half a cell from the edges
  EXPECT_DOUBLE_EQ(EquirectLongitude(0, W), -Pi + Pi / W);
  EXPECT_DOUBLE_EQ(EquirectLongitude(W - 1, W), Pi - Pi / W);
  EXPECT_DOUBLE_EQ(EquirectLatitude(0, H), Pi / 2 - Pi / (2 * H));
  EXPECT_DOUBLE_EQ(EquirectLatitude(H - 1, H), -Pi / 2 + Pi / (2 * H));
  // The top row surrounds the north pole (y = -1), the bottom row the south
  EXPECT_NEAR(cell(0, 17).y, -std::cos(Pi / (2 * H)), 1e-15);
  EXPECT_NEAR(cell(H - 1, 17).y, std::cos(Pi / (2 * H)), 1e-15);
  // The four cells around the centre point lean toward (0, 0, 1); the
  // column three quarters across faces east (+x), one quarter west
  ExpectNear(cell(H / 2, W / 2), DirectionAt(Pi / W, -Pi / (2 * H)));
  EXPECT_GT(cell(H / 2, W / 2).z, 0.9999);
  EXPECT_GT(cell(H / 2, 3 * W / 4).x, 0.9999);
  EXPECT_LT(cell(H / 2, W / 4).x, -0.9999);
  // Every cell is a unit vector
  for (long long r : {0LL, 1LL, 100LL, H - 1LL}) {
    for (long long c : {0LL, 5LL, W - 1LL}) {
      const Vector3D d = cell(r, c);
      EXPECT_NEAR(d.x * d.x + d.y * d.y + d.z * d.z, 1.0, 1e-15);
    }
  }
}

TEST(MapGeometry, EquirectColumnsWrapAroundBitForBit) {
  constexpr int W = 1000;
  const MapGrid grid(Projection::Equirect, CubeFace::PosX, W, W - 2, 4);  // W-2, W-1, W, W+1
  const MapGrid start(Projection::Equirect, CubeFace::PosX, W, 0, 2);
  for (long long row : {0LL, 250LL, 499LL, 500LL}) {  // 500: one row beyond the south pole
    double x[4], y[4], z[4], x0[2], y0[2], z0[2];
    grid.RowDirections(row, x, y, z);
    start.RowDirections(row, x0, y0, z0);
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(BitsOf({x[2 + k], y[2 + k], z[2 + k]}), BitsOf({x0[k], y0[k], z0[k]}));
    }
  }
  // The row after the last runs on over the pole: it is the last row half a
  // turn around
  const Vector3D beyond = CellDirection(Projection::Equirect, CubeFace::PosX, W, 500, 10);
  ExpectNear(beyond, CellDirection(Projection::Equirect, CubeFace::PosX, W, 499, 10 + W / 2),
             1e-15);
}

TEST(MapGeometry, CubeFacesInTheUsualOrderAndOrientation) {
  // Centre, and the directions that s (to the right) and t (down) point to,
  // in the planet's frame (north is -y)
  struct Case {
    CubeFace face;
    const char* name;
    const char* suffix;
    Vector3D centre, right, down;
  };
  const Case cases[] = {
      {CubeFace::PosX, "+X", "px", {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
      {CubeFace::NegX, "-X", "nx", {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {CubeFace::PosY, "+Y", "py", {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
      {CubeFace::NegY, "-Y", "ny", {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
      {CubeFace::PosZ, "+Z", "pz", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {CubeFace::NegZ, "-Z", "nz", {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
  };
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CubeFaces[k], c.face);
    EXPECT_STREQ(CubeFaceName(c.face), c.name);
    EXPECT_STREQ(CubeFaceSuffix(c.face), c.suffix);
    // The centre cell of an odd face is the face's axis
    ExpectNear(CellDirection(Projection::Cube, c.face, 257, 128, 128), c.centre);
    const Vector3D o = CubeFacePoint(c.face, 0.0, 0.0);
    const Vector3D s = CubeFacePoint(c.face, 1.0, 0.0);
    const Vector3D t = CubeFacePoint(c.face, 0.0, 1.0);
    ExpectNear({s.x - o.x, s.y - o.y, s.z - o.z}, c.right);
    ExpectNear({t.x - o.x, t.y - o.y, t.z - o.z}, c.down);
  }
  // The edge cells lie at s, t = -1 and +1 exactly
  EXPECT_EQ(CubeCoordinate(0, 256), -1.0);
  EXPECT_EQ(CubeCoordinate(255, 256), 1.0);
  EXPECT_EQ(CubeCoordinate(37, 256), -CubeCoordinate(218, 256));
}

TEST(MapGeometry, CubeEdgeCellsShareTheirDirectionsWithTheAdjacentFace) {
  // Every edge cell's direction, bit for bit, on the faces that hold it: two
  // faces for the cells along the 12 edges, three for the 8 corners; no
  // interior cell shares its direction.
  for (const auto& [n, mapping] : {std::pair{8, CubeMapping::Gnomonic},
                                   {9, CubeMapping::Gnomonic},
                                   {256, CubeMapping::Gnomonic},
                                   {8, CubeMapping::Equiangular},
                                   {9, CubeMapping::Equiangular},
                                   {256, CubeMapping::Equiangular}}) {
    SCOPED_TRACE(testing::Message() << n << " " << CubeMappingName(mapping));
    std::map<Bits, std::vector<std::tuple<CubeFace, int, int>>> cells;
    for (const CubeFace face : CubeFaces) {
      const MapGrid grid(Projection::Cube, face, n, 0, n, mapping);
      std::vector<double> x(n), y(n), z(n);
      for (int r = 0; r < n; ++r) {
        grid.RowDirections(r, x.data(), y.data(), z.data());
        for (int c = 0; c < n; ++c) cells[BitsOf({x[c], y[c], z[c]})].push_back({face, r, c});
      }
    }
    int edges = 0, corners = 0, bad = 0;
    for (const auto& [bits, where] : cells) {
      const auto& [face, r, c] = where.front();
      const bool rowEdge = r == 0 || r == n - 1;
      const bool columnEdge = c == 0 || c == n - 1;
      const std::size_t want = rowEdge && columnEdge ? 3 : (rowEdge || columnEdge ? 2 : 1);
      if (where.size() != want && bad++ < 5) {
        ADD_FAILURE() << CubeFaceName(face) << " row " << r << " column " << c << ": "
                      << where.size() << " faces";
      }
      if (where.size() == 2) ++edges;
      if (where.size() == 3) ++corners;
    }
    EXPECT_EQ(edges, 12 * (n - 2));
    EXPECT_EQ(corners, 8);
  }
}

TEST(MapGeometry, BeyondACubeFaceLiesTheAdjacentFace) {
  // One column beyond +Z's right edge points into +X, one cell further on the
  // face's plane; one row below +Y's bottom edge points into +Z
  constexpr int N = 257;
  const Vector3D right = CellDirection(Projection::Cube, CubeFace::PosZ, N, 128, N);
  const Vector3D edge = CellDirection(Projection::Cube, CubeFace::PosZ, N, 128, N - 1);
  EXPECT_GT(right.x, right.z);
  EXPECT_NEAR(std::acos(right.x * edge.x + right.y * edge.y + right.z * edge.z),
              std::atan(1.0 + 2.0 / (N - 1)) - std::atan(1.0), 1e-9);
  const Vector3D below = CellDirection(Projection::Cube, CubeFace::PosY, N, N, 7);
  EXPECT_GT(below.z, -below.y);
}

namespace {

// The spherical triangle's area (Van Oosterom and Strackee's formula) of
// three unit vectors.
double TriangleArea(const Vector3D& a, const Vector3D& b, const Vector3D& c) {
  const double triple = a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) +
                        a.z * (b.x * c.y - b.y * c.x);
  const double ab = a.x * b.x + a.y * b.y + a.z * b.z;
  const double bc = b.x * c.x + b.y * c.y + b.z * c.z;
  const double ca = c.x * a.x + c.y * a.y + c.z * a.z;
  return 2.0 * std::atan2(std::abs(triple), 1.0 + ab + bc + ca);
}

}  // namespace

TEST(MapGeometry, EquiangularCellsSpanEqualAnglesWithTheEdgesAtPlusMinusOne) {
  for (const int n : {256, 257}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(CubeCoordinate(0, n, CubeMapping::Equiangular), -1.0);
    EXPECT_EQ(CubeCoordinate(n - 1, n, CubeMapping::Equiangular), 1.0);
    for (int j = 0; j < n; ++j) {
      const double s = CubeCoordinate(j, n, CubeMapping::Equiangular);
      ASSERT_EQ(s, -CubeCoordinate(n - 1 - j, n, CubeMapping::Equiangular)) << j;
      // The angle seen from the centre advances by equal steps
      ASSERT_NEAR(std::atan(s), (static_cast<double>(j) / (n - 1) - 0.5) * Pi / 2.0, 1e-15) << j;
    }
  }
  // One column beyond +Z's right edge is one angle step further, as the
  // adjacent face's cells are
  constexpr int N = 257;
  const Vector3D right =
      CellDirection(Projection::Cube, CubeFace::PosZ, N, 128, N, CubeMapping::Equiangular);
  const Vector3D edge =
      CellDirection(Projection::Cube, CubeFace::PosZ, N, 128, N - 1, CubeMapping::Equiangular);
  const Vector3D inside =
      CellDirection(Projection::Cube, CubeFace::PosX, N, 128, 1, CubeMapping::Equiangular);
  ExpectNear(right, inside, 1e-15);
  EXPECT_NEAR(std::acos(right.x * edge.x + right.y * edge.y + right.z * edge.z),
              Pi / 2.0 / (N - 1), 1e-9);
}

TEST(MapGeometry, EquiangularCellsVaryLessInAreaAcrossAFace) {
  // The triangles of a face's grid of cells (two a square, as a globe's
  // mesh has them): their largest area over their smallest. Measured with a
  // grid of 65 cells a side (64 squares): gnomonic 5.09, equiangular 1.41;
  // as the squares shrink, gnomonic tends to 3 sqrt 3 (5.20)
  constexpr int N = 65;
  for (const auto& [mapping, least, most] :
       {std::tuple{CubeMapping::Gnomonic, 5.0, 5.2}, {CubeMapping::Equiangular, 1.35, 1.45}}) {
    SCOPED_TRACE(CubeMappingName(mapping));
    const MapGrid grid(Projection::Cube, CubeFace::PosZ, N, 0, N, mapping);
    std::vector<Vector3D> points(static_cast<std::size_t>(N) * N);
    std::vector<double> x(N), y(N), z(N);
    for (int r = 0; r < N; ++r) {
      grid.RowDirections(r, x.data(), y.data(), z.data());
      for (int c = 0; c < N; ++c) points[static_cast<std::size_t>(r) * N + c] = {x[c], y[c], z[c]};
    }
    auto at = [&](int r, int c) { return points[static_cast<std::size_t>(r) * N + c]; };
    double smallest = 1e300, largest = 0.0, total = 0.0;
    for (int r = 0; r + 1 < N; ++r) {
      for (int c = 0; c + 1 < N; ++c) {
        for (const double a : {TriangleArea(at(r, c), at(r, c + 1), at(r + 1, c)),
                               TriangleArea(at(r, c + 1), at(r + 1, c + 1), at(r + 1, c))}) {
          smallest = std::min(smallest, a);
          largest = std::max(largest, a);
          total += a;
        }
      }
    }
    // The triangles cover the face's sixth of the sphere, within the
    // chords' shortfall
    EXPECT_NEAR(total, 4.0 * Pi / 6.0, 1e-3);
    EXPECT_GT(largest / smallest, least);
    EXPECT_LT(largest / smallest, most);
    RecordProperty(std::string("area_ratio_") + CubeMappingName(mapping),
                   std::to_string(largest / smallest));
  }
}
