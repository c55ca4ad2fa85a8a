#include "formats/PngStream.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "formats/RasterWriter.h"

namespace Raster::Png {

namespace {

// Filtered bytes a chunk aims at: large enough that starting each chunk
// without the window of the one before costs next to nothing in size.
constexpr std::size_t ChunkBytes = std::size_t{1} << 20;
// deflate's window
constexpr std::size_t WindowBytes = std::size_t{1} << 15;

// The magnitude of a filtered byte read as signed, as libpng sums them:
// v below 128, else 256 - v
inline std::uint8_t Magnitude(std::uint8_t v) {
  return std::min(v, static_cast<std::uint8_t>(-v));
}

// The filters' predictions from a (the byte a pixel before), b (above) and
// c (above a); each loop below is written without branches, so that the
// compiler runs it many bytes at a time.
struct NonePredictor {
  static int Of(int, int, int) { return 0; }
};
struct SubPredictor {
  static int Of(int a, int, int) { return a; }
};
struct UpPredictor {
  static int Of(int, int b, int) { return b; }
};
struct AveragePredictor {
  static int Of(int a, int b, int) { return (a + b) >> 1; }
};
struct PaethPredictor {
  static int Of(int a, int b, int c) {
    // |p - a|, |p - b|, |p - c| for p = a + b - c
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int bOrC = pb <= pc ? b : c;
    return (pa <= pb) & (pa <= pc) ? a : bOrC;
  }
};

// The sum of magnitudes of the row filtered by P; the bytes into out when
// it is given.
template <class P>
unsigned long long Filtered(const std::uint8_t* row, const std::uint8_t* up, std::size_t n,
                            std::size_t bpp, std::uint8_t* out) {
  unsigned long long sum = 0;
  const std::size_t first = std::min(bpp, n);
  for (std::size_t k = 0; k < first; ++k) {
    const auto v = static_cast<std::uint8_t>(row[k] - P::Of(0, up[k], 0));
    if (out) out[k] = v;
    sum += Magnitude(v);
  }
  const std::uint8_t* a = row;
  const std::uint8_t* c = up;
  if (out) {
    for (std::size_t k = first; k < n; ++k) {
      const auto v = static_cast<std::uint8_t>(row[k] - P::Of(a[k - bpp], up[k], c[k - bpp]));
      out[k] = v;
      sum += Magnitude(v);
    }
  } else {
    for (std::size_t k = first; k < n; ++k) {
      sum += Magnitude(static_cast<std::uint8_t>(row[k] - P::Of(a[k - bpp], up[k], c[k - bpp])));
    }
  }
  return sum;
}

}  // namespace

void FilterRow(const std::uint8_t* row, const std::uint8_t* up, std::size_t n, std::size_t bpp,
               std::uint8_t* out) {
  using Sum = unsigned long long (*)(const std::uint8_t*, const std::uint8_t*, std::size_t,
                                     std::size_t, std::uint8_t*);
  // In the order whose first of equal sums wins
  constexpr Sum filters[] = {Filtered<NonePredictor>, Filtered<SubPredictor>,
                             Filtered<UpPredictor>, Filtered<AveragePredictor>,
                             Filtered<PaethPredictor>};
  std::uint8_t type = 0;
  unsigned long long best = filters[0](row, up, n, bpp, nullptr);
  for (std::uint8_t t = 1; t < 5; ++t) {
    const unsigned long long sum = filters[t](row, up, n, bpp, nullptr);
    if (sum < best) {
      best = sum;
      type = t;
    }
  }
  out[0] = type;
  filters[type](row, up, n, bpp, out + 1);
}

namespace {

// zlib's header for a level: deflate with a 32 KiB window, the level's
// class in FLEVEL, and the check bits.
void ZlibHeader(int level, std::uint8_t* header) {
  const unsigned cmf = 0x78;
  const unsigned flevel = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  unsigned flg = flevel << 6;
  flg += 31 - (cmf * 256 + flg) % 31;
  header[0] = static_cast<std::uint8_t>(cmf);
  header[1] = static_cast<std::uint8_t>(flg);
}

void BigEndian32(std::uint32_t v, std::uint8_t* out) {
  out[0] = static_cast<std::uint8_t>(v >> 24);
  out[1] = static_cast<std::uint8_t>(v >> 16);
  out[2] = static_cast<std::uint8_t>(v >> 8);
  out[3] = static_cast<std::uint8_t>(v);
}

// Rows of a chunk: a band of BandRows rows split evenly into chunks of at
// most about ChunkBytes (a row at least).
int ChunkRowsOf(std::size_t rowBytes) {
  const std::size_t band = static_cast<std::size_t>(BandRows) * (rowBytes + 1);
  const std::size_t chunks = (band + ChunkBytes - 1) / ChunkBytes;
  const std::size_t rows = (static_cast<std::size_t>(BandRows) + chunks - 1) / chunks;
  return static_cast<int>(std::max<std::size_t>(rows, 1));
}

}  // namespace

struct IdatWriter::Chunk {
  int first = 0, count = 0;  // rows of the batch
  bool last = false;         // the image's last chunk
  std::vector<std::uint8_t> filtered, compressed;
  std::size_t size = 0;  // of compressed
  std::uint32_t adler = 1;
};

IdatWriter::IdatWriter(std::size_t rowBytes, int pixelBytes, long long rows, int level,
                       int threads, Sink sink)
    : rowBytes_(rowBytes),
      pixelBytes_(pixelBytes),
      rowsLeft_(rows),
      level_(level),
      threads_(std::max(1, threads)),
      chunkRows_(ChunkRowsOf(rowBytes)),
      sink_(std::move(sink)),
      previous_(rowBytes, 0) {
  if (level < 1 || level > 9 || pixelBytes < 1 || pixelBytes > 8) {
    throw std::invalid_argument("PNG stream: level 1..9 and 1..8 bytes a pixel");
  }
}

void IdatWriter::WriteIdat(const std::uint8_t* data, std::size_t size, const std::uint8_t* prefix,
                           std::size_t prefixSize) {
  std::uint8_t head[8];
  BigEndian32(static_cast<std::uint32_t>(size + prefixSize), head);
  std::memcpy(head + 4, "IDAT", 4);
  std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, head + 4, 4));
  crc = static_cast<std::uint32_t>(crc32(crc, prefix, static_cast<uInt>(prefixSize)));
  crc = static_cast<std::uint32_t>(crc32_z(crc, data, size));
  std::uint8_t tail[4];
  BigEndian32(crc, tail);
  sink_(head, sizeof head);
  if (prefixSize != 0) sink_(prefix, prefixSize);
  sink_(data, size);
  sink_(tail, sizeof tail);
}

// Deflates the chunk's filtered bytes as libpng has zlib deflate them (the
// filtered strategy), after the window of the bytes before it, ending it
// with a sync flush unless it is the image's last. Returns the size, 0 when
// zlib failed.
static std::size_t DeflateChunk(IdatWriter::Chunk& chunk, int level, const std::uint8_t* window,
                      std::size_t windowSize) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK) return 0;
  bool ok = windowSize == 0 ||
            deflateSetDictionary(&z, window, static_cast<uInt>(windowSize)) == Z_OK;
  z.next_in = chunk.filtered.data();
  z.avail_in = static_cast<uInt>(chunk.filtered.size());
  z.next_out = chunk.compressed.data();
  z.avail_out = static_cast<uInt>(chunk.compressed.size());
  const int ret = ok ? deflate(&z, chunk.last ? Z_FINISH : Z_SYNC_FLUSH) : Z_STREAM_ERROR;
  ok = ok && (chunk.last ? ret == Z_STREAM_END : ret == Z_OK) && z.avail_in == 0;
  const std::size_t size = chunk.compressed.size() - z.avail_out;
  deflateEnd(&z);
  return ok ? size : 0;
}

void IdatWriter::Compress(std::vector<Chunk>& chunks) {
  bool failed = false;
  const int n = static_cast<int>(chunks.size());
  const std::uint8_t* raw = batch_;
#pragma omp parallel num_threads(threads_) reduction(|| : failed)
  {
#pragma omp for schedule(dynamic, 1)
    for (int k = 0; k < n; ++k) {
      Chunk& chunk = chunks[static_cast<std::size_t>(k)];
      for (int r = 0; r < chunk.count; ++r) {
        const int row = chunk.first + r;
        const std::uint8_t* up =
            row == 0 ? previous_.data() : raw + static_cast<std::size_t>(row - 1) * rowBytes_;
        FilterRow(raw + static_cast<std::size_t>(row) * rowBytes_, up, rowBytes_,
                  static_cast<std::size_t>(pixelBytes_),
                  chunk.filtered.data() + static_cast<std::size_t>(r) * (rowBytes_ + 1));
      }
      chunk.adler = static_cast<std::uint32_t>(
          adler32_z(1, chunk.filtered.data(), chunk.filtered.size()));
    }
    // Each chunk after the last 32 KiB of the chunk before it (all of it
    // when shorter; the rows' length alone decides)
#pragma omp for schedule(dynamic, 1)
    for (int k = 0; k < n; ++k) {
      Chunk& chunk = chunks[static_cast<std::size_t>(k)];
      const std::vector<std::uint8_t>& before =
          k == 0 ? window_ : chunks[static_cast<std::size_t>(k - 1)].filtered;
      const std::size_t w = std::min<std::size_t>(before.size(), WindowBytes);
      chunk.size = DeflateChunk(chunk, level_, before.data() + before.size() - w, w);
      if (chunk.size == 0) failed = true;
    }
  }
  if (failed) throw std::runtime_error("PNG stream: a chunk could not be deflated");
  const std::vector<std::uint8_t>& tail = chunks.back().filtered;
  const std::size_t w = std::min<std::size_t>(tail.size(), WindowBytes);
  window_.assign(tail.end() - static_cast<std::ptrdiff_t>(w), tail.end());
}

void IdatWriter::AddRows(const std::uint8_t* raw, int count) {
  if (count <= 0) return;
  if (count > rowsLeft_) throw std::invalid_argument("PNG stream: more rows than the image has");
  batch_ = raw;
  // Two chunks a thread at a time, so that the filtered and deflated bytes
  // in memory stay a few MiB however long the rows
  const int group = 2 * threads_ * chunkRows_;
  for (int start = 0; start < count; start += group) {
    std::vector<Chunk> chunks;
    for (int first = start; first < std::min(count, start + group); first += chunkRows_) {
      Chunk c;
      c.first = first;
      c.count = std::min(chunkRows_, count - first);
      c.last = rowsLeft_ - first - c.count == 0;
      c.filtered.resize(static_cast<std::size_t>(c.count) * (rowBytes_ + 1));
      // Room for zlib's worst case and the sync flush
      c.compressed.resize(compressBound(static_cast<uLong>(c.filtered.size())) + 64);
      chunks.push_back(std::move(c));
    }
    Compress(chunks);
    Write(chunks);
  }
  batch_ = nullptr;
  std::memcpy(previous_.data(), raw + static_cast<std::size_t>(count - 1) * rowBytes_, rowBytes_);
  rowsLeft_ -= count;
}

void IdatWriter::Write(const std::vector<Chunk>& chunks) {
  for (const Chunk& c : chunks) {
    std::uint8_t header[2];
    ZlibHeader(level_, header);
    const std::size_t headerSize = started_ ? 0 : sizeof header;
    started_ = true;
    adler_ = static_cast<std::uint32_t>(
        adler32_combine(adler_, c.adler, static_cast<z_off_t>(c.filtered.size())));
    if (!c.last) {
      WriteIdat(c.compressed.data(), c.size, header, headerSize);
      continue;
    }
    // The end of the stream: the combined checksum after the last chunk
    std::vector<std::uint8_t> end(c.compressed.begin(),
                                  c.compressed.begin() + static_cast<std::ptrdiff_t>(c.size));
    end.resize(c.size + 4);
    BigEndian32(adler_, end.data() + c.size);
    WriteIdat(end.data(), end.size(), header, headerSize);
  }
}

}  // namespace Raster::Png
