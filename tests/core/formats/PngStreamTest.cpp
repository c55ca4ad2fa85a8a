// The PNG image data written in chunks: one valid zlib stream that inflates
// to the rows, filtered, on any number of threads the same bytes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "formats/PngStream.h"

namespace {

using Raster::Png::FilterRow;
using Raster::Png::IdatWriter;

int Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// The rows back from the filtered bytes, as a PNG reader undoes the filters.
std::vector<std::uint8_t> Unfilter(const std::vector<std::uint8_t>& filtered, std::size_t rowBytes,
                                   std::size_t bpp) {
  std::vector<std::uint8_t> rows;
  std::vector<std::uint8_t> up(rowBytes, 0), row(rowBytes);
  for (std::size_t at = 0; at + rowBytes + 1 <= filtered.size(); at += rowBytes + 1) {
    const int type = filtered[at];
    for (std::size_t k = 0; k < rowBytes; ++k) {
      const int a = k >= bpp ? row[k - bpp] : 0, b = up[k], c = k >= bpp ? up[k - bpp] : 0;
      const int predicted = type == 0 ? 0 : type == 1 ? a : type == 2 ? b
                          : type == 3 ? (a + b) / 2 : Paeth(a, b, c);
      row[k] = static_cast<std::uint8_t>(filtered[at + 1 + k] + predicted);
    }
    rows.insert(rows.end(), row.begin(), row.end());
    up = row;
  }
  return rows;
}

// The filter chosen as libpng chooses it, byte by byte: the least sum of
// magnitudes (bytes read as signed), the first of equal sums.
std::vector<std::uint8_t> ReferenceFilter(const std::vector<std::uint8_t>& row,
                                          const std::vector<std::uint8_t>& up, std::size_t bpp) {
  std::vector<std::uint8_t> best;
  unsigned long long bestSum = 0;
  for (int type = 0; type <= 4; ++type) {
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(type)};
    unsigned long long sum = 0;
    for (std::size_t k = 0; k < row.size(); ++k) {
      const int a = k >= bpp ? row[k - bpp] : 0, b = up[k], c = k >= bpp ? up[k - bpp] : 0;
      const int predicted = type == 0 ? 0 : type == 1 ? a : type == 2 ? b
                          : type == 3 ? (a + b) / 2 : Paeth(a, b, c);
      const auto v = static_cast<std::uint8_t>(row[k] - predicted);
      out.push_back(v);
      sum += v < 128 ? v : 256u - v;
    }
    if (type == 0 || sum < bestSum) {
      bestSum = sum;
      best = out;
    }
  }
  return best;
}

// The IDAT chunks' data joined, each chunk's CRC checked.
std::vector<std::uint8_t> IdatData(const std::vector<std::uint8_t>& chunks) {
  std::vector<std::uint8_t> data;
  for (std::size_t at = 0; at + 12 <= chunks.size();) {
    const std::uint32_t n = (std::uint32_t{chunks[at]} << 24) | (std::uint32_t{chunks[at + 1]} << 16) |
                            (std::uint32_t{chunks[at + 2]} << 8) | chunks[at + 3];
    EXPECT_EQ(std::memcmp(&chunks[at + 4], "IDAT", 4), 0);
    const auto crc = static_cast<std::uint32_t>(crc32(0, &chunks[at + 4], n + 4));
    const std::size_t c = at + 8 + n;
    EXPECT_EQ(crc, (std::uint32_t{chunks[c]} << 24) | (std::uint32_t{chunks[c + 1]} << 16) |
                       (std::uint32_t{chunks[c + 2]} << 8) | chunks[c + 3]);
    data.insert(data.end(), chunks.begin() + static_cast<long>(at + 8),
                chunks.begin() + static_cast<long>(c));
    at = c + 4;
  }
  return data;
}

TEST(PngStream, FiltersAsTheReferenceChoosesAndFilters) {
  // Every pixel size, rows shorter than a pixel's bytes and long ones; rows
  // that favour each filter in turn (flat, ramps across and down, a
  // gradient with noise, noise alone) and ties (zeros, equal rows)
  struct Case {
    std::size_t bytes, bpp;
  };
  const Case cases[] = {{1, 1}, {5, 1}, {1, 2}, {70, 2}, {9, 3}, {300, 3},
                        {64, 4}, {38, 6}, {6000, 6}, {4, 8}, {1000, 8}};
  std::uint32_t state = 11;
  auto noise = [&] {
    state = state * 1664525u + 1013904223u;
    return state >> 24;
  };
  for (const Case& c : cases) {
    for (int pattern = 0; pattern < 6; ++pattern) {
      SCOPED_TRACE(std::to_string(c.bytes) + " bytes, " + std::to_string(c.bpp) +
                   " a pixel, pattern " + std::to_string(pattern));
      std::vector<std::uint8_t> row(c.bytes), up(c.bytes);
      for (std::size_t k = 0; k < c.bytes; ++k) {
        const std::uint32_t r = noise();
        switch (pattern) {
          case 0: row[k] = up[k] = 0; break;
          case 1: row[k] = static_cast<std::uint8_t>(k * 3); up[k] = static_cast<std::uint8_t>(r); break;
          case 2: up[k] = static_cast<std::uint8_t>(r); row[k] = static_cast<std::uint8_t>(up[k] + 1); break;
          case 3: up[k] = static_cast<std::uint8_t>(k); row[k] = static_cast<std::uint8_t>(k + 2 + (r & 3u)); break;
          case 4: up[k] = static_cast<std::uint8_t>(r); row[k] = static_cast<std::uint8_t>(noise()); break;
          default: up[k] = static_cast<std::uint8_t>(200 + (r & 7u)); row[k] = up[k]; break;
        }
      }
      std::vector<std::uint8_t> out(c.bytes + 1);
      FilterRow(row.data(), up.data(), c.bytes, c.bpp, out.data());
      EXPECT_EQ(out, ReferenceFilter(row, up, c.bpp));
    }
  }
}

TEST(PngStream, ChunksJoinIntoOneStreamOfTheRows) {
  struct Case {
    const char* name;
    std::size_t rowBytes, bpp;
    int rows, band;  // rows added at a time
  };
  // One row; a band split into chunks (rows of 5 KB: 128 a chunk) with
  // more after it; a band of three chunks (rows of 40 KB: 26 a chunk),
  // deflated two chunks a thread at a time; rows of one byte; an image
  // ending within a band
  const Case cases[] = {{"one row", 6, 6, 1, 1},
                        {"chunks across bands", 5000, 2, 300, 256},
                        {"chunks in turns", 40000, 4, 60, 60},
                        {"single bytes", 1, 1, 700, 256},
                        {"rgb, a short last band", 3 * 777, 3, 290, 256}};
  for (const Case& c : cases) {
    // Smooth values with noise, so that every filter has its rows
    std::vector<std::uint8_t> raw(c.rowBytes * static_cast<std::size_t>(c.rows));
    std::uint32_t state = 7;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      state = state * 1664525u + 1013904223u;
      raw[i] = static_cast<std::uint8_t>((i % c.rowBytes) / 7 + (i / c.rowBytes) / 3 +
                                         ((state >> 28) & 3u));
    }
    for (int level : {1, 6}) {
      SCOPED_TRACE(std::string(c.name) + ", level " + std::to_string(level));
      std::vector<std::vector<std::uint8_t>> written;
      for (int threads : {1, 3}) {
        std::vector<std::uint8_t> out;
        IdatWriter w(c.rowBytes, static_cast<int>(c.bpp), c.rows, level, threads,
                     [&](const std::uint8_t* b, std::size_t n) { out.insert(out.end(), b, b + n); });
        for (int r = 0; r < c.rows; r += c.band) {
          w.AddRows(raw.data() + static_cast<std::size_t>(r) * c.rowBytes,
                    std::min(c.band, c.rows - r));
        }
        written.push_back(out);
      }
      EXPECT_EQ(written[0], written[1]) << "bytes differ by the thread count";

      // zlib inflates it whole, checking the combined Adler-32
      const std::vector<std::uint8_t> stream = IdatData(written[0]);
      std::vector<std::uint8_t> filtered((c.rowBytes + 1) * static_cast<std::size_t>(c.rows) + 1);
      uLongf size = filtered.size();
      ASSERT_EQ(uncompress(filtered.data(), &size, stream.data(), stream.size()), Z_OK);
      ASSERT_EQ(size, filtered.size() - 1);
      filtered.resize(size);
      EXPECT_EQ(Unfilter(filtered, c.rowBytes, c.bpp), raw);
    }
  }
}

}  // namespace
