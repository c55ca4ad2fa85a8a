// Raster files written through GDAL, streamed in bands of rows.
//
// The caller describes a raster (its size, format, mask, georeferencing and
// metadata) and hands over a source that fills one band of rows at a time.
// The writer asks for the bands top to bottom, each once, and keeps one band
// in memory (two on more than one thread, Compression::threads: the next is
// computed, on a thread of the writer's, while the last is converted and
// written), so a raster of any size needs memory for BandRows rows (a
// 65536 x 32768 map, 9 bytes a cell: about 150 MB a band), never for the
// whole raster.
//
// Formats:
//   Png16        height, 16-bit grayscale PNG: 0..65535 for heights 0..1.
//   Float32Tiff  height, 32-bit float GeoTIFF holding the heights (or their
//                metres, RasterDescription::metres) as floats;
//                compressed as `compression` says (default deflate with the
//                floating-point predictor), 256 x 256 tiles, BigTIFF when
//                needed.
//   Float32Cog   height, the same floats as a Cloud-Optimized GeoTIFF: 256 x
//                256 tiles, overviews (averages) down to one tile, laid out
//                for reading by ranges. The cells are first streamed into a
//                tiled GeoTIFF beside the target (quickly compressed), which
//                GDAL's COG driver then copies with the overviews it computes;
//                that file is removed on every path.
//   Raw16        height, the game engines' raw 16-bit little-endian rows, top
//                row first, no header (".r16"), values as Png16; beside it a
//                GDAL VRT header (Raw16HeaderName) holding its size, type,
//                nodata, georeferencing and metadata, so that GDAL reads it.
//   RgbPng       colour, 8-bit RGB PNG.
//   GrayPng      8-bit grayscale PNG of values 0..1 (round(255 v), clamped),
//                given as heights: one mask of a masks map.
//   Rgb16Png     three 16-bit channels (a normal map's), 16-bit RGB PNG.
//   Rgb16Tiff    the same as a GeoTIFF of three 16-bit bands, compressed as
//                the float GeoTIFF (integer predictor), 256 x 256 tiles.
//   RgbaPng      four 8-bit channels (a splat map's), 8-bit RGBA PNG; the
//                fourth channel is data like the others, not a mask.
//   RgbaTiff     the same as a GeoTIFF of four byte bands (RGB and an
//                unassociated alpha), tiled and compressed as Rgb16Tiff.
//   ClassTiff    classes, a GeoTIFF of one band of bytes (the source's
//                heights, each a class's value, rounded and clamped to
//                0..255), compressed and tiled as Rgb16Tiff, with the colour
//                table and the raster attribute table of its classes
//                (RasterDescription::classes: value, name and colour), the
//                table in the ".aux.xml" beside it, where GIS tools read a
//                legend.
//
// Named bands: a float GeoTIFF (Float32Tiff, Float32Cog) may hold several
// bands of floats, each with its name as GDAL's band description
// (RasterDescription::bandNames), the source filling RowBand::values.
//
// A mask marks cells that hold no data (off a view's disc): a nodata value
// for heights (Height16NoData, FloatNoData), an alpha band (0 off, 255 on)
// for colour. Georeferencing makes an equirectangular map of the whole
// sphere: longitude -180..180 from the left edge to the right, latitude
// 90..-90 from the top edge to the bottom, on a geographic CRS of a sphere
// with the planet's radius. Metadata items are stored as GDAL reads them
// back: GeoTIFF tags, PNG text chunks, the VRT's items. PNG keeps its
// georeferencing in GDAL's ".aux.xml" file beside it.
//
// Each file is written under a temporary name beside its target and renamed
// over it only when complete (the raw file and its header each so); a
// ".aux.xml" left beside a target by an earlier write is replaced or, when
// the new file needs none, removed, since it describes the old file.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/FileError.h"

namespace Raster {

enum class Format {
  Png16,
  Float32Tiff,
  Raw16,
  RgbPng,
  Float32Cog,
  GrayPng,
  Rgb16Png,
  Rgb16Tiff,
  RgbaPng,
  RgbaTiff,
  ClassTiff
};

// RgbPng, RgbaPng and RgbaTiff hold bytes of colour (IsColor; the RGBA
// formats four a cell, IsRgba); Rgb16Png and Rgb16Tiff three 16-bit
// channels (IsRgb16); the others hold heights.
bool IsColor(Format format);
bool IsRgba(Format format);
bool IsRgb16(Format format);

// The formats' short names, as the headless tool takes them: "png16",
// "tif", "r16", "png", "cog", "png8" (Rgb16Png and Rgb16Tiff are named
// "png16" and "tif" too, the names of their heights' formats, which
// FormatNamed gives; RgbaPng and RgbaTiff "png" and "tif", FormatNamed
// giving RgbPng and Float32Tiff); FormatNamed gives nothing for any other
// text.
const char* FormatName(Format format);
std::optional<Format> FormatNamed(std::string_view name);

// The GDAL VRT header beside a Raw16 file: its name with ".vrt" appended.
std::string Raw16HeaderName(const std::string& fileName);

// The largest side the writer takes: bands of rows stay addressable.
inline constexpr int MaxSide = 1 << 20;

// Rows per band. 256 is one row of the GeoTIFF's 256 x 256 tiles, so each
// band completes its tiles and they leave memory compressed; large enough
// that a band's computation spreads over every core, small enough that a
// band of a 65536-wide map stays near 150 MB.
inline constexpr int BandRows = 256;

// Nodata of the masked 16-bit formats. Heights that round to it are written
// as 1: the one step that a mask costs the lowest cells.
inline constexpr std::uint16_t Height16NoData = 0;
// Nodata of the masked float GeoTIFF: the core's mark of a cell off the
// disc, so the file holds exactly the view's stored heights.
inline constexpr float FloatNoData = -99.0f;
// Nodata of the masked float GeoTIFF of heights in metres, where -99 is a
// height like any other: the lowest float, which no height is written as
// (heights beyond float's range are clamped to the next float above it).
inline constexpr float FloatNoDataMetres = -std::numeric_limits<float>::max();

// The nodata of float rasters without a mask (RasterDescription::nanNoData).
inline constexpr float FloatNoDataNaN = std::numeric_limits<float>::quiet_NaN();

// A height 0..1 as 16 bits: 65535 h rounded to nearest (ties to even),
// clamped to 0..65535, NaN giving 0. Once for every cell of a 16-bit file,
// so without a branch: 65535 h is first clamped to -1..65536 (NaN to -1),
// which rounds to what it would have been clamped to, and there adding and
// taking away 1.5 * 2^52 rounds it to the nearest integer, ties to even (as
// Numerics::RoundClamped).
inline std::uint16_t Height16(double height) {
  double v = height * 65535.0;
  v = v > -1.0 ? v : -1.0;
  v = v < 65536.0 ? v : 65536.0;
  double r = (v + 0x1.8p52) - 0x1.8p52;
  r = r > 0.0 ? r : 0.0;
  r = r < 65535.0 ? r : 65535.0;
  return static_cast<std::uint16_t>(r);
}

// GeoTIFF codecs (tif, cog): "deflate", "zstd", "lzw", "none".
enum class Codec { Deflate, Zstd, Lzw, None };
const char* CodecName(Codec codec);
std::optional<Codec> CodecNamed(std::string_view name);

// How a file is compressed.
//   tif, cog: the codec, its level (deflate 1..12, zstd 1..22; lzw and none
//     take none) or GDAL's default (deflate 6, zstd 9), the predictor of the
//     cells (floating point for floats, horizontal differences for
//     integers; none without a codec), and tiles compressed on `threads`
//     threads at once.
//   png16, png (and Rgb16Png): always deflate (the codec must be Deflate), level 1..9 or
//     zlib's default 6; on `threads` threads, in chunks of rows joined
//     into the one stream (formats/PngStream.h), the same bytes on any
//     number.
//   r16: none (codec Deflate, no level).
struct Compression {
  Codec codec = Codec::Deflate;
  std::optional<int> level;
  int threads = 1;  // >= 1
};

// The levels a format takes: {0, 0} for none.
std::pair<int, int> LevelRange(Format format, Codec codec);

struct MetadataItem {
  std::string key;    // letters, digits and '_' (PNG allows 1..79 characters)
  std::string value;  // any text; text that is not UTF-8 is taken as Latin-1
};

struct RasterDescription {
  int width = 0, height = 0;  // 1..MaxSide each
  Format format = Format::Png16;
  bool mask = false;
  // When set: equirectangular georeferencing on a sphere of this radius, in
  // metres (finite and positive).
  std::optional<double> sphereRadius;
  // With sphereRadius, for a tile of a larger map: the raster holds the
  // cells from `column` and `row` on of a whole-sphere grid of sphereWidth x
  // sphereHeight cells. Sizes 0 (the default): the raster is the whole grid.
  struct SphereWindow {
    int column = 0, row = 0;
    int sphereWidth = 0, sphereHeight = 0;
  } window;
  // With sphereRadius, instead of the equirectangular grid: the raster lies
  // in a projection of that sphere, given as PROJ's definition (its +R the
  // sphere's radius), with its cells' geotransform (GDAL's six numbers).
  struct Projected {
    std::string proj;
    std::array<double, 6> transform{};
  };
  std::optional<Projected> projected;
  // With sphereRadius and no projection: the grid labelled with Earth's
  // geographic CRS (EPSG:4326) instead of the sphere's, for tools that take
  // no other body; the caller keeps the radius in the metadata.
  bool earthCrs = false;
  std::vector<MetadataItem> metadata;
  // Heights in metres, when set: the source's height h (0..1) stands for
  // offset + h * span metres. The float GeoTIFF holds those metres (nodata
  // FloatNoDataMetres); the 16-bit formats keep 0..65535 and carry GDAL's
  // band scale span / 65535 and offset, so GDAL reads metres from them.
  // Every height format then names its unit "m". offset and span finite.
  struct Metres {
    double offset = 0.0, span = 1.0;
  };
  std::optional<Metres> metres;
  Compression compression;
  // Float32Tiff and Float32Cog only, without mask or metres: one band of
  // floats per name (each 1..79 printable characters), written as they are.
  std::vector<std::string> bandNames;
  // With bandNames: each band's unit (GDAL's unit type, UTF-8), "" for none;
  // empty: none has one.
  std::vector<std::string> bandUnits;
  // ClassTiff only: the classes its cells hold, each with its name and
  // colour (values not listed are black in the colour table).
  struct RasterClass {
    int value;  // 0..255
    std::string name;
    std::uint8_t r, g, b;
  };
  std::vector<RasterClass> classes;
  // When set (tiles of a mosaic): the file records the checksum of its
  // cells (CellsChecksumKey), which ReadAllCells compares.
  bool checksum = false;
  // Float32Tiff and Float32Cog without mask, when set: every band declares
  // NaN its nodata (FloatNoDataNaN). No cell holds it; a warp of the file
  // into a projection of another outline then leaves the cells outside the
  // sphere as nodata, not as cells of 0.
  bool nanNoData = false;
};

// The metadata item of a file's cells' checksum: 16 hex digits, the sum
// (mod 2^64) over every cell of every band of a 64-bit mix of its band, row,
// column and value as GDAL reads it, so the same whatever order the cells
// are written in. A GeoTIFF, COG or r16 header holds it as GDAL metadata; a
// PNG as a tEXt chunk after its image data (written once the cells are),
// which GDAL does not read back: ReadAllCells looks for it there.
inline constexpr const char* CellsChecksumKey = "CELLS_CHECKSUM";

// One band of rows for the source to fill: rows firstRow .. firstRow +
// rowCount - 1, each `width` cells, cell (r, c) of the band at index
// r * width + c. Only the spans of the raster's kind are non-empty; the
// writer clears them to 0 before every call.
struct RowBand {
  int firstRow = 0, rowCount = 0, width = 0;
  std::span<double> heights;    // height formats: 0..1
  std::span<std::uint8_t> rgb;  // colour: 3 bytes a cell, R G B (IsRgba: 4, R G B A)
  std::span<std::uint8_t> mask; // with a mask: 0 off, anything else on
  // Named bands: band k of cell i at k * rowCount * width + i
  std::span<float> values;
  std::span<std::uint16_t> rgb16;  // Rgb16Png, Rgb16Tiff: 3 values a cell
};

// Fills every cell of the band it is handed. May throw (a cancellation, an
// out-of-memory): the writer then removes its temporary files and the
// exception leaves WriteRaster unchanged.
using RowSource = std::function<void(RowBand& band)>;

// Writes the raster to fileName (and, for Raw16, its header). The files are
// reserved before the source is first called, so an unwritable target fails
// before any computation. Throws
// std::invalid_argument for a description outside the bounds above (among
// them a codec or level that the format does not take),
// FileError (the file's name and GDAL's or the system's reason) when a file
// cannot be written, and whatever the source throws. After any exception
// no temporary file is left, and no file changed unless the failure struck
// between the renames of the last step (the raw file and its header, a PNG
// and its ".aux.xml": the sidecar first, the file named fileName last).
// Targets must be regular files or absent (GDAL seeks in what it writes).
// `cancel`, when set, is also read inside GDAL's long steps (the COG's
// copy and overviews, the warper's chunks) through their progress
// callbacks: once it is true they stop and Exec::Cancelled is thrown, the
// old files kept.
void WriteRaster(const std::string& fileName, const RasterDescription& description,
                 const RowSource& source, const std::atomic<bool>* cancel = nullptr);

// The half width and half height (metres) of the whole sphere of `radius`
// metres in the projection `proj` (PROJ's definition): the projection of
// longitude 180 on the equator and of the north pole (of the point 90
// degrees from the centre for an orthographic one, whose disc is round).
// Throws std::invalid_argument when PROJ does not take the projection.
std::array<double, 2> ProjectedHalfExtent(const std::string& proj, double radius);

// Writes fileName as `description` says (sphereRadius and projected set,
// mask set), its cells warped by GDAL's warper from an equirectangular
// raster of the whole sphere (`equirect`: its size, format and sphere; the
// same kind as the description), which `source` fills band by band as
// WriteRaster's source. Each cell takes the value of the equirectangular
// cell its centre falls in (nearest neighbour, no blend), so every value is
// one of the equirectangular raster's; cells outside the projection's
// outline are masked. The equirectangular cells are kept meanwhile in a
// tiled GeoTIFF beside the target, removed on every path; memory is bounded
// by a band and GDAL's block cache. Throws as WriteRaster; `cancel` as
// WriteRaster's.
void WriteWarped(const std::string& fileName, const RasterDescription& description,
                 const RasterDescription& equirect, const RowSource& source,
                 const std::atomic<bool>* cancel = nullptr);

// What a raster file holds, as GDAL reads it back.
struct RasterFile {
  int width = 0, height = 0;
  // The format whose file this is (its driver, bands and cell type); none
  // for any other raster.
  std::optional<Format> format;
  int bands = 0;
  std::vector<MetadataItem> metadata;  // as stored: UTF-8
};

// Reads a raster file's size, format and metadata (for Raw16 the header,
// Raw16HeaderName, which must find its raw file of the size it says).
// Throws FileError: "missing" when there is no such file, else GDAL's or the
// system's reason why it is not a raster.
RasterFile ReadRasterFile(const std::string& fileName);

// Reads every cell of every band of the raster file (band by band, a band
// of rows at a time), so that a file cut short or damaged is found before a
// mosaic names it; a file that records its cells' checksum
// (CellsChecksumKey) must hold cells of that checksum. Throws FileError:
// "missing", "a folder, not a raster file", "its cells cannot be read" and
// GDAL's reason, or "its cells are not those it was written with".
void ReadAllCells(const std::string& fileName);

// A metadata value as WriteRaster stores it (text that is not UTF-8 is
// taken as Latin-1 and stored as UTF-8), to compare with RasterFile's.
std::string StoredMetadataText(const std::string& value);

// Throws std::invalid_argument unless a sphere of `metres` radius can be
// georeferenced: a finite positive radius whose CRS reads back as written.
void CheckSphereRadius(double metres);

// One tile of a mosaic: a raster file written by WriteRaster (for Raw16 its
// header, Raw16HeaderName) and its top-left cell in the mosaic.
struct MosaicTile {
  std::string fileName;
  int column = 0, row = 0;
};

// Writes a GDAL VRT (fileName, usually ending in ".vrt") that shows the tiles
// as one raster of `description`: its size, the tiles' format, its
// georeferencing and metadata (mask: none). The tiles are opened to check
// that they exist, hold the format's bands and fit at their places; the VRT
// names them relative to its own folder, so that the mosaic and its tiles
// move together. Throws std::invalid_argument for a description outside the
// bounds of WriteRaster, FileError for a tile that GDAL cannot open or that
// does not fit, or when the mosaic cannot be written (written completely or
// not at all, as WriteRaster's files).
void WriteMosaic(const std::string& fileName, const RasterDescription& description,
                 const std::vector<MosaicTile>& tiles);

// Encodes the raster (Png16, RgbPng or GrayPng) as the bytes of a PNG file in memory,
// the file that WriteRaster would write; for a PNG held inside another file.
// Throws std::invalid_argument for a description outside the bounds above or
// another format, FileError ("PNG in memory" and GDAL's reason) when GDAL
// fails, and whatever the source throws.
std::vector<std::uint8_t> EncodePng(const RasterDescription& description,
                                    const RowSource& source);

// Text as UTF-8: UTF-8 text unchanged, any other taken as Latin-1 (the 8-bit
// text of planet files) and recoded.
std::string Utf8Text(const std::string& text);

}  // namespace Raster
