#include <stdexcept>
#include <vector>

#include "files/Export.h"
#include "files/FileWriter.h"
#include "shading/Shading.h"

namespace UnitPlanet {

namespace {

void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int b = 0; b < 4; ++b) p[b] = static_cast<std::uint8_t>(v >> (8 * b));
}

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
  std::array<std::uint8_t, 54> h{};  // every field not set below is 0
  h[0] = 'B';
  h[1] = 'M';
  // The file's true length (the original wrote 0 here, which readers such as
  // ImageMagick report as a mismatch). Within the grid's bounds it fits.
  Put32(&h[2], static_cast<std::uint32_t>(BitmapFileSize(width, height)));
  Put32(&h[10], 54);  // offset of the pixel data
  Put32(&h[14], 40);  // size of the information header
  Put32(&h[18], static_cast<std::uint32_t>(width));
  Put32(&h[22], static_cast<std::uint32_t>(height));  // positive: bottom-up
  Put16(&h[26], 1);   // planes
  Put16(&h[28], 24);  // bits per pixel
  return h;
}

void WriteBitmap(const std::string& fileName, const PixelBuffer& pixels, int width, int height) {
  CheckRegion(pixels, width, height);
  AtomicFileWriter out(fileName);
  WriteBitmapTo(out, pixels, width, height);
  out.Commit();
}

void ExportBitmap(const std::string& fileName, int n, const PlanetRec& planet, int shadeMode,
                  double extent, RandomGenerator& rng, const Exec::Execution& exec,
                  const Exec::RowControl* control) {
  CheckExportLastIndex(n);
  AtomicFileWriter out(fileName);
  const PixelBuffer pixels = ComputeView(planet, n, n, shadeMode, extent, rng, exec, control);
  WriteBitmapTo(out, pixels, n + 1, n + 1);
  out.Commit();
}

}  // namespace UnitPlanet
