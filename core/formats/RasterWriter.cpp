#include "formats/RasterWriter.h"

#include <cpl_conv.h>
#include <fcntl.h>
#include <unistd.h>
#include <cpl_minixml.h>
#include <cpl_string.h>
#include <gdal_vrt.h>
#include <gdal_priv.h>
#include <gdal_rat.h>
#include <gdalwarper.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "exec/Execution.h"
#include "formats/FileWriter.h"
#include "formats/RasterGdal.h"
#include "formats/Temporaries.h"
#include "planet/Numerics.h"

namespace Raster {

using namespace Gdal;

namespace Gdal {

// The GeoTIFF's tiles are TileSide cells a side.
constexpr int TileSide = 256;
static_assert(BandRows % TileSide == 0, "a band completes its rows of tiles");

// GDAL's block cache holds what the COG driver reads and computes for its
// overviews; by default it may grow to 5 % of the memory, more than a map's
// band. Bounded here unless the user set GDAL_CACHEMAX.
constexpr GIntBig CacheBytes = 128LL << 20;

void RegisterDrivers() {
  static std::once_flag once;
  std::call_once(once, [] {
    GDALAllRegister();
    // GDAL's messages reach the user only through the errors it causes
    // (ErrorTrap), as one line; none of its own on stderr
    CPLSetErrorHandler(CPLQuietErrorHandler);
    if (CPLGetConfigOption("GDAL_CACHEMAX", nullptr) == nullptr) GDALSetCacheMax64(CacheBytes);
  });
}

// The errors of a write that the system refused for want of room or of a
// working disk: what a user should read instead of GDAL's words.
bool StorageFailure(int err) {
  return err == ENOSPC || err == EFBIG || err == EDQUOT || err == EIO || err == EROFS;
}

// Targets of GDAL must be files it can seek in: absent or regular (links
// followed). A folder is left to AtomicFileWriter, which names it as such.
const std::string& RegularTarget(const std::string& fileName) {
  if (fileName == "-") {
    throw FileError(fileName, "GDAL's formats are written to files, not to standard output");
  }
  std::error_code ec;
  const fs::file_status st = fs::status(fileName, ec);
  if (fs::exists(st) && !fs::is_regular_file(st) && !fs::is_directory(st)) {
    throw FileError(fileName, "not a regular file");
  }
  return fileName;
}

// The ".aux.xml" of `file`, which GDAL reads with it, becomes the one that
// GDAL wrote beside `written` (a temporary name), or goes when there is none.
void ReplaceAux(const std::string& written, const std::string& file) {
  const std::string from = written + ".aux.xml";
  const std::string to = file + ".aux.xml";
  std::error_code ec;
  if (!written.empty() && fs::exists(from, ec)) {
    ReplaceFile(from, to);
    return;
  }
  fs::remove(to, ec);  // no error when there was none
  if (ec) throw FileError(to, ec.message());
}

// GDAL's progress callback as a cancellation: false (stop) once the flag
// `arg` (a const std::atomic<bool>*, or null) is true.
int CPL_STDCALL ProgressUnlessCancelled(double, const char*, void* arg) {
  const auto* cancel = static_cast<const std::atomic<bool>*>(arg);
  return cancel == nullptr || !cancel->load() ? TRUE : FALSE;
}

void ThrowIfCancelled(const std::atomic<bool>* cancel) {
  if (cancel != nullptr && cancel->load()) throw Exec::Cancelled();
}

// The GeoTIFF formats, of 32-bit floats.
bool IsFloat(Format format) {
  return format == Format::Float32Tiff || format == Format::Float32Cog;
}

// The GeoTIFF formats, which take codecs.
bool IsTiff(Format format) {
  return IsFloat(format) || format == Format::Rgb16Tiff || format == Format::ClassTiff;
}

// Formats of three bands: colours, and three 16-bit channels.
bool IsThreeBands(Format format) { return IsColor(format) || IsRgb16(format); }

bool ValidKey(const std::string& key) {
  if (key.empty() || key.size() > 79) return false;
  return std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

OGRSpatialReference ProjectedCrs(const std::string& proj);

void CheckDescription(const RasterDescription& d) {
  if (d.width < 1 || d.width > MaxSide || d.height < 1 || d.height > MaxSide) {
    throw std::invalid_argument("raster size " + std::to_string(d.width) + " x " +
                                std::to_string(d.height) + " outside 1.." +
                                std::to_string(MaxSide));
  }
  if (d.sphereRadius) CheckSphereRadius(*d.sphereRadius);
  if (d.metres && (IsThreeBands(d.format) || !std::isfinite(d.metres->offset) ||
                   !std::isfinite(d.metres->span) || !std::isfinite(d.metres->span / 65535.0))) {
    throw std::invalid_argument("raster heights in metres: a finite scale of a height format");
  }
  for (const MetadataItem& item : d.metadata) {
    if (!ValidKey(item.key)) throw std::invalid_argument("raster metadata key '" + item.key + "'");
  }
  if (!d.bandNames.empty()) {
    if (!IsFloat(d.format) || d.mask || d.metres) {
      throw std::invalid_argument("raster bands: named bands of floats, without mask or metres");
    }
    for (const std::string& name : d.bandNames) {
      if (name.empty() || name.size() > 79 ||
          !std::all_of(name.begin(), name.end(), [](char c) { return c >= ' ' && c <= '~'; })) {
        throw std::invalid_argument("raster band name '" + name + "'");
      }
    }
  }
  if (!d.bandUnits.empty() && d.bandUnits.size() != d.bandNames.size()) {
    throw std::invalid_argument("raster band units: one a named band");
  }
  if (d.nanNoData && (!IsFloat(d.format) || d.mask)) {
    throw std::invalid_argument("raster nodata NaN: floats without mask");
  }
  const Compression& z = d.compression;
  const bool tiff = IsTiff(d.format);
  if (!tiff && z.codec != Codec::Deflate) {
    throw std::invalid_argument(std::string("raster compression: ") + FormatName(d.format) +
                                " takes no codec " + CodecName(z.codec));
  }
  const auto [lo, hi] = LevelRange(d.format, z.codec);
  if (z.level && (*z.level < lo || *z.level > hi)) {
    const std::string what =
        std::string(FormatName(d.format)) + (tiff ? std::string(" ") + CodecName(z.codec) : "");
    throw std::invalid_argument(
        "raster compression: " + what +
        (hi == 0 ? " takes no level"
                 : " takes levels " + std::to_string(lo) + " to " + std::to_string(hi)) +
        ", not " + std::to_string(*z.level));
  }
  if (z.threads < 1) throw std::invalid_argument("raster compression: threads below 1");
  if (d.projected && (!d.sphereRadius || !ProjectedCrs(d.projected->proj).IsProjected())) {
    throw std::invalid_argument("raster georeferencing: no projection '" +
                                (d.projected ? d.projected->proj : std::string()) +
                                "' of the sphere");
  }
  const RasterDescription::SphereWindow& w = d.window;
  if ((w.sphereWidth != 0 || w.sphereHeight != 0) &&
      !(w.column >= 0 && w.row >= 0 && w.sphereWidth <= MaxSide && w.sphereHeight <= MaxSide &&
        w.column <= w.sphereWidth - d.width && w.row <= w.sphereHeight - d.height)) {
    throw std::invalid_argument("raster georeferencing: the tile does not lie within its grid");
  }
}

// Equirectangular: the whole grid's left edge at longitude -180, its top edge
// at 90; a tile where its first cell lies in that grid.
std::array<double, 6> EquirectTransform(const RasterDescription& d) {
  const RasterDescription::SphereWindow& w = d.window;
  const double width = w.sphereWidth > 0 ? w.sphereWidth : d.width;
  const double height = w.sphereHeight > 0 ? w.sphereHeight : d.height;
  return {-180.0 + 360.0 * w.column / width, 360.0 / width, 0.0,
          90.0 - 180.0 * w.row / height,      0.0,           -180.0 / height};
}

// Geographic coordinates on a sphere (inverse flattening 0) of the radius.
OGRSpatialReference SphereCrs(double radius) {
  OGRSpatialReference crs;
  crs.SetGeogCS("Planet", "Planet", "Planet sphere", radius, 0.0);
  crs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);  // longitude, latitude
  return crs;
}

// The geotransform of a georeferenced raster: equirectangular, or its
// projection's.
std::array<double, 6> Transform(const RasterDescription& d) {
  return d.projected ? d.projected->transform : EquirectTransform(d);
}

// The CRS of a projection's definition (PROJ's text); empty when PROJ
// does not take it.
OGRSpatialReference ProjectedCrs(const std::string& proj) {
  RegisterDrivers();  // and GDAL's messages quiet
  OGRSpatialReference crs;
  if (crs.importFromProj4(proj.c_str()) != OGRERR_NONE) return OGRSpatialReference();
  crs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return crs;
}

OGRSpatialReference Crs(const RasterDescription& d) {
  if (d.projected) return ProjectedCrs(d.projected->proj);
  if (d.earthCrs) {
    OGRSpatialReference crs;
    crs.importFromEPSG(4326);
    crs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);  // longitude, latitude
    return crs;
  }
  return SphereCrs(*d.sphereRadius);
}

// GDAL's creation options of a GeoTIFF (GTiff or COG driver) compressed as
// `z`: the codec, its level, the predictor of the cell type, the threads.
void SetTiffCompression(CPLStringList& options, const Compression& z, GDALDataType type,
                        bool cog) {
  static const char* const names[] = {"DEFLATE", "ZSTD", "LZW", "NONE"};
  options.SetNameValue("COMPRESS", names[static_cast<int>(z.codec)]);
  if (z.codec == Codec::None) return;
  // Floats compress far better as differences of their bytes, integers as
  // differences of their values
  const bool floats = type == GDT_Float32 || type == GDT_Float64;
  options.SetNameValue("PREDICTOR", floats ? "3" : "2");
  if (z.level) {
    const char* key = cog ? "LEVEL" : (z.codec == Codec::Zstd ? "ZSTD_LEVEL" : "ZLEVEL");
    options.SetNameValue(key, std::to_string(*z.level).c_str());
  }
  options.SetNameValue("NUM_THREADS", std::to_string(z.threads).c_str());
}

double NoDataValue(const RasterDescription& d) {
  if (!IsFloat(d.format)) return Height16NoData;
  return d.metres ? FloatNoDataMetres : FloatNoData;
}

BandScale HeightBandScale(const RasterDescription& d) {
  if (!d.metres || IsFloat(d.format)) return {};
  return {d.metres->span / 65535.0, d.metres->offset};
}

// Metadata, georeferencing, nodata and the gray band (the colour bands) of a
// raster that GDAL made; false when GDAL refused one of them.
// A class raster's band: its palette (values of no class black, as a
// GeoTIFF holds all 256) and its attribute table of value, class name and
// colour.
bool DescribeClasses(GDALRasterBand& band, const std::vector<RasterDescription::RasterClass>& classes) {
  GDALColorTable palette;
  GDALDefaultRasterAttributeTable table;
  table.CreateColumn("Value", GFT_Integer, GFU_MinMax);
  table.CreateColumn("Class", GFT_String, GFU_Name);
  table.CreateColumn("Red", GFT_Integer, GFU_Red);
  table.CreateColumn("Green", GFT_Integer, GFU_Green);
  table.CreateColumn("Blue", GFT_Integer, GFU_Blue);
  int row = 0;
  for (const RasterDescription::RasterClass& c : classes) {
    const GDALColorEntry entry{c.r, c.g, c.b, 255};
    palette.SetColorEntry(c.value, &entry);
    table.SetValue(row, 0, c.value);
    table.SetValue(row, 1, Utf8Text(c.name).c_str());
    table.SetValue(row, 2, c.r);
    table.SetValue(row, 3, c.g);
    table.SetValue(row, 4, c.b);
    ++row;
  }
  bool ok = band.SetColorInterpretation(GCI_PaletteIndex) == CE_None;
  ok &= band.SetColorTable(&palette) == CE_None;
  ok &= band.SetDefaultRAT(&table) == CE_None;
  return ok;
}

bool Describe(GDALDataset& ds, const RasterDescription& d) {
  bool ok = true;
  for (const MetadataItem& item : d.metadata) {
    ok &= ds.SetMetadataItem(item.key.c_str(), Utf8Text(item.value).c_str()) == CE_None;
  }
  if (d.sphereRadius) {
    std::array<double, 6> transform = Transform(d);
    const OGRSpatialReference crs = Crs(d);
    ok &= ds.SetGeoTransform(transform.data()) == CE_None;
    ok &= ds.SetSpatialRef(&crs) == CE_None;
  }
  if (IsThreeBands(d.format)) {
    for (int b = 1; b <= ds.GetRasterCount(); ++b) {
      const auto interp = static_cast<GDALColorInterp>(b == 4 ? GCI_AlphaBand : GCI_RedBand + b - 1);
      ok &= ds.GetRasterBand(b)->SetColorInterpretation(interp) == CE_None;
    }
    return ok;
  }
  for (std::size_t k = 0; k < d.bandNames.size(); ++k) {
    GDALRasterBand* named = ds.GetRasterBand(static_cast<int>(k) + 1);
    ok &= named != nullptr;
    if (named == nullptr) return false;
    named->SetDescription(d.bandNames[k].c_str());
    ok &= named->SetColorInterpretation(GCI_GrayIndex) == CE_None;
    if (d.nanNoData) ok &= named->SetNoDataValue(FloatNoDataNaN) == CE_None;
    if (k < d.bandUnits.size() && !d.bandUnits[k].empty()) {
      ok &= named->SetUnitType(d.bandUnits[k].c_str()) == CE_None;
    }
  }
  if (!d.bandNames.empty()) return ok;
  GDALRasterBand* band = ds.GetRasterBand(1);
  if (d.format == Format::ClassTiff) return ok && DescribeClasses(*band, d.classes);
  ok &= band->SetColorInterpretation(GCI_GrayIndex) == CE_None;
  if (d.mask) ok &= band->SetNoDataValue(NoDataValue(d)) == CE_None;
  if (d.nanNoData) ok &= band->SetNoDataValue(FloatNoDataNaN) == CE_None;
  if (d.metres) {
    const BandScale s = HeightBandScale(d);
    ok &= band->SetUnitType("m") == CE_None;
    ok &= band->SetScale(s.scale) == CE_None;
    ok &= band->SetOffset(s.offset) == CE_None;
  }
  return ok;
}

// --- Cells of a band, as each format stores them.

// The height, or its metres; values beyond float's range (none in 0..1)
// clamp to its largest, and above the nodata of metres.
float CellFloat(const RowBand& b, std::size_t i, const RasterDescription& d) {
  if (!CellOn(b, i)) return d.metres ? FloatNoDataMetres : FloatNoData;
  constexpr double big = std::numeric_limits<float>::max();
  const double lowest = std::nextafter(-big, 0.0f);
  const double v = d.metres ? d.metres->offset + b.heights[i] * d.metres->span : b.heights[i];
  return static_cast<float>(std::clamp(v, lowest, big));
}

// Channel 0..2 (R, G, B) or 3 (alpha: the mask's, or an RGBA cell's own)
// of a colour cell.
std::uint8_t CellByte(const RowBand& b, std::size_t i, int channel) {
  const std::size_t cells = static_cast<std::size_t>(b.rowCount) * static_cast<std::size_t>(b.width);
  const std::size_t stride = b.rgb.size() / cells;
  if (channel == 3 && stride == 3) return CellOn(b, i) ? 255 : 0;
  return b.rgb[stride * i + static_cast<std::size_t>(channel)];
}

// --- GeoTIFF: created empty and written band by band.

// Writes the cells of `d` as a tiled GeoTIFF at `path`, compressed as `z`:
// heights as `heightType` (Float32 or Float64), colours as three bands of
// bytes; GDAL's failures go to `trap`.
void WriteTiffCells(const std::string& path, const RasterDescription& d, const Compression& z,
                    const RowSource& source, const ErrorTrap& trap,
                    GDALDataType heightType = GDT_Float32) {
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
  trap.Check(driver != nullptr);
  const bool color = IsColor(d.format);
  const bool rgb16 = IsRgb16(d.format);
  const bool classes = d.format == Format::ClassTiff;
  const GDALDataType type = color || classes ? GDT_Byte : rgb16 ? GDT_UInt16 : heightType;
  const int bands = color || rgb16 ? ColorChannels(d.format)
                                   : std::max(1, static_cast<int>(d.bandNames.size()));
  const bool named = !d.bandNames.empty();
  CPLStringList options;
  options.SetNameValue("TILED", "YES");
  options.SetNameValue("BLOCKXSIZE", std::to_string(TileSide).c_str());
  options.SetNameValue("BLOCKYSIZE", std::to_string(TileSide).c_str());
  options.SetNameValue("BIGTIFF", "IF_SAFER");
  options.SetNameValue("INTERLEAVE", "BAND");  // each band's tiles written alone
  SetTiffCompression(options, z, type, false);
  if (IsRgba(d.format)) {
    options.SetNameValue("PHOTOMETRIC", "RGB");
    options.SetNameValue("ALPHA", "YES");  // unassociated
  }
  DatasetPtr ds(driver->Create(path.c_str(), d.width, d.height, bands, type, options.List()));
  trap.Check(ds != nullptr);
  trap.Check(Describe(*ds, d));

  BandBuffer buffer(d);
  CellChecksum checksum;
  const std::size_t size = static_cast<std::size_t>(GDALGetDataTypeSizeBytes(type));
  std::vector<GByte> tile(static_cast<std::size_t>(TileSide) * TileSide * size);
  for (int first = 0; first < d.height; first += BandRows) {
    const RowBand& b = buffer.Pull(source, first);
    // Tile by tile, each handed to GDAL's compression threads at once, past
    // its block cache (GDAL copies the tile it queues). Cells of an edge
    // tile beyond the raster are 0
    for (int y0 = 0; y0 < b.rowCount; y0 += TileSide) {
      for (int x0 = 0; x0 < d.width; x0 += TileSide) {
        for (int k = 0; k < bands; ++k) {
          std::fill(tile.begin(), tile.end(), GByte{0});
          const int xSize = std::min(TileSide, d.width - x0);
          const int ySize = std::min(TileSide, b.rowCount - y0);
          for (int r = 0; r < ySize; ++r) {
            for (int c = 0; c < xSize; ++c) {
              const std::size_t i = static_cast<std::size_t>(y0 + r) * b.width + x0 + c;
              GByte* out = tile.data() + (static_cast<std::size_t>(r) * TileSide + c) * size;
              double written = 0.0;
              if (color) {
                *out = CellByte(b, i, k);
                written = *out;
              } else if (classes) {
                *out = Numerics::RoundClampedByte(b.heights[i]);
                written = *out;
              } else if (named) {
                const float v = b.values[static_cast<std::size_t>(k) * b.rowCount * b.width + i];
                std::memcpy(out, &v, sizeof v);
                written = v;
              } else if (rgb16) {
                const std::uint16_t v = CellChannel16(b, i, k);
                std::memcpy(out, &v, sizeof v);
                written = v;
              } else if (type == GDT_Float64) {
                const double v = CellOn(b, i) ? b.heights[i] : FloatNoData;
                std::memcpy(out, &v, sizeof v);
                written = v;
              } else {
                const float v = CellFloat(b, i, d);
                std::memcpy(out, &v, sizeof v);
                written = v;
              }
              if (d.checksum) checksum.Add(k + 1, first + y0 + r, x0 + c, written);
            }
          }
          trap.Check(ds->GetRasterBand(k + 1)->WriteBlock(x0 / TileSide, (first + y0) / TileSide,
                                                          tile.data()) == CE_None);
        }
      }
    }
  }
  // Metadata set before the close is written with it
  if (d.checksum) {
    trap.Check(ds->SetMetadataItem(CellsChecksumKey, checksum.Text().c_str()) == CE_None);
  }
  ds.reset();  // waits for the last tiles' compression
  trap.Check(true);
}

void WriteTiff(const std::string& fileName, const RasterDescription& d, const RowSource& source) {
  GdalTarget target(fileName);
  ErrorTrap trap(fileName, target.TempPath());
  WriteTiffCells(target.TempPath(), d, d.compression, source, trap);
  target.Commit();
}

// --- Cloud-Optimized GeoTIFF: the COG driver copies a GeoTIFF of the cells.

// Files that GDAL may leave beside `path`, removed when this goes.
class Debris {
 public:
  explicit Debris(std::vector<std::string> paths) : paths_(std::move(paths)) {}
  ~Debris() {
    std::error_code ec;
    for (const std::string& p : paths_) fs::remove(p, ec);
  }
  Debris(const Debris&) = delete;
  Debris& operator=(const Debris&) = delete;

 private:
  std::vector<std::string> paths_;
};

void WriteCog(const std::string& fileName, const RasterDescription& d, const RowSource& source,
              const std::atomic<bool>* cancel) {
  GdalTarget target(fileName);
  ErrorTrap trap(fileName, target.TempPath());
  // The cells, streamed band by band into a GeoTIFF beside the target: the
  // COG driver reads its source more than once (the cells, then the
  // overviews it computes from them, kept in "NAME.ovr.tmp" meanwhile)
  const std::string cells = Temporaries::Companion(target.TempPath(), ".cells.tif");
  const Debris debris({cells, Temporaries::Companion(target.TempPath(), ".cells.tif.aux.xml"),
                       Temporaries::Companion(target.TempPath(), ".ovr.tmp")});
  Compression quick;
  quick.codec = Codec::Zstd;
  quick.level = 1;
  quick.threads = d.compression.threads;
  WriteTiffCells(cells, d, quick, source, trap);

  DatasetPtr staged(GDALDataset::Open(cells.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  trap.Check(staged != nullptr);
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("COG");
  trap.Check(driver != nullptr);
  CPLStringList options;
  SetTiffCompression(options, d.compression, GDT_Float32, true);
  options.SetNameValue("OVERVIEW_COMPRESS", options.FetchNameValue("COMPRESS"));
  if (d.compression.codec != Codec::None) {
    options.SetNameValue("OVERVIEW_PREDICTOR", options.FetchNameValue("PREDICTOR"));
  }
  options.SetNameValue("BLOCKSIZE", std::to_string(TileSide).c_str());  // tiles as tif's
  options.SetNameValue("RESAMPLING", "AVERAGE");  // heights: the mean of the cells below
  options.SetNameValue("BIGTIFF", "IF_SAFER");
  // The copy asks its progress callback whether to go on: a cancellation
  // stops it within a tile or an overview's band
  DatasetPtr written(driver->CreateCopy(target.TempPath().c_str(), staged.get(), FALSE,
                                        options.List(), ProgressUnlessCancelled,
                                        const_cast<std::atomic<bool>*>(cancel)));
  if (!written) ThrowIfCancelled(cancel);
  trap.Check(written != nullptr);
  written.reset();
  staged.reset();
  trap.Check(true);
  target.Commit();
}

// --- Other projections: GDAL's warper over the equirectangular cells.

struct DestroyWarpOptions {
  void operator()(GDALWarpOptions* o) const { GDALDestroyWarpOptions(o); }
};

void WriteWarpedCells(const std::string& fileName, const RasterDescription& d,
                      const RasterDescription& equirect, const RowSource& source,
                      const std::atomic<bool>* cancel) {
  ErrorTrap trap(fileName);
  // PROJ wraps the longitudes of points beyond some projections' outlines
  // back onto the sphere; GDAL keeps only the points that project back to
  // where they came from (on this thread)
  const CPLConfigOptionSetter roundTrip("CHECK_WITH_INVERT_PROJ", "YES", false);
  // The equirectangular cells, streamed band by band into a GeoTIFF beside
  // the target (heights as doubles, so the warped values are the source's
  // exactly), which the warper reads window by window
  std::optional<AtomicFileWriter> reserved;
  reserved.emplace(RegularTarget(fileName));  // an unwritable target fails before any computation
  const std::string cells = Temporaries::Companion(reserved->TempPath(), ".equirect.tif");
  const Debris debris(
      {cells, Temporaries::Companion(reserved->TempPath(), ".equirect.tif.aux.xml")});
  Compression quick;
  quick.codec = Codec::Zstd;
  quick.level = 1;
  quick.threads = d.compression.threads;
  WriteTiffCells(cells, equirect, quick, source, trap, GDT_Float64);
  DatasetPtr staged(GDALDataset::Open(cells.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  trap.Check(staged != nullptr);

  // Nearest neighbour from the sphere's longitude and latitude to the
  // projection, an alpha band marking the cells inside its outline
  const int bands = staged->GetRasterCount();
  std::unique_ptr<GDALWarpOptions, DestroyWarpOptions> wo(GDALCreateWarpOptions());
  wo->eResampleAlg = GRA_NearestNeighbour;
  wo->hSrcDS = staged.get();
  wo->nBandCount = bands;
  wo->panSrcBands = static_cast<int*>(CPLMalloc(sizeof(int) * bands));
  wo->panDstBands = static_cast<int*>(CPLMalloc(sizeof(int) * bands));
  for (int b = 0; b < bands; ++b) wo->panSrcBands[b] = wo->panDstBands[b] = b + 1;
  wo->nDstAlphaBand = bands + 1;
  // The warper asks its progress callback whether to go on, chunk by chunk
  wo->pfnProgress = ProgressUnlessCancelled;
  wo->pProgressArg = const_cast<std::atomic<bool>*>(cancel);
  const OGRSpatialReference crs = Crs(d);
  char* wkt = nullptr;
  trap.Check(crs.exportToWkt(&wkt) == OGRERR_NONE && wkt != nullptr);
  const std::string dstWkt = wkt;
  CPLFree(wkt);
  CPLStringList transformOptions;
  transformOptions.SetNameValue("DST_SRS", dstWkt.c_str());
  wo->pTransformerArg =
      GDALCreateGenImgProjTransformer2(staged.get(), nullptr, transformOptions.List());
  trap.Check(wo->pTransformerArg != nullptr);
  wo->pfnTransformer = GDALGenImgProjTransform;
  std::array<double, 6> transform = Transform(d);
  GDALSetGenImgProjTransformerDstGeoTransform(wo->pTransformerArg, transform.data());
  DatasetPtr warped(GDALDataset::FromHandle(
      GDALCreateWarpedVRT(staged.get(), d.width, d.height, transform.data(), wo.get())));
  trap.Check(warped != nullptr);
  wo->pTransformerArg = nullptr;  // the VRT owns the transformer

  // The warped rows, band by band, into the target's format
  reserved.reset();
  WriteRaster(fileName, d, [&](RowBand& b) {
    ErrorTrap readTrap(fileName);
    auto check = [&](bool ok) {
      if (!ok) ThrowIfCancelled(cancel);
      readTrap.Check(ok);
    };
    ThrowIfCancelled(cancel);
    const bool color = !b.rgb.empty();
    for (int k = 0; k < bands; ++k) {
      void* data = color ? static_cast<void*>(b.rgb.data() + k) : static_cast<void*>(b.heights.data());
      check(warped->GetRasterBand(k + 1)->RasterIO(GF_Read, 0, b.firstRow, b.width, b.rowCount,
                                                   data, b.width, b.rowCount,
                                                   color ? GDT_Byte : GDT_Float64, color ? 3 : 0,
                                                   0, nullptr) == CE_None);
    }
    check(warped->GetRasterBand(bands + 1)->RasterIO(GF_Read, 0, b.firstRow, b.width, b.rowCount,
                                                     b.mask.data(), b.width, b.rowCount, GDT_Byte,
                                                     0, 0, nullptr) == CE_None);
  }, cancel);
}

// --- VRT files, made by GDAL's VRT driver in memory and written as text.

// Makes the SourceFilename of `node` (a band or a source) `name`, relative
// to the VRT's folder.
bool RelinkSource(CPLXMLNode* node, const std::string& name) {
  return node != nullptr && CPLSetXMLValue(node, "SourceFilename", name.c_str()) &&
         CPLSetXMLValue(node, "SourceFilename.#relativeToVRT", "1");
}

// --- Raw 16-bit: the rows written directly; GDAL makes the VRT header.

// The header's XML. GDAL's VRT driver links the raw band to the temporary
// data file (it opens the file it describes); the link is then turned into
// the data file's final name, relative to the header beside it.
std::string Raw16Header(const RasterDescription& d, const std::string& headerName,
                        const std::string& rawTemp, const std::string& rawName) {
  ErrorTrap trap(headerName, rawTemp, rawName);
  // The header is made before the rows are written: GDAL's check that a
  // wide raw file is large enough for its rows stays off on this thread
  const CPLConfigOptionSetter noSizeCheck("RAW_CHECK_FILE_SIZE", "NO", false);
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("VRT");
  trap.Check(driver != nullptr);
  DatasetPtr ds(driver->Create("", d.width, d.height, 0, GDT_UInt16, nullptr));
  trap.Check(ds != nullptr);
  CPLStringList band;
  band.SetNameValue("subclass", "VRTRawRasterBand");
  band.SetNameValue("SourceFilename", rawTemp.c_str());
  band.SetNameValue("RelativeToVRT", "0");
  band.SetNameValue("ImageOffset", "0");
  band.SetNameValue("PixelOffset", "2");
  band.SetNameValue("LineOffset", std::to_string(2LL * d.width).c_str());
  band.SetNameValue("ByteOrder", "LSB");
  trap.Check(ds->AddBand(GDT_UInt16, band.List()) == CE_None);
  trap.Check(Describe(*ds, d));

  return VrtText(*ds, trap, [&](CPLXMLNode* root) {
    return RelinkSource(CPLGetXMLNode(root, "VRTRasterBand"), rawName);
  });
}

void WriteRaw16(const std::string& fileName, const RasterDescription& d,
                const RowSource& source) {
  const std::string headerName = Raw16HeaderName(fileName);
  CheckFileName(headerName + ".aux.xml");
  AtomicFileWriter data(RegularTarget(fileName));
  AtomicFileWriter header(RegularTarget(headerName));
  std::string headerText;
  if (!d.checksum) {
    headerText = Raw16Header(d, headerName, data.TempPath(), fs::path(fileName).filename().string());
  }

  BandBuffer buffer(d);
  CellChecksum checksum;
  std::vector<std::uint8_t> bytes;
  for (int first = 0; first < d.height; first += BandRows) {
    const RowBand& b = buffer.Pull(source, first);
    const std::size_t width = static_cast<std::size_t>(b.width);
    bytes.resize(2 * width * static_cast<std::size_t>(b.rowCount));
    ConvertRows(d, b, checksum, [&](int r, CellChecksum& sum) {
      // The row's places in locals: the bytes' stores might alias the band
      const std::size_t start = static_cast<std::size_t>(r) * width;
      std::uint8_t* out = bytes.data() + 2 * start;
      const double* heights = b.heights.data() + start;
      const std::uint8_t* mask = b.mask.empty() ? nullptr : b.mask.data() + start;
      const bool check = d.checksum;
      for (std::size_t c = 0; c < width; ++c) {
        const std::uint16_t v = Cell16(heights[c], mask != nullptr, mask == nullptr || mask[c] != 0);
        out[2 * c] = static_cast<std::uint8_t>(v);  // little-endian
        out[2 * c + 1] = static_cast<std::uint8_t>(v >> 8);
        if (check) sum.Add(1, first + r, static_cast<long long>(c), v);
      }
    });
    data.Write(bytes.data(), bytes.size());
  }
  if (d.checksum) {
    // The header holds the checksum: made once the cells are written
    RasterDescription described = d;
    described.metadata.push_back({CellsChecksumKey, checksum.Text()});
    headerText = Raw16Header(described, headerName, data.TempPath(),
                             fs::path(fileName).filename().string());
  }
  header.Write(headerText);
  // Both complete, then the header and the raw file last
  data.Complete();
  header.Commit();
  ReplaceAux({}, headerName);
  data.Commit();
}

}  // namespace Gdal

bool IsColor(Format format) { return format == Format::RgbPng || IsRgba(format); }
bool IsRgba(Format format) { return format == Format::RgbaPng || format == Format::RgbaTiff; }
bool IsRgb16(Format format) { return format == Format::Rgb16Png || format == Format::Rgb16Tiff; }

namespace {
constexpr std::array<std::pair<Format, const char*>, 11> FormatNames{{
    {Format::Png16, "png16"},
    {Format::Float32Tiff, "tif"},
    {Format::Raw16, "r16"},
    {Format::RgbPng, "png"},
    {Format::Float32Cog, "cog"},
    {Format::GrayPng, "png8"},
    {Format::Rgb16Png, "png16"},
    {Format::Rgb16Tiff, "tif"},
    {Format::RgbaPng, "png"},
    {Format::RgbaTiff, "tif"},
    {Format::ClassTiff, "tif"},
}};
constexpr std::array<std::pair<Codec, const char*>, 4> CodecNames{{
    {Codec::Deflate, "deflate"},
    {Codec::Zstd, "zstd"},
    {Codec::Lzw, "lzw"},
    {Codec::None, "none"},
}};

// Names of a table's values, and values of its names.
template <class E, std::size_t N>
const char* NameIn(const std::array<std::pair<E, const char*>, N>& table, E value) {
  for (const auto& [v, name] : table)
    if (v == value) return name;
  return "";
}
template <class E, std::size_t N>
std::optional<E> NamedIn(const std::array<std::pair<E, const char*>, N>& table,
                         std::string_view name) {
  for (const auto& [v, n] : table)
    if (name == n) return v;
  return std::nullopt;
}
}  // namespace

const char* FormatName(Format format) { return NameIn(FormatNames, format); }
std::optional<Format> FormatNamed(std::string_view name) { return NamedIn(FormatNames, name); }
const char* CodecName(Codec codec) { return NameIn(CodecNames, codec); }
std::optional<Codec> CodecNamed(std::string_view name) { return NamedIn(CodecNames, name); }

std::pair<int, int> LevelRange(Format format, Codec codec) {
  switch (format) {
    case Format::Png16:
    case Format::RgbPng:
    case Format::GrayPng:
    case Format::Rgb16Png:
    case Format::RgbaPng:
      return {1, 9};
    case Format::Float32Tiff:
    case Format::Float32Cog:
    case Format::Rgb16Tiff:
    case Format::RgbaTiff:
    case Format::ClassTiff:
      if (codec == Codec::Deflate) return {1, 12};
      if (codec == Codec::Zstd) return {1, 22};
      break;
    case Format::Raw16:
      break;
  }
  return {0, 0};
}

std::string Raw16HeaderName(const std::string& fileName) { return fileName + ".vrt"; }

std::string Utf8Text(const std::string& text) {
  if (CPLIsUTF8(text.c_str(), -1)) return text;
  char* utf8 = CPLRecode(text.c_str(), CPL_ENC_ISO8859_1, CPL_ENC_UTF8);
  std::string recoded = utf8 ? utf8 : "";
  CPLFree(utf8);
  return recoded;
}

void WriteRaster(const std::string& fileName, const RasterDescription& description,
                 const RowSource& source, const std::atomic<bool>* cancel) {
  CheckDescription(description);
  RegisterDrivers();
  switch (description.format) {
    case Format::Png16:
    case Format::RgbPng:
    case Format::GrayPng:
    case Format::Rgb16Png:
    case Format::RgbaPng:
      WritePng(fileName, description, source);
      return;
    case Format::Float32Tiff:
    case Format::Rgb16Tiff:
    case Format::RgbaTiff:
    case Format::ClassTiff:
      WriteTiff(fileName, description, source);
      return;
    case Format::Float32Cog:
      WriteCog(fileName, description, source, cancel);
      return;
    case Format::Raw16:
      WriteRaw16(fileName, description, source);
      return;
  }
  throw std::invalid_argument("raster format");
}

RasterFile ReadRasterFile(const std::string& fileName) {
  RegisterDrivers();
  std::error_code ec;
  if (!fs::exists(fileName, ec)) throw FileError(fileName, "missing");
  if (fs::is_directory(fileName, ec)) throw FileError(fileName, "a folder, not a raster file");
  ErrorTrap trap(fileName);
  DatasetPtr ds(GDALDataset::Open(fileName.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (!ds) trap.Check(false);
  RasterFile file;
  file.width = ds->GetRasterXSize();
  file.height = ds->GetRasterYSize();
  for (char** item = ds->GetMetadata(); item != nullptr && *item != nullptr; ++item) {
    char* key = nullptr;
    const char* value = CPLParseNameValue(*item, &key);
    if (key != nullptr && value != nullptr) file.metadata.push_back({key, value});
    CPLFree(key);
  }

  // The format: the driver, the bands and their cell type
  const std::string driver = ds->GetDriver() != nullptr ? ds->GetDriver()->GetDescription() : "";
  const int bands = ds->GetRasterCount();
  file.bands = bands;
  const GDALDataType type = bands > 0 ? ds->GetRasterBand(1)->GetRasterDataType() : GDT_Unknown;
  if (driver == "PNG" && bands == 1 && type == GDT_UInt16) {
    file.format = Format::Png16;
  } else if (driver == "PNG" && bands == 3 && type == GDT_Byte) {
    file.format = Format::RgbPng;
  } else if (driver == "PNG" && bands == 1 && type == GDT_Byte) {
    file.format = Format::GrayPng;
  } else if (driver == "PNG" && bands == 4 && type == GDT_Byte) {
    file.format = Format::RgbaPng;
  } else if (driver == "GTiff" && bands == 4 && type == GDT_Byte) {
    file.format = Format::RgbaTiff;
  } else if (driver == "PNG" && bands == 3 && type == GDT_UInt16) {
    file.format = Format::Rgb16Png;
  } else if (driver == "GTiff" && bands == 1 && type == GDT_Byte) {
    file.format = Format::ClassTiff;
  } else if (driver == "GTiff" && bands == 3 && type == GDT_UInt16) {
    file.format = Format::Rgb16Tiff;
  } else if (driver == "GTiff" && bands >= 1 && type == GDT_Float32) {
    // GDAL marks the files that the COG driver laid out
    const char* layout = ds->GetMetadataItem("LAYOUT", "IMAGE_STRUCTURE");
    const bool cog = layout != nullptr && EQUAL(layout, "COG");
    file.format = cog ? Format::Float32Cog : Format::Float32Tiff;
  } else if (driver == "VRT" && bands == 1 && type == GDT_UInt16) {
    // A raw header: its one band reads a raw file, which must hold every row
    char** xml = ds->GetMetadata("xml:VRT");
    std::unique_ptr<CPLXMLNode, decltype(&CPLDestroyXMLNode)> root(
        xml != nullptr && xml[0] != nullptr ? CPLParseXMLString(xml[0]) : nullptr,
        &CPLDestroyXMLNode);
    const CPLXMLNode* band = root ? CPLGetXMLNode(root.get(), "VRTRasterBand") : nullptr;
    if (band != nullptr && EQUAL(CPLGetXMLValue(band, "subClass", ""), "VRTRawRasterBand")) {
      fs::path raw = CPLGetXMLValue(band, "SourceFilename", "");
      if (raw.is_relative()) raw = fs::path(fileName).parent_path() / raw;
      const std::uintmax_t size = fs::file_size(raw, ec);
      if (ec) throw FileError(raw.string(), ec.message());
      if (size != 2ULL * static_cast<std::uintmax_t>(file.width) *
                      static_cast<std::uintmax_t>(file.height)) {
        throw FileError(raw.string(), "not the size that its header " +
                                          fs::path(fileName).filename().string() + " says");
      }
      file.format = Format::Raw16;
    }
  }
  return file;
}

std::string StoredMetadataText(const std::string& value) { return Utf8Text(value); }

namespace Gdal {

std::string CellChecksum::Text() const {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(sum_));
  return text;
}

}  // namespace Gdal

void ReadAllCells(const std::string& fileName) {
  ReadRasterFile(fileName);  // there, a raster, its raw file of its size
  DatasetPtr ds(GDALDataset::Open(fileName.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (!ds) throw FileError(fileName, "not a raster file");
  ErrorTrap trap(fileName);
  const int width = ds->GetRasterXSize(), height = ds->GetRasterYSize();
  std::vector<double> rows(static_cast<std::size_t>(width) * BandRows);
  CellChecksum checksum;
  for (int b = 1; b <= ds->GetRasterCount(); ++b) {
    for (int first = 0; first < height; first += BandRows) {
      const int count = std::min(BandRows, height - first);
      const bool read = ds->GetRasterBand(b)->RasterIO(GF_Read, 0, first, width, count,
                                                       rows.data(), width, count, GDT_Float64, 0,
                                                       0, nullptr) == CE_None;
      try {
        trap.Check(read);
      } catch (const FileError& e) {
        throw FileError(fileName, "its cells cannot be read: " + e.Reason());
      }
      for (std::size_t i = 0; i < static_cast<std::size_t>(count) * width; ++i) {
        checksum.Add(b, first + static_cast<long long>(i / width), static_cast<long long>(i % width),
                     rows[i]);
      }
    }
  }
  const char* stored = ds->GetMetadataItem(CellsChecksumKey);
  const std::string recorded =
      stored != nullptr ? std::string(stored) : PngTextAfterImage(fileName, CellsChecksumKey);
  if (!recorded.empty() && recorded != checksum.Text()) {
    throw FileError(fileName, "its cells are not those it was written with (their checksum differs)");
  }
}

void CheckSphereRadius(double metres) {
  bool ok = std::isfinite(metres) && metres > 0.0;
  if (ok) {
    // As GDAL keeps the CRS: WKT of both versions, read back
    CPLPushErrorHandler(CPLQuietErrorHandler);
    const OGRSpatialReference crs = SphereCrs(metres);
    for (const char* format : {"WKT1_GDAL", "WKT2_2018"}) {
      char* wkt = nullptr;
      const std::string option = std::string("FORMAT=") + format;
      const char* const withFormat[] = {option.c_str(), nullptr};
      OGRSpatialReference back;
      ok = ok && crs.exportToWkt(&wkt, withFormat) == OGRERR_NONE && wkt != nullptr &&
           back.importFromWkt(wkt) == OGRERR_NONE;
      CPLFree(wkt);
      const double a = ok ? back.GetSemiMajor() : 0.0;
      ok = ok && std::isfinite(a) && a > 0.0 && std::fabs(a - metres) <= 1e-12 * metres;
    }
    CPLPopErrorHandler();
  }
  if (!ok) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", metres);
    throw std::invalid_argument(std::string("raster georeferencing: no sphere of radius ") +
                                text + " m");
  }
}

std::array<double, 2> ProjectedHalfExtent(const std::string& proj, double radius) {
  RegisterDrivers();
  CheckSphereRadius(radius);
  const OGRSpatialReference to = ProjectedCrs(proj);
  const OGRSpatialReference from = SphereCrs(radius);
  std::unique_ptr<OGRCoordinateTransformation> t(
      to.IsProjected() ? OGRCreateCoordinateTransformation(&from, &to) : nullptr);
  if (!t) throw std::invalid_argument("raster georeferencing: no projection '" + proj + "'");
  if (proj.find("+proj=ortho") != std::string::npos) return {radius, radius};
  double x[2] = {180.0, 0.0}, y[2] = {0.0, 90.0};
  if (!t->Transform(2, x, y) || !std::isfinite(x[0]) || !std::isfinite(y[1])) {
    throw std::invalid_argument("raster georeferencing: the sphere has no extent in '" + proj + "'");
  }
  return {std::fabs(x[0]), std::fabs(y[1])};
}

void WriteWarped(const std::string& fileName, const RasterDescription& description,
                 const RasterDescription& equirect, const RowSource& source,
                 const std::atomic<bool>* cancel) {
  CheckDescription(description);
  CheckDescription(equirect);
  if (!description.projected || !description.mask || !equirect.sphereRadius ||
      equirect.projected || IsColor(equirect.format) != IsColor(description.format)) {
    throw std::invalid_argument("raster warp: a masked projected raster from an equirectangular one of its kind");
  }
  RegisterDrivers();
  WriteWarpedCells(fileName, description, equirect, source, cancel);
}

}  // namespace Raster
