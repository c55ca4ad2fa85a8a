/*
 * Settles what a request for a whole-planet map means before a cell is computed: the size of its
 * grid, its file format and codec, the names and cell ranges of its files, and whether it can be
 * made. MapFormat, MapCodec and MapOctaves fill in what the request leaves open, and the checks
 * and the plan read those values through them. CheckMapRequest throws on the first rule broken;
 * MapFiles runs it before MakePlan, whose divisions by the tile counts rely on it. MakePlan lists
 * the rasters and mosaics through PlanGrids, which takes each raster's cells from TilePart. No
 * state is kept between calls.
 */
#include "maps/MapRequest.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <stdexcept>

#include "formats/RasterMetadata.h"
#include "maps/MapColor.h"
#include "maps/MapGeometry.h"
#include "maps/MapMasks.h"
#include "maps/MapNormals.h"

namespace Maps {

using namespace UnitPlanet;
using namespace Terrain;
using Raster::ShortestText;
namespace fs = std::filesystem;

int GridWidth(const MapRequest& r) { return r.width; }
// An equirect map spans 360 by 180 degrees with square cells, so it is half as high as wide (4096
// gives 2048); a cube face is square. CheckMapRequest refuses an odd equirect width, so the
// halving loses nothing.
int GridHeight(const MapRequest& r) {
  return r.projection == Projection::Equirect ? r.width / 2 : r.width;
}

// The equator crosses four of a cube's faces, each `width` cells across, so a cube of side 1000
// counts as an equirect map 4000 wide. Cell sizes and octaves are worked out from this number,
// which keeps the two projections comparable.
double EquatorCells(const MapRequest& r) {
  return r.projection == Projection::Equirect ? r.width : 4.0 * r.width;
}

// True when the masks do not go in one file: asked for as RgbPng, they become one grey PNG for
// each mask. FileFormat and MakePlan both ask this, so a file's format and its name cannot
// disagree.
bool MaskPngs(const MapRequest& r) {
  return KindEntry(r.kind).cells == KindCells::Values && MapFormat(r) == Raster::Format::RgbPng;
}

// A list kept by hand: a new PNG format has to be added here too.
bool IsPngFormat(Raster::Format f) {
  using Raster::Format;
  return f == Format::Png16 || f == Format::RgbPng || f == Format::Rgb16Png ||
         f == Format::RgbaPng || f == Format::GrayPng;
}

// An index outside the masks is spelled "?", so a bad request can still be printed.
// CheckMapRequest relies on that: it passes this text to ChannelsNamed, which refuses "?" as no
// mask's name.
std::string ChannelsText(const std::array<int, 4>& channels) {
  std::string text;
  for (const int c : channels) {
    if (!text.empty()) text += ",";
    text += c >= 0 && c < MaskCount ? MaskNames[static_cast<std::size_t>(c)] : "?";
  }
  return text;
}

// Reads exactly four mask names with commas between them and no spaces; null for too few, an
// unknown name or a repeated one. The result holds indices into MaskNames.
std::optional<std::array<int, 4>> ChannelsNamed(const std::string& text) {
  std::array<int, 4> channels{};
  std::size_t at = 0;
  for (std::size_t k = 0; k < channels.size(); ++k) {
    // The last name takes all the text left, so with a fifth name given it becomes "c,d", which is
    // no mask's name, and the text is refused.
    const std::size_t end = k + 1 < channels.size() ? text.find(',', at) : text.size();
    if (end == std::string::npos) return std::nullopt;
    const std::string name = text.substr(at, end - at);
    // The masks of every map (a splat map has no water)
    const auto dryEnd = MaskNames.begin() + DryMaskCount;
    const auto found =
        std::find_if(MaskNames.begin(), dryEnd, [&](const char* n) { return name == n; });
    if (found == dryEnd) return std::nullopt;
    channels[k] = static_cast<int>(found - MaskNames.begin());
    // Comparing with the earlier channels is enough: every pair is met once, when its later member
    // is read.
    for (std::size_t j = 0; j < k; ++j)
      if (channels[j] == channels[k]) return std::nullopt;
    at = end + 1;
  }
  return channels;
}

// Only the dry masks, the same ones ChannelsNamed accepts, so a refusal never offers a name that
// would be refused in turn.
std::string MaskNameList() {
  return ListText(std::vector<std::string>(MaskNames.begin(), MaskNames.begin() + DryMaskCount),
                  "or");
}

// The format of each file written, where MapFormat gives the one asked for. They differ only for
// masks split into grey PNGs.
Raster::Format FileFormat(const MapRequest& r) {
  return MaskPngs(r) ? Raster::Format::GrayPng : MapFormat(r);
}

namespace {

// The grids of a map: the equirectangular one, or the six faces.
std::vector<CubeFace> Grids(const MapRequest& r) {
  if (r.projection == Projection::Cube) return {CubeFaces.begin(), CubeFaces.end()};
  // An equirect map has no face; PosX fills the place so that one loop serves both projections,
  // and PlanGrids leaves it out of the names.
  return {CubeFace::PosX};
}

// OUT = STEM.EXT as STEM + suffix + EXT (or + the given extension).
std::string NameWith(const std::string& fileName, const std::string& suffix) {
  // The folder is kept and only the last extension is split off: out/a.b.png with "_0_1" becomes
  // out/a.b_0_1.png.
  fs::path p(fileName);
  return p.replace_filename(p.stem().string() + suffix + p.extension().string()).string();
}
// `extension` comes with its dot, as in ".vrt".
std::string NameWith(const std::string& fileName, const std::string& suffix,
                     const std::string& extension) {
  fs::path p(fileName);
  return p.replace_filename(p.stem().string() + suffix + extension).string();
}

// Adds the files of one grid set to the plan. Each face gets one whole raster, or the one tile
// asked for, or all its tiles and a mosaic over them. `mask` is the mask the files hold, or -1
// when they are not split by mask.
void PlanGrids(MapPlan& plan, const std::string& fileName, const MapRequest& r, int mask) {
  const bool tiled = r.tilesX * r.tilesY > 1;
  for (const CubeFace face : Grids(r)) {
    const std::string grid =
        r.projection == Projection::Cube ? std::string("_") + CubeFaceSuffix(face) : "";
    // Column first, then row: tile 1,0 of map.tif is map_1_0.tif, with the face's suffix before
    // the numbers for a cube.
    auto tile = [&](int i, int j) {
      const std::string suffix = grid + "_" + std::to_string(i) + "_" + std::to_string(j);
      plan.rasters.push_back({NameWith(fileName, suffix), TilePart(r, face, i, j),
                              std::pair<int, int>(i, j), mask});
    };
    if (!tiled) {
      plan.rasters.push_back(
          {NameWith(fileName, grid), TilePart(r, face, 0, 0), std::nullopt, mask});
    } else if (r.tile) {
      // One tile of a larger map gets the same name and cells as in the full plan, so tiles made
      // in separate runs fit together. No mosaic is planned, since it would refer to tiles this
      // run does not make.
      tile(r.tile->first, r.tile->second);
    } else {
      MapPlan::Mosaic mosaic{NameWith(fileName, grid, ".vrt"), face, {}, mask};
      for (int j = 0; j < r.tilesY; ++j) {
        for (int i = 0; i < r.tilesX; ++i) {
          // The index is taken before tile() appends, so it is that of the raster about to be
          // added. Indices stay valid while plan.rasters grows, as pointers into it would not.
          mosaic.tiles.push_back(plan.rasters.size());
          tile(i, j);
        }
      }
      plan.mosaics.push_back(std::move(mosaic));
    }
  }
}

}  // namespace

// Maps split by mask repeat the whole set of grids and tiles for each mask, with the mask's name
// first in the suffix: map.png gives map_NAME.png, or map_NAME_1_0.png when tiled.
MapPlan MakePlan(const std::string& fileName, const MapRequest& r) {
  MapPlan plan;
  if (!MaskPngs(r)) {
    PlanGrids(plan, fileName, r, -1);
    return plan;
  }
  // Only the number of bands is used, and band k is named MaskNames[k]; the kind's bands therefore
  // have to follow the order of MaskNames.
  const int masks = static_cast<int>(KindBands(KindEntry(r.kind), r.water).size());
  for (int k = 0; k < masks; ++k) {
    PlanGrids(plan, NameWith(fileName, std::string("_") + MaskNames[k]), r, k);
  }
  return plan;
}

namespace {
// Read in both directions, by WarpedName and WarpedNamed, so a name written by one is understood
// by the other.
constexpr std::pair<Warp, const char*> WarpNames[] = {
    {Warp::Mollweide, "mollweide"},
    {Warp::EqualEarth, "equal-earth"},
    {Warp::Robinson, "robinson"},
    {Warp::Orthographic, "orthographic"},
};

}  // namespace

// Gives text that WarpedNamed reads back. Only the orthographic projection carries a centre, as
// orthographic:LON,LAT, longitude first.
std::string WarpedName(const WarpedProjection& p) {
  std::string name;
  for (const auto& [w, n] : WarpNames)
    if (w == p.warp) name = n;
  if (p.warp == Warp::Orthographic) name += ":" + ShortestText(p.lon) + "," + ShortestText(p.lat);
  return name;
}

// Null for an unknown name or a malformed centre. "orthographic" alone is centred on 0,0, and
// "robinson:10,0" is refused because only the orthographic projection takes a centre. The range of
// the centre is left to CheckMapRequest.
std::optional<WarpedProjection> WarpedNamed(const std::string& name) {
  const std::size_t colon = name.find(':');
  const std::string head = name.substr(0, colon);
  for (const auto& [w, n] : WarpNames) {
    if (head != n) continue;
    WarpedProjection p{w, 0.0, 0.0};
    if (colon == std::string::npos) return p;
    if (w != Warp::Orthographic) return std::nullopt;
    // LON,LAT: two finite decimal numbers
    const std::string centre = name.substr(colon + 1);
    const std::size_t comma = centre.find(',');
    if (comma == std::string::npos) return std::nullopt;
    // The whole text has to be used up, so "10x" fails, and so does a latitude with a second comma
    // in it. from_chars also reads "inf" and "nan", hence the test for a finite value.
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

// The PROJ text of the projection on a sphere of `radius` metres.
std::string WarpedProj(const WarpedProjection& p, double radius) {
  // Indexed by the value of Warp, so the order has to be that of the enum; a projection added
  // there needs its entry here at the same place.
  static const char* const names[] = {"moll", "eqearth", "robin", "ortho"};
  std::string proj = std::string("+proj=") + names[static_cast<int>(p.warp)];
  if (p.warp == Warp::Orthographic) {
    proj += " +lat_0=" + ShortestText(p.lat) + " +lon_0=" + ShortestText(p.lon);
  } else {
    proj += " +lon_0=0";
  }
  return proj + " +x_0=0 +y_0=0 +R=" + ShortestText(radius) + " +units=m +no_defs";
}

// A climate is needed by the kinds that show it, by biome colours on a color or masks map, and by
// water whose runoff comes from the climate. Water with a uniform runoff needs none, and a biome
// palette on another kind does not count.
bool MakesClimate(const MapRequest& r) {
  const bool climateKind =
      r.kind == Kind::Temperature || r.kind == Kind::Precipitation || r.kind == Kind::Biome;
  const bool biomeColors =
      (r.kind == Kind::Color || r.kind == Kind::Masks) && r.palette == ColorPalette::Biome;
  return climateKind || biomeColors || (r.water && r.climateRunoff);
}

// The width of the equirect map to warp from, chosen so that its cells at the equator are about as
// large as the warped map's average cell across. A Mollweide map is 2 * sqrt(2) radii from centre
// to edge, so 4096 cells across give 4549.5 cells round the equator, rounded up to 4550.
int WarpSourceWidth(const MapRequest& r, const PlanetRec& planet) {
  const double radius = planet.Radius * 1000.0;
  const std::array<double, 2> half =
      Raster::ProjectedHalfExtent(WarpedProj(r.warped.value_or(WarpedProjection{}), radius), radius);
  // The equator's length in cells of the warped map's size
  const double cells = 2.0 * std::numbers::pi * radius / (2.0 * half[0] / r.width);
  // Rounded up to an even number, as an equirect map's width must be. The clamp comes before the
  // cast, so the value is within int's range when converted.
  const double even = 2.0 * std::ceil(cells / 2.0);
  return static_cast<int>(std::clamp(even, double(MinEquirectWidth), double(MaxEquirectWidth)));
}

// Only plain Float32Tiff defaults to Zstd; a COG gets Deflate like the rest. A compression level
// given without a codec is checked against this default.
Raster::Codec MapCodec(const MapRequest& r) {
  if (r.codec) return *r.codec;
  return MapFormat(r) == Raster::Format::Float32Tiff ? Raster::Codec::Zstd : Raster::Codec::Deflate;
}

const char* KindName(Kind kind) { return KindEntry(kind).name; }
const char* ProjectionName(Projection p) { return p == Projection::Equirect ? "equirect" : "cube"; }

const char* CubeMappingName(CubeMapping m) {
  return m == CubeMapping::Gnomonic ? "gnomonic" : "equiangular";
}

// The first format in a kind's table entry is its default, so the order of that list matters and
// it must not be empty.
Raster::Format MapFormat(const MapRequest& r) {
  if (r.format) return *r.format;
  return KindEntry(r.kind).formats.front().format;
}

namespace {

// A normal map's format for the one named as a height or colour format: its
// 16-bit formats are named as the heights' are.
Raster::Format NormalFormat(const std::string& name, Raster::Format format) {
  using Raster::Format;
  if (format == Format::Png16 || format == Format::Rgb16Png) return Format::Rgb16Png;
  if (format == Format::Float32Tiff || format == Format::Rgb16Tiff) return Format::Rgb16Tiff;
  if (format == Format::RgbPng) return format;
  // Raw16 and Float32Cog are among those that end here: a normal map has three channels, and no
  // COG of them is offered.
  throw std::invalid_argument(name + ": a normal map is written as png, png16 or tif, not " +
                              Raster::FormatName(format));
}

// The format of a map of heights or colours for the name's extension.
Raster::Format ExtensionFormat(const std::string& fileName, Kind kind,
                               std::optional<Raster::Format> named) {
  std::string extension = fs::path(fileName).extension().string();
  // Lowers ASCII letters only, whatever the locale, so MAP.TIF is read as .tif.
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  using Raster::Format;
  // The formats each extension stands for, the kind's first
  std::vector<Format> told;
  if (extension == ".png") {
    // The kind's own first
    told = {Format::RgbPng, Format::Png16};
    // Formats the kind can write move to the front, as told.front() is what a bare .png means:
    // Png16 for a kind that lists it and not RgbPng. The partition is stable, so RgbPng stays
    // first when the kind has both or neither.
    std::stable_partition(told.begin(), told.end(), [&](Format f) {
      const auto formats = KindEntry(kind).formats;
      return std::any_of(formats.begin(), formats.end(),
                         [&](const KindFormat& k) { return k.format == f; });
    });
  } else if (extension == ".tif" || extension == ".tiff") {
    // Without a named format .tif means the plain GeoTIFF; a COG shares the extension and has to
    // be named.
    told = {Format::Float32Tiff, Format::Float32Cog};
  } else if (extension == ".r16") {
    told = {Format::Raw16};
  }
  const std::string name = fs::path(fileName).filename().string();
  // With an extension not known here, a named format decides. Without one, a name with no
  // extension gets the kind's default, and any other extension is refused rather than guessed at.
  if (told.empty()) {
    if (named) return *named;
    if (extension.empty()) return KindEntry(kind).formats.front().format;
    throw std::invalid_argument(name + ": " + extension +
                                " is not a map format's extension (.png, .tif, .tiff or .r16) "
                                "and no format is named");
  }
  if (!named) return told.front();
  if (std::find(told.begin(), told.end(), *named) == told.end()) {
    throw std::invalid_argument(name + ": the extension " + extension + " is of the format " +
                                Raster::FormatName(told.front()) + ", not " +
                                Raster::FormatName(*named));
  }
  return *named;
}

}  // namespace

// ExtensionFormat knows only the formats of heights and colours. Splat, biome and normal maps
// therefore have their own formats swapped for one it knows, and the answer swapped back. Whether
// the kind really writes the result is mostly left to CheckMapRequest.
Raster::Format FormatForName(const std::string& fileName, Kind kind,
                             std::optional<Raster::Format> named) {
  using Raster::Format;
  if (kind == Kind::Splat) {
    // A splat map's formats go by the names of the colours' png and the
    // heights' tif
    if (named == Format::RgbaPng) named = Format::RgbPng;
    // For s.tif with RgbaTiff named, the name becomes Float32Tiff, which fits .tif, and the result
    // turns back into RgbaTiff below. Unswapped, RgbaTiff would be refused as not fitting the
    // extension.
    if (named == Format::RgbaTiff) named = Format::Float32Tiff;
    const Format f = ExtensionFormat(fileName, Kind::Color, named);
    if (f == Format::RgbPng) return Format::RgbaPng;
    if (f == Format::Float32Tiff) return Format::RgbaTiff;
    throw std::invalid_argument(fs::path(fileName).filename().string() +
                                ": a splat map is written as png or tif, not " +
                                Raster::FormatName(f));
  }
  if (kind == Kind::Biome) {
    // A biome map's GeoTIFF of classes goes by the name of the heights'
    if (named == Format::ClassTiff) named = Format::Float32Tiff;
    // Only the GeoTIFF is swapped; a biome map's other formats pass through as they are.
    const Format f = ExtensionFormat(fileName, kind, named);
    return f == Format::Float32Tiff ? Format::ClassTiff : f;
  }
  if (kind != Kind::Normal) return ExtensionFormat(fileName, kind, named);
  // A normal map's 16-bit formats go by the names of the heights'
  if (named == Format::Rgb16Png) named = Format::Png16;
  if (named == Format::Rgb16Tiff) named = Format::Float32Tiff;
  // For n.png with Rgb16Png named, Png16 goes in, fits .png and comes back, and NormalFormat makes
  // it Rgb16Png again.
  const Format f = ExtensionFormat(fileName, Kind::Color, named);
  return NormalFormat(fs::path(fileName).filename().string(),
                      f == Format::Float32Cog && !named ? Format::Float32Tiff : f);
}

// Refuses options that cannot be met and also those that would have no effect, so nothing asked
// for is silently ignored. Only the first broken rule is reported.
void CheckMapRequest(const MapRequest& r) {
  // `fail` does not return, so each check may count on the ones before it having held.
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
  if (r.cube != CubeMapping::Gnomonic && r.projection != Projection::Cube) {
    fail("an equiangular map is a cube map (projection cube), not " +
         std::string(r.warped ? WarpedName(*r.warped) : ProjectionName(r.projection)));
  }
  if (r.octaves && (*r.octaves < MinMapOctaves || *r.octaves > MaxMapOctaves)) {
    fail("octaves: " + std::to_string(MinMapOctaves) + " to " + std::to_string(MaxMapOctaves) +
         ", not " + std::to_string(*r.octaves));
  }
  const Raster::Format format = MapFormat(r);
  const MapKind& kind = KindEntry(r.kind);
  // The kind's own list decides. The separate message for 16-bit RGB tells which kind that format
  // belongs to.
  if (std::none_of(kind.formats.begin(), kind.formats.end(),
                   [&](const KindFormat& f) { return f.format == format; })) {
    if (Raster::IsRgb16(format)) {
      fail(std::string("three 16-bit channels (") + Raster::FormatName(format) +
           ") are a normal map's format");
    }
    fail(std::string("a ") + kind.name + " map is written as " + KindFormatList(kind) +
         kind.formatNote + ", not " + Raster::FormatName(format));
  }
  if (r.water && r.climateRunoff && !r.drainageFile.empty()) {
    fail("a drainage file keeps the drainage of a uniform runoff; it does not go with the "
         "climate's runoff");
  }
  if (r.kind == Kind::Masks && !r.units.metres) {
    fail("a masks map gives depths in metres: units unit applies to height maps only");
  }
  if (r.kind == Kind::Masks && r.warped) {
    fail("a masks map is equirect or cube, not " + WarpedName(*r.warped));
  }
  if (r.relief && !KindTakes(r.kind, "relief")) fail("relief shading applies to color maps only");
  if (r.seaFloor && !r.relief && r.kind != Kind::Normal) {
    fail("the sea floor's light applies to relief colours and normal maps only");
  }
  if (r.kind == Kind::Normal) {
    if (!r.units.metres) fail("a normal map's slopes are of metres, not of heights 0..1");
    // Written as a negated range so that NaN, for which every comparison is false, is refused too.
    // The runoff, river area and centre checks below do the same.
    if (!(r.exaggeration >= 0.0 && r.exaggeration <= MaxNormalExaggeration)) {
      fail("exaggeration: 0 to " + ShortestText(MaxNormalExaggeration) + ", not " +
           ShortestText(r.exaggeration));
    }
    if (r.space == NormalSpace::Object && r.directX) {
      fail("the DirectX convention applies to tangent-space normals only");
    }
    if (r.warped) fail("normal maps are equirect or cube maps");
  } else {
    if (r.kind == Kind::Color && r.units != HeightUnits{}) {
      fail("units and ranges of heights apply to masks, normal and height maps only");
    }
    // The other kinds must still have the defaults here, since these values are used for normal
    // maps alone.
    if (r.exaggeration != 1.0 || r.space != NormalSpace::Tangent || r.directX) {
      fail("exaggeration, space and convention apply to normal maps only");
    }
  }
  if (r.units.range) CheckReliefRange(*r.units.range);
  const bool tiff = format == Raster::Format::Float32Tiff || format == Raster::Format::Float32Cog ||
                    format == Raster::Format::Rgb16Tiff || format == Raster::Format::RgbaTiff;
  if (r.codec && !tiff) fail("a codec applies to tif and cog maps only");
  if (r.level) {
    // Levels depend on format and codec together, so the codec is resolved first, default
    // included.
    const Raster::Codec codec = MapCodec(r);
    const auto [lo, hi] = Raster::LevelRange(format, codec);
    const std::string what = std::string(Raster::FormatName(format)) +
                             (tiff ? std::string(" ") + Raster::CodecName(codec) : "");
    // An upper bound of 0 marks a format or codec without levels; even level 0 is then refused.
    if (hi == 0) fail(what + " takes no compression level");
    if (*r.level < lo || *r.level > hi) {
      fail(what + " compression levels are " + std::to_string(lo) + " to " + std::to_string(hi) +
           ", not " + std::to_string(*r.level));
    }
  }
  if (r.kind == Kind::Splat) {
    // Spelling the channels and reading them back applies the reader's rules to a request built in
    // code: known dry masks, none twice.
    if (!ChannelsNamed(ChannelsText(r.channels))) {
      fail("channels: four masks of " + MaskNameList() + ", each once, not " +
           ChannelsText(r.channels));
    }
    if (r.warped) fail("splat maps are equirect or cube maps");
  }
  if (r.tileOverlap < 0 || r.tileOverlap > 1) {
    fail("tile overlap: 0 or 1 rows and columns, not " + std::to_string(r.tileOverlap));
  }
  if (r.tileOverlap > 0 && r.tilesX * r.tilesY == 1) fail("a tile overlap needs tiles");
  if (r.water && !KindTakes(r.kind, "water")) {
    fail(std::string("water applies to height, color, masks and normal maps, not ") +
         KindName(r.kind));
  }
  if (r.grid < MinFlowGrid || r.grid > MaxFlowGrid) {
    fail("grid: " + std::to_string(MinFlowGrid) + " to " +
         std::to_string(MaxFlowGrid) + " cells a face side, not " + std::to_string(r.grid));
  }
  if (!(r.runoff >= 0.0 && r.runoff <= MaxRunoff)) fail("a runoff is 0 to 1000000 mm a year");
  if (r.minAreaKm2 && !(*r.minAreaKm2 > 0.0 && *r.minAreaKm2 <= 1e30)) {
    fail("a river's least upstream area is a number of km2 above 0");
  }
  // At most one tile for each cell left after the shared row or column, so that TilePart gives
  // every tile at least one cell of its own.
  const int across = std::min(MaxTiles, GridWidth(r) - r.tileOverlap);
  const int down = std::min(MaxTiles, GridHeight(r) - r.tileOverlap);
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
  // PlanGrids makes a mosaic only when all of several tiles are planned; otherwise a mosaic-only
  // request would yield no files.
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

// The vertical exaggeration at which slopes in metres tilt as much as the relief shading does at
// this map's scale.
double ReliefExaggeration(const PlanetRec& planet, const MapRequest& r) {
  // The relief's normal tilts by k times the step of 0..1 over one cell; the
  // metres tilt by that step times span over the cell's metres
  const ReliefRange range = UnitsRange(planet, r.units);
  // The length of one cell at the equator in metres; Radius is in kilometres.
  const double cellMetres = 2.0 * std::numbers::pi / EquatorCells(r) * planet.Radius * 1000.0;
  const double e = MapShading::SlopeScale(EquivalentExtent(planet, r)) * cellMetres /
                   (range.high - range.low);
  // A range of no height divides by zero; the infinity or NaN becomes 0.
  return std::isfinite(e) ? e : 0.0;
}

// The width in kilometres of 200 cells at the equator. With a radius of 6371 and 4000 cells round
// it, a cell is about 10 km and the extent about 2001 km. Octaves and relief shading both take
// their scale from this.
double EquivalentExtent(const PlanetRec& planet, const MapRequest& r) {
  return 2.0 * std::numbers::pi * planet.Radius * 200.0 / EquatorCells(r);
}

int DefaultOctaves(const PlanetRec& planet, const MapRequest& r) {
  return OctaveCount(EquivalentExtent(planet, r));
}

// Octaves given in the request win; otherwise they follow the cell size, so a wider map of the
// same planet has a smaller extent to work from.
int MapOctaves(const PlanetRec& planet, const MapRequest& r) {
  return r.octaves ? *r.octaves : DefaultOctaves(planet, r);
}

// The names of the files a request would write, rasters first and then mosaics. The check comes
// first, so a bad request throws before any name is made. With mosaicOnly the tiles stay in the
// plan but are not listed.
std::vector<std::string> MapFiles(const std::string& fileName, const MapRequest& r) {
  CheckMapRequest(r);
  const MapPlan plan = MakePlan(fileName, r);
  std::vector<std::string> names;
  if (!r.mosaicOnly) {
    for (const MapPlan::Raster& raster : plan.rasters) names.push_back(raster.name);
  }
  for (const MapPlan::Mosaic& mosaic : plan.mosaics) names.push_back(mosaic.name);
  return names;
}

// Both edges of a tile come from the same formula, so neighbours meet without gaps and sizes
// differ by at most one cell. A width of 4096 in 3 tiles starts at 0, 1365 and 2730, with 1365,
// 1365 and 1366 columns.
MapPart TilePart(const MapRequest& r, CubeFace face, int i, int j) {
  const int shared = r.tileOverlap;
  // The shared column is taken off before dividing and added back to each tile: 4096 with an
  // overlap of 1 divides 4095, giving three tiles of 1366 columns, each starting on its
  // neighbour's last one. The long long keeps the products below from overflowing int.
  const long long w = GridWidth(r) - shared, h = GridHeight(r) - shared;
  const auto column = static_cast<int>(i * w / r.tilesX);
  const auto row = static_cast<int>(j * h / r.tilesY);
  return MapPart{face, column, row, static_cast<int>((i + 1) * w / r.tilesX) - column + shared,
                 static_cast<int>((j + 1) * h / r.tilesY) - row + shared};
}

}  // namespace Maps
