// The planet as a cube-sphere mesh: six faces of a cube, each a grid of
// (N + 1) x (N + 1) vertices (N subdivisions a face edge), pushed out to the
// sphere and displaced by the heights.
//
// Frame and units: metres, +Y up (north), +Z toward longitude 0, +X toward
// longitude 90 east; this is the cube frame of the maps (MapGeometry.h:
// X = x, Y = -y, Z = z of the planet's frame, whose y points south), so the
// mesh and the cube-map textures of the same planet line up, and a program
// that looks at the globe from +Z with +Y up sees longitude 0 with north up
// and east to the right.
//
// Vertex (row j, column i) of a face, 0 <= i, j <= N, lies in the direction
// of the cube-map cell (row j, column i) of a cube face of N + 1 cells a
// side of the globe's mapping (gnomonic or equiangular), so the vertices on an edge that two faces share have the same
// directions, heights and positions, bit for bit, on both faces.
//
// Radius of a vertex of height h (0..1, the maps' heights):
//   R + exaggeration * (h' - sea) * span,
// R the planet's radius in metres, span the metres between heights 0 and 1
// (the planet's range of metres, terrain/Relief.h), sea the sea level
// (the planet's Wasseranteil clamped to 0..1: heights below it are coloured
// as sea), and h' = max(h, sea) when the sea is drawn as its level (the
// default), h when it is drawn as its floor: the metres above sea level of
// the maps' heights, exaggerated. Sea level thus lies at exactly R, and
// every vertex within R +- exaggeration * span.
//
// Normals: per vertex, from the positions of its four neighbours on the
// face's grid continued one step beyond the face's edges (MapGrid), so an
// edge vertex's normal sees the slopes of both faces; the two faces' normals
// of one edge vertex agree to rounding, not bit for bit. Or (sphere
// normals) the vertex's direction from the centre, with the tangent of the
// face's cube-map normal texture (Globe.h): the texel's right, a unit
// vector across the direction, and handedness +1 (glTF's bitangent,
// normal x tangent, is the texel's top).
//
// Texture coordinates address the face's cube-map colour texture of W
// texels a side (the maps' cube face of W cells): u = (i (W - 1) / N + 0.5)
// / W, so the face's edge vertices lie at the centres of its edge texels,
// whose cells have the same directions; v the same of j (glTF's v runs down
// from the image's top row). The texture's cube map and the mesh share the
// mapping, so a vertex's texel is that of its direction in either.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "exec/Execution.h"
#include "maps/MapGeometry.h"
#include "maps/MapSampler.h"
#include "terrain/MapHeights.h"

namespace Globe {

enum class Sea { Level, Floor };

// How far a vertex of height h lies from the centre (see the top of the file).
struct Relief {
  double radius = 1.0;        // metres
  double exaggeration = 1.0;  // >= 0
  double seaLevel = 0.0;      // 0..1
  Sea sea = Sea::Level;
  double span = 0.0;          // metres between heights 0 and 1
  double scale = 1.0;         // the positions' units a metre

  double RadiusAt(double h) const;
};

// The vertices of one face, vertex (j, i) at index j * (N + 1) + i:
// positions and normals 3 floats each, texture coordinates 2, tangents 4
// (sphere normals only).
struct FaceMesh {
  std::vector<float> positions, normals, uvs, tangents;
  std::array<float, 3> min{}, max{};  // bounds of the positions
};

// Vertices of a face of N subdivisions.
inline long long FaceVertices(int subdivisions) {
  return (static_cast<long long>(subdivisions) + 1) * (subdivisions + 1);
}

// The triangles of a face of N subdivisions: two per grid square, each
// counter-clockwise seen from outside the planet (glTF's front faces), as
// indices into the face's vertices; 6 N^2 of them.
std::vector<std::uint32_t> FaceIndices(Maps::CubeFace face, int subdivisions);

// The rows that MakeFace's loops count in progress.
inline long long FaceLoopRows(int subdivisions) { return 2LL * subdivisions + 4; }

// Computes a face's vertices from the heights, the rows in parallel on the
// threads of `exec`; `passes` (optional) takes its loops. subdivisions >= 1,
// textureWidth >= 1. sphereNormals: the normals of the sphere and the
// normal texture's tangents (see the top of the file). Throws
// Exec::Cancelled when cancelled. `ground` (optional): a sampler with
// erosion or water whose change of the ground (MapSampler::AddErosion) and
// rivers and lakes (MapSampler::AddWater) shape the heights.
// mapping: where the face's vertices lie (MapGeometry.h).
void MakeFace(Maps::CubeFace face, int subdivisions, int textureWidth,
              const Terrain::MapHeights& heights, const Relief& relief,
              const Exec::Execution& exec, FaceMesh& out, Exec::RowPasses* passes = nullptr,
              bool sphereNormals = false, const Maps::MapSampler* ground = nullptr,
              Maps::CubeMapping mapping = Maps::CubeMapping::Gnomonic);

// The vertices of a face of subdivisions / step subdivisions taken from
// those of `fine` (subdivisions a multiple of step): every step-th vertex
// of every step-th row, its position, normal, texture coordinate and
// tangent as they are, and the bounds of those. Two faces' coarser
// vertices on the edge they share are thus the same bits, as the finer
// ones are; for sphere normals of a gnomonic cube they are the vertices
// MakeFace makes at subdivisions / step (the same directions, bit for
// bit), and for any mapping those of the finer mesh that they stand for.
void CoarserFace(const FaceMesh& fine, int subdivisions, int step, FaceMesh& out);

}  // namespace Globe
