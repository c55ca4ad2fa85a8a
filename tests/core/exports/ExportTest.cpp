/*
 * Writes planets as bitmap, Terragen and Zentarik files into a temporary directory and reads them
 * back byte by byte. The format tests compute the same view or surface a second time in memory and
 * compare lengths, header fields, values and their order with the file. The turned planet gives
 * the order checks a view without symmetry, and the wider extent puts the corners off the disc.
 * The last three tests drive all three exporters through bad sizes, failing paths and
 * cancellation, and require that an existing file keeps its content and that no further name
 * appears beside it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestExecution.h"
#include "TestFiles.h"
#include "TestPlanets.h"
#include "exports/Export.h"
#include "planet/Random.h"
#include "shading/Shading.h"
#include "surface/Surface.h"

using namespace UnitPlanet;
using testfiles::I16;
using testfiles::ReadBytes;
using testfiles::ReadText;
using testfiles::TempDir;
using testfiles::U32;
using testfiles::WriteText;

namespace {

using testplanets::Start;
using testplanets::Turned;

// At this extent the default radius covers the whole square: every cell is
// on the disc. At 24000 the disc has half the width and the corners are off.
constexpr double FullExtent = 6000.0;
constexpr double DiscExtent = 24000.0;

// Builds the number from the byte at + 7 down to the byte at, so the lowest byte comes first in
// the file whatever the order of the machine. It reads eight bytes without a bounds check; callers
// establish the length first.
double DoubleAt(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint64_t u = 0;
  for (int k = 7; k >= 0; --k) u = u << 8 | b[at + static_cast<std::size_t>(k)];
  return std::bit_cast<double>(u);
}

// Reinterprets the four bytes as a float instead of converting the integer, so comparisons with
// 30.0f and 6370.0f are of the exact bits stored.
float FloatAt(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::bit_cast<float>(U32(b, at));
}

}  // namespace

// Pins the 54 header bytes for a width that needs padding: 257 pixels take 771 bytes and one zero,
// so 772 * 257 + 54 = 198458.
TEST(ExportBitmap, HeaderBytes) {
  const std::array<std::uint8_t, 54> want = {
      'B', 'M', 0x3A, 0x07, 0x03, 0x00,  // 198458 = 0x3073A, the file's length
      0, 0, 0, 0, 54, 0, 0, 0,           // reserved, pixel offset
      40, 0, 0, 0, 0x01, 0x01, 0, 0,     // info header size, width 257
      0x01, 0x01, 0, 0, 1, 0, 24, 0,     // height 257, planes, bits
      0, 0, 0, 0, 0, 0, 0, 0,            // compression, image size
      0, 0, 0, 0, 0, 0, 0, 0,            // resolutions
      0, 0, 0, 0, 0, 0, 0, 0,            // colors used, important
  };
  // Both functions count pixels, not the intervals n that the exporters take: an export with n =
  // 256 corresponds to 257 here.
  EXPECT_EQ(BitmapHeader(257, 257), want);
  // No padding at this width: 256 * 3 = 768 is already a multiple of 4, and 768 * 256 + 54 =
  // 196662.
  EXPECT_EQ(BitmapFileSize(256, 256), 196662u);
  EXPECT_EQ(BitmapFileSize(257, 257), 198458u);
  EXPECT_EQ(BitmapFileSize(512, 512), 786486u);
  EXPECT_EQ(BitmapFileSize(1024, 1024), 3145782u);
  EXPECT_EQ(BitmapFileSize(2048, 2048), 12582966u);
  // Width and height differ here, so swapping them shows: three pixels fill 9 bytes, padded to 12,
  // in two rows. Swapped, it would be three rows of 8.
  EXPECT_EQ(BitmapFileSize(3, 2), 54u + 2 * 12);
}

// The whole file against the pixels of the same view: bottom row first, B G R,
// each row padded with zeros to a multiple of 4 bytes.
TEST(ExportBitmap, RowsBottomUpWithPadding) {
  TempDir dir;
  // The widths n + 1 are 16, 17, 18, 19, 256 and 257, which covers the four possible paddings 0 to
  // 3.
  for (int n : {15, 16, 17, 18, 255, 256}) {
    SCOPED_TRACE(n);
    const std::string file = dir.File("v.bmp");
    for (ShadeMode mode : {ShadeMode::Color, ShadeMode::Gray}) {
      // Two generators with one seed: the export and the view computed for comparison must draw
      // the same random numbers, or the pixels could differ for a reason that has nothing to do
      // with the file.
      RandomGenerator rng(9);
      ExportBitmap(file, n, Turned(), mode, FullExtent, rng, testexec::Fast());
      RandomGenerator same(9);
      const PixelBuffer px = ComputeView(Turned(), n, n, mode, FullExtent, same, testexec::Fast());
      EXPECT_EQ(rng.Draws(), same.Draws());

      const int w = n + 1;
      // The remainder of w is itself the padding, since 3w + w = 4w is a multiple of 4. For w = 18
      // the row has 54 bytes and 2 zeros, 56 together.
      const int pad = w % 4;
      const std::vector<std::uint8_t> b = ReadBytes(file);
      // An assertion that ends the test, because the comparisons below read at offsets that a
      // shorter file would not have.
      ASSERT_EQ(b.size(), BitmapFileSize(w, w));
      ASSERT_EQ(b.size(), 54u + static_cast<std::size_t>(w) * static_cast<std::size_t>(3 * w + pad));
      const auto header = BitmapHeader(w, w);
      EXPECT_TRUE(std::equal(header.begin(), header.end(), b.begin()));
      EXPECT_EQ(U32(b, 2), b.size());

      std::vector<std::uint8_t> body;
      for (int i = n; i >= 0; --i) {
        for (int j = 0; j <= n; ++j) body.insert(body.end(), {px(i, j).B, px(i, j).G, px(i, j).R});
        body.insert(body.end(), static_cast<std::size_t>(pad), 0);
      }
      ASSERT_TRUE(std::equal(body.begin(), body.end(), b.begin() + 54));

      // First pixel: bottom-left; last: top-right. The view is not symmetric.
      const PixelRGB first{b[56], b[55], b[54]};
      // The top row comes last and ends in its padding, so the last pixel starts 3 bytes before
      // that padding, not 3 bytes before the end of the file.
      const std::size_t lastAt = b.size() - static_cast<std::size_t>(pad) - 3;
      const PixelRGB last{b[lastAt + 2], b[lastAt + 1], b[lastAt]};
      EXPECT_EQ(first, px(n, 0));
      EXPECT_EQ(last, px(0, n));
      if (mode == ShadeMode::Gray) {
        // Fails only if all four corners have the same gray. In that case the two corner checks
        // above could not tell a flipped or mirrored picture from the right one.
        EXPECT_FALSE(px(n, 0) == px(0, 0) && px(0, n) == px(n, n) && px(n, 0) == px(0, n));
      }
    }
  }
}

// With n = 255 the rows are 768 bytes without padding, so the first and last 30 bytes of the pixel
// data are ten whole pixels each, at two opposite corners.
TEST(ExportBitmap, OffDiscPixelsAreBlack) {
  TempDir dir;
  RandomGenerator rng;
  ExportBitmap(dir.File("v.bmp"), 255, Start(), ShadeMode::Color, DiscExtent, rng, testexec::Fast());
  const std::vector<std::uint8_t> b = ReadBytes(dir.File("v.bmp"));
  ASSERT_EQ(b.size(), 196662u);
  for (std::size_t k = 54; k < 54 + 3 * 10; ++k) EXPECT_EQ(b[k], 0);  // bottom-left corner
  for (std::size_t k = b.size() - 30; k < b.size(); ++k) EXPECT_EQ(b[k], 0);  // top-right
  // Row 128 from the bottom, column 128: 54 + 98304 + 384 = 98742. This pixel shows that the
  // picture is not black throughout. The bytes are added as int, so the sum cannot wrap to 0.
  const std::size_t center = 54 + 128 * 768 + 128 * 3;
  EXPECT_NE(b[center] + b[center + 1] + b[center + 2], 0);
}

// A buffer made with last indices 9 and 9 holds 10 x 10 pixels. Each one carries its row in red
// and its column in green, so a wrong row, column or channel is visible in the bytes.
TEST(ExportBitmap, RegionOfAPixelBuffer) {
  TempDir dir;
  PixelBuffer px(9, 9);
  for (int i = 0; i <= 9; ++i)
    for (int j = 0; j <= 9; ++j)
      px(i, j) = PixelRGB{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(j), 200};
  // Width first, then height: 3 columns and 2 rows from the top-left corner of the buffer.
  WriteBitmap(dir.File("r.bmp"), px, 3, 2);
  const std::vector<std::uint8_t> b = ReadBytes(dir.File("r.bmp"));
  const auto header = BitmapHeader(3, 2);
  std::vector<std::uint8_t> want(header.begin(), header.end());
  want.insert(want.end(), {200, 0, 1, 200, 1, 1, 200, 2, 1, 0, 0, 0,    // row 1
                           200, 0, 0, 200, 1, 0, 200, 2, 0, 0, 0, 0});  // row 0
  EXPECT_EQ(b, want);
  EXPECT_EQ(U32(b, 2), 78u);
  EXPECT_EQ(U32(b, 18), 3u);
  EXPECT_EQ(U32(b, 22), 2u);
  // One column more than the buffer's 10, and then a width of 0. Both are refused before the
  // target is created, which the check for x.bmp confirms.
  EXPECT_THROW(WriteBitmap(dir.File("x.bmp"), px, 11, 2), std::invalid_argument);
  EXPECT_THROW(WriteBitmap(dir.File("x.bmp"), px, 0, 2), std::invalid_argument);
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.bmp")));
}

// The elevation is (1000 h / 30 - 16) / 36 * 65536, rounded and held within 16 bits. Height 0
// gives -29127.1, height 1 gives 31554.4 and 0.5 gives 1213.6, hence 1214. Height 2 would give
// about 92236 and stops at 32767; NaN takes the lowest value.
TEST(ExportTerragen, Elevations) {
  EXPECT_EQ(TerragenElevation(0.0), -29127);
  EXPECT_EQ(TerragenElevation(1.0), 31554);
  EXPECT_EQ(TerragenElevation(0.5), 1214);
  EXPECT_EQ(TerragenElevation(OutsideHeight), -32768);
  EXPECT_EQ(TerragenElevation(2.0), 32767);
  EXPECT_EQ(TerragenElevation(-1e300), -32768);
  EXPECT_EQ(TerragenElevation(std::numeric_limits<double>::quiet_NaN()), -32768);
  // Heights whose elevation before rounding is exactly halfway: they go to
  // the even neighbour (found near the exact preimage of e = t).
  int ties = 0;
  for (int k = -29000; k < -28990; ++k) {
    const double t = k + 0.5;
    // The formula solved for h. Rounding may leave the result slightly beside the wanted height,
    // so the loop tries up to eight neighbouring doubles, going upwards, until the forward formula
    // yields exactly t.
    double h = (16.0 + t / 65536.0 * 36.0) * 30.0 / 1000.0;
    for (int step = 0; step < 8; ++step, h = std::nextafter(h, 1.0)) {
      const double e = (1000.0 * h / 30.0 - 16.0) / 36.0 * 65536.0;
      if (e != t) continue;
      // t lies between k and k + 1. For k = -29000 the even one is k itself; for k = -28999, with
      // t = -28998.5, it is k + 1 = -28998.
      const int even = (k % 2 == 0) ? k : k + 1;
      EXPECT_EQ(TerragenElevation(h), even) << "h " << h << " e " << e;
      ++ties;
      break;
    }
  }
  // Not each of the ten candidates needs to have a double that hits the half exactly. Without this
  // minimum the loop could find none and pass without testing anything.
  EXPECT_GE(ties, 4);
}

TEST(ExportTerragen, HeaderLengthAndOrder) {
  TempDir dir;
  const int n = 256;
  const std::string file = dir.File("t.ter");
  ExportTerragen(file, n, Turned(), FullExtent, testexec::Fast());
  const std::vector<std::uint8_t> b = ReadBytes(file);
  // 80 bytes of header, 257 * 257 elevations of 2 bytes and the 4 bytes of the end mark: 80 +
  // 132098 + 4.
  ASSERT_EQ(b.size(), 132182u);
  const std::string text(b.begin(), b.end());
  EXPECT_EQ(text.substr(0, 16), "TERRAGENTERRAIN ");
  EXPECT_EQ(text.substr(16, 4), "SIZE");
  // SIZE holds the points of a side less one, whereas XPTS and YPTS below hold the points
  // themselves, 257, written twice.
  EXPECT_EQ(I16(b, 20), 256);
  EXPECT_EQ(I16(b, 22), 0);
  EXPECT_EQ(text.substr(24, 4), "XPTS");
  EXPECT_EQ(I16(b, 28), 257);
  EXPECT_EQ(I16(b, 30), 257);
  EXPECT_EQ(text.substr(32, 4), "YPTS");
  EXPECT_EQ(I16(b, 36), 257);
  EXPECT_EQ(I16(b, 38), 257);
  EXPECT_EQ(text.substr(40, 4), "SCAL");
  EXPECT_EQ(FloatAt(b, 44), 30.0f);
  EXPECT_EQ(FloatAt(b, 48), 30.0f);
  EXPECT_EQ(FloatAt(b, 52), 30.0f);
  EXPECT_EQ(text.substr(56, 4), "CRAD");
  EXPECT_EQ(FloatAt(b, 60), 6370.0f);
  EXPECT_EQ(text.substr(64, 4), "CRVM");
  EXPECT_EQ(U32(b, 68), 0u);
  EXPECT_EQ(text.substr(72, 4), "ALTW");
  // The 36 and 16 of the elevation formula, which a reader needs to undo it: 16 + 31554 / 65536 *
  // 36 = 33.33, the 1000 / 30 of height 1.
  EXPECT_EQ(I16(b, 76), 36);
  EXPECT_EQ(I16(b, 78), 16);
  EXPECT_EQ(text.substr(b.size() - 4), "EOF ");

  // Rows from the bottom of the view, left to right: every value.
  const SurfaceGrid g = ComputeSurface(Turned(), n, n, FullExtent, testexec::Fast());
  std::size_t at = 80;
  for (int i = n; i >= 0; --i)
    for (int j = 0; j <= n; ++j, at += 2)
      ASSERT_EQ(I16(b, at), TerragenElevation(g(i, j).Height)) << i << "," << j;
  // The view is not symmetric, so the order shows.
  EXPECT_NE(I16(b, 80), TerragenElevation(g(0, 0).Height));
  // The second value must be g(n, 1), one step to the right. A file written column by column would
  // have g(n - 1, 0) here.
  EXPECT_NE(I16(b, 82), TerragenElevation(g(n - 1, 0).Height));
  // Every cell is on the disc: no point is -32768, and none lies beyond the
  // elevations of heights 0 and 1.
  for (std::size_t k = 80; k < b.size() - 4; k += 2) {
    ASSERT_GE(I16(b, k), -29127);
    ASSERT_LE(I16(b, k), 31554);
  }

  // Exporting again gives the same bytes.
  ExportTerragen(dir.File("u.ter"), n, Turned(), FullExtent, testexec::Fast());
  EXPECT_EQ(ReadBytes(dir.File("u.ter")), b);
}

// The smallest and largest elevations must be those of heights 0 and 1, so the surface of this
// planet uses the whole range of heights.
TEST(ExportTerragen, OneLayerReachesBothEnds) {
  TempDir dir;
  PlanetRec p = Start();
  p.Drehung = 0.6;
  ExportTerragen(dir.File("t.ter"), 64, p, FullExtent, testexec::Fast());
  const std::vector<std::uint8_t> b = ReadBytes(dir.File("t.ter"));
  ASSERT_EQ(b.size(), 84u + 2 * 65 * 65);
  // Each starts at the opposite end of the 16-bit range, so the first point read replaces both.
  std::int16_t lo = 32767, hi = -32768;
  for (std::size_t k = 80; k < b.size() - 4; k += 2) {
    lo = std::min(lo, I16(b, k));
    hi = std::max(hi, I16(b, k));
  }
  EXPECT_EQ(lo, -29127);
  EXPECT_EQ(hi, 31554);
}

// With n = 1 the file has 4 points, all of them corners, and 84 + 8 = 92 bytes. The last point
// starts 6 bytes before the end: its own 2 and the 4 of the end mark.
TEST(ExportTerragen, SmallOddSizeAndCorners) {
  TempDir dir;
  for (int n : {1, 2, 16}) {
    SCOPED_TRACE(n);
    ExportTerragen(dir.File("t.ter"), n, Start(), DiscExtent, testexec::Fast());
    const std::vector<std::uint8_t> b = ReadBytes(dir.File("t.ter"));
    const std::size_t points = static_cast<std::size_t>(n + 1) * static_cast<std::size_t>(n + 1);
    ASSERT_EQ(b.size(), 84 + 2 * points);
    EXPECT_EQ(I16(b, 20), n);
    EXPECT_EQ(I16(b, 28), n + 1);
    EXPECT_EQ(I16(b, 80), -32768);             // bottom-left corner, off the disc
    EXPECT_EQ(I16(b, b.size() - 6), -32768);  // top-right corner
  }
}

// Two doubles with n, then the heights unrounded as doubles, column by column from the top: 16 + 8
// * 257 * 257 = 528408 bytes.
TEST(ExportZentarik, LengthAndColumnOrder) {
  TempDir dir;
  const int n = 256;
  const std::string file = dir.File("z.fla");
  ExportZentarik(file, n, Turned(), FullExtent, testexec::Fast());
  const std::vector<std::uint8_t> b = ReadBytes(file);
  ASSERT_EQ(b.size(), 528408u);
  EXPECT_EQ(DoubleAt(b, 0), 256.0);
  EXPECT_EQ(DoubleAt(b, 8), 256.0);
  const SurfaceGrid g = ComputeSurface(Turned(), n, n, FullExtent, testexec::Fast());
  std::size_t at = 16;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i, at += 8) ASSERT_EQ(DoubleAt(b, at), g(i, j).Height) << i << "," << j;
  // First the top-left point, then the one below it; the (N + 2)-th height
  // is the top of the second column; the last is the bottom-right point.
  const auto height = [&](std::size_t k) { return DoubleAt(b, 16 + 8 * k); };
  EXPECT_EQ(height(0), g(0, 0).Height);
  EXPECT_EQ(height(1), g(1, 0).Height);
  // A file written row by row would have g(0, 1) in second place; this makes sure the view can
  // tell the two orders apart.
  EXPECT_NE(height(1), g(0, 1).Height);
  EXPECT_EQ(height(n + 1), g(0, 1).Height);
  EXPECT_EQ(height(static_cast<std::size_t>((n + 1) * (n + 1) - 1)), g(n, n).Height);
  for (std::size_t k = 0; k < static_cast<std::size_t>((n + 1) * (n + 1)); ++k) {
    ASSERT_GE(height(k), 0.0);
    ASSERT_LE(height(k), 1.0);
  }
}

TEST(ExportZentarik, SmallOddSizeAndOffDisc) {
  TempDir dir;
  for (int n : {1, 16, 17}) {
    SCOPED_TRACE(n);
    ExportZentarik(dir.File("z.fla"), n, Start(), DiscExtent, testexec::Fast());
    const std::vector<std::uint8_t> b = ReadBytes(dir.File("z.fla"));
    const std::size_t points = static_cast<std::size_t>(n + 1) * static_cast<std::size_t>(n + 1);
    ASSERT_EQ(b.size(), 8 * (2 + points));
    EXPECT_EQ(DoubleAt(b, 0), static_cast<double>(n));
    // Heights off the disc are stored as they are in the grid, not clamped as in the Terragen
    // file.
    EXPECT_EQ(DoubleAt(b, 16), OutsideHeight);             // top-left
    EXPECT_EQ(DoubleAt(b, b.size() - 8), OutsideHeight);  // bottom-right
  }
}

TEST(Export, SizesOutsideTheGridAreRejectedBeforeAnyFile) {
  TempDir dir;
  const std::string file = dir.File("old");
  WriteText(file, "OLD");
  RandomGenerator rng;
  for (int n : {0, -1, 2050, 100000}) {
    SCOPED_TRACE(n);
    EXPECT_THROW(ExportBitmap(file, n, Start(), ShadeMode::Color, DiscExtent, rng, testexec::Fast()),
                 std::invalid_argument);
    EXPECT_THROW(ExportTerragen(file, n, Start(), DiscExtent, testexec::Fast()),
                 std::invalid_argument);
    EXPECT_THROW(ExportZentarik(file, n, Start(), DiscExtent, testexec::Fast()),
                 std::invalid_argument);
    // The directory is missing too, yet the error must be the one for the size: it is checked
    // before the path is used.
    EXPECT_THROW(ExportZentarik(dir.File("missing/x"), n, Start(), DiscExtent, testexec::Fast()),
                 std::invalid_argument);
  }
  EXPECT_EQ(ReadText(file), "OLD");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"old"});
}

TEST(Export, FailuresNameTheFileAndKeepTheOldOne) {
  TempDir dir;
  const std::string regular = dir.File("old.bin");
  WriteText(regular, "OLD");
  RandomGenerator rng;
  using Exporter = std::function<void(const std::string&)>;
  // Wrapped to take a path only, so that the same failures run against all three. The sizes make
  // each finished file longer than the 100000 bytes allowed further down.
  const Exporter exporters[] = {
      [&](const std::string& f) {
        ExportBitmap(f, 255, Start(), ShadeMode::Color, DiscExtent, rng, testexec::Fast());
      },
      [&](const std::string& f) { ExportTerragen(f, 256, Start(), DiscExtent, testexec::Fast()); },
      [&](const std::string& f) { ExportZentarik(f, 256, Start(), DiscExtent, testexec::Fast()); },
  };
  struct Case {
    std::string path, reason;
  };
  // The reasons are the system's own texts for a missing directory, a file used as a directory, a
  // directory as the target, and a device that refuses all writes as if full.
  const Case cases[] = {
      {dir.File("missing/x"), "No such file or directory"},
      {regular + "/x", "Not a directory"},
      {dir.Path().string(), "Is a directory"},
      {"/dev/full", "No space left on device"},
  };
  for (const Exporter& run : exporters) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.path);
      try {
        run(c.path);
        ADD_FAILURE() << "no error";
      } catch (const FileError& e) {
        EXPECT_EQ(e.Path(), c.path);
        EXPECT_EQ(e.Reason(), c.reason);
      }
    }
    // A write that fails midway, as on a full disk: the old file stays.
    {
      // The finished files would have 196662, 132182 and 528408 bytes, so each exporter passes the
      // limit partway through its data and not at the start.
      testfiles::FileSizeLimit limit(100000);
      try {
        run(regular);
        ADD_FAILURE() << "no error";
      } catch (const FileError& e) {
        EXPECT_EQ(e.Path(), regular);
        EXPECT_EQ(e.Reason(), "File too large");
      }
    }
    EXPECT_EQ(ReadText(regular), "OLD");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"old.bin"});
  }
  // An export that moved a finished file over its target would have left a regular file in place
  // of the device.
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

// A cancel flag set from the progress callback, after a few rows of the
// computation: the export throws Cancelled, the old file stays and no
// temporary file is left, on one thread and on several.
TEST(Export, CancelledExportLeavesNoFile) {
  TempDir dir;
  const std::string old = dir.File("old.bin");
  WriteText(old, "OLD");
  RandomGenerator rng;
  using Exporter = std::function<void(const std::string&, const Exec::Execution&,
                                      const Exec::RowControl*)>;
  const Exporter exporters[] = {
      [&](const std::string& f, const Exec::Execution& exec, const Exec::RowControl* control) {
        ExportBitmap(f, 255, Start(), ShadeMode::Color, DiscExtent, rng, exec, control);
      },
      [&](const std::string& f, const Exec::Execution& exec, const Exec::RowControl* control) {
        ExportTerragen(f, 256, Start(), DiscExtent, exec, control);
      },
      [&](const std::string& f, const Exec::Execution& exec, const Exec::RowControl* control) {
        ExportZentarik(f, 256, Start(), DiscExtent, exec, control);
      },
  };
  // The reference runs on one thread with the scalar path; the other is the execution that the
  // rest of these tests use.
  for (const Exec::Execution& exec : {Exec::Execution::Reference(), testexec::Fast()}) {
    for (const Exporter& run : exporters) {
      SCOPED_TRACE(exec.threads());
      // An existing target must keep its content, and a new one must not come into being.
      for (const std::string& target : {old, dir.File("new.bin")}) {
        std::atomic<bool> cancel{false};
        long long last = 0, total = 0;
        Exec::RowControl control;
        control.cancel = &cancel;
        control.progress = [&](long long done, long long all) {
          last = done;
          total = all;
          // The test for equality relies on progress rising by one row at a time; if it skipped
          // 300, the flag would never be set.
          if (done == 300) cancel = true;  // within the first layer
        };
        EXPECT_THROW(run(target, exec, &control), Exec::Cancelled);
        // Rows already running on other threads may still be counted after the flag is set, so the
        // last count can exceed 300, but it must stay short of the total.
        EXPECT_GE(last, 300);
        EXPECT_LT(last, total);
      }
      EXPECT_EQ(ReadText(old), "OLD");
      EXPECT_EQ(dir.Names(), std::vector<std::string>{"old.bin"});
    }
  }
}
