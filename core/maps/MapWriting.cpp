#include "maps/MapWriting.h"

#include <algorithm>
#include <array>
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
#include "maps/MapKindParts.h"
#include "maps/MapSampler.h"
#include "terrain/HeightMetadata.h"

namespace Maps {

using namespace UnitPlanet;
using namespace Terrain;
using Raster::MetadataOctaves;
using Raster::MetadataPlanet;
using Raster::MetadataProjection;
using Raster::MetadataShading;
using Raster::ShortestText;
namespace fs = std::filesystem;

namespace {

// The range of metres and the sea level of a map's heights
void RangeMetadata(std::vector<Raster::MetadataItem>& items, const PlanetRec& planet,
                   const MapRequest& r) {
  const ReliefRange range = UnitsRange(planet, r.units);
  items.push_back({MetadataRelief, ShortestText(range.low) + "," + ShortestText(range.high)});
  items.push_back({MetadataSeaLevel, ShortestText(range.low + SeaLevelHeight(planet) *
                                                                  (range.high - range.low))});
}

}  // namespace

// A height map's units, range and scale go with its description
// (DescribeHeightUnits).
void HeightMetadata(std::vector<Raster::MetadataItem>&, const PlanetRec&, const MapRequest&, int) {}

void ColorMetadata(std::vector<Raster::MetadataItem>& items, const PlanetRec&,
                   const MapRequest& r, int) {
  items.push_back({MetadataShading, r.relief ? "relief" : "albedo"});
  items.push_back({MetadataSeed, std::to_string(r.seed)});
  if (r.relief) items.push_back({MetadataSea, r.seaFloor ? "floor" : "surface"});
  if (r.palette == ColorPalette::Biome) {
    items.push_back({MetadataPalette, "biome"});
    items.push_back({MetadataWaterGrid, std::to_string(r.grid)});
  }
}

void MasksMetadata(std::vector<Raster::MetadataItem>& items, const PlanetRec& planet,
                   const MapRequest& r, int mask) {
  // The depths' metres, as a height map's
  items.push_back({MetadataSeed, std::to_string(r.seed)});
  RangeMetadata(items, planet, r);
  if (mask >= 0) items.push_back({MetadataMask, MaskNames[static_cast<std::size_t>(mask)]});
}

void SplatMetadata(std::vector<Raster::MetadataItem>& items, const PlanetRec& planet,
                   const MapRequest& r, int) {
  items.push_back({MetadataChannels, ChannelsText(r.channels)});
  items.push_back({MetadataSeed, std::to_string(r.seed)});
  RangeMetadata(items, planet, r);  // the depth's metres
}

void NormalMetadata(std::vector<Raster::MetadataItem>& items, const PlanetRec& planet,
                    const MapRequest& r, int) {
  items.push_back({MetadataNormalSpace, NormalSpaceName(r.space)});
  if (r.space == NormalSpace::Tangent) items.push_back({MetadataNormalY, r.directX ? "-Y" : "+Y"});
  items.push_back({MetadataExaggeration, ShortestText(r.exaggeration)});
  items.push_back({MetadataSea, r.seaFloor ? "floor" : "surface"});
  RangeMetadata(items, planet, r);
}

void FlowMetadata(std::vector<Raster::MetadataItem>& items, const PlanetRec&, const MapRequest& r,
                  int) {
  items.push_back({MetadataUnits, "km2"});
  items.push_back({MetadataWaterGrid, std::to_string(r.grid)});
}

void ClimateMetadata(std::vector<Raster::MetadataItem>& items, const PlanetRec&,
                     const MapRequest& r, int) {
  items.push_back({MetadataUnits, r.kind == Kind::Temperature     ? "degC"
                                  : r.kind == Kind::Precipitation ? "mm/year"
                                                                  : "class"});
  items.push_back({MetadataWaterGrid, std::to_string(r.grid)});
}

namespace {

std::vector<Raster::MetadataItem> MapMetadata(const PlanetRec& planet, const MapRequest& r,
                                              CubeFace face,
                                              const std::optional<std::pair<int, int>>& tile,
                                              int mask = -1) {
  std::vector<Raster::MetadataItem> items{
      {MetadataPlanet, FormatPlanet(planet, '.')},
      {MetadataOctaves, std::to_string(MapOctaves(planet, r))},
      {MetadataProjection, r.warped ? WarpedName(*r.warped) : ProjectionName(r.projection)},
      {MetadataKind, KindName(r.kind)},
      {MetadataWidth, std::to_string(r.width)},
  };
  if (r.projection == Projection::Cube) items.push_back({MetadataFace, CubeFaceName(face)});
  if (r.cube != CubeMapping::Gnomonic) items.push_back({MetadataCube, CubeMappingName(r.cube)});
  KindEntry(r.kind).parts->metadata(items, planet, r, mask);
  if (r.water) {
    items.push_back({MetadataWaterGrid, std::to_string(r.grid)});
    items.push_back({MetadataWaterRunoff, ShortestText(r.runoff)});
    items.push_back({MetadataWaterMinArea, ShortestText(WaterMinAreaKm2(planet, r))});
  }
  if (tile) {
    items.push_back({MetadataTile, std::to_string(tile->first) + "," +
                                       std::to_string(tile->second) + " of " +
                                       std::to_string(r.tilesX) + "," + std::to_string(r.tilesY)});
    if (r.tileOverlap > 0) items.push_back({MetadataTileOverlap, std::to_string(r.tileOverlap)});
  }
  return items;
}

Raster::Compression MapCompression(const MapRequest& r, int threads);

// The description of a part (a whole grid when `tile` is none and the part
// covers it).
Raster::RasterDescription Describe(const PlanetRec& planet, const MapRequest& r,
                                   const MapPart& part,
                                   const std::optional<std::pair<int, int>>& tile,
                                   int threads = 1, int mask = -1) {
  Raster::RasterDescription d;
  d.width = part.width;
  d.height = part.height;
  d.format = FileFormat(r);
  d.compression = MapCompression(r, threads);
  d.metadata = MapMetadata(planet, r, part.face, tile, mask);
  d.checksum = tile.has_value();  // a tile records its cells' checksum for the mosaic
  // Floats declare NaN their nodata, as the warped maps declare theirs, so
  // that a warp of them elsewhere keeps the outside of the sphere apart
  d.nanNoData = !r.warped && (d.format == Raster::Format::Float32Tiff ||
                               d.format == Raster::Format::Float32Cog);
  const MapKind& kind = KindEntry(r.kind);
  if (kind.cells == KindCells::Values && mask < 0) {
    for (const KindBand& band : KindBands(kind, r.water)) {
      d.bandNames.emplace_back(band.name);
      d.bandUnits.emplace_back(std::string_view(band.unit) == "1" ? "" : band.unit);
    }
  }
  if (r.kind == Kind::Biome) {
    for (const Climate::BiomeInfo& b : Climate::BiomeInfos) {
      d.classes.push_back({static_cast<int>(b.biome), b.name, b.r, b.g, b.b});
    }
  }
  if (r.kind == Kind::Height) {
    DescribeHeightUnits(d, planet, r.units);
    if (r.units.metres && r.projection == Projection::Equirect) {
      d.metadata.push_back(
          {MetadataMetresPerDegree, ShortestText(planet.Radius * 1000.0 * std::numbers::pi / 180.0)});
      d.metadata.push_back({MetadataReliefExaggeration, ShortestText(ReliefExaggeration(planet, r))});
    }
  }
  if (r.projection == Projection::Equirect) {
    d.sphereRadius = planet.Radius * 1000.0;  // CheckGeoreferencing: finite, kept by GDAL
    d.window = {part.column, part.row, GridWidth(r), GridHeight(r)};
    d.earthCrs = r.earthCrs;
    if (r.earthCrs) d.metadata.push_back({MetadataRadius, ShortestText(*d.sphereRadius)});
  }
  return d;
}

// Tiles of one map compress alike: the faster PNG level goes by the map's
// width, not the tile's.
Raster::Compression MapCompression(const MapRequest& r, int threads) {
  Raster::Compression z;
  z.codec = MapCodec(r);
  z.level = r.level;
  const Raster::Format format = FileFormat(r);
  // (the normals' 16-bit PNG keeps the default level: its bytes as before)
  const bool png = IsPngFormat(format) && format != Raster::Format::Rgb16Png;
  if (png && !z.level && GridWidth(r) > PngFastWidth) z.level = PngFastLevel;
  if (format == Raster::Format::Float32Tiff && z.codec == Raster::Codec::Zstd && !z.level) {
    z.level = TiffFastLevel;
  }
  z.threads = std::max(1, threads);
  return z;
}

// The planet's radius that a map's cells and georeferencing hold: from a
// millimetre to 1e27 km (the globe's range). Beyond it the heights in
// metres leave float's range and PROJ's projections lose their precision,
// giving cells of the largest float or outlines of nodata.
constexpr double MinMapRadiusKm = 1e-6, MaxMapRadiusKm = 1e27;

// Colours of the cube's faces and heights 0..1 take any radius.
void CheckMapRadius(const PlanetRec& planet, const MapRequest& r) {
  const bool metres = r.kind == Kind::Normal || (r.kind != Kind::Color && r.units.metres);
  if (!r.warped && !metres) return;
  if (planet.Radius >= MinMapRadiusKm && planet.Radius <= MaxMapRadiusKm) return;
  char radius[32];
  std::snprintf(radius, sizeof radius, "%g", planet.Radius);
  throw std::invalid_argument(std::string("a map needs a planet's radius from 1e-06 to 1e+27 km, "
                                          "not ") +
                              radius);
}

// An equirectangular map is georeferenced on a sphere of the planet's
// radius in metres; a radius beyond what a double or GDAL holds as metres
// is refused before any file, never written as a map without its CRS.
void CheckGeoreferencing(const PlanetRec& planet, const MapRequest& r) {
  // Maps of other projections get no sphere in Describe, so their radius is not tested here.
  if (r.projection != Projection::Equirect) return;
  try {
    Raster::CheckSphereRadius(planet.Radius * 1000.0);
  } catch (const std::invalid_argument&) {
    // The refusal is worded anew with the radius in kilometres, as the planet states it. The %g
    // form keeps even a huge value short: 1e300 prints as 1e+300 and fits the 32 characters.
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
      {MetadataTile, "tile"},           {MetadataTileOverlap, "tile overlap"},
      {MetadataUnits, "units"},         {MetadataRelief, "range of metres"},
      {MetadataSeaLevel, "sea level"},  {MetadataMetresPerDegree, "metres a degree"},
      {MetadataReliefExaggeration, "relief exaggeration"}, {MetadataSea, "sea"},
      {MetadataMask, "mask"},           {MetadataChannels, "channels"},
      {MetadataNormalSpace, "normals' space"}, {MetadataNormalY, "normals' y"},
      {MetadataExaggeration, "exaggeration"}, {MetadataWaterGrid, "drainage's grid"},
      {MetadataWaterRunoff, "runoff"},        {MetadataWaterMinArea, "rivers' least area"},
  };
  for (const auto& [k, w] : words)
    if (key == k) return w;
  return key.c_str();
}

// It always throws, and CheckTile relies on this: right after its tests it dereferences the format
// and the metadata item that were found.
[[noreturn]] void TileDiffers(const std::string& name, const std::string& what) {
  throw FileError(name, "a tile of another map: " + what);
}

// Throws FileError, naming the tile and what differs, unless the raster
// `name` (made before, perhaps elsewhere) is the tile that `expected`
// describes: its file, format, size and every metadata item of the request.
void CheckTile(const std::string& name, const Raster::RasterDescription& expected) {
  const bool raw = expected.format == Raster::Format::Raw16;
  std::error_code ec;
  if (raw && !fs::exists(name, ec)) throw FileError(name, "missing");
  const Raster::RasterFile file = Raster::ReadRasterFile(raw ? Raster::Raw16HeaderName(name) : name);
  auto differs = [&](const std::string& what) { TileDiffers(name, what); };
  const std::string format = Raster::FormatName(expected.format);
  if (!file.format) differs("not a " + format + " file");
  if (*file.format != expected.format) {
    differs("format " + std::string(Raster::FormatName(*file.format)) + ", not " + format);
  }
  if (file.width != expected.width || file.height != expected.height) {
    differs(std::to_string(file.width) + " x " + std::to_string(file.height) + " cells, not " +
            std::to_string(expected.width) + " x " + std::to_string(expected.height));
  }
  for (const Raster::MetadataItem& item : expected.metadata) {
    const auto found = std::find_if(file.metadata.begin(), file.metadata.end(),
                                    [&](const Raster::MetadataItem& m) { return m.key == item.key; });
    if (found == file.metadata.end()) differs(std::string("no ") + ItemWords(item.key));
    if (found->value == Raster::StoredMetadataText(item.value)) continue;
    if (item.key == MetadataPlanet) differs("made from another planet");
    differs(std::string(ItemWords(item.key)) + " " + found->value + ", not " + item.value);
  }  // Every cell readable and, by their checksum, as written: a tile cut
  // short (a copy that stopped, a full disk elsewhere) or damaged is refused
  // here, not met by the mosaic's readers; named as the tile, not its header
  try {
    Raster::ReadAllCells(raw ? Raster::Raw16HeaderName(name) : name);
  } catch (const FileError& e) {
    if (!raw) throw;
    throw FileError(name, e.Reason());
  }
}

}  // namespace

namespace {

// A warped map: the equirectangular map of WarpSourceWidth, warped.
void WriteWarpedMap(const std::string& fileName, const MapRequest& request,
                    const PlanetRec& planet, const Exec::Execution& exec,
                    const Exec::RowControl* control) {
  MapRequest source = request;
  source.warped.reset();
  source.width = WarpSourceWidth(request, planet);
  source.octaves = MapOctaves(planet, source);
  MapRequest named = request;  // the metadata: the source's octaves
  named.octaves = source.octaves;

  const double radius = planet.Radius * 1000.0;
  const std::string proj = WarpedProj(*request.warped, radius);
  const std::array<double, 2> half = Raster::ProjectedHalfExtent(proj, radius);
  Raster::RasterDescription d;
  d.width = request.width;
  d.height = request.warped->warp == Warp::Orthographic
                 ? request.width
                 : std::max(1, static_cast<int>(std::lround(request.width * half[1] / half[0])));
  d.format = MapFormat(request);
  d.mask = true;
  d.sphereRadius = radius;
  d.projected = Raster::RasterDescription::Projected{
      proj, {-half[0], 2.0 * half[0] / d.width, 0.0, half[1], 0.0, -2.0 * half[1] / d.height}};
  d.metadata = MapMetadata(planet, named, CubeFace::PosX, std::nullopt);
  d.metadata.push_back({MetadataEquirectWidth, std::to_string(source.width)});
  // The warped cells are the source's heights 0..1, written in the request's units
  if (request.kind == Kind::Height) DescribeHeightUnits(d, planet, request.units);
  d.compression = MapCompression(request, exec.threads());

  const MapPart part = TilePart(source, CubeFace::PosX, 0, 0);
  Exec::RowPasses passes(control, MapSampler::PrepareRows(source) +
                                      MapSampler::PartRows(source, part));
  std::optional<MapSampler> sampler;
  Raster::RasterDescription equirect = Describe(planet, source, part, std::nullopt, exec.threads());
  equirect.nanNoData = false;  // the warped cells' nodata is the warped map's own
  Raster::WriteWarped(fileName, d, equirect,
                      [&](Raster::RowBand& band) {
                        if (!sampler) {
                          sampler.emplace(source, planet, exec,
                                          control ? control->cancel : nullptr, nullptr, nullptr,
                                          &passes);
                        }
                        sampler->Fill(part, band, &passes);
                      },
                      control ? control->cancel : nullptr);
}

}  // namespace

void WriteMap(const std::string& fileName, const MapRequest& request, const PlanetRec& planet,
              const Exec::Execution& exec, const Exec::RowControl* control) {
  CheckMapRequest(request);
  const MapPlan plan = MakePlan(fileName, request);
  auto mosaicOf = [&](const MapPlan::Mosaic& mosaic, auto&& place) {
    const MapPart whole{mosaic.face, 0, 0, GridWidth(request), GridHeight(request)};
    std::vector<Raster::MosaicTile> tiles;
    for (const std::size_t k : mosaic.tiles) {
      const MapPlan::Raster& tile = plan.rasters[k];
      std::string name = place(tile.name);
      if (MapFormat(request) == Raster::Format::Raw16) name = Raster::Raw16HeaderName(name);
      tiles.push_back({name, tile.part.column, tile.part.row});
    }
    Raster::WriteMosaic(place(mosaic.name),
                        Describe(planet, request, whole, std::nullopt, 1, mosaic.mask), tiles);
  };
  CheckGeoreferencing(planet, request);
  CheckMapRadius(planet, request);
  // A planet whose heights have no range in metres fails before any file
  if (KindTakes(request.kind, "relief-m") && request.units.metres) UnitsRange(planet, request.units);
  if (request.warped) {
    WriteWarpedMap(fileName, request, planet, exec, control);
    return;
  }
  if (request.mosaicOnly) {
    // Tiles made elsewhere, each checked against the request before any
    // mosaic is written; then each mosaic written in place beside them
    for (const MapPlan::Mosaic& mosaic : plan.mosaics) {
      for (const std::size_t k : mosaic.tiles) {
        const MapPlan::Raster& tile = plan.rasters[k];
        CheckTile(tile.name, Describe(planet, request, tile.part, tile.tile, 1, tile.mask));
      }
    }
    for (const MapPlan::Mosaic& mosaic : plan.mosaics) {
      mosaicOf(mosaic, [](const std::string& name) { return name; });
    }
    return;
  }

  // Progress over the sampler's preparation and every loop of every band
  // of every raster
  std::optional<MapSampler> sampler;
  long long total = MapSampler::PrepareRows(request);
  for (const MapPlan::Raster& raster : plan.rasters) {
    total += MapSampler::PartRows(request, raster.part);
  }
  Exec::RowPasses passes(control, total);

  auto write = [&](auto&& place) {
    for (const MapPlan::Raster& raster : plan.rasters) {
      // Failures name the file as the caller will know it, not its place
      // while it is made
      const std::string at = place(raster.name);
      try {
        Raster::WriteRaster(
            at, Describe(planet, request, raster.part, raster.tile, exec.threads(), raster.mask),
            [&](Raster::RowBand& band) {
              // Made once the first file is reserved
              if (!sampler) {
                sampler.emplace(request, planet, exec, control ? control->cancel : nullptr,
                                nullptr, nullptr, &passes);
              }
              if (raster.mask >= 0) {
                sampler->FillMask(raster.part, band, raster.mask, &passes);
              } else {
                sampler->Fill(raster.part, band, &passes);
              }
            },
            control ? control->cancel : nullptr);
      } catch (const FileError& e) {
        if (at == raster.name) throw;
        std::string reason = e.Reason();
        for (std::size_t k; (k = reason.find(at)) != std::string::npos;)
          reason.replace(k, at.size(), raster.name);
        throw FileError(raster.name, reason);
      }
    }
    for (const MapPlan::Mosaic& mosaic : plan.mosaics) mosaicOf(mosaic, place);
  };
  if (plan.rasters.size() + plan.mosaics.size() == 1) {
    write([](const std::string& name) { return name; });
    return;
  }
  StagingFolder staging(fileName);
  write([&](const std::string& name) { return staging.Place(name); });
  // The mosaics last, once the tiles they name are in place
  std::vector<std::string> last;
  for (const MapPlan::Mosaic& mosaic : plan.mosaics) {
    last.push_back(fs::path(mosaic.name).filename().string());
  }
  staging.MoveIntoPlace(last);
}

}  // namespace Maps
