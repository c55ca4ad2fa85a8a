// A whole-planet map's request (maps/Maps.h): what map, its rules, its
// names, its metadata keys and the files it makes; nothing here computes
// a cell, so the tool's options and the window's dialog include only this.
//
// Kinds: height (metres above sea level, or 0..1 as a view's heights;
// formats png16, tif, cog, r16; terrain/Relief.h) and
// color (8-bit RGB, format png): the view's colour rules, unlit (albedo, for
// texturing) or as lit relief (MapColor.h); masks (the albedo colour map's
// decisions as numbers, MapMasks.h): one float GeoTIFF of named bands (tif
// or cog), or with format png one 8-bit grayscale PNG per mask, each made as
// a map of its own named STEM_MASK.png (STEM_water.png, ...; its cube faces,
// tiles and mosaic named after that); and normal (format png, RGB of 8
// bits, or png16 and tif, RGB of 16 bits): the surface's normals from the
// heights in metres, in tangent or object space (MapNormals.h).
//
// Projections: an equirectangular map of W x W/2 cells (W even, 512..65536),
// georeferenced as longitude -180..180 and latitude 90..-90 on a sphere of
// the planet's radius; or a cube map of six faces of N x N cells
// (N 256..16384), one file per face.
//
// Tiles: the map (each face of a cube) can be cut into NX x NY tiles, made
// one at a time (each by any process on any machine) or all at once; every
// cell is a function of its place alone, so the tiles put together are the
// whole map bit for bit. When all tiles are made at once, a GDAL VRT mosaic
// shows them as one raster.
//
// File names, for the name OUT = STEM.EXT given:
//   equirectangular:       OUT                 tiles: STEM_I_J.EXT
//   cube face F:           STEM_F.EXT          tiles: STEM_F_I_J.EXT
//   (F = px, nx, py, ny, pz, nz; I the tile's column 0..NX-1, J its row)
//   mosaic of the tiles:   STEM.vrt, or STEM_F.vrt for a cube face
//   beside each r16 file its header NAME.r16.vrt, beside each PNG of an
//   equirectangular map and each png16 of heights in metres NAME.png.aux.xml
//   (the georeferencing, the heights' scale, offset and unit).
// Every file carries metadata saying how to make it again (the keys below
// and those of formats/RasterMetadata.h and terrain/HeightMetadata.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/RasterWriter.h"
#include "maps/MapKinds.h"
#include "planet/Random.h"
#include "planet/UnitPlanet.h"
#include "terrain/CubeFace.h"
#include "terrain/Relief.h"

namespace Maps {

// The grids of a map (MapGeometry.h): an equirectangular map, or the six
// faces of a cube map in the order +X, -X, +Y, -Y, +Z, -Z.
enum class Projection { Equirect, Cube };

// CubeFace and the list CubeFaces are terrain/CubeFace.h's.

// Heights, colours, masks and normals of the eroded ground: the erosion's
// steps (0: none) and parameters on the grid of MapRequest::grid, with the
// defaults and ranges of erosion/Erosion.h's ErosionOptions: the record the
// planet keeps its own erosion in.
using MapErosion = UnitPlanet::ErosionRec;

// The climate of a map (its kinds, the biome palette, the water's runoff
// from the climate): the options of climate/Climate.h's ClimateOptions,
// with their defaults and ranges.
struct MapClimate {
  double lapseRate = 6.5, tradeLimit = 30.0, polarFront = 60.0;
  bool operator==(const MapClimate&) const = default;
};

// Flow maps: the sides of the drainage's grid that they take (those of
// water/CubeSphere.h) and its default.
inline constexpr int MinFlowGrid = 64, MaxFlowGrid = 4096, DefaultFlowGrid = 1024;
// Maps with water: the runoff's default and largest value, mm a year.
inline constexpr double DefaultRunoff = 500.0, MaxRunoff = 1e6;

// The space of a normal map's normals (MapNormals.h).
enum class NormalSpace { Tangent, Object };

// Projections that GDAL's warper makes from an equirectangular map, on the
// planet's sphere: Mollweide, Equal Earth and Robinson of the whole sphere,
// centred on longitude 0; orthographic, the hemisphere seen from far away
// above (lon, lat) in degrees.
enum class Warp { Mollweide, EqualEarth, Robinson, Orthographic };
struct WarpedProjection {
  Warp warp = Warp::Mollweide;
  double lon = 0.0, lat = 0.0;  // orthographic: the centre, -180..180, -90..90
  bool operator==(const WarpedProjection&) const = default;
};

// "mollweide", "equal-earth", "robinson", "orthographic[:LON,LAT]" (the
// centre 0,0 by default) and back; none for any other text.
std::string WarpedName(const WarpedProjection& p);
std::optional<WarpedProjection> WarpedNamed(const std::string& name);

// PROJ's definition of the projection on a sphere of `radius` metres.
std::string WarpedProj(const WarpedProjection& p, double radius);

// Sizes: equirectangular width, cube face side.
inline constexpr int MinEquirectWidth = 512, MaxEquirectWidth = 65536;
inline constexpr int MinCubeSide = 256, MaxCubeSide = 16384;
// Octave counts that a request may name.
inline constexpr int MinMapOctaves = 1, MaxMapOctaves = 24;
// Tiles across and down, each at most this many and at most the cells.
inline constexpr int MaxTiles = 1024;

// The land colours of a colour map.
enum class ColorPalette { Classic, Biome };

struct MapRequest {
  Kind kind = Kind::Height;
  Projection projection = Projection::Equirect;
  // Cube maps: the faces' cells at equal steps of the face plane (gnomonic)
  // or of the angle (equiangular; MapGeometry.h)
  CubeMapping cube = CubeMapping::Gnomonic;
  int width = 2048;  // equirectangular width (height width / 2), or cube face side
  // None: the octaves of a 400-pixel view with the map's cell size at the
  // equator (DefaultOctaves).
  std::optional<int> octaves;
  // None: png16 for heights, png for colour.
  std::optional<Raster::Format> format;
  bool relief = false;                               // colour: lit relief instead of albedo
  // Relief and normals: the sea's floor's slopes, not its flat surface
  bool seaFloor = false;
  // Normals: the metres' exaggeration (0..MaxNormalExaggeration), their
  // space, and the DirectX convention (tangent y toward the image's bottom)
  double exaggeration = 1.0;
  NormalSpace space = NormalSpace::Tangent;
  bool directX = false;
  std::uint64_t seed = RandomGenerator::DefaultSeed;  // colour: the speckle of ice, snow, rock
  // Splat: the masks (indices of MaskNames, MapMasks.h) of the channels R,
  // G, B and A; by default water, rock, ice and land
  std::array<int, 4> channels{0, 3, 2, 4};
  // Flow and the climate: the side of the drainage's cube-sphere grid
  // (MinFlowGrid..MaxFlowGrid)
  int grid = DefaultFlowGrid;
  // Colour: land by the colour rules' temperature bands (classic) or by the
  // climate's biomes on the grid (biome; docs/climate.md)
  ColorPalette palette = ColorPalette::Classic;
  // Heights, colours, masks and normals: rivers and lakes of the planet's
  // drainage on `grid` (water/Channels.h): rivers carved, lakes flattened,
  // both painted in colours, masks' bands lake and river. The runoff (mm a
  // year, 0 or more) sets the rivers' discharge and so their width and
  // depth; a river starts at minAreaKm2 of upstream area (none: the
  // drainage's default for the grid, Water::DefaultMinAreaKm2).
  bool water = false;
  double runoff = DefaultRunoff;
  // Water: each cell's runoff from its climate on `grid` (precipitation
  // less evaporation by Budyko's curve, Climate::FeedDrainage) in place of
  // the uniform `runoff`
  bool climateRunoff = false;
  std::optional<double> minAreaKm2;
  // Flow and water: a file of the drainage (water/DrainageFile.h), read
  // when it is there (refused when made for another planet, grid or
  // runoff), else made and written, so that the tiles' processes make the
  // drainage once. Empty: none.
  std::string drainageFile;
  MapErosion erosion;
  MapClimate climate;
  int tilesX = 1, tilesY = 1;
  // One tile (column I, row J) only; none: every tile, and with more than
  // one tile a VRT mosaic of them.
  std::optional<std::pair<int, int>> tile;
  // With tiles: make no tile, only the VRT mosaic(s) of tiles already made.
  bool mosaicOnly = false;
  // With tiles: the rows and columns (0 or 1) that neighbouring tiles
  // share at their edges, as terrain engines' tiles do (a face of 2049 in
  // 2 x 2 tiles of 1025); TilePart.
  int tileOverlap = 0;
  // Heights: metres above sea level over the planet's range (by default
  // from its radius) or 0..1 (terrain/Relief.h). Normals: the range
  // of their metres (always metres).
  Terrain::HeightUnits units;
  // tif and cog: the codec (none: MapCodec's) and its level (none: for zstd
  // in a tif TiffFastLevel, else GDAL's: deflate 6, zstd 9); png16 and png:
  // the deflate level, by default zlib's 6, or PngFastLevel for maps wider
  // than PngFastWidth. Compression runs on the execution's threads.
  std::optional<Raster::Codec> codec;
  std::optional<int> level;
  // With projection Equirect: the map warped into this projection, `width`
  // cells across (the height keeping the projection's aspect; an
  // orthographic disc is square, 512..16384), one file, no tiles. Its cells
  // are those of the equirectangular map whose cells are as wide as the
  // warped map's at its centre (WarpSourceWidth), each taken whole
  // (nearest), cells outside the projection's outline masked (nodata,
  // alpha 0).
  std::optional<WarpedProjection> warped;
  // An equirect map labelled EPSG:4326 (Earth's longitude and latitude) for
  // tools that refuse another body; the planet's radius in
  // MetadataRadius.
  bool earthCrs = false;

  bool operator==(const MapRequest&) const = default;
};

// Whether the map makes the planet's climate: a climate kind, the biome
// palette of colours and masks, or water with the climate's runoff.
bool MakesClimate(const MapRequest& request);

// Metadata of an equirect map labelled EPSG:4326: the planet's radius in
// metres.
inline constexpr const char* MetadataRadius = "VENDROLA_RADIUS_M";

// The width of the equirectangular map a warped map takes its cells from:
// as many cells around the equator as the warped map's cell size at its
// centre fits, even, within 512..65536.
int WarpSourceWidth(const MapRequest& request, const UnitPlanet::PlanetRec& planet);

inline constexpr int MaxOrthographicWidth = 16384;
// Metadata of a warped map: the width of the equirectangular map its cells
// come from.
inline constexpr const char* MetadataEquirectWidth = "VENDROLA_EQUIRECT_WIDTH";

// The codec of a map that names none: zstd for tif, at TiffFastLevel unless
// a level is named, fast enough that compressing keeps pace with the cells'
// computation on the same cores (deflate, at its level 6, took about as long
// again as the cells); deflate for cog, which readers of web tiles take more
// widely. Deflate for the PNGs (the only codec they have); none for r16.
Raster::Codec MapCodec(const MapRequest& request);
inline constexpr int TiffFastLevel = 1;

// A PNG's deflate takes most of a large map's time, on one thread; beyond
// this width maps default to a faster level (files about 5 % larger).
inline constexpr int PngFastWidth = 8192;
inline constexpr int PngFastLevel = 1;

// Metadata keys of the maps, besides MetadataPlanet, MetadataOctaves,
// MetadataProjection ("equirect" or "cube") and MetadataShading ("albedo" or
// "relief").
// "height", "color", "masks" or "normal"
inline constexpr const char* MetadataKind = "VENDROLA_KIND";
inline constexpr const char* MetadataWidth = "VENDROLA_WIDTH";  // the request's width
inline constexpr const char* MetadataFace = "VENDROLA_FACE";    // "+X", ... of a cube face
// Equiangular cube maps only: "equiangular" (gnomonic maps carry none)
inline constexpr const char* MetadataCube = "VENDROLA_CUBE";
inline constexpr const char* MetadataSeed = "VENDROLA_SEED";    // colour: the speckle's seed
inline constexpr const char* MetadataTile = "VENDROLA_TILE";    // "I,J of NX,NY"
// Tiles of an overlap (MapRequest::tileOverlap) only: "1"
inline constexpr const char* MetadataTileOverlap = "VENDROLA_TILE_OVERLAP";
inline constexpr const char* MetadataSea = "VENDROLA_SEA";      // relief: "surface" or "floor"
// Colour maps of the biome palette: "biome" (classic maps carry none)
inline constexpr const char* MetadataPalette = "VENDROLA_PALETTE";
inline constexpr const char* MetadataMask = "VENDROLA_MASK";    // a mask's PNG: its name
// A splat map's channels: "water,rock,ice,land"
inline constexpr const char* MetadataChannels = "VENDROLA_CHANNELS";
// Flow: the side N of the drainage's grid of 6 x N x N cells
inline constexpr const char* MetadataWaterGrid = "VENDROLA_WATER_GRID";
// Maps with water: the grid (MetadataWaterGrid), the runoff in mm a year and
// the least upstream area of a river in km2
inline constexpr const char* MetadataWaterRunoff = "VENDROLA_WATER_RUNOFF";
inline constexpr const char* MetadataWaterMinArea = "VENDROLA_WATER_MIN_AREA";
// Normals: "tangent" or "object", the tangent y convention ("+Y" OpenGL,
// "-Y" DirectX), the metres' exaggeration (with MetadataRelief, MetadataSea)
inline constexpr const char* MetadataNormalSpace = "VENDROLA_NORMAL_SPACE";
inline constexpr const char* MetadataNormalY = "VENDROLA_NORMAL_Y";
inline constexpr const char* MetadataExaggeration = "VENDROLA_EXAGGERATION";
// Equirectangular heights in metres: the metres of one degree along the
// equator, the vertical scale that tools lighting relief on a grid of
// degrees ask for
inline constexpr const char* MetadataMetresPerDegree = "VENDROLA_METRES_PER_DEGREE";
// ... and the vertical exaggeration of the relief colours of a map of its
// width: the factor by which their light steepens the slopes of the metres.
// A whole-planet grid's slopes in true metres are gentle (a fraction of a
// degree from cell to cell); relief lit with this exaggeration looks like
// `map color --relief`.
inline constexpr const char* MetadataReliefExaggeration = "VENDROLA_RELIEF_EXAGGERATION";

const char* KindName(Kind kind);              // its entry's name (MapKinds.h): "height", ...
const char* ProjectionName(Projection p);     // "equirect", "cube"
const char* CubeMappingName(CubeMapping m);   // "gnomonic", "equiangular"

// The format written: request.format, or the kind's default.
Raster::Format MapFormat(const MapRequest& request);

// The format of a map of `kind` written to fileName, with `named` the format
// asked for, if any. The name's extension (in any case) tells a format:
// .png png16 for heights and png for colours, .tif and .tiff tif (or cog
// when named), .r16 r16. Normal maps: .png png (or Rgb16Png when png16 is
// named), .tif and .tiff Rgb16Tiff (named tif); their 16-bit formats are
// named png16 and tif as heights' are.
// A named format must agree with it (.png takes png16 or png, the kind then
// checked by CheckMapRequest); without one the extension's format is taken.
// A name without an extension takes the named format or the kind's default.
// Any other extension needs a named format: the bytes of one format under
// another's extension would mislead every program that opens the file.
// Throws std::invalid_argument with a message for the user.
Raster::Format FormatForName(const std::string& fileName, Kind kind,
                             std::optional<Raster::Format> named);

// Throws std::invalid_argument, with a message for the user, when the
// request cannot be made: a size outside its range (or an odd equirectangular
// width), octaves outside 1..24, a format of the other kind, a codec for a
// format other than tif or cog, a level outside the format's (and codec's)
// range (Raster::LevelRange), relief on a height map, the sea floor on a map
// without relief, heights' units on a colour map or a range of metres that
// is not one, normals in 0..1, an exaggeration outside its range, object
// space with the DirectX convention, a warped or Earth-labelled normal map,
// tiles outside 1..MaxTiles or more than the cells, a tile outside the
// tiles, a tile or a mosaic without tiles; masks in another format than
// tif, cog or png, in heights 0..1, or warped; an equiangular map that is
// not a cube map.
void CheckMapRequest(const MapRequest& request);

// Heights in metres: the vertical exaggeration of the relief colours of the
// request's cell size (MetadataReliefExaggeration); throws as UnitsRange.
double ReliefExaggeration(const UnitPlanet::PlanetRec& planet, const MapRequest& request);

// The extent (km) of a 400-pixel view whose cells are as wide as the map's
// at the equator: 2 pi Radius * 200 / W, with W the equirectangular width or
// four times the cube face side.
double EquivalentExtent(const UnitPlanet::PlanetRec& planet, const MapRequest& request);

// OctaveCount of the equivalent extent (7..24).
int DefaultOctaves(const UnitPlanet::PlanetRec& planet, const MapRequest& request);

// request.octaves, or DefaultOctaves.
int MapOctaves(const UnitPlanet::PlanetRec& planet, const MapRequest& request);

// The files that WriteMap writes for `fileName`: the rasters (an r16 file's
// header and a PNG's ".aux.xml" not counted) and the mosaics.
std::vector<std::string> MapFiles(const std::string& fileName, const MapRequest& request);

// One grid of the map (the equirectangular map, or a cube face), or a tile
// of it: cells column .. column + width - 1, row .. row + height - 1.
struct MapPart {
  CubeFace face = CubeFace::PosX;  // cube maps only
  int column = 0, row = 0, width = 0, height = 0;
};

// The part that tile (i, j) of the request's tiles covers of a grid. With
// an overlap of 1 the tiles cut W - 1 columns (and rows) as they would cut
// W, each taking the next tile's first column and row too.
MapPart TilePart(const MapRequest& request, CubeFace face, int i, int j);

// The cells of one grid of the map across (the request's width) and down.
int GridWidth(const MapRequest& request);
int GridHeight(const MapRequest& request);

// The width of an equirectangular map with cells of the request's size at
// the equator: a cube face spans a quarter of the equator.
double EquatorCells(const MapRequest& request);

// Masks as PNGs: a map of each mask, named STEM_MASK.EXT.
bool MaskPngs(const MapRequest& request);

// True for the PNG formats, which take --png-level.
bool IsPngFormat(Raster::Format format);

// A splat map's channels as their masks' names: "water,rock,ice,land";
// and the channels of such a text (four names of masks, each once); none
// for any other.
std::string ChannelsText(const std::array<int, 4>& channels);
std::optional<std::array<int, 4>> ChannelsNamed(const std::string& text);
// The masks' names, for a refusal: "water, depth, ... or slope".
std::string MaskNameList();

// The format of a map's files: a PNG of masks holds one mask in gray.
Raster::Format FileFormat(const MapRequest& request);

// What WriteMap makes: rasters (whole grids or tiles) and mosaics of tiles.
struct MapPlan {
  struct Raster {
    std::string name;
    MapPart part;
    std::optional<std::pair<int, int>> tile;
    int mask = -1;  // masks as PNGs: the one this file holds
  };
  struct Mosaic {
    std::string name;
    CubeFace face;
    std::vector<std::size_t> tiles;  // indices into rasters
    int mask = -1;
  };
  std::vector<Raster> rasters;
  std::vector<Mosaic> mosaics;
};
// The plan of the files named after fileName (MapFiles lists its names).
MapPlan MakePlan(const std::string& fileName, const MapRequest& request);

}  // namespace Maps
