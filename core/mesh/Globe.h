// The planet as a textured globe for 3-D programs: a glTF 2.0 file.
//
// The mesh is the cube sphere of GlobeMesh.h (metres, +Y up) as one mesh of
// six primitives, one per cube face, each with its own material and colour
// texture: the face of the maps' unlit (albedo) cube colour map (Maps.h) of
// textureWidth texels a side, PNG-encoded inside the file. glTF has no
// cube-map textures; one equirectangular texture would need a seam of
// duplicated vertices along the date line and squeezes its texels together
// toward the poles, while a texture per face has neither and its texels are
// exactly the cube map's cells. Materials are metallic-roughness PBR:
// metalness 0, the albedo as base colour, a roughness texture per face (an
// 8-bit gray PNG, which glTF reads as green = roughness, its metalness
// multiplied by 0): WaterRoughness on the cells of the masks map's water
// mask (Maps.h; the open sea of the same colour map, sea ice excluded),
// Roughness elsewhere; and as normal texture the face of the maps' cube
// normal map (8-bit, tangent space, OpenGL's +Y: MapNormals.h) of the same
// heights in metres, exaggeration and sea as the mesh. Its tangent frame is
// given as each vertex's TANGENT (the texel's right, handedness +1), with
// the sphere's direction as the vertex's NORMAL: the relief's light comes
// from the texture, at the texture's resolution, not from the coarser
// slopes of the mesh (which would count the slopes twice). Images 0..5 are
// the faces' albedo, 6..11 their roughness, 12..17 their normals, in the
// order of the faces. Samplers clamp to the edge and filter linearly, so no
// texel of another face bleeds in.
//
// The heights are those of the cube colour map at its default octaves, so
// the coast of the texture and the coast of the mesh agree; in metres above
// sea level over the planet's range of metres (terrain/Relief.h,
// `relief` or by default from its radius), as the maps' heights.
//
// The asset's extras hold the planet: {"planet": NAME, "pla": the ".pla"
// text, "subdivisions", "exaggeration", "sea": "level" or "floor",
// "textureWidth", "octaves", "relief_m": [LOW, HIGH] (the metres of heights
// 0 and 1 from the sphere), "seaLevel_m" (the sea's, from the sphere),
// "radius_m"}, and with a scale other than 1 "scale" (the positions' units a
// metre; every value named _m stays in metres), and for an equiangular
// cube "cube": "equiangular"; the scene's one
// node is named after the planet.
//
// Levels of detail (levels L > 1): each face is a node of its own, a child
// of the planet's node, whose mesh is the face at the subdivisions asked
// for (the primitive, views and bytes of the globe without levels) and
// whose extension MSFT_lod names L - 1 nodes of the same face at half, a
// quarter, ... of the subdivisions, coarsest last, in no scene. The
// coarser vertices are every second, fourth, ... vertex of the finest
// (CoarserFace), so the faces still meet bit for bit at each level, and
// they take the face's material and textures. The finest node's extras
// hold MSFT_screencoverage: for each level the share of the screen from
// which on it is drawn (the face's 2 n^2 triangles averaging 2 pixels on
// a 1920 x 1080 screen, at most a half, a quarter of it for each coarser
// level), then 0. Meshes are each face's levels in turn, finest first;
// nodes the planet's, the six finest, then each face's coarser ones; the
// asset's extras add "levels". The extension is used, not required: a
// program that does not know it draws the finest faces.
//
// Files: OUT.glb is binary glTF (one file); OUT.gltf is JSON with the
// buffer in OUT.bin beside it (any other extension is written as binary).
// The JSON is tinygltf's, the layout of the binary file the format's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <optional>

#include "exec/Execution.h"
#include "mesh/GlobeMesh.h"
#include "planet/UnitPlanet.h"
#include "maps/MapRequest.h"
#include "terrain/Relief.h"

namespace Globe {

// Subdivisions per face edge: 6 (N + 1)^2 vertices and 12 N^2 triangles.
inline constexpr int MinSubdivisions = 1, MaxSubdivisions = 8192;
// Exaggeration of the relief: 0 (a smooth sphere) to 100 (a planet's default
// range of metres then spans 100/318 of its radius; a range given that
// would take a vertex to the centre is refused).
inline constexpr double MaxExaggeration = 100.0;
// The positions' units a metre (GlobeRequest::scale): 1e-3 for kilometres.
// Within these any planet's positions stay within float's normal range.
inline constexpr double MinScale = 1e-6, MaxScale = 1e6;
// Texture side per face: the maps' cube faces.
inline constexpr int MinTextureWidth = 256, MaxTextureWidth = 16384;
// The largest globe written, in bytes: a binary glTF cannot exceed 4 GiB.
// Writing holds one face's vertices and triangles and the PNG textures in
// memory, not the file: the buffer goes to its file view by view (for a
// binary glTF to a staging file beside it first, copied after the JSON,
// whose bounds of every face are known only once the faces are made).
inline constexpr std::uint64_t MaxGlobeBytes = 2ULL << 30;
// Levels of detail (GlobeRequest::levels): the finest mesh and up to 13
// coarser ones, each of half the subdivisions of the one before.
inline constexpr int MaxLevels = 14;
// The materials' roughness (0 mirror .. 1 matte): land and ice, and open
// water.
inline constexpr double Roughness = 0.8;
inline constexpr double WaterRoughness = 0.1;

struct GlobeRequest {
  int subdivisions = 256;
  // The faces' vertices and texels at equal steps of the face's plane
  // (gnomonic) or of the angle (equiangular; maps/MapGeometry.h)
  Maps::CubeMapping cube = Maps::CubeMapping::Gnomonic;
  double exaggeration = 1.0;
  Sea sea = Sea::Level;
  int textureWidth = 1024;
  // The metres of heights 0 and 1; none: the planet's default
  // (Terrain::DefaultReliefRange)
  std::optional<Terrain::ReliefRange> relief;
  // Units of the positions a metre (MinScale..MaxScale): 1 for metres, 1e-3
  // for kilometres. The positions are the metres times it, rounded once.
  double scale = 1.0;
  // The colour textures' land: the colour rules' bands, or the biomes of the
  // climate on the grid (maps/MapRequest.h)
  Maps::ColorPalette palette = Maps::ColorPalette::Classic;
  // Rivers and lakes as maps with water have them (Maps::MapRequest::water):
  // carved into the mesh and its normal textures, painted in its colour
  // textures, on the drainage of `grid` with `runoff` and `minAreaKm2`.
  bool water = false;
  // The side of the grid of the biomes and of the drainage
  int grid = Maps::DefaultFlowGrid;
  double runoff = Maps::DefaultRunoff;
  // With water: each cell's runoff from its climate in place of `runoff`
  // (Maps::MapRequest::climateRunoff)
  bool climateRunoff = false;
  std::optional<double> minAreaKm2;
  // With water: a file of the drainage (Maps::MapRequest::drainageFile), read
  // when it is there, else made and written to it. Empty: none.
  std::string drainageFile;
  // The climate's options, of the biome palette and the climate's runoff
  Maps::MapClimate climate;
  // The ground eroded on `grid` as maps with erosion have it
  // (Maps::MapRequest::erosion): the mesh, its normal and colour textures
  Maps::MapErosion erosion;
  // Levels of detail: 0 or 1, one mesh of six primitives (one node);
  // L > 1, each face a node of its own whose mesh has the subdivisions
  // above, with L - 1 coarser nodes of subdivisions / 2, / 4, ... as its
  // MSFT_lod levels (the subdivisions a multiple of 2^(L - 1)).
  int levels = 0;
};

// Throws std::invalid_argument, with a message for the user, when the
// request cannot be made: a value outside its range above, or a globe whose
// size could exceed MaxGlobeBytes.
void CheckGlobeRequest(const GlobeRequest& request);

// An upper bound of the file's size (the textures counted as uncompressed).
std::uint64_t GlobeBytesBound(const GlobeRequest& request);

// Whether fileName is written as JSON with a ".bin" beside it: its
// extension is ".gltf" in any case.
bool IsTextGltf(const std::string& fileName);

// The files that WriteGlobe writes: fileName, and for ".gltf" the ".bin".
std::vector<std::string> GlobeFiles(const std::string& fileName);

// Writes the globe of the planet. The heights' ranges and the textures are
// computed on the threads of `exec`; a ".gltf" and its ".bin" are made in a
// hidden folder beside the target and moved into place together. A failure
// or a cancellation leaves no file and the old ones unchanged.
//
// Throws std::invalid_argument (CheckGlobeRequest, a planet whose radius
// gives no finite mesh or no range of metres, or a relief that takes a
// vertex to the centre), FileError (the file's name and the reason),
// std::bad_alloc, and Exec::Cancelled when `control`'s cancel flag became
// true. Progress counts the rows of the textures' and the faces' loops.
void WriteGlobe(const std::string& fileName, const GlobeRequest& request,
                const UnitPlanet::PlanetRec& planet, const Exec::Execution& exec,
                const Exec::RowControl* control = nullptr);

}  // namespace Globe
