// The parts of the raster writer that its files share (RasterWriter.cpp,
// RasterPng.cpp, RasterMosaic.cpp, and the vector files of the water):
// GDAL's drivers, its errors as FileError, temporary targets, the
// description of a dataset, the cells of a band as each format stores them.
// Included by those files only: it brings GDAL's headers with it.
#pragma once

#include <cpl_error.h>
#include <cpl_minixml.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "exec/Execution.h"
#include "exec/ParallelRows.h"
#include "formats/FileError.h"
#include "formats/FileWriter.h"
#include "formats/RasterWriter.h"

namespace Raster::Gdal {

namespace fs = std::filesystem;

// GDAL's drivers, registered once; its block cache bounded.
void RegisterDrivers();

struct CloseDataset {
  void operator()(GDALDataset* ds) const { GDALClose(ds); }
};
using DatasetPtr = std::unique_ptr<GDALDataset, CloseDataset>;

// The errors of a write that the system refused for want of room or of a
// working disk: what a user should read instead of GDAL's words.
bool StorageFailure(int err);

// GDAL's messages on this thread while it lives. The first failure or
// warning becomes the reason of a FileError: GDAL warns when it writes
// something other than what was asked (metadata moved elsewhere, a value
// changed), and such a file is not the one described. A temporary file's
// name in a message is replaced by the name of the file it becomes.
class ErrorTrap {
 public:
  explicit ErrorTrap(std::string file, std::string tempPath = {}, std::string tempBecomes = {})
      : file_(std::move(file)),
        tempPath_(std::move(tempPath)),
        tempBecomes_(tempBecomes.empty() ? file_ : std::move(tempBecomes)) {
    errno = 0;  // a reason left from before is none of this trap's
    CPLPushErrorHandlerEx(&Collect, this);
  }
  ~ErrorTrap() { CPLPopErrorHandler(); }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Throws FileError when `ok` is false or GDAL reported a problem so far.
  void Check(bool ok) const {
    if (ok && message_.empty()) return;
    std::string reason = message_.empty() ? "GDAL could not write the file" : message_;
    // A write that the system refused says so in the system's words (GDAL
    // and libpng say only "Write Error" or the like)
    if (StorageFailure(errno_)) reason = std::generic_category().message(errno_);
    for (std::size_t at; !tempPath_.empty() && (at = reason.find(tempPath_)) != std::string::npos;)
      reason.replace(at, tempPath_.size(), tempBecomes_);
    throw FileError(file_, reason);
  }

  // Throws FileError for a write of ours that the system refused with `err`.
  [[noreturn]] void Refused(int err) const {
    throw FileError(file_, StorageFailure(err) ? std::generic_category().message(err)
                                               : "the file could not be written");
  }

 private:
  static void CPL_STDCALL Collect(CPLErr level, CPLErrorNum, const char* text) {
    // GDAL reports a failed write right after it, errno still the system's
    // reason
    const int err = errno;
    auto* self = static_cast<ErrorTrap*>(CPLGetErrorHandlerUserData());
    if (level == CE_None || level == CE_Debug || !self->message_.empty()) return;
    self->message_ = (text && *text) ? text : "GDAL reported an error";
    self->errno_ = err;
  }

  std::string file_, tempPath_, tempBecomes_;
  std::string message_;
  int errno_ = 0;
};

// Targets of GDAL must be files it can seek in: absent or regular (links
// followed); "-" (standard output) is refused. A folder is left to
// AtomicFileWriter, which names it as such.
const std::string& RegularTarget(const std::string& fileName);

// The ".aux.xml" of `file`, which GDAL reads with it, becomes the one that
// GDAL wrote beside `written` (a temporary name), or goes when there is none.
void ReplaceAux(const std::string& written, const std::string& file);

// A file that GDAL writes under a temporary name beside its target, with the
// ".aux.xml" that GDAL may add beside the temporary file; both names are
// checked before anything is written.
class GdalTarget {
 public:
  explicit GdalTarget(const std::string& fileName)
      : file_(Checked(fileName)), temp_(file_.TempPath()) {}
  ~GdalTarget() {
    std::error_code ec;
    fs::remove(temp_ + ".aux.xml", ec);  // gone already when committed
  }
  GdalTarget(const GdalTarget&) = delete;
  GdalTarget& operator=(const GdalTarget&) = delete;

  const std::string& TempPath() const { return temp_; }

  // The file complete, its ".aux.xml" goes into place first, the file
  // last.
  void Commit() {
    file_.Complete();
    ReplaceAux(temp_, file_.Target());
    file_.Commit();
  }

 private:
  static const std::string& Checked(const std::string& fileName) {
    CheckFileName(fileName + ".aux.xml");
    return RegularTarget(fileName);
  }

  AtomicFileWriter file_;
  std::string temp_;
};

// Throws std::invalid_argument for a description outside the bounds of
// WriteRaster.
void CheckDescription(const RasterDescription& d);

// The geotransform of a georeferenced raster: equirectangular, or its
// projection's; and its CRS.
std::array<double, 6> Transform(const RasterDescription& d);
OGRSpatialReference Crs(const RasterDescription& d);

// Longitude and latitude in degrees on a sphere of `radius` metres
// (inverse flattening 0), the CRS of the equirectangular maps.
OGRSpatialReference SphereCrs(double radius);

// GDAL's scale and offset of a height band: what turns a stored value into
// metres (none for the float GeoTIFF, which stores metres).
struct BandScale {
  double scale = 1.0, offset = 0.0;
};
BandScale HeightBandScale(const RasterDescription& d);

// Metadata, georeferencing, nodata and the gray band (the colour bands) of a
// raster that GDAL made; false when GDAL refused one of them.
bool Describe(GDALDataset& ds, const RasterDescription& d);

// --- Cells of a band, as each format stores them.
inline bool CellOn(const RowBand& b, std::size_t i) { return b.mask.empty() || b.mask[i] != 0; }
// A height's 16 bits in a raster with a mask or without (`masked`), the
// cell on or off the mask
inline std::uint16_t Cell16(double height, bool masked, bool on) {
  if (!on) return Height16NoData;
  const std::uint16_t v = Height16(height);
  return (masked && v == Height16NoData) ? Height16NoData + 1 : v;
}
inline std::uint16_t Cell16(const RowBand& b, std::size_t i) {
  return Cell16(b.heights[i], !b.mask.empty(), CellOn(b, i));
}
// Channel 0..2 (R, G, B) or 3 (alpha: the mask's, or an RGBA cell's own)
// of a colour cell.
std::uint8_t CellByte(const RowBand& b, std::size_t i, int channel);

// The channels of a cell of a colour or 16-bit RGB format (RowBand::rgb's
// bytes a cell): 4 for the RGBA formats, else 3.
inline int ColorChannels(Format format) { return IsRgba(format) ? 4 : 3; }

// Channel 0..2 or 3 (alpha) of a cell of three 16-bit channels.
inline std::uint16_t CellChannel16(const RowBand& b, std::size_t i, int channel) {
  if (channel == 3) return CellOn(b, i) ? 65535 : 0;
  return b.rgb16[3 * i + static_cast<std::size_t>(channel)];
}

// The checksum of a raster's cells (CellsChecksumKey): cells added in any
// order give the same sum. `band` counts from 1; `value` as GDAL reads the
// cell as a double (every cell type here converts exactly).
class CellChecksum {
 public:
  void Add(int band, long long row, long long column, double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const std::uint64_t place = (static_cast<std::uint64_t>(band) << 42) ^
                                (static_cast<std::uint64_t>(row) << 21) ^
                                static_cast<std::uint64_t>(column);
    sum_ += Mix(Mix(place) ^ bits);
  }
  // The cells of another checksum, as though added here
  void Add(const CellChecksum& other) { sum_ += other.sum_; }
  std::string Text() const;

 private:
  // SplitMix64's finalizer
  static std::uint64_t Mix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
  }
  std::uint64_t sum_ = 0;
};

// The text of the PNG tEXt chunk `key` that follows the image data of the
// PNG file `path`; empty when there is none or the file is no PNG.
std::string PngTextAfterImage(const std::string& path, const std::string& key);

// The bands of a raster, pulled from its source top to bottom, each once.
// On more than one thread (the description's compression threads) the band
// after the one handed out is computed meanwhile on a thread of the
// buffer's own, so that the writer converts and writes a band while the
// source fills the next one: two bands in memory at most. The source is
// called for one band at a time, in order, whichever thread calls it; what
// it throws for the band ahead is thrown by the Pull that asks for that
// band. The one thread serves every band, so that the row loops it runs
// keep their threads and memory from band to band.
class BandBuffer {
 public:
  explicit BandBuffer(const RasterDescription& d)
      : width_(d.width), height_(d.height), ahead_(d.compression.threads > 1 && d.height > BandRows) {
    stores_[0] = Store(d);
    if (ahead_) stores_[1] = Store(d);
  }
  BandBuffer(const BandBuffer&) = delete;
  BandBuffer& operator=(const BandBuffer&) = delete;
  // A band still being computed (for a writer that failed) is waited for,
  // its result dropped.
  ~BandBuffer() {
    if (!worker_.joinable()) return;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return !asked_; });
      quit_ = true;
    }
    changed_.notify_all();
    worker_.join();
  }

  // Has the source fill the band that starts at `firstRow` (or takes it from
  // the thread that filled it ahead), then starts on the next band. The
  // band handed out stays as it is until the next Pull.
  const RowBand& Pull(const RowSource& source, int firstRow) {
    band_ = RowBand{};  // nothing is held while the source fills
    std::exception_ptr failed;
    if (nextRow_ >= 0) {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return !asked_; });
      failed = std::exchange(nextError_, nullptr);
    }
    if (nextRow_ == firstRow) {
      current_ = 1 - current_;
      nextRow_ = -1;
      if (failed) std::rethrow_exception(failed);
    } else {
      nextRow_ = -1;
      stores_[current_].Fill(source, firstRow, width_, height_);
    }
    band_ = stores_[current_].band;
    if (ahead_ && firstRow + BandRows < height_) {
      Ahead(source, firstRow + BandRows);
    } else {
      Release();
    }
    return band_;
  }

  // True when the band last filled holds the row.
  bool Holds(int row) const {
    return band_.rowCount > 0 && row >= band_.firstRow && row < band_.firstRow + band_.rowCount;
  }
  const RowBand& Band() const { return band_; }

 private:
  // Cells of one kind, left unset when made: each band's fill clears the
  // part it uses, its rows on the threads, so that a store costs nothing
  // before the first band and its pages are first touched by those threads
  template <class T>
  struct Cells {
    void Make(std::size_t n) {
      data.reset(new T[n]);
      size = n;
    }
    std::span<T> Part(std::size_t n) const {
      return size == 0 ? std::span<T>{} : std::span<T>(data.get(), n);
    }
    std::unique_ptr<T[]> data;
    std::size_t size = 0;
  };

  // The cells of one band, of the spans the raster's kind has
  struct Store {
    Store() = default;
    explicit Store(const RasterDescription& d)
        : bands(std::max<std::size_t>(1, d.bandNames.size())), threads(d.compression.threads) {
      const std::size_t cells =
          static_cast<std::size_t>(d.width) * static_cast<std::size_t>(std::min(BandRows, d.height));
      if (IsColor(d.format)) {
        channels = static_cast<std::size_t>(ColorChannels(d.format));
        rgb.Make(channels * cells);
      } else if (IsRgb16(d.format)) {
        rgb16.Make(3 * cells);
      } else if (!d.bandNames.empty()) {
        values.Make(d.bandNames.size() * cells);
      } else {
        heights.Make(cells);
      }
      if (d.mask) mask.Make(cells);
    }
    void Fill(const RowSource& source, int firstRow, int width, int height) {
      band = RowBand{};
      const int rows = std::min(BandRows, height - firstRow);
      const std::size_t w = static_cast<std::size_t>(width);
      const std::size_t cells = w * static_cast<std::size_t>(rows);
      const RowBand fill{firstRow,         rows,
                         width,            heights.Part(cells),
                         rgb.Part(cells * channels), mask.Part(cells),
                         values.Part(cells * bands), rgb16.Part(cells * 3)};
      // Every cell cleared before the source fills the band
      Exec::ParallelRows(Exec::Execution(Exec::SimdPath::Scalar, threads), rows, width, [&](int r) {
        const std::size_t row = static_cast<std::size_t>(r);
        Clear(fill.heights, row * w, w);
        Clear(fill.rgb, row * w * channels, w * channels);
        Clear(fill.mask, row * w, w);
        Clear(fill.rgb16, row * w * 3, w * 3);
        for (std::size_t k = 0; !fill.values.empty() && k < bands; ++k) {
          Clear(fill.values, k * cells + row * w, w);
        }
      });
      RowBand handed = fill;  // a copy: the source cannot move the spans
      source(handed);
      band = fill;
    }
    template <class T>
    static void Clear(std::span<T> cells, std::size_t first, std::size_t count) {
      if (!cells.empty()) std::fill_n(cells.data() + first, count, T{});
    }
    std::size_t bands = 1;
    std::size_t channels = 3;  // of a colour cell
    int threads = 1;
    Cells<double> heights;
    Cells<float> values;
    Cells<std::uint8_t> rgb, mask;
    Cells<std::uint16_t> rgb16;
    RowBand band;
  };

  // The last band handed out: the thread ends (its threads and memory go)
  // while that band is written; a later band is filled by Pull itself.
  void Release() {
    if (!worker_.joinable()) return;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    changed_.notify_all();
  }

  // Asks the thread to fill the spare store with the band at `row`
  void Ahead(const RowSource& source, int row) {
    if (quit_) return;  // released: the next Pull fills the band itself
    if (!worker_.joinable()) {
      try {
        worker_ = std::thread([this] { Work(); });
      } catch (const std::system_error&) {
        return;  // no thread to be had: the next Pull fills the band itself
      }
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      source_ = &source;
      askedRow_ = row;
      askedStore_ = 1 - current_;
      asked_ = true;
    }
    changed_.notify_all();
    nextRow_ = row;
  }

  // The thread's loop: a band whenever one is asked for, until the end
  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return asked_ || quit_; });
      if (quit_) return;
      const RowSource& source = *source_;
      Store& store = stores_[static_cast<std::size_t>(askedStore_)];
      const int row = askedRow_;
      lock.unlock();
      std::exception_ptr error;
      try {
        store.Fill(source, row, width_, height_);
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      nextError_ = error;
      asked_ = false;
      changed_.notify_all();
    }
  }

  int width_, height_;
  bool ahead_;
  std::array<Store, 2> stores_;
  int current_ = 0;
  int nextRow_ = -1;  // the band being filled ahead, or -1
  RowBand band_;
  // Shared with the thread that fills ahead
  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool asked_ = false, quit_ = false;
  const RowSource* source_ = nullptr;
  int askedRow_ = 0, askedStore_ = 1;
  std::exception_ptr nextError_;
};

// Runs convert(r, sum) for every row r of band b, on the threads of the
// description's compression (rows in any order, each on one thread), each
// row adding its cells to its own checksum `sum`; the rows' checksums are
// then added to `checksum`, which is thus the same on any thread count.
template <class Convert>
void ConvertRows(const RasterDescription& d, const RowBand& b, CellChecksum& checksum,
                 Convert&& convert) {
  std::vector<CellChecksum> sums(static_cast<std::size_t>(b.rowCount));
  Exec::ParallelRows(Exec::Execution(Exec::SimdPath::Scalar, d.compression.threads), b.rowCount,
                     b.width, [&](int r) { convert(r, sums[static_cast<std::size_t>(r)]); });
  for (const CellChecksum& sum : sums) checksum.Add(sum);
}

// --- VRT files, made by GDAL's VRT driver in memory and written as text.

// The XML of a VRT dataset, with the links to its files changed by `relink`
// (false when it could not change them).
template <class Relink>
std::string VrtText(GDALDataset& ds, const ErrorTrap& trap, Relink&& relink) {
  char** xml = ds.GetMetadata("xml:VRT");
  trap.Check(xml != nullptr && xml[0] != nullptr);
  std::unique_ptr<CPLXMLNode, decltype(&CPLDestroyXMLNode)> root(CPLParseXMLString(xml[0]),
                                                                 &CPLDestroyXMLNode);
  trap.Check(root != nullptr);
  trap.Check(relink(root.get()));
  char* text = CPLSerializeXMLTree(root.get());
  trap.Check(text != nullptr);
  std::string vrt(text);
  CPLFree(text);
  return vrt;
}

// Makes the SourceFilename of `node` (a band or a source) `name`, relative
// to the VRT's folder.
bool RelinkSource(CPLXMLNode* node, const std::string& name);

// --- PNG (RasterPng.cpp).

// Writes the raster as a PNG at `path` (a file, or one of GDAL's memory
// files), pulling its bands from the source. Throws what the source threw,
// or the trap's FileError when GDAL failed.
void CopyAsPng(const std::string& path, const RasterDescription& d, const RowSource& source,
               const ErrorTrap& trap);

// Writes fileName as a PNG under a temporary name, renamed when complete.
void WritePng(const std::string& fileName, const RasterDescription& d, const RowSource& source);

}  // namespace Raster::Gdal
