/*
 * Checks the raster writer by writing small rasters into temporary folders and reading them back,
 * through GDAL or as plain bytes. Cell values come from pure functions of row and column, so
 * FixtureSource fills a band from them and ExpectFixtureCells later recomputes the same values
 * without a stored copy. FixtureSource also records which bands were asked for and can throw at a
 * chosen one, which the tests on order, threads and failure build on. The table kFormats lets many
 * tests run the same steps per format, with the driver, cell type and band count GDAL should
 * report. The failure tests also look at the folder's names, so a leftover file shows up as well
 * as a lost one.
 */
#include <gtest/gtest.h>

#include <ogr_spatialref.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "FileSizeLimit.h"
#include "TestFiles.h"
#include "RasterRead.h"
#include "formats/RasterWriter.h"
#include "planet/Numerics.h"

using namespace rasterread;  // the tests' GDAL readers
using testfiles::ReadText;
using testfiles::TempDir;
using testfiles::WriteText;
namespace fs = std::filesystem;

namespace {

// An asymmetric fixture: two bands of rows (the second partial) and two
// columns of GeoTIFF tiles (the second partial), heights that differ from
// cell to cell and reach 0 and 1, a mask, and three different channels.
constexpr int Width = 263;
constexpr int Height = Raster::BandRows + 4;
constexpr double Radius = 3.5e6;

// The first and last cells are pinned to the ends of the range; elsewhere the height is the
// fractional part of a scaled sum, so it stays in [0, 1). Row 0, column 1 gives 17 *
// 0.0061803398875 = 0.10507, about 6885.5 in 16 bits. The different factors for row and column
// make swapped axes or a shifted band show as wrong cells.
double FixtureHeight(int r, int c) {
  if (r == 0 && c == 0) return 0.0;
  if (r == Height - 1 && c == Width - 1) return 1.0;
  return std::fmod((r * 131 + c * 17) * 0.0061803398875, 1.0);
}
// Cells whose sum is a multiple of 7 are off, such as row 0, column 7 (35). The first cell would
// be off too (sum 0), but is kept on so that a masked file still holds a height of exactly 0,
// which must not read back as nodata.
bool FixtureOn(int r, int c) { return (r * 3 + c * 5) % 7 != 0 || (r == 0 && c == 0); }
// The casts keep the low 8 bits, so values wrap: column 262 gives 6 in the second channel. The
// three formulas differ, so exchanged channels are noticed.
std::array<std::uint8_t, 3> FixtureRgb(int r, int c) {
  return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(c),
          static_cast<std::uint8_t>(r * 7 + c * 3)};
}

// Holds tabs and CR LF line ends on purpose: a writer or header format that normalises white space
// would change this text, and the metadata check compares it byte for byte.
const std::string PlanetText = "Name: \tErde\r\nRadius: \t12000.00\r\n";

Raster::RasterDescription Fixture(Raster::Format format, bool mask, bool georeferenced) {
  Raster::RasterDescription d;
  d.width = Width;
  d.height = Height;
  d.format = format;
  d.mask = mask;
  // Without georeferencing the radius stays unset, and the tests then expect neither a transform
  // nor a spatial reference in the file.
  if (georeferenced) d.sphereRadius = Radius;
  d.metadata = {{"VENDROLA_PLANET", PlanetText},
                {"VENDROLA_OCTAVES", "12"},
                {"VENDROLA_NAME", "Erde\xe4"}};  // Latin-1 'a umlaut'
  return d;
}

// Fills bands from the fixture and records which bands it was asked for.
struct FixtureSource {
  // A call that throws is not recorded, since the check comes before the entry is added. The list
  // therefore holds just the bands that were really filled, in the order they were asked for.
  std::vector<std::pair<int, int>> calls;  // first row, row count
  // Compared with the number of bands already filled: 0 throws at the first band, 1 at the second.
  // The default -1 never equals a size, so the source never throws.
  int throwAtCall = -1;

  void operator()(Raster::RowBand& b) {
    if (static_cast<int>(calls.size()) == throwAtCall) throw std::domain_error("stopped");
    calls.emplace_back(b.firstRow, b.rowCount);
    for (int r = 0; r < b.rowCount; ++r) {
      for (int c = 0; c < b.width; ++c) {
        const std::size_t i = static_cast<std::size_t>(r) * b.width + c;
        // Row numbers inside the band start at 0, while the fixture works on rows of the whole
        // raster, so the band's first row is added. Without it the second band would repeat the
        // first.
        const int row = b.firstRow + r;
        // The buffers a band comes without are empty and are skipped, so one source serves height
        // formats, colour formats, and both with or without a mask.
        if (!b.heights.empty()) b.heights[i] = FixtureHeight(row, c);
        if (!b.rgb.empty()) {
          const auto rgb = FixtureRgb(row, c);
          for (int k = 0; k < 3; ++k) b.rgb[3 * i + k] = rgb[k];
        }
        if (!b.mask.empty()) b.mask[i] = FixtureOn(row, c) ? 1 : 0;
      }
    }
  }
};

void Write(const std::string& file, const Raster::RasterDescription& d, FixtureSource& source) {
  // The lambda refers to the caller's source, so the recorded bands end up in the object the test
  // looks at, even if the lambda itself is copied.
  Raster::WriteRaster(file, d, [&source](Raster::RowBand& b) { source(b); });
}

// The raw file holds bare cells with no size or type, so GDAL has to open it through the header
// beside it; the other formats are opened directly.
std::string ReadableName(const std::string& file, Raster::Format format) {
  return format == Raster::Format::Raw16 ? Raster::Raw16HeaderName(file) : file;
}

// What GDAL should report for a format. The band count is without a mask, because a mask adds an
// alpha band to the colour PNG alone; in the other formats it shows as a nodata value within the
// one band.
struct FormatCase {
  const char* name;
  Raster::Format format;
  const char* driver;
  GDALDataType type;
  int bandsWithoutMask;
};
// The order matters in one place: the codec test takes the second entry as its Float32 case. The
// short names also serve as file extensions and in the trace messages.
const FormatCase kFormats[] = {
    {"png16", Raster::Format::Png16, "PNG", GDT_UInt16, 1},
    {"tif", Raster::Format::Float32Tiff, "GTiff", GDT_Float32, 1},
    {"r16", Raster::Format::Raw16, "VRT", GDT_UInt16, 1},
    {"png", Raster::Format::RgbPng, "PNG", GDT_Byte, 3},
    {"cog", Raster::Format::Float32Cog, "GTiff", GDT_Float32, 1},
};

// Every cell of the file against the fixture.
void ExpectFixtureCells(GDALDataset& ds, const FormatCase& f, bool mask) {
  int bad = 0;
  // Counts every wrong cell but reports only the first five, so that a shifted or swapped raster
  // does not flood the output with one message per cell.
  auto expect = [&bad](bool ok, int r, int c, const std::string& what) {
    if (!ok && bad++ < 5) ADD_FAILURE() << "row " << r << " column " << c << ": " << what;
  };
  if (f.format == Raster::Format::RgbPng) {
    std::vector<std::vector<std::uint8_t>> bands;
    for (int b = 1; b <= ds.GetRasterCount(); ++b) bands.push_back(ReadBand<std::uint8_t>(ds, b, GDT_Byte));
    for (int r = 0; r < Height; ++r) {
      for (int c = 0; c < Width; ++c) {
        const std::size_t i = static_cast<std::size_t>(r) * Width + c;
        const auto rgb = FixtureRgb(r, c);
        // Colours are compared under the mask as well: a cell that is off must keep its channels
        // and differ only in its alpha.
        for (int k = 0; k < 3; ++k) expect(bands[k][i] == rgb[k], r, c, "channel " + std::to_string(k));
        if (mask) expect(bands[3][i] == (FixtureOn(r, c) ? 255 : 0), r, c, "alpha");
      }
    }
    return;
  }
  const bool is16 = f.type == GDT_UInt16;
  // Read as double, which represents every 16-bit integer and every float exactly, so the
  // comparisons below see the stored values without further rounding.
  const std::vector<double> v = ReadBand<double>(ds, 1, GDT_Float64);
  for (int r = 0; r < Height; ++r) {
    for (int c = 0; c < Width; ++c) {
      const double got = v[static_cast<std::size_t>(r) * Width + c];
      const double h = FixtureHeight(r, c);
      // A masked-off cell must hold the nodata value itself, without tolerance; its height is not
      // looked at.
      if (mask && !FixtureOn(r, c)) {
        expect(got == (is16 ? Raster::Height16NoData : Raster::FloatNoData), r, c, "nodata");
      } else if (is16) {
        // Within one step of the height, and never the nodata value
        expect(std::fabs(got - 65535.0 * h) <= 1.0, r, c, "16-bit value " + std::to_string(got));
        // The tolerance of one step above would let a height land on the nodata value, and readers
        // would then treat the cell as missing, so this is checked apart.
        if (mask) expect(got != Raster::Height16NoData, r, c, "a height written as nodata");
      } else {
        // The file stores the height rounded to float, so the expected value takes the same
        // rounding; after that the match has to be exact.
        expect(got == static_cast<double>(static_cast<float>(h)), r, c, "float value");
      }
    }
  }
}

}  // namespace

TEST(RasterWriter, FormatsReadBackThroughGdal) {
  TempDir dir;
  for (const FormatCase& f : kFormats) {
    for (const bool mask : {false, true}) {
      SCOPED_TRACE(std::string(f.name) + (mask ? " masked" : " unmasked"));
      const std::string file = dir.File(std::string("a.") + f.name);
      FixtureSource source;
      Write(file, Fixture(f.format, mask, mask), source);  // georeferenced when masked
      // Height is BandRows + 4, so the source must be asked for one full band and then for the 4
      // rows left over, each once and in this order.
      const std::vector<std::pair<int, int>> bands{{0, Raster::BandRows}, {Raster::BandRows, 4}};
      EXPECT_EQ(source.calls, bands);

      const DatasetPtr ds = Open(ReadableName(file, f.format));
      ASSERT_TRUE(ds);
      EXPECT_STREQ(ds->GetDriver()->GetDescription(), f.driver);
      EXPECT_EQ(ds->GetRasterXSize(), Width);
      EXPECT_EQ(ds->GetRasterYSize(), Height);
      // Only the colour PNG expresses the mask as a fourth band. This flag also decides below that
      // such a file has no nodata value, while the other masked files must have one.
      const bool alpha = mask && f.format == Raster::Format::RgbPng;
      ASSERT_EQ(ds->GetRasterCount(), f.bandsWithoutMask + (alpha ? 1 : 0));
      for (int b = 1; b <= ds->GetRasterCount(); ++b) {
        EXPECT_EQ(ds->GetRasterBand(b)->GetRasterDataType(), f.type);
      }
      if (alpha) {
        EXPECT_EQ(ds->GetRasterBand(4)->GetColorInterpretation(), GCI_AlphaBand);
      }

      int hasNoData = 0;
      const double noData = ds->GetRasterBand(1)->GetNoDataValue(&hasNoData);
      EXPECT_EQ(hasNoData != 0, mask && !alpha);
      if (hasNoData) {
        EXPECT_EQ(noData, f.type == GDT_Float32 ? Raster::FloatNoData : Raster::Height16NoData);
      }
      ExpectFixtureCells(*ds, f, mask);

      // Metadata, line ends and tabs kept, Latin-1 turned into UTF-8
      EXPECT_EQ(Metadata(*ds, "VENDROLA_PLANET"), PlanetText);
      EXPECT_EQ(Metadata(*ds, "VENDROLA_OCTAVES"), "12");
      // The fixture's single Latin-1 byte e4 becomes the two UTF-8 bytes c3 a4.
      EXPECT_EQ(Metadata(*ds, "VENDROLA_NAME"), "Erde\xc3\xa4");

      std::array<double, 6> t{};
      const bool hasTransform = ds->GetGeoTransform(t.data()) == CE_None;
      const OGRSpatialReference* crs = ds->GetSpatialRef();
      EXPECT_EQ(hasTransform, mask);
      EXPECT_EQ(crs != nullptr, mask);
      if (hasTransform) {
        // The origin is the top left corner of the sphere's map, at -180 and 90 degrees. One
        // column spans 360 / 263 = 1.3688 degrees, and the row step is negative because rows run
        // from north to south.
        const std::array<double, 6> want{-180.0, 360.0 / Width, 0.0, 90.0, 0.0, -180.0 / Height};
        EXPECT_EQ(t, want);
      }
      if (crs) {
        EXPECT_TRUE(crs->IsGeographic());
        EXPECT_DOUBLE_EQ(crs->GetSemiMajor(), Radius);
        EXPECT_DOUBLE_EQ(crs->GetSemiMinor(), Radius);
        EXPECT_EQ(crs->GetInvFlattening(), 0.0);
        // The transform's x is the longitude, pointing east
        const std::vector<int> mapping = crs->GetDataAxisToSRSAxisMapping();
        // The mapping says which axis of the reference system the transform's x stands for,
        // counted from 1, while GetAxis counts from 0; hence the - 1. With a mapping of 2, 1 the x
        // is the second axis, which has to point east. The size is asserted first because the
        // index relies on it.
        ASSERT_EQ(mapping.size(), 2u);
        OGRAxisOrientation xAxis = OAO_Other;
        crs->GetAxis(nullptr, mapping[0] - 1, &xAxis);
        EXPECT_EQ(xAxis, OAO_East);
      }
    }
  }
}

TEST(RasterWriter, RawFileIsLittleEndianRowsWithItsHeaderBeside) {
  TempDir dir;
  const std::string file = dir.File("h.r16");
  FixtureSource source;
  Write(file, Fixture(Raster::Format::Raw16, false, false), source);
  const std::vector<std::uint8_t> bytes = testfiles::ReadBytes(file);
  // Two bytes a cell and nothing else: no header or padding. The assertion also protects the byte
  // indexes that follow.
  ASSERT_EQ(bytes.size(), 2u * Width * Height);
  // The last cell is height 1: bytes ff ff; the first is height 0.
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[bytes.size() - 1], 0xff);
  // Put together by hand with the low byte first, so the check fixes the file's byte order
  // whatever the order of the machine. The value expected is near 6885.5, and one step of
  // difference is allowed.
  const std::uint16_t second = static_cast<std::uint16_t>(bytes[2] | bytes[3] << 8);
  EXPECT_NEAR(second, 65535.0 * FixtureHeight(0, 1), 1.0);
  // The header names the raw file by its own name, beside it
  const std::string header = ReadText(Raster::Raw16HeaderName(file));
  // The closing bracket right before the name shows that no folder precedes it, which is what lets
  // the pair be moved. The next check rejects the name of a temporary file left in the header.
  EXPECT_NE(header.find(">h.r16</SourceFilename>"), std::string::npos) << header;
  EXPECT_EQ(header.find(".vendrola-"), std::string::npos) << header;
  // Moved together, the pair still reads
  fs::create_directory(dir.File("moved"));
  fs::rename(file, dir.File("moved/h.r16"));
  fs::rename(Raster::Raw16HeaderName(file), dir.File("moved/h.r16.vrt"));
  const DatasetPtr ds = Open(dir.File("moved/h.r16.vrt"));
  ASSERT_TRUE(ds);
  EXPECT_EQ(ReadBand<std::uint16_t>(*ds, 1, GDT_UInt16).back(), 65535);
}

TEST(RasterWriter, WideRawFileGetsItsHeader) {
  // Wide enough that GDAL checks a raw file's size against its rows
  TempDir dir;
  const std::string file = dir.File("w.r16");
  Raster::RasterDescription d;
  d.width = 12000;
  d.height = 3;
  d.format = Raster::Format::Raw16;
  Raster::WriteRaster(file, d, [](Raster::RowBand& b) {
    // All cells are height 1, so the last cell reads 65535 only if GDAL accepts the header and
    // finds the end of the data where it expects it. A row takes 24000 bytes here.
    std::fill(b.heights.begin(), b.heights.end(), 1.0);
  });
  const DatasetPtr ds = Open(Raster::Raw16HeaderName(file));
  ASSERT_TRUE(ds);
  EXPECT_EQ(ReadBand<std::uint16_t>(*ds, 1, GDT_UInt16).back(), 65535);
}

TEST(RasterWriter, AuxFileFollowsTheGeoreferencingOfThePng) {
  TempDir dir;
  const std::string file = dir.File("g.png");
  FixtureSource a, b;
  Write(file, Fixture(Raster::Format::Png16, false, true), a);
  EXPECT_TRUE(fs::exists(file + ".aux.xml"));
  // Rewritten without georeferencing, the old ".aux.xml" would lie
  Write(file, Fixture(Raster::Format::Png16, false, false), b);
  // GDAL reads such a side file together with the PNG, so a stale one would give the new raster
  // the georeferencing of the old.
  EXPECT_FALSE(fs::exists(file + ".aux.xml"));
  const DatasetPtr ds = Open(file);
  ASSERT_TRUE(ds);
  EXPECT_EQ(ds->GetSpatialRef(), nullptr);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"g.png"});
}

// On several threads the writer computes the next band while it writes
// the last, and converts a band's rows on every thread: the source is still
// asked for each band once, in order, and the files (cells, checksum and
// all) are those of one thread.
TEST(RasterWriter, ThreadsWriteTheBytesOfOneThread) {
  for (const FormatCase& f : kFormats) {
    for (const bool mask : {false, true}) {
      SCOPED_TRACE(std::string(f.name) + (mask ? " masked" : " unmasked"));
      std::vector<std::vector<std::uint8_t>> written;
      for (const int threads : {1, 3}) {
        // A folder for each thread count lets both files have the same name. This matters for the
        // raw format, whose header contains that name and would otherwise differ.
        TempDir dir;
        const std::string file = dir.File(std::string("a.") + f.name);
        Raster::RasterDescription d = Fixture(f.format, mask, mask);
        d.compression.threads = threads;
        d.checksum = true;
        FixtureSource source;
        Write(file, d, source);
        const std::vector<std::pair<int, int>> bands{{0, Raster::BandRows}, {Raster::BandRows, 4}};
        EXPECT_EQ(source.calls, bands);
        std::vector<std::uint8_t> bytes = testfiles::ReadBytes(file);
        // The header is joined to the cells so that both files of the raw format are compared.
        if (f.format == Raster::Format::Raw16) {
          const std::vector<std::uint8_t> header = testfiles::ReadBytes(Raster::Raw16HeaderName(file));
          bytes.insert(bytes.end(), header.begin(), header.end());
        }
        written.push_back(std::move(bytes));
      }
      // A plain truth check instead of an equality macro, which would print both files' bytes on a
      // mismatch.
      EXPECT_TRUE(written[0] == written[1]);
    }
  }
}

TEST(RasterWriter, FailingSourceLeavesNoFileAndKeepsTheOldOne) {
  for (const FormatCase& f : kFormats) {
    for (const bool old : {false, true}) {
      SCOPED_TRACE(std::string(f.name) + (old ? " over an old file" : " new"));
      TempDir dir;
      const std::string file = dir.File(std::string("a.") + f.name);
      // The old files need no valid content: short texts are enough to show afterwards that they
      // were neither replaced nor removed, side files included.
      if (old) {
        WriteText(file, "old");
        WriteText(file + ".aux.xml", "old aux");
        if (f.format == Raster::Format::Raw16) WriteText(Raster::Raw16HeaderName(file), "old header");
      }
      const std::vector<std::string> before = dir.Names();
      // On one thread, and on three, where the second band is computed
      // while the first is written
      for (const int threads : {1, 3}) {
        // With two bands, 0 fails before any cells are delivered and 1 after the first band is
        // already on its way to the file.
        for (const int at : {0, 1}) {
          FixtureSource source;
          source.throwAtCall = at;
          Raster::RasterDescription d = Fixture(f.format, true, true);
          d.compression.threads = threads;
          // The source's own exception comes out, unchanged
          EXPECT_THROW(Write(file, d, source), std::domain_error);
        }
      }
      // Both lists are sorted, so only the set of names counts. A temporary file that stays behind
      // makes the new list longer; an old file removed too early makes it shorter.
      std::vector<std::string> after = dir.Names();
      std::sort(after.begin(), after.end());
      std::vector<std::string> want = before;
      std::sort(want.begin(), want.end());
      EXPECT_EQ(after, want);
      if (old) {
        EXPECT_TRUE(ReadText(file) == "old");
        EXPECT_EQ(ReadText(file + ".aux.xml"), "old aux");
      }
    }
  }
}

// A write that the system refuses (here a file-size limit, as a full disk
// would) is reported in the system's words, whichever library wrote the
// bytes, and leaves only the old file: refused midway, and refused for the
// last byte only (the bytes a PNG writer's unchecked close flushes).
TEST(RasterWriter, RefusedWritesSayWhy) {
  for (const FormatCase& f : kFormats) {
    TempDir whole;
    FixtureSource first;
    const std::string complete = whole.File(std::string("a.") + f.name);
    Write(complete, Fixture(f.format, true, false), first);
    // The complete file is written first, without a limit, just to learn its size, from which the
    // two limits are derived.
    const auto size = static_cast<long>(fs::file_size(complete));
    for (const long limit : {size / 4, size - 1}) {
      SCOPED_TRACE(std::string(f.name) + ", limit " + std::to_string(limit) + " of " +
                   std::to_string(size));
      TempDir dir;
      const std::string file = dir.File(std::string("a.") + f.name);
      WriteText(file, "old");
      FixtureSource source;
      std::string reason = "no error";
      {
        // The inner block ends the limit object's life before the checks. The reason starts as "no
        // error", so a write that wrongly succeeds fails the comparison below instead of passing
        // unnoticed.
        const testfiles::FileSizeLimit small(static_cast<rlim_t>(limit));
        try {
          Write(file, Fixture(f.format, true, false), source);
        } catch (const FileError& e) {
          reason = e.Reason();
        }
      }
      // This is the system's text for the error a write beyond the file-size limit gives, so a
      // library's own general message in its place would fail here.
      EXPECT_EQ(reason, "File too large");
      EXPECT_EQ(ReadText(file), "old");
      EXPECT_EQ(dir.Names(), std::vector<std::string>{std::string("a.") + f.name});
    }
  }
}

TEST(RasterWriter, UnwritableTargetsNameTheFile) {
  TempDir dir;
  fs::create_directory(dir.File("folder"));
  WriteText(dir.File("plain"), "x");
  struct Case {
    const char* name;
    std::string file;
  };
  const Case cases[] = {
      {"missing folder", dir.File("none/a.out")},
      {"below a file", dir.File("plain/a.out")},
      {"a folder", dir.File("folder")},
      {"a device", "/dev/null"},
  };
  for (const FormatCase& f : kFormats) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(f.name) + ", " + c.name);
      FixtureSource source;
      try {
        Write(c.file, Fixture(f.format, false, false), source);
        ADD_FAILURE() << "no error";
      } catch (const FileError& e) {
        // The error must carry the path exactly as the caller gave it, even where a folder on the
        // way to it is what is missing.
        EXPECT_EQ(e.Path(), c.file);
        EXPECT_FALSE(e.Reason().empty());
      }
      // The target is tried before the source is asked for a band, so a long computation is not
      // spent on a file that cannot be written.
      EXPECT_TRUE(source.calls.empty());  // failed before any computation
    }
  }
  EXPECT_TRUE(fs::is_directory(dir.File("folder")));
  EXPECT_EQ(ReadText(dir.File("plain")), "x");
}

TEST(RasterWriter, WriteFailuresNameTheTargetNotTheTemporary) {
  for (const FormatCase& f : kFormats) {
    SCOPED_TRACE(f.name);
    TempDir dir;
    const std::string file = dir.File(std::string("a.") + f.name);
    WriteText(file, "old");
    FixtureSource source;
    try {
      const testfiles::FileSizeLimit limit(128);  // as a full disk: writes fail midway
      Write(file, Fixture(f.format, true, false), source);
      ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
      EXPECT_EQ(e.Path(), file);
      // The limit strikes while a temporary file is being written, but its name would mean nothing
      // to a user, so it may appear neither in the path nor in the message text.
      EXPECT_EQ(std::string(e.what()).find(".vendrola-"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(ReadText(file) == "old");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{std::string("a.") + f.name});
  }
}

TEST(RasterWriter, DescriptionsOutsideTheBoundsTouchNoFile) {
  TempDir dir;
  const std::string file = dir.File("a.png");
  struct Case {
    const char* name;
    void (*change)(Raster::RasterDescription&);
  };
  // Each entry spoils one thing in an otherwise valid colour PNG. The windows are column, row and
  // the size of the whole grid: from column 1 a tile of 263 columns ends at 264 in a grid of 263.
  // The second window starts at row -1 in a grid one row taller, so only its start is out of
  // bounds.
  const Case cases[] = {
      {"no width", [](Raster::RasterDescription& d) { d.width = 0; }},
      {"too tall", [](Raster::RasterDescription& d) { d.height = Raster::MaxSide + 1; }},
      {"radius 0", [](Raster::RasterDescription& d) { d.sphereRadius = 0.0; }},
      {"radius NaN", [](Raster::RasterDescription& d) { d.sphereRadius = std::nan(""); }},
      {"key with '='", [](Raster::RasterDescription& d) { d.metadata.push_back({"A=B", "1"}); }},
      {"empty key", [](Raster::RasterDescription& d) { d.metadata.push_back({"", "1"}); }},
      {"tile beyond its grid",
       [](Raster::RasterDescription& d) { d.window = {1, 0, Width, Height}; }},
      {"tile before its grid",
       [](Raster::RasterDescription& d) { d.window = {0, -1, Width, Height + 1}; }},
      {"png level 10", [](Raster::RasterDescription& d) { d.compression.level = 10; }},
      {"png level 0", [](Raster::RasterDescription& d) { d.compression.level = 0; }},
      {"png with zstd", [](Raster::RasterDescription& d) { d.compression.codec = Raster::Codec::Zstd; }},
      {"tif deflate level 13",
       [](Raster::RasterDescription& d) {
         d.format = Raster::Format::Float32Tiff;
         d.compression.level = 13;
       }},
      {"cog lzw with a level",
       [](Raster::RasterDescription& d) {
         d.format = Raster::Format::Float32Cog;
         d.compression = {Raster::Codec::Lzw, 1, 1};
       }},
      {"r16 with a level",
       [](Raster::RasterDescription& d) {
         d.format = Raster::Format::Raw16;
         d.compression.level = 1;
       }},
      {"no threads", [](Raster::RasterDescription& d) { d.compression.threads = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Raster::RasterDescription d = Fixture(Raster::Format::RgbPng, false, false);
    c.change(d);
    FixtureSource source;
    // A bad description is the caller's mistake and has its own exception type, apart from the
    // FileError of a failing write. It must come before anything is created, so the folder stays
    // empty.
    EXPECT_THROW(Write(file, d, source), std::invalid_argument);
    EXPECT_TRUE(dir.Names().empty());
  }
}

TEST(RasterWriter, EveryCodecAndLevelKeepsTheFloatsExactly) {
  // Each codec with the predictor of floats, on several threads; the COG
  // also with its overviews and its layout, which GDAL recognises
  struct Case {
    const char* name;
    Raster::Format format;
    // Given as codec, level and threads. An empty level leaves the choice to the writer, and is
    // the only form used here for the codecs without levels, Lzw and None.
    Raster::Compression compression;
    const char* gdalCompression;  // as GDAL reports it
  };
  using C = Raster::Codec;
  const Case cases[] = {
      {"tif deflate 1", Raster::Format::Float32Tiff, {C::Deflate, 1, 2}, "DEFLATE"},
      {"tif zstd 22", Raster::Format::Float32Tiff, {C::Zstd, 22, 2}, "ZSTD"},
      {"tif lzw", Raster::Format::Float32Tiff, {C::Lzw, std::nullopt, 3}, "LZW"},
      {"tif none", Raster::Format::Float32Tiff, {C::None, std::nullopt, 1}, nullptr},
      {"cog deflate", Raster::Format::Float32Cog, {C::Deflate, std::nullopt, 2}, "DEFLATE"},
      {"cog zstd 3", Raster::Format::Float32Cog, {C::Zstd, 3, 2}, "ZSTD"},
      {"cog none", Raster::Format::Float32Cog, {C::None, std::nullopt, 1}, nullptr},
  };
  // Serves the COG cases too: the cell check needs only the format's kind and cell type, and both
  // formats hold one Float32 band.
  const FormatCase tif = kFormats[1];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = dir.File("c.tif");
    Raster::RasterDescription d = Fixture(c.format, false, true);
    d.compression = c.compression;
    FixtureSource source;
    Write(file, d, source);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"c.tif"});  // nothing left beside it
    EXPECT_EQ(Raster::ReadRasterFile(file).format, c.format);

    const DatasetPtr ds = Open(file);
    ASSERT_TRUE(ds);
    ExpectFixtureCells(*ds, tif, false);
    const char* compression = ds->GetMetadataItem("COMPRESSION", "IMAGE_STRUCTURE");
    EXPECT_STREQ(compression, c.gdalCompression);
    const char* predictor = ds->GetMetadataItem("PREDICTOR", "IMAGE_STRUCTURE");
    // Predictor 3 is TIFF's floating-point predictor and goes with a codec. Uncompressed files
    // must report neither, so null is expected in both places; the string macro treats null as
    // equal only to null.
    EXPECT_STREQ(predictor, c.gdalCompression ? "3" : nullptr);
    const bool cog = c.format == Raster::Format::Float32Cog;
    GDALRasterBand* band = ds->GetRasterBand(1);
    EXPECT_EQ(band->GetOverviewCount() > 0, cog);
    if (cog) {
      int bx = 0, by = 0;
      band->GetBlockSize(&bx, &by);
      EXPECT_EQ(bx, 256);
      // The overview averages the cells
      GDALRasterBand* overview = band->GetOverview(0);
      // Half the width rounded up: (263 + 1) / 2 = 132.
      EXPECT_LE(overview->GetXSize(), (Width + 1) / 2);
      EXPECT_EQ(Metadata(*ds, "VENDROLA_OCTAVES"), "12");
      EXPECT_NE(ds->GetSpatialRef(), nullptr);
    }
  }
}

TEST(RasterWriter, Height16RoundsAndClamps) {
  struct Case {
    double h;
    std::uint16_t want;
  };
  constexpr double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {{0.0, 0},  {1.0, 65535}, {0.5, 32768},  // 32767.5: ties to even
                        {-0.2, 0}, {7.0, 65535}, {std::nan(""), 0},
                        {-0.0, 0}, {inf, 65535}, {-inf, 0}, {1e300, 65535}, {-1e300, 0},
                        {-1.0 / 65535, 0}, {0.5 / 65535, 0}, {1.5 / 65535, 2},
                        {65535.5 / 65535, 65535}, {std::nextafter(1.0, 2.0), 65535}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.h);
    EXPECT_EQ(Raster::Height16(c.h), c.want);
  }
  // The rounding without branches is the plain rounding and clamping, on
  // every quarter step from below 0 to beyond 65535 (the ties among them)
  int differing = 0;
  // Runs from -3 to 65540 in steps of 0.25, so it passes both ends of the range. Among the ties, k
  // = 2 stands for 0.5, which rounds to 0, and k = 6 for 1.5, which rounds to 2.
  for (int k = -12; k <= 4 * 65540; ++k) {
    const double h = (k / 4.0) / 65535.0;
    const auto plain = static_cast<std::uint16_t>(Numerics::RoundClamped(h * 65535.0, 0, 65535));
    if (Raster::Height16(h) != plain && ++differing <= 5) ADD_FAILURE() << "h " << h;
  }
  EXPECT_EQ(differing, 0);
}

TEST(RasterWriter, MosaicShowsItsTilesAsOneRaster) {
  // The fixture cut into a left and a right tile, each georeferenced as its
  // part of the whole sphere, tied together again
  TempDir dir;
  for (const FormatCase& f : kFormats) {
    SCOPED_TRACE(f.name);
    const Raster::RasterDescription whole = Fixture(f.format, false, true);
    std::vector<Raster::MosaicTile> tiles;
    // The two tiles are 100 and 163 columns wide and meet without gap or overlap: 100 + 163 = 263.
    for (const auto& [column, width] : {std::pair(0, 100), std::pair(100, Width - 100)}) {
      Raster::RasterDescription d = whole;
      d.width = width;
      d.window = {column, 0, Width, Height};
      const std::string file = dir.File(std::string(f.name) + "_" + std::to_string(column));
      // The tile's cells are the fixture's from its first column on
      Raster::WriteRaster(file, d, [&, column = column](Raster::RowBand& b) {
        FixtureSource source;
        // The fixture knows only whole rows, so the band is filled at full width in local buffers
        // first, and the tile's part is copied out. The buffers must outlive the call below, as
        // the band only refers to them. A buffer the tile does not have stays empty here too.
        Raster::RowBand wide{b.firstRow, b.rowCount, Width, {}, {}, {}, {}, {}};
        std::vector<double> heights(b.heights.empty() ? 0 : static_cast<std::size_t>(Width) * b.rowCount);
        std::vector<std::uint8_t> rgb(b.rgb.empty() ? 0 : 3 * static_cast<std::size_t>(Width) * b.rowCount);
        wide.heights = heights;
        wide.rgb = rgb;
        source(wide);
        for (int r = 0; r < b.rowCount; ++r) {
          for (int c = 0; c < b.width; ++c) {
            const std::size_t to = static_cast<std::size_t>(r) * b.width + c;
            // For the right tile, row 1, column 0 comes from 263 + 100 = 363 in the wide band and
            // goes to 163 in the tile's own.
            const std::size_t from = static_cast<std::size_t>(r) * Width + column + c;
            if (!heights.empty()) b.heights[to] = heights[from];
            for (std::size_t k = 0; k < 3 && !rgb.empty(); ++k) b.rgb[3 * to + k] = rgb[3 * from + k];
          }
        }
      });
      double t[6];
      const DatasetPtr tile = Open(ReadableName(file, f.format));
      ASSERT_TRUE(tile);
      ASSERT_EQ(tile->GetGeoTransform(t), CE_None);
      // The tile's west edge lies its first column's share of the way round the sphere: -180 + 360
      // * 100 / 263 = -43.118 degrees for the right tile.
      EXPECT_DOUBLE_EQ(t[0], -180.0 + 360.0 * column / Width);
      // The raw tile is linked by its header rather than its cells, because the mosaic needs a
      // file GDAL can open.
      tiles.push_back({ReadableName(file, f.format), column, 0});
    }
    const std::string mosaic = dir.File(std::string(f.name) + ".vrt");
    Raster::WriteMosaic(mosaic, whole, tiles);
    const DatasetPtr ds = Open(mosaic);
    ASSERT_TRUE(ds);
    EXPECT_STREQ(ds->GetDriver()->GetDescription(), "VRT");
    EXPECT_EQ(ds->GetRasterCount(), f.bandsWithoutMask);
    EXPECT_EQ(ds->GetRasterBand(1)->GetRasterDataType(), f.type);
    ExpectFixtureCells(*ds, f, false);
    EXPECT_EQ(Metadata(*ds, "VENDROLA_OCTAVES"), "12");
    double t[6];
    ASSERT_EQ(ds->GetGeoTransform(t), CE_None);
    EXPECT_EQ(t[0], -180.0);
    // The links are relative: the mosaic and its tiles move together
    EXPECT_EQ(ReadText(mosaic).find(dir.Path().string()), std::string::npos);
  }
}

TEST(RasterWriter, MosaicOfTilesThatDoNotFitIsRefused) {
  TempDir dir;
  Raster::RasterDescription tile = Fixture(Raster::Format::Png16, false, false);
  FixtureSource source;
  Write(dir.File("t.png"), tile, source);
  Raster::RasterDescription whole = tile;
  // Ten columns wider than the tile, so column 10 is the last place where it fits (10 + 263 = 273)
  // and column 11 is the first beyond the edge.
  whole.width = Width + 10;
  struct Case {
    const char* name;
    Raster::RasterDescription mosaic;
    Raster::MosaicTile place;
    const char* reason;
  };
  Raster::RasterDescription color = whole;
  color.format = Raster::Format::RgbPng;
  const Case cases[] = {
      {"beyond the right edge", whole, {dir.File("t.png"), 11, 0}, "does not fit"},
      {"above the top", whole, {dir.File("t.png"), 0, -1}, "does not fit"},
      {"another format", color, {dir.File("t.png"), 0, 0}, "not a tile of the format png"},
      {"missing", whole, {dir.File("none.png"), 0, 0}, "none.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      Raster::WriteMosaic(dir.File("m.vrt"), c.mosaic, {c.place});
      ADD_FAILURE() << "accepted";
    } catch (const FileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
    // A refused mosaic leaves no file; as all cases share one target name, one left behind would
    // also spoil the cases after it.
    EXPECT_FALSE(fs::exists(dir.File("m.vrt")));
  }
  // A tile within the mosaic's size passes
  Raster::WriteMosaic(dir.File("m.vrt"), whole, {{dir.File("t.png"), 10, 0}});
  EXPECT_TRUE(Open(dir.File("m.vrt")));
}
