#include <cpl_conv.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>

#include "formats/RasterGdal.h"
#include "planet/Numerics.h"

// PNG files: streamed from the source band by band, to a file or to memory.

namespace Raster {

namespace Gdal {

// GDAL writes a PNG only as a copy of another dataset. This one
// computes its rows when GDAL reads them, a band at a time, so the PNG is
// written without the whole image in memory.

class StreamedDataset final : public GDALDataset {
 public:
  StreamedDataset(const RasterDescription& d, const RowSource& source);

  CPLErr GetGeoTransform(double* transform) override {
    if (!d_.sphereRadius) return GDALDataset::GetGeoTransform(transform);
    const std::array<double, 6> t = Transform(d_);
    std::copy(t.begin(), t.end(), transform);
    return CE_None;
  }
  const OGRSpatialReference* GetSpatialRef() const override {
    return d_.sphereRadius ? &crs_ : nullptr;
  }

  // What the source threw, if it did.
  std::exception_ptr Failure() const { return failure_; }

  // Stores cell (row, column) of band `bandNumber` (1-based) at `out`, in the
  // band's data type; false when the source failed.
  bool Store(int row, int column, int bandNumber, void* out) {
    if (!Load(row)) return false;
    const RowBand& b = buffer_.Band();
    const std::size_t i = static_cast<std::size_t>(row - b.firstRow) * b.width +
                          static_cast<std::size_t>(column);
    if (d_.format == Format::Png16) {
      const std::uint16_t v = Cell16(b, i);
      std::memcpy(out, &v, sizeof v);
    } else if (IsRgb16(d_.format)) {
      const std::uint16_t v = CellChannel16(b, i, bandNumber - 1);
      std::memcpy(out, &v, sizeof v);
    } else if (d_.format == Format::GrayPng) {
      *static_cast<std::uint8_t*>(out) = Numerics::RoundClampedByte(b.heights[i] * 255.0);
    } else {
      *static_cast<std::uint8_t*>(out) = CellByte(b, i, bandNumber - 1);
    }
    return true;
  }

 protected:
  // The straight reads (GDAL's PNG writer reads rows of every band, pixel
  // by pixel) go past the block cache, which would otherwise keep every row.
  CPLErr IRasterIO(GDALRWFlag rw, int x0, int y0, int xSize, int ySize, void* data, int bufXSize,
                   int bufYSize, GDALDataType bufType, int bandCount, int* bandMap,
                   GSpacing pixelSpace, GSpacing lineSpace, GSpacing bandSpace,
                   GDALRasterIOExtraArg* extra) override {
    if (rw != GF_Read || xSize != bufXSize || ySize != bufYSize || bufType != cellType_) {
      return GDALDataset::IRasterIO(rw, x0, y0, xSize, ySize, data, bufXSize, bufYSize, bufType,
                                    bandCount, bandMap, pixelSpace, lineSpace, bandSpace, extra);
    }
    auto* bytes = static_cast<GByte*>(data);
    for (int r = 0; r < ySize; ++r) {
      for (int k = 0; k < bandCount; ++k) {
        GByte* out = bytes + r * lineSpace + k * bandSpace;
        for (int c = 0; c < xSize; ++c) {
          if (!Store(y0 + r, x0 + c, bandMap[k], out + c * pixelSpace)) return CE_Failure;
        }
      }
    }
    return CE_None;
  }

 private:
  // Makes the band holding `row` the current one.
  bool Load(int row) {
    if (failure_) return false;
    if (buffer_.Holds(row)) return true;
    try {
      buffer_.Pull(source_, row - row % BandRows);
      return true;
    } catch (...) {
      failure_ = std::current_exception();
      CPLError(CE_Failure, CPLE_UserInterrupt, "the rows of the raster were not computed");
      return false;
    }
  }

  const RasterDescription& d_;
  const RowSource& source_;
  GDALDataType cellType_;
  OGRSpatialReference crs_;
  BandBuffer buffer_;
  std::exception_ptr failure_;
};

class StreamedBand final : public GDALRasterBand {
 public:
  StreamedBand(StreamedDataset* ds, int number, GDALDataType type, bool noData, bool alpha,
              const RasterDescription& d)
      : noData_(noData), alpha_(alpha), gray_(d.format == Format::GrayPng),
        metres_(d.metres.has_value()), scale_(HeightBandScale(d)) {
    poDS = ds;
    nBand = number;
    eDataType = type;
    nRasterXSize = ds->GetRasterXSize();
    nRasterYSize = ds->GetRasterYSize();
    nBlockXSize = nRasterXSize;  // a block is one row
    nBlockYSize = 1;
  }

  double GetNoDataValue(int* has) override {
    if (has) *has = noData_;
    return noData_ ? Height16NoData : 0.0;
  }
  double GetScale(int* has) override {
    if (has) *has = metres_;
    return scale_.scale;
  }
  double GetOffset(int* has) override {
    if (has) *has = metres_;
    return scale_.offset;
  }
  const char* GetUnitType() override { return metres_ ? "m" : ""; }
  GDALColorInterp GetColorInterpretation() override {
    if (alpha_) return GCI_AlphaBand;
    if (gray_ || poDS->GetRasterCount() == 1) return GCI_GrayIndex;
    return static_cast<GDALColorInterp>(GCI_RedBand + nBand - 1);
  }

 protected:
  CPLErr IReadBlock(int, int blockY, void* data) override {
    auto* dataset = static_cast<StreamedDataset*>(poDS);
    const int size = GDALGetDataTypeSizeBytes(eDataType);
    auto* out = static_cast<GByte*>(data);
    for (int c = 0; c < nRasterXSize; ++c) {
      if (!dataset->Store(blockY, c, nBand, out + c * size)) return CE_Failure;
    }
    return CE_None;
  }

 private:
  bool noData_, alpha_, gray_, metres_;
  BandScale scale_;
};

StreamedDataset::StreamedDataset(const RasterDescription& d, const RowSource& source)
    : d_(d),
      source_(source),
      cellType_(d.format == Format::Png16 || IsRgb16(d.format) ? GDT_UInt16 : GDT_Byte),
      buffer_(d) {
  nRasterXSize = d.width;
  nRasterYSize = d.height;
  eAccess = GA_ReadOnly;
  if (d.sphereRadius) crs_ = Crs(d);
  const int bands =
      d.format == Format::Png16 || d.format == Format::GrayPng ? 1 : (d.mask ? 4 : 3);
  for (int b = 1; b <= bands; ++b) {
    SetBand(b, new StreamedBand(this, b, cellType_, d.format == Format::Png16 && d.mask, b == 4,
                                d));
  }
  for (const MetadataItem& item : d.metadata) {
    SetMetadataItem(item.key.c_str(), Utf8Text(item.value).c_str());
  }
}

// GDAL's PNG writer does not check the close of its file, where the last
// buffered bytes go out; a PNG is complete when it ends with its IEND chunk.
bool EndsWithIend(const std::string& path) {
  static const unsigned char iend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};
  unsigned char tail[12] = {};
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  const bool read = std::fseek(f, -12, SEEK_END) == 0 && std::fread(tail, 1, 12, f) == 12;
  std::fclose(f);
  return read && std::memcmp(tail, iend, sizeof iend) == 0;
}

// Why bytes could not be added to `path`, asked again of the system: up to
// 1 MiB appended (the file is discarded anyway) meets a full disk or a size
// limit as the lost write did. 0 when everything could be written.
int AppendError(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return errno;
  static const char zeros[1 << 16] = {};
  int err = 0;
  for (int chunk = 0; chunk < 16 && err == 0; ++chunk) {
    if (::write(fd, zeros, sizeof zeros) < 0) err = errno;
  }
  ::close(fd);
  return err;
}

// Writes the raster as a PNG at `path` (a file, or one of GDAL's memory
// files), pulling its bands from the source. Throws what the source threw,
// or the trap's FileError when GDAL failed.
void CopyAsPng(const std::string& path, const RasterDescription& d, const RowSource& source,
               const ErrorTrap& trap) {
  auto copy = std::make_unique<StreamedDataset>(d, source);
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("PNG");
  trap.Check(driver != nullptr);
  // Metadata as PNG text chunks, not in an ".aux.xml" beside the file.
  CPLStringList options;
  options.SetNameValue("WRITE_METADATA_AS_TEXT", "YES");
  if (d.compression.level) {
    options.SetNameValue("ZLEVEL", std::to_string(*d.compression.level).c_str());
  }
  GDALDataset* written =
      driver->CreateCopy(path.c_str(), copy.get(), FALSE, options.List(), nullptr, nullptr);
  if (written) GDALClose(written);  // writes the ".aux.xml" of the georeferencing
  if (copy->Failure()) std::rethrow_exception(copy->Failure());
  trap.Check(written != nullptr);
}

void WritePng(const std::string& fileName, const RasterDescription& d, const RowSource& source) {
  GdalTarget target(fileName);
  ErrorTrap trap(fileName, target.TempPath());
  CopyAsPng(target.TempPath(), d, source, trap);
  if (!EndsWithIend(target.TempPath())) {
    const int err = AppendError(target.TempPath());
    throw FileError(fileName, StorageFailure(err) ? std::generic_category().message(err)
                                                  : "the end of the file could not be written");
  }
  target.Commit();
}

}  // namespace Gdal

using namespace Gdal;

std::vector<std::uint8_t> EncodePng(const RasterDescription& description,
                                    const RowSource& source) {
  CheckDescription(description);
  if (description.format != Format::Png16 && description.format != Format::RgbPng &&
      description.format != Format::GrayPng) {
    throw std::invalid_argument("EncodePng: a PNG format");
  }
  RegisterDrivers();
  // A file of GDAL's memory file system, named apart from those of other
  // threads, and removed (with any ".aux.xml") on every way out
  static std::atomic<unsigned long long> serial{0};
  const std::string name = "/vsimem/vendrola-" + std::to_string(serial++) + ".png";
  struct MemoryFile {
    std::string name;
    ~MemoryFile() {
      VSIUnlink(name.c_str());
      VSIUnlink((name + ".aux.xml").c_str());
    }
  } file{name};

  const char* what = "PNG in memory";
  ErrorTrap trap(what);
  CopyAsPng(name, description, source, trap);
  vsi_l_offset length = 0;
  const GByte* data = VSIGetMemFileBuffer(name.c_str(), &length, FALSE);
  if (data == nullptr) throw FileError(what, "GDAL kept no bytes");
  return std::vector<std::uint8_t>(data, data + length);
}

}  // namespace Raster
