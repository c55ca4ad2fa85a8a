#include <algorithm>
#include <stdexcept>
#include <vector>

#include "exports/Export.h"
#include "formats/FileWriter.h"
#include "formats/LittleEndian.h"
#include "shading/Shading.h"

namespace UnitPlanet {

namespace {

std::size_t RowBytes(int width) {
  return 3 * static_cast<std::size_t>(width) + static_cast<std::size_t>(width % 4);
}

void CheckRegion(const PixelBuffer& pixels, int width, int height) {
  if (width < 1 || height < 1 || width > pixels.GridMaxX() + 1 || height > pixels.GridMaxY() + 1) {
    throw std::invalid_argument("bitmap region larger than the pixel buffer");
  }
}

void WriteBitmapTo(AtomicFileWriter& out, const PixelBuffer& pixels, int width, int height) {
  const auto header = BitmapHeader(width, height);
  out.Write(header.data(), header.size());
  // Padding bytes stay 0 from the construction of the row.
  std::vector<std::uint8_t> row(RowBytes(width), 0);
  for (int i = height - 1; i >= 0; --i) {
    std::uint8_t* p = row.data();
    for (int j = 0; j < width; ++j) {
      const PixelRGB& px = pixels(i, j);
      *p++ = px.B;
      *p++ = px.G;
      *p++ = px.R;
    }
    out.Write(row.data(), row.size());
  }
}

}  // namespace

void CheckExportLastIndex(int n) {
  if (n < 1 || n > MaxGridIndex) {
    throw std::invalid_argument("export size: the last index must lie in 1..2049, not " +
                                std::to_string(n));
  }
}

std::uint64_t BitmapFileSize(int width, int height) {
  return 54 + static_cast<std::uint64_t>(height) * RowBytes(width);
}

std::array<std::uint8_t, 54> BitmapHeader(int width, int height) {
  const auto fileSize = static_cast<std::uint32_t>(BitmapFileSize(width, height));
  LittleEndianWriter h;
  // File header
  h.Text("BM");                                 //  0: signature
  h.U32(fileSize);                              //  2: file length in bytes
  h.U32(0);                                     //  6: reserved
  h.U32(54);                                    // 10: offset of the pixels
  // Information header
  h.U32(40);                                    // 14: its size
  h.U32(static_cast<std::uint32_t>(width));     // 18: width in pixels
  h.U32(static_cast<std::uint32_t>(height));    // 22: height; positive: the bottom row first
  h.U16(1);                                     // 26: planes
  h.U16(24);                                    // 28: bits per pixel: B, G, R bytes
  h.U32(0);                                     // 30: compression: none
  h.U32(0);                                     // 34: pixel bytes: 0, implied when uncompressed
  h.U32(0);                                     // 38: pixels per metre across: unspecified
  h.U32(0);                                     // 42: pixels per metre down: unspecified
  h.U32(0);                                     // 46: palette colours: none
  h.U32(0);                                     // 50: important colours: all
  // The file length is the true one, which readers check against what they
  // find; within the grid's bounds it fits 32 bits.
  std::array<std::uint8_t, 54> header{};
  std::copy(h.Data(), h.Data() + h.Size(), header.begin());
  return header;
}

void WriteBitmap(const std::string& fileName, const PixelBuffer& pixels, int width, int height) {
  CheckRegion(pixels, width, height);
  AtomicFileWriter out(fileName);
  WriteBitmap(out, pixels, width, height);
}

void WriteBitmap(AtomicFileWriter& out, const PixelBuffer& pixels, int width, int height) {
  CheckRegion(pixels, width, height);
  WriteBitmapTo(out, pixels, width, height);
  out.Commit();
}

void ExportBitmap(const std::string& fileName, int n, const PlanetRec& planet, ShadeMode shadeMode,
                  double extent, RandomGenerator& rng, const Exec::Execution& exec,
                  const Exec::RowControl* control) {
  CheckExportLastIndex(n);
  AtomicFileWriter out(fileName);
  const PixelBuffer pixels = ComputeView(planet, n, n, shadeMode, extent, rng, exec, control);
  WriteBitmapTo(out, pixels, n + 1, n + 1);
  out.Commit();
}

}  // namespace UnitPlanet
