/*
 * Turns a map request into raster files and, for tiled maps, mosaics that join the tiles. WriteMap
 * checks the request, expands it into a plan of files, and hands the raster writer a callback that
 * a MapSampler answers one band of rows at a time. The same plan answers MapFiles, and the same
 * descriptions serve for writing tiles and for checking tiles made earlier, so names and metadata
 * must keep coming from one place. CheckMapRequest has to run first, because the grid, tile and
 * sampling code relies on its limits. Warped maps take their own route: an equirectangular source
 * is sampled and then reprojected.
 */
#include "maps/Maps.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <stdexcept>

#include "exec/ParallelRows.h"
#include "formats/FileError.h"
#include "formats/PlanetFile.h"
#include "formats/RasterMetadata.h"
#include "formats/StagingFolder.h"

namespace Maps {

using namespace UnitPlanet;
namespace fs = std::filesystem;

namespace {

int GridWidth(const MapRequest& r) { return r.width; }
// An equirectangular map spans 360 degrees by 180, so 2048 columns get 1024 rows. CheckMapRequest
// refuses odd widths, which keeps the halving exact. Cube faces are square.
int GridHeight(const MapRequest& r) {
  return r.projection == Projection::Equirect ? r.width / 2 : r.width;
}

// The width of an equirectangular map with cells of the request's size at
// the equator: a cube face spans a quarter of the equator.
double EquatorCells(const MapRequest& r) {
  // A cube face 1024 cells wide counts as 4096 cells around the equator. Octaves, slopes and cell
  // angles are derived from this number, so both projections get the same detail for the same cell
  // size.
  return r.projection == Projection::Equirect ? r.width : 4.0 * r.width;
}

// The grids of a map: the equirectangular one, or the six faces.
std::vector<CubeFace> Grids(const MapRequest& r) {
  if (r.projection == Projection::Cube) return {CubeFaces.begin(), CubeFaces.end()};
  // The equirectangular grid has no face; PosX only fills the slot, and MapMetadata writes the
  // face for cube maps alone.
  return {CubeFace::PosX};
}

// The key of a grid's cells in CellDraws.
int GridKey(const MapRequest& r, CubeFace face) {
  // The added one keeps key 0 for the equirectangular grid, so it shares no key with the face
  // whose enum value is 0.
  return r.projection == Projection::Cube ? static_cast<int>(face) + 1 : 0;
}

// OUT = STEM.EXT as STEM + suffix + EXT (or + the given extension).
std::string NameWith(const std::string& fileName, const std::string& suffix) {
  // With the suffix "_2_0", "out/map.png" becomes "out/map_2_0.png". Only the last extension is
  // split off, so "a.b.png" keeps "a.b" as its stem.
  fs::path p(fileName);
  return p.replace_filename(p.stem().string() + suffix + p.extension().string()).string();
}
std::string NameWith(const std::string& fileName, const std::string& suffix,
                     const std::string& extension) {
  fs::path p(fileName);
  return p.replace_filename(p.stem().string() + suffix + extension).string();
}

// What WriteMap makes: rasters (whole grids or tiles) and mosaics of tiles.
struct Plan {
  // One file to write: the rectangle of cells it covers, and its place among the tiles when the
  // grid is split. `tile` stays empty for a whole grid, which also keeps the tile item out of its
  // metadata.
  struct Raster {
    std::string name;
    MapPart part;
    std::optional<std::pair<int, int>> tile;
    int mask = -1;  // masks as PNGs: the one this file holds
  };
  // A mosaic refers to its tiles by index and not by pointer, since `rasters` is still growing
  // while the plan is made.
  struct Mosaic {
    std::string name;
    CubeFace face;
    std::vector<std::size_t> tiles;  // indices into rasters
    int mask = -1;
  };
  std::vector<Raster> rasters;
  std::vector<Mosaic> mosaics;
};

// Masks as PNGs: a map of each mask, named STEM_MASK.EXT.
bool MaskPngs(const MapRequest& r) {
  // A request for masks as PNG carries the RGB PNG format, but no RGB file is written: the request
  // is split into one gray PNG for each mask.
  return r.kind == Kind::Masks && MapFormat(r) == Raster::Format::RgbPng;
}

// The format of a map's files: a PNG of masks holds one mask in gray.
Raster::Format FileFormat(const MapRequest& r) {
  // The request itself may not name the gray format (CheckMapRequest refuses it), so code that
  // describes files must ask here and not MapFormat.
  return MaskPngs(r) ? Raster::Format::GrayPng : MapFormat(r);
}

// Appends the files of one set of grids to the plan. It may run several times on the same plan,
// once for each mask, because tile indices are taken from the plan's current size and not counted
// from zero.
void PlanGrids(Plan& plan, const std::string& fileName, const MapRequest& r, int mask) {
  const bool tiled = r.tilesX * r.tilesY > 1;
  for (const CubeFace face : Grids(r)) {
    const std::string grid =
        r.projection == Projection::Cube ? std::string("_") + CubeFaceSuffix(face) : "";
    // i is the tile's column and j its row, and names carry them in that order: column 2 of row 0
    // ends in "_2_0", after the face's suffix if there is one.
    auto tile = [&](int i, int j) {
      const std::string suffix = grid + "_" + std::to_string(i) + "_" + std::to_string(j);
      plan.rasters.push_back({NameWith(fileName, suffix), TilePart(r, face, i, j),
                              std::pair<int, int>(i, j), mask});
    };
    // With one tile by one, tile 0,0 is the entire grid, so no separate way of making the part is
    // needed.
    if (!tiled) {
      plan.rasters.push_back(
          {NameWith(fileName, grid), TilePart(r, face, 0, 0), std::nullopt, mask});
    } else if (r.tile) {
      // A request for a single tile plans that file alone. Its siblings may not exist, so no
      // mosaic is planned for it.
      tile(r.tile->first, r.tile->second);
    } else {
      Plan::Mosaic mosaic{NameWith(fileName, grid, ".vrt"), face, {}, mask};
      for (int j = 0; j < r.tilesY; ++j) {
        for (int i = 0; i < r.tilesX; ++i) {
          // The index is noted before the tile is pushed, when the vector's size is exactly the
          // place the new raster will take. Swapping these two lines would make each entry point
          // one raster too far.
          mosaic.tiles.push_back(plan.rasters.size());
          tile(i, j);
        }
      }
      plan.mosaics.push_back(std::move(mosaic));
    }
  }
}

// Expands a checked request into its files, in the order in which they are written and listed.
// Nothing on disk is touched, so MapFiles can use it to predict names.
Plan MakePlan(const std::string& fileName, const MapRequest& r) {
  Plan plan;
  if (!MaskPngs(r)) {
    PlanGrids(plan, fileName, r, -1);
    return plan;
  }
  for (int k = 0; k < MaskCount; ++k) {
    // The mask's name enters the stem first, so the face and tile suffixes follow it:
    // STEM_MASK_FACE_I_J.EXT.
    PlanGrids(plan, NameWith(fileName, std::string("_") + MaskNames[k]), r, k);
  }
  return plan;
}

// Builds the items that identify a raster. They are written into new files and compared with those
// of old tiles by CheckTile, so changing an item's text makes tiles written before the change
// count as different.
std::vector<Raster::MetadataItem> MapMetadata(const PlanetRec& planet, const MapRequest& r,
                                              CubeFace face,
                                              const std::optional<std::pair<int, int>>& tile,
                                              int mask = -1) {
  // The octaves are the resolved count, not the optional one from the request, so a map made with
  // the default equals one for which the same number was named. A warped map gives its own
  // projection's name in place of the equirectangular one.
  std::vector<Raster::MetadataItem> items{
      {MetadataPlanet, FormatPlanet(planet, '.')},
      {MetadataOctaves, std::to_string(MapOctaves(planet, r))},
      {MetadataProjection, r.warped ? WarpedName(*r.warped) : ProjectionName(r.projection)},
      {MetadataKind, KindName(r.kind)},
      {MetadataWidth, std::to_string(r.width)},
  };
  if (r.projection == Projection::Cube) items.push_back({MetadataFace, CubeFaceName(face)});
  if (r.kind == Kind::Color) {
    items.push_back({MetadataShading, r.relief ? "relief" : "albedo"});
    items.push_back({MetadataSeed, std::to_string(r.seed)});
    // The sea item is left out for albedo, where CheckMapRequest refuses the sea floor option and
    // there is nothing to tell apart.
    if (r.relief) items.push_back({MetadataSea, r.seaFloor ? "floor" : "surface"});
  }
  if (r.kind == Kind::Masks) {
    // The depths' metres, as a height map's
    const ReliefRange range = UnitsRange(planet, r.units);
    const double sea = SeaLevelHeight(planet);
    items.push_back({MetadataSeed, std::to_string(r.seed)});
    items.push_back({MetadataRelief, ShortestText(range.low) + "," + ShortestText(range.high)});
    // Sea level is a height from 0 to 1 and is turned into metres along the range: for a range of
    // -8000 to 12000 and a sea at 0.4, -8000 + 0.4 * 20000 gives 0.
    items.push_back({MetadataSeaLevel, ShortestText(range.low + sea * (range.high - range.low))});
    // A file that holds all the masks as bands passes -1 and gets no mask item; its band names
    // tell the masks apart.
    if (mask >= 0) items.push_back({MetadataMask, MaskNames[static_cast<std::size_t>(mask)]});
  }
  if (r.kind == Kind::Normal) {
    items.push_back({MetadataNormalSpace, NormalSpaceName(r.space)});
    // Only tangent-space normals have a choice of y direction, so the item is absent for object
    // space. It follows the same flag that flips y in MapSampler::Normals.
    if (r.space == NormalSpace::Tangent) items.push_back({MetadataNormalY, r.directX ? "-Y" : "+Y"});
    items.push_back({MetadataExaggeration, ShortestText(r.exaggeration)});
    items.push_back({MetadataSea, r.seaFloor ? "floor" : "surface"});
    const ReliefRange range = UnitsRange(planet, r.units);
    items.push_back({MetadataRelief, ShortestText(range.low) + "," + ShortestText(range.high)});
    items.push_back({MetadataSeaLevel, ShortestText(range.low + SeaLevelHeight(planet) *
                                                                    (range.high - range.low))});
  }
  if (tile) {
    // Tile indices count from zero but the totals are counts: the last tile of a 4 by 2 split
    // reads "3,1 of 4,2".
    items.push_back({MetadataTile, std::to_string(tile->first) + "," +
                                       std::to_string(tile->second) + " of " +
                                       std::to_string(r.tilesX) + "," + std::to_string(r.tilesY)});
  }
  return items;
}

// A number as the shortest text that reads back as it.
std::string ShortNumber(double v) {
  // to_chars ignores the locale, so the decimal sign is a point on any system, as PROJ strings and
  // names read back by WarpedNamed require. The shortest form of a double takes at most 24
  // characters, so 32 are enough.
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
  return ec == std::errc() ? std::string(text, end) : std::string("0");
}
Raster::Compression MapCompression(const MapRequest& r, int threads);

// The description of a part (a whole grid when `tile` is none and the part
// covers it).
Raster::RasterDescription Describe(const PlanetRec& planet, const MapRequest& r,
                                   const MapPart& part,
                                   const std::optional<std::pair<int, int>>& tile,
                                   int threads = 1, int mask = -1) {
  // Gathers what the raster writer must know about one file. The same description is used for a
  // new raster, for a mosaic over a whole grid, and as the expectation an old tile is checked
  // against.
  Raster::RasterDescription d;
  d.width = part.width;
  d.height = part.height;
  d.format = FileFormat(r);
  d.compression = MapCompression(r, threads);
  d.metadata = MapMetadata(planet, r, part.face, tile, mask);
  // Names are given only when one file holds the masks as bands; a PNG of a single mask has one
  // channel and names its mask in the metadata.
  if (r.kind == Kind::Masks && mask < 0) d.bandNames.assign(MaskNames.begin(), MaskNames.end());
  if (r.kind == Kind::Height) {
    DescribeHeightUnits(d, planet, r.units);
    if (r.units.metres && r.projection == Projection::Equirect) {
      // The planet's radius is in kilometres: 6371 gives 6371000 * pi / 180, about 111195 metres a
      // degree.
      d.metadata.push_back(
          {MetadataMetresPerDegree, ShortestText(planet.Radius * 1000.0 * std::numbers::pi / 180.0)});
      d.metadata.push_back({MetadataReliefExaggeration, ShortestText(ReliefExaggeration(planet, r))});
    }
  }
  if (r.projection == Projection::Equirect) {
    d.sphereRadius = planet.Radius * 1000.0;  // CheckGeoreferencing: finite, kept by GDAL
    // The window gives the part's offset within the full grid's size, so a tile lands at its own
    // longitudes and latitudes and not stretched over the sphere.
    d.window = {part.column, part.row, GridWidth(r), GridHeight(r)};
    d.earthCrs = r.earthCrs;
    // With the Earth's coordinate system as the label, the planet's real radius is kept as a
    // metadata item.
    if (r.earthCrs) d.metadata.push_back({MetadataRadius, ShortNumber(*d.sphereRadius)});
  }
  return d;
}

// Tiles of one map compress alike: the faster PNG level goes by the map's
// width, not the tile's.
Raster::Compression MapCompression(const MapRequest& r, int threads) {
  // Settles codec, level and threads for a file. A level named in the request is kept; the fast
  // levels only fill in when none was given.
  Raster::Compression z;
  z.codec = MapCodec(r);
  z.level = r.level;
  const Raster::Format format = FileFormat(r);
  const bool png = format == Raster::Format::Png16 || format == Raster::Format::RgbPng ||
                   format == Raster::Format::GrayPng;
  // The width compared is the whole grid's, so a narrow tile of a very wide map still takes the
  // fast level.
  if (png && !z.level && GridWidth(r) > PngFastWidth) z.level = PngFastLevel;
  if (format == Raster::Format::Float32Tiff && z.codec == Raster::Codec::Zstd && !z.level) {
    z.level = TiffFastLevel;
  }
  // Thread counts of zero or less are raised to one before they reach the writer.
  z.threads = std::max(1, threads);
  return z;
}

// An equirectangular map is georeferenced on a sphere of the planet's
// radius in metres; a radius beyond what a double or GDAL holds as metres
// is refused before any file, never written as a map without its CRS.
void CheckGeoreferencing(const PlanetRec& planet, const MapRequest& r) {
  if (r.projection != Projection::Equirect) return;
  try {
    // The check throws for a radius it cannot use. The exception is caught and replaced by one
    // that gives the radius in kilometres, the unit the planet is described in, and says why a
    // cube map would still work.
    Raster::CheckSphereRadius(planet.Radius * 1000.0);
  } catch (const std::invalid_argument&) {
    char radius[32];
    std::snprintf(radius, sizeof radius, "%g", planet.Radius);
    throw std::invalid_argument(std::string("the planet's radius of ") + radius +
                                " km cannot georeference an equirect map (a sphere of that "
                                "many metres has no CRS); a cube map carries none");
  }
}

// The words of a message for a metadata item of a map's raster.
const char* ItemWords(const std::string& key) {
  static const std::pair<const char*, const char*> words[] = {
      {MetadataPlanet, "planet"},       {MetadataOctaves, "octaves"},
      {MetadataProjection, "projection"}, {MetadataKind, "kind"},
      {MetadataWidth, "width"},         {MetadataFace, "face"},
      {MetadataShading, "shading"},     {MetadataSeed, "seed"},
      {MetadataTile, "tile"},
      {MetadataUnits, "units"},         {MetadataRelief, "range of metres"},
      {MetadataSeaLevel, "sea level"},  {MetadataMetresPerDegree, "metres a degree"},
      {MetadataReliefExaggeration, "relief exaggeration"}, {MetadataSea, "sea"},
      {MetadataMask, "mask"},
      {MetadataNormalSpace, "normals' space"}, {MetadataNormalY, "normals' y"},
      {MetadataExaggeration, "exaggeration"},
  };
  // Keys without words here are returned as they are. The pointer then belongs to the caller's
  // string, so it may be used only while that key lives; CheckTile passes keys held by the
  // expected description.
  for (const auto& [k, w] : words)
    if (key == k) return w;
  return key.c_str();
}

[[noreturn]] void TileDiffers(const std::string& name, const std::string& what) {
  throw FileError(name, "a tile of another map: " + what);
}

// Throws FileError, naming the tile and what differs, unless the raster
// `name` (made before, perhaps elsewhere) is the tile that `expected`
// describes: its file, format, size and every metadata item of the request.
void CheckTile(const std::string& name, const Raster::RasterDescription& expected) {
  const bool raw = expected.format == Raster::Format::Raw16;
  std::error_code ec;
  // A raw raster keeps its cells apart from its header, and only the header is read below, so the
  // cells' file has to be looked for separately. With the error code overload, a failing lookup
  // does not throw and counts as missing.
  if (raw && !fs::exists(name, ec)) throw FileError(name, "missing");
  const Raster::RasterFile file = Raster::ReadRasterFile(raw ? Raster::Raw16HeaderName(name) : name);
  auto differs = [&](const std::string& what) { TileDiffers(name, what); };
  const std::string format = Raster::FormatName(expected.format);
  // The format is optional, so this test must stay ahead of the next one, which dereferences it;
  // `differs` leaves by throwing.
  if (!file.format) differs("not a " + format + " file");
  if (*file.format != expected.format) {
    differs("format " + std::string(Raster::FormatName(*file.format)) + ", not " + format);
  }
  if (file.width != expected.width || file.height != expected.height) {
    differs(std::to_string(file.width) + " x " + std::to_string(file.height) + " cells, not " +
            std::to_string(expected.width) + " x " + std::to_string(expected.height));
  }
  // Only the items the request produces are required. Extra items in the tile's file are ignored,
  // and so are its codec and compression level, which do not change what the cells mean.
  for (const Raster::MetadataItem& item : expected.metadata) {
    const auto found = std::find_if(file.metadata.begin(), file.metadata.end(),
                                    [&](const Raster::MetadataItem& m) { return m.key == item.key; });
    if (found == file.metadata.end()) differs(std::string("no ") + ItemWords(item.key));
    // The expected text goes through the form in which metadata is stored before it is compared;
    // otherwise a value altered by storage would look like a difference.
    if (found->value == Raster::StoredMetadataText(item.value)) continue;
    if (item.key == MetadataPlanet) differs("made from another planet");
    differs(std::string(ItemWords(item.key)) + " " + found->value + ", not " + item.value);
  }
}

// Rows of a part, band by band, as the raster writer pulls them.
template <class Band>
void ForEachBand(const MapPart& part, Band&& band) {
  // The last band takes what is left: 250 rows in bands of 100 give 100, 100 and 50. Progress
  // totals depend on these cuts, since an albedo band costs one row more than twice its own, so
  // they must match the bands the writer asks for.
  for (int first = 0; first < part.height; first += Raster::BandRows) {
    band(std::min(Raster::BandRows, part.height - first));
  }
}

}  // namespace

namespace {
// One table serves both directions, WarpedName and WarpedNamed, so a name that is written can be
// read back.
constexpr std::pair<Warp, const char*> WarpNames[] = {
    {Warp::Mollweide, "mollweide"},
    {Warp::EqualEarth, "equal-earth"},
    {Warp::Robinson, "robinson"},
    {Warp::Orthographic, "orthographic"},
};

}  // namespace

// The orthographic centre is part of the name, longitude first: a view from longitude 10 and
// latitude -20.5 is "orthographic:10,-20.5". The name also goes into the metadata, so maps with
// different centres differ there.
std::string WarpedName(const WarpedProjection& p) {
  std::string name;
  for (const auto& [w, n] : WarpNames)
    if (w == p.warp) name = n;
  if (p.warp == Warp::Orthographic) name += ":" + ShortNumber(p.lon) + "," + ShortNumber(p.lat);
  return name;
}

// Reads what WarpedName writes and returns none for anything else. Limits on the angles are not
// tested here; CheckMapRequest does that.
std::optional<WarpedProjection> WarpedNamed(const std::string& name) {
  const std::size_t colon = name.find(':');
  const std::string head = name.substr(0, colon);
  for (const auto& [w, n] : WarpNames) {
    if (head != n) continue;
    WarpedProjection p{w, 0.0, 0.0};
    // "orthographic" without a colon is accepted and looks at longitude 0, latitude 0.
    if (colon == std::string::npos) return p;
    // The other projections have a fixed centre, so "robinson:10,0" is refused and its numbers are
    // not silently dropped.
    if (w != Warp::Orthographic) return std::nullopt;
    // LON,LAT: two finite decimal numbers
    const std::string centre = name.substr(colon + 1);
    const std::size_t comma = centre.find(',');
    if (comma == std::string::npos) return std::nullopt;
    // The whole text must be consumed, which refuses "10x", spaces and a leading plus, and also
    // "10,20,30", whose second part would be "20,30". from_chars accepts "inf" and "nan", hence
    // the test for finite values.
    auto number = [](const std::string& t, double& v) {
      const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
      return !t.empty() && ec == std::errc() && ptr == t.data() + t.size() && std::isfinite(v);
    };
    if (!number(centre.substr(0, comma), p.lon) || !number(centre.substr(comma + 1), p.lat)) {
      return std::nullopt;
    }
    return p;
  }
  return std::nullopt;
}

std::string WarpedProj(const WarpedProjection& p, double radius) {
  // The names are picked by the enum's value, so their order must follow the order of Warp. A new
  // projection needs its entry here as well as in WarpNames.
  static const char* const names[] = {"moll", "eqearth", "robin", "ortho"};
  std::string proj = std::string("+proj=") + names[static_cast<int>(p.warp)];
  if (p.warp == Warp::Orthographic) {
    proj += " +lat_0=" + ShortNumber(p.lat) + " +lon_0=" + ShortNumber(p.lon);
  } else {
    proj += " +lon_0=0";
  }
  return proj + " +x_0=0 +y_0=0 +R=" + ShortNumber(radius) + " +units=m +no_defs";
}

// Chooses the source's width so that its cells at the equator are about as fine as the warped
// map's cells. An orthographic disc is 2R wide, so a map of 1000 cells needs 2 pi R / (2R / 1000)
// = 3141.6 cells, rounded up to the even number 3142.
int WarpSourceWidth(const MapRequest& r, const PlanetRec& planet) {
  const double radius = planet.Radius * 1000.0;
  const std::array<double, 2> half =
      Raster::ProjectedHalfExtent(WarpedProj(r.warped.value_or(WarpedProjection{}), radius), radius);
  // The equator's length in cells of the warped map's size
  const double cells = 2.0 * std::numbers::pi * radius / (2.0 * half[0] / r.width);
  // Halving, rounding up and doubling gives the next even number, as an equirectangular width must
  // be even.
  const double even = 2.0 * std::ceil(cells / 2.0);
  // The limits are applied while the number is still a double, so a value too large for an int
  // never reaches the cast.
  return static_cast<int>(std::clamp(even, double(MinEquirectWidth), double(MaxEquirectWidth)));
}

Raster::Codec MapCodec(const MapRequest& r) {
  if (r.codec) return *r.codec;
  // Zstd is the default for plain float TIFFs only; a cloud-optimised one falls to Deflate along
  // with the rest.
  return MapFormat(r) == Raster::Format::Float32Tiff ? Raster::Codec::Zstd : Raster::Codec::Deflate;
}

// These words are stored in the metadata and compared by CheckTile, so they are part of the files'
// format and not just text for people.
const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Height:
      return "height";
    case Kind::Color:
      return "color";
    case Kind::Masks:
      return "masks";
    case Kind::Normal:
      return "normal";
  }
  return "";
}
const char* ProjectionName(Projection p) { return p == Projection::Equirect ? "equirect" : "cube"; }

// The format named in the request wins. Without one, masks become float TIFFs, heights 16-bit
// PNGs, and colours and normals 8-bit RGB PNGs.
Raster::Format MapFormat(const MapRequest& r) {
  if (r.format) return *r.format;
  if (r.kind == Kind::Masks) return Raster::Format::Float32Tiff;
  return r.kind == Kind::Height ? Raster::Format::Png16 : Raster::Format::RgbPng;
}

namespace {

// A normal map's format for the one named as a height or colour format: its
// 16-bit formats are named as the heights' are.
Raster::Format NormalFormat(const std::string& name, Raster::Format format) {
  using Raster::Format;
  // Either name of a 16-bit format is accepted and turned into its three-channel form.
  // Cloud-optimised, raw and gray formats have no counterpart for normals and end in the
  // exception.
  if (format == Format::Png16 || format == Format::Rgb16Png) return Format::Rgb16Png;
  if (format == Format::Float32Tiff || format == Format::Rgb16Tiff) return Format::Rgb16Tiff;
  if (format == Format::RgbPng) return format;
  throw std::invalid_argument(name + ": a normal map is written as png, png16 or tif, not " +
                              Raster::FormatName(format));
}

// The format of a map of heights or colours for the name's extension.
Raster::Format ExtensionFormat(const std::string& fileName, Kind kind,
                               std::optional<Raster::Format> named) {
  std::string extension = fs::path(fileName).extension().string();
  // Lower-casing is done by hand for ASCII letters, so the result does not depend on the locale
  // and ".TIF" is taken as ".tif".
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  using Raster::Format;
  // The formats each extension stands for, the kind's first
  std::vector<Format> told;
  if (extension == ".png") {
    // The first entry is the default, the others are allowed when named. A colour map named as
    // 16-bit PNG therefore passes here and is refused later by CheckMapRequest, with a message
    // about its kind.
    told = kind == Kind::Height ? std::vector{Format::Png16, Format::RgbPng}
                                : std::vector{Format::RgbPng, Format::Png16};
  } else if (extension == ".tif" || extension == ".tiff") {
    told = {Format::Float32Tiff, Format::Float32Cog};
  } else if (extension == ".r16") {
    told = {Format::Raw16};
  }
  const std::string name = fs::path(fileName).filename().string();
  // An unknown extension is accepted when a format is named, since the name then decides nothing.
  // Without a named format, a missing extension takes the kind's default, and an unknown one is an
  // error.
  if (told.empty()) {
    if (named) return *named;
    if (extension.empty()) {
      if (kind == Kind::Masks) return Format::Float32Tiff;
      return kind == Kind::Height ? Format::Png16 : Format::RgbPng;
    }
    throw std::invalid_argument(name + ": " + extension +
                                " is not a map format's extension (.png, .tif, .tiff or .r16) "
                                "and no format is named");
  }
  if (!named) return told.front();
  // The extension and the named format must agree: "a.tif" with the raw format throws and is not
  // written as a raw file with a misleading name.
  if (std::find(told.begin(), told.end(), *named) == told.end()) {
    throw std::invalid_argument(name + ": the extension " + extension + " is of the format " +
                                Raster::FormatName(told.front()) + ", not " +
                                Raster::FormatName(*named));
  }
  return *named;
}

}  // namespace

Raster::Format FormatForName(const std::string& fileName, Kind kind,
                             std::optional<Raster::Format> named) {
  if (kind != Kind::Normal) return ExtensionFormat(fileName, kind, named);
  // A normal map's 16-bit formats go by the names of the heights'
  using Raster::Format;
  // The three-channel formats are not in the extension table, so they are swapped for the height
  // formats with the same extensions, checked, and translated back by NormalFormat. "n.tif" with
  // the RGB 16-bit TIFF goes in as a float TIFF, matches ".tif", and comes out as the RGB TIFF
  // again.
  if (named == Format::Rgb16Png) named = Format::Png16;
  if (named == Format::Rgb16Tiff) named = Format::Float32Tiff;
  // Passing the colour kind makes a plain ".png" mean 8-bit RGB for normals; the height kind would
  // make it 16-bit.
  const Format f = ExtensionFormat(fileName, Kind::Color, named);
  return NormalFormat(fs::path(fileName).filename().string(),
                      f == Format::Float32Cog && !named ? Format::Float32Tiff : f);
}

// Throws at the first rule the request breaks, without touching a file. Code further on does not
// repeat these tests: halving the width, dividing by the tile counts and indexing tiles all count
// on them.
void CheckMapRequest(const MapRequest& r) {
  auto fail = [](const std::string& message) { throw std::invalid_argument(message); };
  if (r.projection == Projection::Equirect) {
    if (r.width < MinEquirectWidth || r.width > MaxEquirectWidth || r.width % 2 != 0) {
      fail("an equirect map is " + std::to_string(MinEquirectWidth) + " to " +
           std::to_string(MaxEquirectWidth) + " cells wide, an even number: not " +
           std::to_string(r.width));
    }
  } else if (r.width < MinCubeSide || r.width > MaxCubeSide) {
    fail("a cube face is " + std::to_string(MinCubeSide) + " to " + std::to_string(MaxCubeSide) +
         " cells a side: not " + std::to_string(r.width));
  }
  if (r.octaves && (*r.octaves < MinMapOctaves || *r.octaves > MaxMapOctaves)) {
    fail("octaves: " + std::to_string(MinMapOctaves) + " to " + std::to_string(MaxMapOctaves) +
         ", not " + std::to_string(*r.octaves));
  }
  // The rules below test the resolved format, so a default chosen by MapFormat is held to the same
  // limits as a named one.
  const Raster::Format format = MapFormat(r);
  const bool normalFormat = format == Raster::Format::RgbPng || Raster::IsRgb16(format);
  if (r.kind == Kind::Normal && !normalFormat) {
    fail(std::string("a normal map is written as png, png16 or tif, not ") +
         Raster::FormatName(format));
  }
  if (r.kind != Kind::Normal && Raster::IsRgb16(format)) {
    fail(std::string("three 16-bit channels (") + Raster::FormatName(format) +
         ") are a normal map's format");
  }
  if (r.kind == Kind::Height && Raster::IsColor(format)) {
    fail(std::string("a height map is written as png16, tif, cog or r16, not ") +
         Raster::FormatName(format));
  }
  if (r.kind == Kind::Color && !Raster::IsColor(format)) {
    fail(std::string("a color map is written as png, not ") + Raster::FormatName(format));
  }
  if (r.kind == Kind::Masks && format != Raster::Format::Float32Tiff &&
      format != Raster::Format::Float32Cog && format != Raster::Format::RgbPng) {
    fail(std::string("a masks map is written as tif, cog or png (one PNG a mask), not ") +
         Raster::FormatName(format));
  }
  if (format == Raster::Format::GrayPng) {
    fail("png8 is the format of one mask's PNG: ask for a masks map as png");
  }
  if (r.kind == Kind::Masks && !r.units.metres) {
    fail("a masks map gives depths in metres: units unit applies to height maps only");
  }
  if (r.kind == Kind::Masks && r.warped) {
    fail("a masks map is equirect or cube, not " + WarpedName(*r.warped));
  }
  if (r.relief && r.kind != Kind::Color) fail("relief shading applies to color maps only");
  if (r.seaFloor && !r.relief && r.kind != Kind::Normal) {
    fail("the sea floor's light applies to relief colours and normal maps only");
  }
  if (r.kind == Kind::Normal) {
    if (!r.units.metres) fail("a normal map's slopes are of metres, not of heights 0..1");
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too. The test of the orthographic centre below works the same way.
    if (!(r.exaggeration >= 0.0 && r.exaggeration <= MaxNormalExaggeration)) {
      fail("exaggeration: 0 to " + ShortNumber(MaxNormalExaggeration) + ", not " +
           ShortNumber(r.exaggeration));
    }
    if (r.space == NormalSpace::Object && r.directX) {
      fail("the DirectX convention applies to tangent-space normals only");
    }
    if (r.warped) fail("normal maps are equirect or cube maps");
  } else {
    if (r.kind == Kind::Color && r.units != HeightUnits{}) {
      fail("units and ranges of heights apply to masks, normal and height maps only");
    }
    // Options that would have no effect are refused rather than ignored, which is why the defaults
    // are compared here: exaggeration 1, tangent space and the y axis not flipped.
    if (r.exaggeration != 1.0 || r.space != NormalSpace::Tangent || r.directX) {
      fail("exaggeration, space and convention apply to normal maps only");
    }
  }
  if (r.units.range) CheckReliefRange(*r.units.range);
  const bool tiff = format == Raster::Format::Float32Tiff || format == Raster::Format::Float32Cog ||
                    format == Raster::Format::Rgb16Tiff;
  if (r.codec && !tiff) fail("a codec applies to tif and cog maps only");
  if (r.level) {
    const Raster::Codec codec = MapCodec(r);
    // The allowed levels depend on the format and, for TIFFs, on the codec, so the resolved codec
    // is used. An upper limit of 0 stands for no levels at all.
    const auto [lo, hi] = Raster::LevelRange(format, codec);
    const std::string what = std::string(Raster::FormatName(format)) +
                             (tiff ? std::string(" ") + Raster::CodecName(codec) : "");
    if (hi == 0) fail(what + " takes no compression level");
    if (*r.level < lo || *r.level > hi) {
      fail(what + " compression levels are " + std::to_string(lo) + " to " + std::to_string(hi) +
           ", not " + std::to_string(*r.level));
    }
  }
  // The number of tiles is also capped by the grid's own cells, so that no tile comes out with
  // zero columns or rows.
  const int across = std::min(MaxTiles, GridWidth(r));
  const int down = std::min(MaxTiles, GridHeight(r));
  if (r.tilesX < 1 || r.tilesX > across || r.tilesY < 1 || r.tilesY > down) {
    fail("tiles: 1 to " + std::to_string(across) + " across and 1 to " + std::to_string(down) +
         " down, not " + std::to_string(r.tilesX) + "," + std::to_string(r.tilesY));
  }
  if (r.tile && (r.tile->first < 0 || r.tile->first >= r.tilesX || r.tile->second < 0 ||
                 r.tile->second >= r.tilesY)) {
    fail("tile " + std::to_string(r.tile->first) + "," + std::to_string(r.tile->second) +
         " outside the tiles 0.." + std::to_string(r.tilesX - 1) + ",0.." +
         std::to_string(r.tilesY - 1));
  }
  // A request for mosaics alone needs a mosaic in its plan, and PlanGrids makes one only when
  // there are several tiles and no single one is picked.
  if (r.mosaicOnly && (r.tile || r.tilesX * r.tilesY == 1)) {
    fail("a mosaic is made of all the tiles of more than one");
  }
  if (r.earthCrs && (r.projection != Projection::Equirect || r.warped)) {
    fail("--crs earth labels equirect maps only");
  }
  if (r.warped) {
    const WarpedProjection& w = *r.warped;
    if (r.projection != Projection::Equirect) fail("a warped map is made from an equirect one");
    if (r.tilesX * r.tilesY > 1) fail(WarpedName(w) + " maps are made whole, without tiles");
    if (w.warp == Warp::Orthographic && r.width > MaxOrthographicWidth) {
      fail("an orthographic map is 512 to " + std::to_string(MaxOrthographicWidth) +
           " cells wide: not " + std::to_string(r.width));
    }
    if (!(std::fabs(w.lon) <= 180.0 && std::fabs(w.lat) <= 90.0)) {
      fail("orthographic centre: longitude -180..180 and latitude -90..90");
    }
  }
}

double ReliefExaggeration(const PlanetRec& planet, const MapRequest& r) {
  // The relief's normal tilts by k times the step of 0..1 over one cell; the
  // metres tilt by that step times span over the cell's metres
  const ReliefRange range = UnitsRange(planet, r.units);
  // Metres along the equator for one cell: the angle of a cell in radians times the radius in
  // metres.
  const double cellMetres = 2.0 * std::numbers::pi / EquatorCells(r) * planet.Radius * 1000.0;
  // With a slope scale of 2, cells of 1000 metres and a range of 20000 metres, the relief is
  // exaggerated 2 * 1000 / 20000 = 0.1 times.
  const double e = MapShading::SlopeScale(EquivalentExtent(planet, r)) * cellMetres /
                   (range.high - range.low);
  // A quotient that is infinite or not a number becomes 0, so the metadata always gets a finite
  // figure.
  return std::isfinite(e) ? e : 0.0;
}

// The planet's circumference in kilometres times 200, shared among the cells of the equator. For a
// radius of 6371 and 4000 cells it is about 2001.5, and twice the cells give half of that. Octaves
// and shading both take it from here, so they stay in step.
double EquivalentExtent(const PlanetRec& planet, const MapRequest& r) {
  return 2.0 * std::numbers::pi * planet.Radius * 200.0 / EquatorCells(r);
}

int DefaultOctaves(const PlanetRec& planet, const MapRequest& r) {
  return OctaveCount(EquivalentExtent(planet, r));
}

// Code that needs the octaves should call this and not read the request, whose count may be empty.
int MapOctaves(const PlanetRec& planet, const MapRequest& r) {
  return r.octaves ? *r.octaves : DefaultOctaves(planet, r);
}

// Lists the files WriteMap would make, from the same plan, so the two cannot disagree on names. It
// throws for a bad request, as WriteMap does. With mosaicOnly the tiles are left out, since they
// are read and not written.
std::vector<std::string> MapFiles(const std::string& fileName, const MapRequest& r) {
  CheckMapRequest(r);
  const Plan plan = MakePlan(fileName, r);
  std::vector<std::string> names;
  if (!r.mosaicOnly) {
    for (const Plan::Raster& raster : plan.rasters) names.push_back(raster.name);
  }
  for (const Plan::Mosaic& mosaic : plan.mosaics) names.push_back(mosaic.name);
  return names;
}

MapPart TilePart(const MapRequest& r, CubeFace face, int i, int j) {
  // The products below are formed in 64 bits, since a tile index times a grid's width could
  // outgrow an int.
  const long long w = GridWidth(r), h = GridHeight(r);
  // Each edge is rounded down from the same formula, and a tile's size is the next tile's start
  // minus its own. Ten columns in three tiles start at 0, 3 and 6 and are 3, 3 and 4 wide, so
  // tiles meet without gaps or overlaps even when the division is not exact.
  const auto column = static_cast<int>(i * w / r.tilesX);
  const auto row = static_cast<int>(j * h / r.tilesY);
  return MapPart{face, column, row, static_cast<int>((i + 1) * w / r.tilesX) - column,
                 static_cast<int>((j + 1) * h / r.tilesY) - row};
}

// Sets up the noise and the shading for the request's cell size. The mask and slope helpers exist
// only for their own kinds, and FillCells tells a masks map by whether `masks_` holds a value. The
// request is expected to have passed CheckMapRequest.
MapSampler::MapSampler(const MapRequest& request, const PlanetRec& planet,
                       const Exec::Execution& exec)
    : request_(request),
      planet_(planet),
      exec_(exec),
      heights_(planet, MapOctaves(planet, request), exec),
      shading_(planet, EquivalentExtent(planet, request),
               2.0 * std::numbers::pi / EquatorCells(request), request.seed, request.seaFloor) {
  if (request.kind == Kind::Masks) {
    masks_.emplace(planet, UnitsRange(planet, request.units), shading_.CellAngle());
  }
  if (request.kind == Kind::Normal) {
    slopes_.emplace(UnitsRange(planet, request.units), planet.Radius * 1000.0,
                    SeaLevelHeight(planet), 2.0 * std::numbers::pi / EquatorCells(request),
                    request.exaggeration, request.seaFloor);
  }
}

// Must mirror the loops FillCells runs, because progress is a share of this sum. A band of 100
// albedo rows counts 101 for the heights and 100 for the pixels, 201 in all; a relief band counts
// 100.
long long MapSampler::LoopRows(const MapRequest& r, int rows) {
  // Albedo: the heights of one row more (the lower neighbours), then the
  // pixels; relief: each row's heights and pixels at once
  return (r.kind == Kind::Color && !r.relief) || r.kind == Kind::Masks ? 2LL * rows + 1 : rows;
}

// Per worker: the five points of each cell (the cell's direction, then
// the points around it: east, west, north, south) and their heights.
struct MapSampler::ReliefScratch {
  // Each array holds n values for the cells themselves, then n for the points to the east, and so
  // on. The arrays are kept between rows, so a worker does not allocate for each one.
  std::vector<double> x, y, z, h;
  MapHeights::Scratch heights;
};

// Computes the heights for n cells and their four neighbours in a single call. The results stay in
// s.h for the caller to read by fifths.
void MapSampler::AroundHeights(const double* x, const double* y, const double* z, std::size_t n,
                               ReliefScratch& s) const {
  s.x.resize(5 * n);
  s.y.resize(5 * n);
  s.z.resize(5 * n);
  s.h.resize(5 * n);
  for (std::size_t i = 0; i < n; ++i) {
    const Vector3D d{x[i], y[i], z[i]};
    const MapShading::Around a = shading_.PointsAround(d);
    // The order here fixes which fifth of s.h holds what. ReliefPixels and Normals read it by
    // position, so it cannot change alone.
    const Vector3D points[5] = {d, a.east, a.west, a.north, a.south};
    for (std::size_t k = 0; k < 5; ++k) {
      // With n = 10, the western neighbour of cell 3 is at 2 * 10 + 3 = 23.
      s.x[k * n + i] = points[k].x;
      s.y[k * n + i] = points[k].y;
      s.z[k * n + i] = points[k].z;
    }
  }
  heights_.Heights(exec_, s.x.data(), s.y.data(), s.z.data(), s.h.data(), 5 * n, s.heights);
}

void MapSampler::ReliefPixels(const double* x, const double* y, const double* z, std::size_t n,
                              std::uint8_t* rgb, ReliefScratch& s) const {
  AroundHeights(x, y, z, n, s);
  for (std::size_t i = 0; i < n; ++i) {
    const PixelRGB px = shading_.ReliefPixel(Vector3D{x[i], y[i], z[i]}, s.h[i], s.h[n + i],
                                             s.h[2 * n + i], s.h[3 * n + i], s.h[4 * n + i]);
    rgb[3 * i] = px.R;
    rgb[3 * i + 1] = px.G;
    rgb[3 * i + 2] = px.B;
  }
}

// Gives one unpacked normal, three doubles, for each cell; turning them into bytes or words is
// left to FillCells. The slope comes from the four neighbours, and the cell's own height is not
// used.
void MapSampler::Normals(const double* x, const double* y, const double* z, std::size_t n,
                         CubeFace face, double* xyz, ReliefScratch& s) const {
  AroundHeights(x, y, z, n, s);
  const bool cube = request_.projection == Projection::Cube;
  const bool object = request_.space == NormalSpace::Object;
  for (std::size_t i = 0; i < n; ++i) {
    const Vector3D d{x[i], y[i], z[i]};
    const Vector3D local = slopes_->Local(s.h[n + i], s.h[2 * n + i], s.h[3 * n + i], s.h[4 * n + i]);
    // Object normals are expressed in the planet's frame and need the cell's direction. Tangent
    // normals follow the image's axes, which on a cube face are turned against east and north by
    // an angle that varies from cell to cell; an equirectangular map needs no turn.
    Vector3D v = object ? ObjectNormal(local, d)
                        : TangentNormal(local, cube ? CubeTurnAt(face, d) : CubeTurn{});
    // Subtracting from zero instead of negating keeps a zero y at plain 0; a minus sign would make
    // it -0.
    if (request_.directX) v.y = 0.0 - v.y;
    xyz[3 * i] = v.x;
    xyz[3 * i + 1] = v.y;
    xyz[3 * i + 2] = v.z;
  }
}

// Runs the row code with a batch of one, so a single lookup agrees with the map's cells. It
// allocates working memory on every call and is not meant for whole rows.
Vector3D MapSampler::NormalAt(const Vector3D& d, CubeFace face) const {
  ReliefScratch scratch;
  double xyz[3];
  Normals(&d.x, &d.y, &d.z, 1, face, xyz, scratch);
  return Vector3D{xyz[0], xyz[1], xyz[2]};
}

PixelRGB MapSampler::ReliefPixelAt(const Vector3D& d) const {
  ReliefScratch scratch;
  std::uint8_t rgb[3];
  ReliefPixels(&d.x, &d.y, &d.z, 1, rgb, scratch);
  return PixelRGB{rgb[0], rgb[1], rgb[2]};
}

void MapSampler::Fill(const MapPart& part, Raster::RowBand& band,
                      Exec::RowPasses* passes) const {
  // -1 asks for all the masks of a masks map, and has no meaning for the other kinds.
  FillCells(part, band, -1, passes);
}

void MapSampler::FillMask(const MapPart& part, Raster::RowBand& band, int mask,
                          Exec::RowPasses* passes) const {
  // Refuses a sampler made for another kind as well as an index out of range, before `masks_` is
  // dereferenced or indexed.
  if (!masks_ || mask < 0 || mask >= MaskCount) throw std::invalid_argument("no such mask");
  FillCells(part, band, mask, passes);
}

// Fills one band of a part, with one branch for each kind of map. Heights, normals and relief need
// a single loop, since each row stands alone; albedo and masks need two, because a cell also looks
// at its right and lower neighbours.
void MapSampler::FillCells(const MapPart& part, Raster::RowBand& band, int mask,
                           Exec::RowPasses* passes) const {
  const bool masks = masks_.has_value();
  const bool color = request_.kind == Kind::Color || masks;
  // Masks take this path too: they come from the same ground cover as albedo, and CheckMapRequest
  // allows relief for colour maps only.
  const bool albedo = color && !request_.relief;
  // Albedo needs the heights of the next column and row too
  const int columns = part.width + (albedo ? 1 : 0);
  const int rows = band.rowCount + (albedo ? 1 : 0);
  // The band counts rows from the top of its part, while the grid wants rows of the whole map. The
  // same absolute row makes a tile equal to that piece of an untiled map.
  const long long firstRow = static_cast<long long>(part.row) + band.firstRow;
  // The grid covers the extra column when there is one, so directions beyond the part's right edge
  // come from the same source as those inside it.
  const MapGrid grid(request_.projection, part.face, request_.width, part.column, columns);
  const std::size_t n = static_cast<std::size_t>(columns);

  // Per worker: the directions of two rows and the heights' working memory
  struct Scratch {
    std::vector<double> x, y, z, xBelow, yBelow, zBelow;
    MapHeights::Scratch heights;
    ReliefScratch relief;
  };
  // Relief: the heights of five points a cell
  const long long noiseWork = static_cast<long long>(columns) * heights_.Octaves() *
                              (request_.relief || request_.kind == Kind::Normal ? 5 : 1);
  // The loops below may use different numbers of workers, so there is scratch for the larger one.
  // Workers index this array without a check.
  std::vector<Scratch> scratch(
      static_cast<std::size_t>(std::max(Exec::RowWorkers(exec_, rows, noiseWork),
                                        Exec::RowWorkers(exec_, band.rowCount, columns))));
  auto directions = [&](Scratch& s, long long row, bool below) {
    std::vector<double>& x = below ? s.xBelow : s.x;
    std::vector<double>& y = below ? s.yBelow : s.y;
    std::vector<double>& z = below ? s.zBelow : s.z;
    x.resize(n);
    y.resize(n);
    z.resize(n);
    grid.RowDirections(row, x.data(), y.data(), z.data());
  };
  // Hands each loop its share of the progress. The row counts passed must add up to LoopRows for
  // the band; without progress or cancellation the loops get null.
  auto next = [&](int loopRows) { return passes != nullptr ? passes->Next(loopRows) : nullptr; };

  if (request_.kind == Kind::Height) {
    Exec::ParallelRows(exec_, rows, noiseWork, [&](int r, int worker) {
      Scratch& s = scratch[static_cast<std::size_t>(worker)];
      directions(s, firstRow + r, false);
      // Rows go straight into the band. That works because no extra column is added for this kind,
      // so n is also the band's width.
      heights_.Heights(exec_, s.x.data(), s.y.data(), s.z.data(),
                       band.heights.data() + static_cast<std::size_t>(r) * n, n, s.heights);
    }, next(rows));
    return;
  }

  if (request_.kind == Kind::Normal) {
    std::vector<std::vector<double>> normals(scratch.size());
    Exec::ParallelRows(exec_, rows, noiseWork, [&](int r, int worker) {
      Scratch& s = scratch[static_cast<std::size_t>(worker)];
      std::vector<double>& xyz = normals[static_cast<std::size_t>(worker)];
      xyz.resize(3 * n);
      directions(s, firstRow + r, false);
      Normals(s.x.data(), s.y.data(), s.z.data(), n, part.face, xyz.data(), s.relief);
      const std::size_t first = static_cast<std::size_t>(r) * n * 3;
      for (std::size_t k = 0; k < 3 * n; ++k) {
        // The writer provides one of two buffers, and an empty 16-bit one means the map is written
        // in 8 bits.
        if (band.rgb16.empty()) {
          band.rgb[first + k] = NormalByte(xyz[k]);
        } else {
          band.rgb16[first + k] = NormalWord(xyz[k]);
        }
      }
    }, next(rows));
    return;
  }

  // What remains without albedo is relief, which samples its own neighbours and so needs no
  // heights shared between rows.
  if (!albedo) {
    Exec::ParallelRows(exec_, rows, noiseWork, [&](int r, int worker) {
      Scratch& s = scratch[static_cast<std::size_t>(worker)];
      directions(s, firstRow + r, false);
      ReliefPixels(s.x.data(), s.y.data(), s.z.data(), n,
                   band.rgb.data() + static_cast<std::size_t>(r) * n * 3, s.relief);
    }, next(rows));
    return;
  }

  // One row and one column larger than the band: for 100 rows of 50 cells it holds 101 rows of 51.
  std::vector<double> heights(static_cast<std::size_t>(rows) * n);
  Exec::ParallelRows(exec_, rows, noiseWork, [&](int r, int worker) {
    Scratch& s = scratch[static_cast<std::size_t>(worker)];
    directions(s, firstRow + r, false);
    heights_.Heights(exec_, s.x.data(), s.y.data(), s.z.data(),
                     heights.data() + static_cast<std::size_t>(r) * n, n, s.heights);
  }, next(rows));

  const int key = GridKey(request_, part.face);
  // This must be a second loop, begun after the first has ended. A row reads the heights of the
  // row below it, which another worker may have computed.
  Exec::ParallelRows(exec_, band.rowCount, columns, [&](int r, int worker) {
    Scratch& s = scratch[static_cast<std::size_t>(worker)];
    directions(s, firstRow + r, false);
    directions(s, firstRow + r + 1, true);
    const double* h = heights.data() + static_cast<std::size_t>(r) * n;
    // For the band's last row this is the extra row. It is computed again as the first row of the
    // next band, so bands do not depend on one another.
    const double* hBelow = h + n;
    // The output is as wide as the part, while the heights are one column wider, so the two need
    // different row offsets.
    const std::size_t rowStart = static_cast<std::size_t>(r) * part.width;
    std::uint8_t* rgb = band.rgb.empty() ? nullptr : band.rgb.data() + rowStart * 3;
    const std::size_t cells = static_cast<std::size_t>(band.rowCount) * part.width;
    // Stops before the extra column, which serves only as the last cell's right neighbour.
    for (std::size_t j = 0; j + 1 < n; ++j) {
      const Vector3D d{s.x[j], s.y[j], s.z[j]};
      const Vector3D right{s.x[j + 1], s.y[j + 1], s.z[j + 1]};
      const Vector3D below{s.xBelow[j], s.yBelow[j], s.zBelow[j]};
      // The key, row and column name the cell within the whole map and not within the tile or
      // band, so random draws tied to a cell stay the same however the map is split.
      const MapShading::AlbedoCell cell =
          shading_.AlbedoCover(h[j], h[j + 1], hBelow[j], d, right, below, key, firstRow + r,
                               part.column + static_cast<long long>(j));
      if (masks) {
        const std::array<float, MaskCount> v = masks_->Values(cell, h[j]);
        if (mask >= 0) {
          // A PNG of one mask is a single channel and goes into the band's height buffer, as a
          // level rather than the mask's own value.
          band.heights[rowStart + j] = masks_->Level(mask, v[static_cast<std::size_t>(mask)]);
        } else {
          // Masks lie one whole plane after another. In a band of 2 rows by 3 columns a plane has
          // 6 cells, so mask 2 at row 1, column 1 is at 2 * 6 + 3 + 1 = 16.
          for (std::size_t k = 0; k < v.size(); ++k) band.values[k * cells + rowStart + j] = v[k];
        }
      }
      if (rgb == nullptr) continue;
      const PixelRGB px = shading_.AlbedoPixel(cell, h[j]);
      rgb[3 * j] = px.R;
      rgb[3 * j + 1] = px.G;
      rgb[3 * j + 2] = px.B;
    }
  }, next(band.rowCount));
}

namespace {

// A warped map: the equirectangular map of WarpSourceWidth, warped.
void WriteWarpedMap(const std::string& fileName, const MapRequest& request,
                    const PlanetRec& planet, const Exec::Execution& exec,
                    const Exec::RowControl* control) {
  // The source is the same request without the warp and with its own width. Left in, the warp
  // would put the warped projection's name into the source's metadata.
  MapRequest source = request;
  source.warped.reset();
  source.width = WarpSourceWidth(request, planet);
  // The octaves follow from the source's cells and are then fixed, so the sampler and both
  // descriptions use one number.
  source.octaves = MapOctaves(planet, source);
  MapRequest named = request;  // the metadata: the source's octaves
  named.octaves = source.octaves;

  const double radius = planet.Radius * 1000.0;
  const std::string proj = WarpedProj(*request.warped, radius);
  const std::array<double, 2> half = Raster::ProjectedHalfExtent(proj, radius);
  Raster::RasterDescription d;
  d.width = request.width;
  // The height keeps cells square by following the projection's outline: Mollweide is half as high
  // as it is wide, so 1000 columns get 500 rows. The orthographic disc is set to a square
  // directly, free of rounding, and the height is never below one row.
  d.height = request.warped->warp == Warp::Orthographic
                 ? request.width
                 : std::max(1, static_cast<int>(std::lround(request.width * half[1] / half[0])));
  d.format = MapFormat(request);
  d.mask = true;
  d.sphereRadius = radius;
  // The six numbers are in GDAL's order: left edge, cell width, 0, top edge, 0, cell height. The
  // height is negative because rows run downwards from the top, and the map's centre lies at 0,0.
  d.projected = Raster::RasterDescription::Projected{
      proj, {-half[0], 2.0 * half[0] / d.width, 0.0, half[1], 0.0, -2.0 * half[1] / d.height}};
  d.metadata = MapMetadata(planet, named, CubeFace::PosX, std::nullopt);
  // The metadata's width is the warped map's, so the width of the source is recorded as an item of
  // its own.
  d.metadata.push_back({MetadataEquirectWidth, std::to_string(source.width)});
  // The warped cells are the source's heights 0..1, written in the request's units
  if (request.kind == Kind::Height) DescribeHeightUnits(d, planet, request.units);
  d.compression = MapCompression(request, exec.threads);

  const MapPart part = TilePart(source, CubeFace::PosX, 0, 0);
  long long total = 0;
  // Progress counts the sampling of the source; the warp itself adds no rows.
  ForEachBand(part, [&](int rows) { total += MapSampler::LoopRows(source, rows); });
  Exec::RowPasses passes(control, total);
  std::optional<MapSampler> sampler;
  Raster::WriteWarped(fileName, d, Describe(planet, source, part, std::nullopt, exec.threads),
                      [&](Raster::RowBand& band) {
                        // The sampler is built when the first band is asked for, after the writer
                        // has begun, and is then kept for the later ones.
                        if (!sampler) sampler.emplace(source, planet, exec);
                        sampler->Fill(part, band, &passes);
                      });
}

}  // namespace

void WriteMap(const std::string& fileName, const MapRequest& request, const PlanetRec& planet,
              const Exec::Execution& exec, const Exec::RowControl* control) {
  CheckMapRequest(request);
  const Plan plan = MakePlan(fileName, request);
  // Writes one mosaic. `place` turns a final name into the path where the file is being made,
  // which differs when files are staged; it is applied to the tiles and the mosaic alike, so they
  // lie beside each other in either case.
  auto mosaicOf = [&](const Plan::Mosaic& mosaic, auto&& place) {
    const MapPart whole{mosaic.face, 0, 0, GridWidth(request), GridHeight(request)};
    std::vector<Raster::MosaicTile> tiles;
    for (const std::size_t k : mosaic.tiles) {
      const Plan::Raster& tile = plan.rasters[k];
      std::string name = place(tile.name);
      // A mosaic cannot refer to bare raw cells, so it names the header that describes them.
      if (MapFormat(request) == Raster::Format::Raw16) name = Raster::Raw16HeaderName(name);
      tiles.push_back({name, tile.part.column, tile.part.row});
    }
    Raster::WriteMosaic(place(mosaic.name),
                        Describe(planet, request, whole, std::nullopt, 1, mosaic.mask), tiles);
  };
  // Stands before the branches so that warped maps and mosaics of old tiles are checked as well.
  CheckGeoreferencing(planet, request);
  // A planet whose heights have no range in metres fails before any file
  if (request.kind != Kind::Color && request.units.metres) UnitsRange(planet, request.units);
  if (request.warped) {
    WriteWarpedMap(fileName, request, planet, exec, control);
    return;
  }
  if (request.mosaicOnly) {
    // Tiles made elsewhere, each checked against the request before any
    // mosaic is written; then each mosaic written in place beside them
    for (const Plan::Mosaic& mosaic : plan.mosaics) {
      for (const std::size_t k : mosaic.tiles) {
        const Plan::Raster& tile = plan.rasters[k];
        // The full check of the tiles is a loop of its own, so a bad tile of the last mosaic is
        // found before the first one is written.
        CheckTile(tile.name, Describe(planet, request, tile.part, tile.tile, 1, tile.mask));
      }
    }
    for (const Plan::Mosaic& mosaic : plan.mosaics) {
      mosaicOf(mosaic, [](const std::string& name) { return name; });
    }
    return;
  }

  // Progress over every loop of every band of every raster
  std::optional<MapSampler> sampler;
  long long total = 0;
  for (const Plan::Raster& raster : plan.rasters) {
    // The total has to be complete before the passes are made, so the bands are walked once here
    // without computing anything.
    ForEachBand(raster.part, [&](int rows) { total += MapSampler::LoopRows(request, rows); });
  }
  Exec::RowPasses passes(control, total);

  auto write = [&](auto&& place) {
    for (const Plan::Raster& raster : plan.rasters) {
      // Failures name the file as the caller will know it, not its place
      // while it is made
      const std::string at = place(raster.name);
      try {
        Raster::WriteRaster(
            at, Describe(planet, request, raster.part, raster.tile, exec.threads, raster.mask),
            [&](Raster::RowBand& band) {
              // Made once the first file is reserved
              if (!sampler) sampler.emplace(request, planet, exec);
              // Only PNGs of single masks carry an index; a TIFF of masks has -1 and gets its
              // bands together from Fill.
              if (raster.mask >= 0) {
                sampler->FillMask(raster.part, band, raster.mask, &passes);
              } else {
                sampler->Fill(raster.part, band, &passes);
              }
            });
      } catch (const FileError& e) {
        // When the file is made under its final name, the message is already right and the
        // exception goes on unchanged.
        if (at == raster.name) throw;
        std::string reason = e.Reason();
        // The reason may quote the staged path, so each occurrence is replaced by the name the
        // caller asked for.
        for (std::size_t k; (k = reason.find(at)) != std::string::npos;)
          reason.replace(k, at.size(), raster.name);
        throw FileError(raster.name, reason);
      }
    }
    // Mosaics come after the rasters, so the tiles they name are already complete.
    for (const Plan::Mosaic& mosaic : plan.mosaics) mosaicOf(mosaic, place);
  };
  // A single file, such as an untiled equirectangular map or one tile of it, is written under its
  // own name without a staging folder. A cube map without a picked tile and a masks map as PNGs
  // have several and go on below.
  if (plan.rasters.size() + plan.mosaics.size() == 1) {
    write([](const std::string& name) { return name; });
    return;
  }
  // Several files are made in the folder and moved only after `write` has returned. An exception
  // from any of them skips the move, so the target never gets part of a set because one file
  // failed to be made.
  StagingFolder staging(fileName);
  write([&](const std::string& name) { return staging.Place(name); });
  staging.MoveIntoPlace();
}

}  // namespace Maps
