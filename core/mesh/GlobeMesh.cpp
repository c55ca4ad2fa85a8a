/*
 * Builds the float vertex arrays and the triangle indices of one cube face at a time. MakeFace
 * works in two parallel passes: the first fills a grid of displaced points in double, one row and
 * column wider than the face on each side, and the second reads that grid for positions and
 * neighbour normals, so it cannot start before the first has ended. FaceIndices and MakeFace both
 * ask RowsTurnOutward, which keeps winding and normals agreed on which side is outside.
 * CoarserFace copies vertices out of a finished FaceMesh and computes no heights.
 */
#include "mesh/GlobeMesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "exec/ParallelRows.h"
#include "maps/MapColor.h"
#include "maps/MapNormals.h"

namespace Globe {

using Maps::CubeFace;
using UnitPlanet::Vector3D;

namespace {

Vector3D Minus(const Vector3D& a, const Vector3D& b) {
  return Vector3D{a.x - b.x, a.y - b.y, a.z - b.z};
}

Vector3D Cross(const Vector3D& a, const Vector3D& b) {
  return Vector3D{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double Dot(const Vector3D& a, const Vector3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A point of the planet's frame in the mesh's frame: y turned to point north.
Vector3D MeshFrame(const Vector3D& p) { return Vector3D{p.x, 0.0 - p.y, p.z}; }

// Whether the face's columns (s) and rows (t) turn counter-clockwise seen
// from outside: then the cross product of a step along a row and a step down
// a column points out of the planet.
bool RowsTurnOutward(CubeFace face) {
  // The test is made on points already in the mesh's frame: MeshFrame mirrors y, and a mirror
  // reverses the sense of rotation, so the same test in the planet's frame would give the opposite
  // answer. The face's centre serves as the outward direction.
  const Vector3D centre = MeshFrame(Maps::CubeFacePoint(face, 0.0, 0.0));
  const Vector3D alongRow = Minus(MeshFrame(Maps::CubeFacePoint(face, 1.0, 0.0)), centre);
  const Vector3D downColumn = Minus(MeshFrame(Maps::CubeFacePoint(face, 0.0, 1.0)), centre);
  return Dot(Cross(alongRow, downColumn), centre) > 0.0;
}

}  // namespace

// In metres, before `scale`, which MakeFace multiplies in. With radius 6371000, exaggeration 2,
// seaLevel 0.5 and span 20000, h = 0.6 gives 6371000 + 2 * 0.1 * 20000 = 6375000; h = 0.4 gives
// 6371000 with Sea::Level and 6367000 with Sea::Floor.
double Relief::RadiusAt(double h) const {
  const double level = sea == Sea::Level ? std::max(h, seaLevel) : h;
  return radius + exaggeration * (level - seaLevel) * span;
}

// Depends on the face and n alone, so one list fits any mesh of that face and size, a coarser one
// included. For n = 2 the square j = 1, i = 0 has a = 3, b = 4, c = 6, d = 7 and gives 3 4 6, 4 7
// 6 when outward. Both windings split the square along b-c.
std::vector<std::uint32_t> FaceIndices(CubeFace face, int n) {
  const bool outward = RowsTurnOutward(face);
  const auto side = static_cast<std::uint32_t>(n) + 1;
  std::vector<std::uint32_t> indices;
  indices.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(n) * 6);
  for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(n); ++j) {
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(n); ++i) {
      // The square's corners: a b on row j, c d on row j + 1
      const std::uint32_t a = j * side + i, b = a + 1, c = a + side, d = c + 1;
      if (outward) {
        indices.insert(indices.end(), {a, b, c, b, d, c});
      } else {
        indices.insert(indices.end(), {a, c, b, b, c, d});
      }
    }
  }
  return indices;
}

// The two loops take their progress from `passes` in order, n + 3 rows and then n + 1, which add
// up to FaceLoopRows' 2n + 4. A loop added or resized here has to change that sum too.
void MakeFace(CubeFace face, int n, int textureWidth, const Terrain::MapHeights& heights,
              const Relief& relief, const Exec::Execution& exec, FaceMesh& out,
              Exec::RowPasses* passes, bool sphereNormals, const Maps::MapSampler* ground,
              Maps::CubeMapping mapping) {
  const int side = n + 1;
  // The face's grid of vertices with one more row and column on every side
  const int ext = side + 2;
  const auto cells = static_cast<std::size_t>(ext) * static_cast<std::size_t>(ext);
  // Starts at row and column -1, so cell 0 of `points` lies one step outside the face; r - 1 in
  // the loop and j + 1, i + 1 in `at` carry this shift.
  const Maps::MapGrid grid(Maps::Projection::Cube, face, side, -1, ext, mapping);
  std::vector<Vector3D> points(cells);
  auto next = [&](int loopRows) { return passes != nullptr ? passes->Next(loopRows) : nullptr; };

  // Positions of the extended grid, in the mesh's frame, in double
  struct Scratch {
    std::vector<double> x, y, z, h;
    Terrain::MapHeights::Scratch heights;
  };
  const long long noiseWork = static_cast<long long>(ext) * heights.Octaves();
  Exec::PerWorker<Scratch> scratch;
  // Each row writes its own slice of `points`, so the workers need no lock; the Scratch buffers
  // belong to a worker and are reused from row to row.
  Exec::ParallelRows(exec, ext, noiseWork, scratch, [&](int r, Scratch& s) {
    const auto count = static_cast<std::size_t>(ext);
    s.x.resize(count);
    s.y.resize(count);
    s.z.resize(count);
    s.h.resize(count);
    grid.RowDirections(r - 1, s.x.data(), s.y.data(), s.z.data());
    heights.Heights(exec, s.x.data(), s.y.data(), s.z.data(), s.h.data(), count, s.heights);
    if (ground) {
      // Erosion comes before water, so AddWater is handed the heights that erosion has already
      // changed.
      ground->AddErosion(s.x.data(), s.y.data(), s.z.data(), count, s.h.data());
      ground->AddWater(s.x.data(), s.y.data(), s.z.data(), count, s.h.data());
    }
    Vector3D* row = points.data() + static_cast<std::size_t>(r) * count;
    for (std::size_t k = 0; k < count; ++k) {
      const double radius = relief.RadiusAt(s.h[k]) * relief.scale;
      row[k] = MeshFrame(Vector3D{s.x[k] * radius, s.y[k] * radius, s.z[k] * radius});
    }
  }, next(ext));

  // The face's vertices: positions, normals from the four neighbours, texture
  // coordinates
  const auto vertices = static_cast<std::size_t>(FaceVertices(n));
  out.positions.assign(3 * vertices, 0.0f);
  out.normals.assign(3 * vertices, 0.0f);
  out.uvs.assign(2 * vertices, 0.0f);
  // Left empty without sphere normals; CoarserFace reads that emptiness as "no tangents".
  out.tangents.assign(sphereNormals ? 4 * vertices : 0, 0.0f);
  const double sign = RowsTurnOutward(face) ? 1.0 : -1.0;
  std::vector<double> texel(static_cast<std::size_t>(side));
  for (int i = 0; i < side; ++i) {
    // For n = 256 and textureWidth = 1024, i = 0 gives 0.5 / 1024, i = 128 gives (511.5 + 0.5) /
    // 1024 = 0.5 and i = 256 gives 1023.5 / 1024. Rows and columns share this table.
    texel[static_cast<std::size_t>(i)] =
        (static_cast<double>(i) * (textureWidth - 1) / n + 0.5) / textureWidth;
  }
  auto at = [&](int j, int i) -> const Vector3D& {
    return points[static_cast<std::size_t>(j + 1) * ext + static_cast<std::size_t>(i + 1)];
  };
  // One entry a row, so the parallel rows share no running minimum; they are merged after the
  // loop.
  std::vector<std::array<float, 6>> rowBounds(static_cast<std::size_t>(side));
  Exec::ParallelRows(exec, side, side, [&](int j) {
    std::array<float, 6> bounds{std::numeric_limits<float>::max(),
                                std::numeric_limits<float>::max(),
                                std::numeric_limits<float>::max(),
                                std::numeric_limits<float>::lowest(),
                                std::numeric_limits<float>::lowest(),
                                std::numeric_limits<float>::lowest()};
    for (int i = 0; i < side; ++i) {
      const std::size_t v = static_cast<std::size_t>(j) * side + static_cast<std::size_t>(i);
      const Vector3D& p = at(j, i);
      const float position[3] = {static_cast<float>(p.x), static_cast<float>(p.y),
                                 static_cast<float>(p.z)};
      // The cross product of the steps between opposite neighbours, taken from the double points:
      // near 6371000 neighbouring floats are 0.5 apart, which would swamp the slopes of a fine
      // grid. Its direction is inward on faces whose rows turn the other way, which the signed
      // length corrects in the division below.
      Vector3D normal = Cross(Minus(at(j, i + 1), at(j, i - 1)), Minus(at(j + 1, i), at(j - 1, i)));
      double length = std::sqrt(Dot(normal, normal));
      if (sphereNormals) {
        // The direction, and the texel's right turned into the mesh's frame
        const Vector3D d = Maps::Unit(p);
        // MeshFrame undoes itself, so applying it again gives back the planet's frame, in which
        // the turn and the east and north vectors are then worked out.
        const Vector3D planet = MeshFrame(d);
        const Maps::CubeTurn turn = Maps::CubeTurnAt(face, planet);
        const Maps::EastNorth f = Maps::EastNorthAt(planet);
        const Vector3D right = MeshFrame(Vector3D{turn.a * f.east.x + turn.b * f.north.x,
                                                  turn.a * f.east.y + turn.b * f.north.y,
                                                  turn.a * f.east.z + turn.b * f.north.z});
        out.tangents[4 * v] = static_cast<float>(right.x);
        out.tangents[4 * v + 1] = static_cast<float>(right.y);
        out.tangents[4 * v + 2] = static_cast<float>(right.z);
        out.tangents[4 * v + 3] = 1.0f;
        normal = d;
        length = 1.0;
      } else if (!(length > 0.0)) {
        // No slope to be had: the direction from the centre
        normal = p;
        // The negated comparison sends a NaN length here as well as a zero one. p runs from the
        // centre to the vertex, so `sign` is not applied.
        length = std::sqrt(Dot(normal, normal));
      } else {
        length *= sign;
      }
      for (int k = 0; k < 3; ++k) {
        out.positions[3 * v + k] = position[k];
        // Bounds are taken from the rounded floats, so they match the stored positions exactly.
        bounds[k] = std::min(bounds[k], position[k]);
        bounds[3 + k] = std::max(bounds[3 + k], position[k]);
      }
      out.normals[3 * v] = static_cast<float>(normal.x / length);
      out.normals[3 * v + 1] = static_cast<float>(normal.y / length);
      out.normals[3 * v + 2] = static_cast<float>(normal.z / length);
      out.uvs[2 * v] = static_cast<float>(texel[static_cast<std::size_t>(i)]);
      out.uvs[2 * v + 1] = static_cast<float>(texel[static_cast<std::size_t>(j)]);
    }
    rowBounds[static_cast<std::size_t>(j)] = bounds;
  }, next(side));

  out.min = {rowBounds[0][0], rowBounds[0][1], rowBounds[0][2]};
  out.max = {rowBounds[0][3], rowBounds[0][4], rowBounds[0][5]};
  for (const std::array<float, 6>& b : rowBounds) {
    for (int k = 0; k < 3; ++k) {
      out.min[static_cast<std::size_t>(k)] = std::min(out.min[static_cast<std::size_t>(k)], b[static_cast<std::size_t>(k)]);
      out.max[static_cast<std::size_t>(k)] = std::max(out.max[static_cast<std::size_t>(k)], b[static_cast<std::size_t>(k) + 3]);
    }
  }
}

// `out` must be another object than `fine`, since it is resized before `fine` is read. As step
// divides n, the last coarse row and column fall on row and column n, which keeps the face's
// border.
void CoarserFace(const FaceMesh& fine, int n, int step, FaceMesh& out) {
  const auto side = static_cast<std::size_t>(n) + 1;
  const std::size_t coarse = static_cast<std::size_t>(n / step) + 1;
  const auto by = static_cast<std::size_t>(step);
  const bool tangents = !fine.tangents.empty();
  out.positions.resize(3 * coarse * coarse);
  out.normals.resize(3 * coarse * coarse);
  out.uvs.resize(2 * coarse * coarse);
  out.tangents.resize(tangents ? 4 * coarse * coarse : 0);
  out.min = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
             std::numeric_limits<float>::max()};
  out.max = {std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(),
             std::numeric_limits<float>::lowest()};
  for (std::size_t j = 0; j < coarse; ++j) {
    for (std::size_t i = 0; i < coarse; ++i) {
      // With n = 8 and step = 4, side is 9 and coarse 3: coarse vertex (1, 2) is number 5 and
      // comes from 1 * 4 * 9 + 2 * 4 = 44, fine vertex (4, 8).
      const std::size_t from = j * by * side + i * by, to = j * coarse + i;
      for (std::size_t k = 0; k < 3; ++k) {
        const float p = fine.positions[3 * from + k];
        out.positions[3 * to + k] = p;
        out.normals[3 * to + k] = fine.normals[3 * from + k];
        out.min[k] = std::min(out.min[k], p);
        out.max[k] = std::max(out.max[k], p);
      }
      for (std::size_t k = 0; k < 2; ++k) out.uvs[2 * to + k] = fine.uvs[2 * from + k];
      if (!tangents) continue;
      for (std::size_t k = 0; k < 4; ++k) out.tangents[4 * to + k] = fine.tangents[4 * from + k];
    }
  }
}

}  // namespace Globe
