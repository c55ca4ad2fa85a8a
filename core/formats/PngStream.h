// The image data of a PNG (its IDAT chunks), compressed on several threads:
// the rows are filtered as libpng filters them by default (per row the
// filter whose bytes, read as signed, sum to the least magnitude) and
// deflated as libpng has zlib deflate them (the filtered strategy), but in
// chunks of whole rows, each deflated on its own after the window of the
// chunk before it (its last 32 KiB). Every chunk but the last ends on a
// byte boundary with a sync flush, so that the chunks joined are one
// deflate stream; the zlib wrapper's Adler-32 is combined from the
// chunks'. Where the chunks start depends on the row length alone, so the
// bytes are the same on any number of threads, and hardly differ in size
// from one stream's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace Raster::Png {

// Row `row` (n bytes, `bpp` bytes a pixel; `up` the row above it, zeros
// above the first) filtered into out: the filter type, then n bytes. The
// filter is the one whose bytes, read as signed, have the least sum of
// magnitudes; the first of equal sums in the order None, Sub, Up, Average,
// Paeth.
void FilterRow(const std::uint8_t* row, const std::uint8_t* up, std::size_t n, std::size_t bpp,
               std::uint8_t* out);

// Where the bytes of the chunks go, in order.
using Sink = std::function<void(const std::uint8_t* bytes, std::size_t size)>;

class IdatWriter {
 public:
  struct Chunk;

  // For an image of `rows` rows of `rowBytes` bytes (the pixels of a row,
  // without the filter byte) and `pixelBytes` bytes a pixel (1 to 8), at
  // deflate level 1..9, compressed on `threads` threads.
  IdatWriter(std::size_t rowBytes, int pixelBytes, long long rows, int level, int threads,
             Sink sink);

  // The next `count` rows, side by side; writes their IDAT chunks, and after
  // the image's last row the end of the zlib stream with them.
  void AddRows(const std::uint8_t* raw, int count);

 private:
  // Filters and deflates the chunks, on the threads; then writes them
  void Compress(std::vector<Chunk>& chunks);
  void Write(const std::vector<Chunk>& chunks);
  void WriteIdat(const std::uint8_t* data, std::size_t size, const std::uint8_t* prefix,
                 std::size_t prefixSize);

  std::size_t rowBytes_;
  int pixelBytes_;
  long long rowsLeft_;
  int level_, threads_, chunkRows_;
  Sink sink_;
  std::vector<std::uint8_t> previous_;  // the raw row before the next, zeros at first
  const std::uint8_t* batch_ = nullptr;  // the rows that AddRows compresses
  std::vector<std::uint8_t> window_;      // the last chunk's last filtered bytes, up to 32 KiB
  std::uint32_t adler_ = 1;
  bool started_ = false;
};

}  // namespace Raster::Png
