#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "WaterFields.h"
#include "water/Coastline.h"
#include "water/Drainage.h"

using namespace Water;
using namespace waterfields;

namespace {

// The sense in which a closed line turns round `centre`: the sum of the
// angles its steps sweep, +-2 pi for a loop round it
double Winding(const Coastline& line, const Vector3D& centre) {
  double turn = 0.0;
  for (std::size_t i = 1; i < line.points.size(); ++i) {
    const Vector3D& a = line.points[i - 1];
    const Vector3D& b = line.points[i];
    const double cx = a.y * b.z - a.z * b.y, cy = a.z * b.x - a.x * b.z, cz = a.x * b.y - a.y * b.x;
    const double across = cx * centre.x + cy * centre.y + cz * centre.z;
    const double along = (a.x * b.x + a.y * b.y + a.z * b.z) -
                         (a.x * centre.x + a.y * centre.y + a.z * centre.z) *
                             (b.x * centre.x + b.y * centre.y + b.z * centre.z);
    turn += std::atan2(across, along);
  }
  return turn;
}

}  // namespace

TEST(Coastline, ACapIsOneClosedLoopAlongItsShore) {
  // Land (or sea) within `radius` radians of `centre`, the ground falling
  // evenly with the angle, so the shore is the cap's circle
  struct Case {
    const char* name;
    Vector3D centre;
    double radius;
    bool island;  // land inside; else a round sea in land
  };
  const Case cases[] = {
      {"island on a face", Normalized(0.2, -0.3, 1.0), 0.5, true},
      {"island over a cube corner", Normalized(1.0, 1.0, 1.0), 0.4, true},
      {"island round a pole", Vector3D{0.0, 1.0, 0.0}, 0.3, true},
      {"sea over a face edge", Normalized(1.0, 0.1, 1.0), 0.5, false},
  };
  const double radiusKm = 6371.0;
  const CubeSphere grid(64, radiusKm);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double sign = c.island ? 1.0 : -1.0;
    const FunctionHeights cap([&c, sign](const Vector3D& p) {
      return sign * 4000.0 * (c.radius - Angle(p, c.centre));
    });
    const Ground ground = ReadGround(grid, cap, Exec::Execution());
    const std::vector<Coastline> lines = Coastlines(grid, ground.metres, ground.sea);
    ASSERT_EQ(lines.size(), 1u);
    const Coastline& line = lines[0];
    ASSERT_GT(line.points.size(), 20u);
    EXPECT_EQ(line.points.front().x, line.points.back().x);
    EXPECT_EQ(line.points.front().y, line.points.back().y);
    EXPECT_EQ(line.points.front().z, line.points.back().z);
    // Every point on the shore, the length the circle's
    for (const Vector3D& p : line.points) EXPECT_NEAR(Angle(p, c.centre), c.radius, 2e-3);
    const double circle = 2.0 * std::numbers::pi * radiusKm * std::sin(c.radius);
    EXPECT_NEAR(line.lengthKm, circle, 0.005 * circle);
    // The land always on the left seen from outside: anticlockwise round an
    // island, clockwise round a round sea
    EXPECT_NEAR(Winding(line, c.centre), sign * 2.0 * std::numbers::pi, 1e-6);
  }
}

TEST(Coastline, SingleCellsAndCornersMakeTheirOwnLoops) {
  // Ground of 1 m land or -1 m sea, set cell by cell
  const CubeSphere grid(64, 6371.0);
  const int last = grid.N() - 1;
  struct Case {
    const char* name;
    bool seaWorld;                 // the cells listed are land in a sea, else sea in land
    std::vector<CellIndex> cells;  // the cells that differ
    std::vector<std::size_t> sides;  // the loops' sides, in the order traced
  };
  const Case cases[] = {
      {"one cell", true, {grid.Cell(2, 10, 20)}, {4}},
      // Touching at a corner only: the sea passes between them
      {"a diagonal pair", true, {grid.Cell(2, 10, 20), grid.Cell(2, 11, 21)}, {4, 4}},
      {"a side pair", true, {grid.Cell(2, 10, 20), grid.Cell(2, 11, 20)}, {6}},
      // The three cells round a cube corner, and one cell of a face edge
      // with its neighbour on the next face
      {"a cube corner", true, {grid.Cell(4, 0, 0), grid.Cell(1, last, 0), grid.Cell(2, 0, last)},
       {6}},
      {"across a face edge", true, {grid.Cell(0, last, 30), grid.Cell(5, 0, 30)}, {6}},
      {"a sea cell at a cube corner", false, {grid.Cell(4, 0, 0)}, {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> metres(grid.CellCount(), c.seaWorld ? -1.0f : 1.0f);
    for (CellIndex cell : c.cells) metres[cell] = -metres[cell];
    std::vector<std::uint8_t> sea(grid.CellCount());
    for (std::size_t i = 0; i < sea.size(); ++i) sea[i] = metres[i] < 0.0f ? 1 : 0;
    const std::vector<Coastline> lines = Coastlines(grid, metres, sea);
    ASSERT_EQ(lines.size(), c.sides.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].points.size(), c.sides[i] + 1);
      EXPECT_GT(lines[i].lengthKm, 0.0);
    }
  }
}

TEST(Coastline, RefusesGroundOfAnotherGrid) {
  const CubeSphere grid(64, 6371.0);
  EXPECT_THROW(Coastlines(grid, std::vector<float>(10), std::vector<std::uint8_t>(10)),
               std::invalid_argument);
}
