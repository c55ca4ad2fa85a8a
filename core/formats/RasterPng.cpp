#include <cpl_conv.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>

#include "formats/PngStream.h"
#include "formats/RasterGdal.h"
#include "planet/Numerics.h"

// PNG files: streamed from the source band by band, to a file or to memory.

namespace Raster {

namespace Gdal {

// GDAL writes a PNG only as a copy of another dataset, and its writer
// compresses on one thread. It writes the chunks around the image here, from
// a blank image of the raster's shape, bands and description (what it says
// about the image does not depend on the cells); the image data that it
// compressed, zeros, are then replaced by the raster's own (ReplaceImage).

class BlankDataset final : public GDALDataset {
 public:
  explicit BlankDataset(const RasterDescription& d);

  CPLErr GetGeoTransform(double* transform) override {
    if (!d_.sphereRadius) return GDALDataset::GetGeoTransform(transform);
    const std::array<double, 6> t = Transform(d_);
    std::copy(t.begin(), t.end(), transform);
    return CE_None;
  }
  const OGRSpatialReference* GetSpatialRef() const override {
    return d_.sphereRadius ? &crs_ : nullptr;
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
    const int size = GDALGetDataTypeSizeBytes(cellType_);
    auto* bytes = static_cast<GByte*>(data);
    for (int r = 0; r < ySize; ++r) {
      for (int k = 0; k < bandCount; ++k) {
        GByte* out = bytes + r * lineSpace + k * bandSpace;
        for (int c = 0; c < xSize; ++c) std::memset(out + c * pixelSpace, 0, size);
      }
    }
    return CE_None;
  }

 private:
  const RasterDescription& d_;
  GDALDataType cellType_;
  OGRSpatialReference crs_;
};

// The PNG's channels: gray, RGB, RGB and the mask's alpha, or RGBA.
int PngBands(const RasterDescription& d) {
  if (d.format == Format::Png16 || d.format == Format::GrayPng) return 1;
  return d.mask || IsRgba(d.format) ? 4 : 3;
}

class BlankBand final : public GDALRasterBand {
 public:
  BlankBand(BlankDataset* ds, int number, GDALDataType type, bool noData, bool alpha,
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
  CPLErr IReadBlock(int, int, void* data) override {
    std::memset(data, 0, static_cast<std::size_t>(GDALGetDataTypeSizeBytes(eDataType)) *
                             static_cast<std::size_t>(nRasterXSize));
    return CE_None;
  }

 private:
  bool noData_, alpha_, gray_, metres_;
  BandScale scale_;
};

BlankDataset::BlankDataset(const RasterDescription& d)
    : d_(d), cellType_(d.format == Format::Png16 || IsRgb16(d.format) ? GDT_UInt16 : GDT_Byte) {
  nRasterXSize = d.width;
  nRasterYSize = d.height;
  eAccess = GA_ReadOnly;
  if (d.sphereRadius) crs_ = Crs(d);
  const int bands = PngBands(d);
  for (int b = 1; b <= bands; ++b) {
    SetBand(b, new BlankBand(this, b, cellType_, d.format == Format::Png16 && d.mask, b == 4,
                                d));
  }
  for (const MetadataItem& item : d.metadata) {
    SetMetadataItem(item.key.c_str(), Utf8Text(item.value).c_str());
  }
}

// GDAL's PNG writer does not check the close of its file, where the last
// buffered bytes go out; a PNG is complete when it ends with its IEND chunk.
// `path` is a file or one of GDAL's memory files.
bool EndsWithIend(const std::string& path) {
  static const unsigned char iend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};
  unsigned char tail[12] = {};
  VSILFILE* f = VSIFOpenL(path.c_str(), "rb");
  if (!f) return false;
  bool read = VSIFSeekL(f, 0, SEEK_END) == 0;
  const vsi_l_offset size = VSIFTellL(f);
  read = read && size >= 12 && VSIFSeekL(f, size - 12, SEEK_SET) == 0 &&
         VSIFReadL(tail, 1, 12, f) == 12;
  VSIFCloseL(f);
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

// Bytes a pixel of the PNG: its bands, of 8 or 16 bits each
int PixelBytes(const RasterDescription& d) {
  const int bands = PngBands(d);
  return bands * (d.format == Format::Png16 || IsRgb16(d.format) ? 2 : 1);
}

// The rows of band b as the PNG holds them, `rowBytes` each: each cell's
// bands in turn, the 16-bit values big-endian; converted on the
// compression's threads.
void PngRows(const RasterDescription& d, const RowBand& b, std::uint8_t* rows,
             std::size_t rowBytes, CellChecksum& checksum) {
  const int bands = PngBands(d);
  ConvertRows(d, b, checksum, [&](int r, CellChecksum& sum) {
    std::uint8_t* out = rows + static_cast<std::size_t>(r) * rowBytes;
    auto put16 = [&](std::uint16_t v) {
      *out++ = static_cast<std::uint8_t>(v >> 8);
      *out++ = static_cast<std::uint8_t>(v);
    };
    const long long row = b.firstRow + static_cast<long long>(r);
    const std::size_t start = static_cast<std::size_t>(r) * static_cast<std::size_t>(b.width);
    for (int column = 0; column < b.width; ++column) {
      const std::size_t i = start + static_cast<std::size_t>(column);
      auto add = [&](int band, double value) {
        if (d.checksum) sum.Add(band, row, column, value);
      };
      if (d.format == Format::Png16) {
        const std::uint16_t v = Cell16(b, i);
        put16(v);
        add(1, v);
      } else if (IsRgb16(d.format)) {
        for (int k = 0; k < bands; ++k) {
          const std::uint16_t v = CellChannel16(b, i, k);
          put16(v);
          add(k + 1, v);
        }
      } else if (d.format == Format::GrayPng) {
        *out = Numerics::RoundClampedByte(b.heights[i] * 255.0);
        add(1, *out++);
      } else {
        for (int k = 0; k < bands; ++k) {
          *out = CellByte(b, i, k);
          add(k + 1, *out++);
        }
      }
    }
  });
}

void BigEndian(std::uint32_t v, std::uint8_t* out) {
  for (int k = 0; k < 4; ++k) out[k] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
}

std::uint32_t BigEndianAt(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
         (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

std::string PngTextAfterImage(const std::string& path, const std::string& key) {
  VSILFILE* in = VSIFOpenL(path.c_str(), "rb");
  if (in == nullptr) return {};
  // Chunk by chunk, the image data skipped over
  std::vector<std::uint8_t> head(8);
  static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  bool png = VSIFReadL(head.data(), 1, 8, in) == 8 && std::memcmp(head.data(), signature, 8) == 0;
  bool afterImage = false;
  std::string found;
  vsi_l_offset at = 8;
  while (png && found.empty() && VSIFSeekL(in, at, SEEK_SET) == 0 &&
         VSIFReadL(head.data(), 1, 8, in) == 8) {
    const std::uint32_t length = BigEndianAt(head, 0);
    if (std::memcmp(&head[4], "IDAT", 4) == 0) afterImage = true;
    if (afterImage && std::memcmp(&head[4], "tEXt", 4) == 0 && length <= 1024) {
      std::string text(length, '\0');
      if (VSIFReadL(text.data(), 1, length, in) != length) break;
      const std::string prefix = key + std::string(1, '\0');
      if (text.compare(0, prefix.size(), prefix) == 0) found = text.substr(prefix.size());
    }
    if (std::memcmp(&head[4], "IEND", 4) == 0) break;
    at += 12 + static_cast<vsi_l_offset>(length);
  }
  VSIFCloseL(in);
  return found;
}

// The PNG at `path` that GDAL wrote of the blank image, with its image data
// replaced by the raster's, computed band by band from the source and
// compressed on the threads of the description's compression.
void ReplaceImage(const std::string& path, const RasterDescription& d, const RowSource& source,
                  const ErrorTrap& trap) {
  // GDAL's file, small: its image is zeros
  std::vector<std::uint8_t> blank;
  {
    VSILFILE* in = VSIFOpenL(path.c_str(), "rb");
    trap.Check(in != nullptr);
    std::uint8_t part[1 << 16];
    for (std::size_t got; (got = VSIFReadL(part, 1, sizeof part, in)) > 0;) {
      blank.insert(blank.end(), part, part + got);
    }
    VSIFCloseL(in);
  }
  // Where its IDAT chunks begin and end
  auto length = [&](std::size_t at) {
    return (std::size_t{blank[at]} << 24) | (std::size_t{blank[at + 1]} << 16) |
           (std::size_t{blank[at + 2]} << 8) | std::size_t{blank[at + 3]};
  };
  std::size_t first = 0, end = 0;
  for (std::size_t at = 8; at + 12 <= blank.size(); at += 12 + length(at)) {
    if (std::memcmp(&blank[at + 4], "IDAT", 4) != 0) continue;
    if (first == 0) first = at;
    end = at + 12 + length(at);
  }
  trap.Check(first != 0 && end <= blank.size());

  VSILFILE* out = VSIFOpenL(path.c_str(), "wb");
  trap.Check(out != nullptr);
  struct Closer {
    VSILFILE* f;
    ~Closer() {
      if (f != nullptr) VSIFCloseL(f);
    }
  } closer{out};
  auto write = [&](const std::uint8_t* bytes, std::size_t size) {
    errno = 0;
    if (VSIFWriteL(bytes, 1, size, out) != size) trap.Refused(errno);
  };
  write(blank.data(), first);
  const std::size_t rowBytes =
      static_cast<std::size_t>(d.width) * static_cast<std::size_t>(PixelBytes(d));
  Png::IdatWriter idat(rowBytes, PixelBytes(d), d.height, d.compression.level.value_or(6),
                       d.compression.threads, write);
  BandBuffer buffer(d);
  std::vector<std::uint8_t> rows(rowBytes * static_cast<std::size_t>(std::min(BandRows, d.height)));
  CellChecksum checksum;
  for (int row = 0; row < d.height; row += BandRows) {
    buffer.Pull(source, row);
    PngRows(d, buffer.Band(), rows.data(), rowBytes, checksum);
    idat.AddRows(rows.data(), buffer.Band().rowCount);
  }
  if (d.checksum) {
    // The cells' checksum, known now, as a text chunk after the image data
    const std::string text = std::string(CellsChecksumKey) + '\0' + checksum.Text();
    std::vector<std::uint8_t> chunk(12 + text.size());
    BigEndian(static_cast<std::uint32_t>(text.size()), chunk.data());
    std::memcpy(chunk.data() + 4, "tEXt", 4);
    std::memcpy(chunk.data() + 8, text.data(), text.size());
    BigEndian(static_cast<std::uint32_t>(crc32(0, chunk.data() + 4, static_cast<uInt>(4 + text.size()))),
              chunk.data() + 8 + text.size());
    write(chunk.data(), chunk.size());
  }
  write(blank.data() + end, blank.size() - end);
  closer.f = nullptr;
  errno = 0;
  if (VSIFCloseL(out) != 0) trap.Refused(errno);
}

// Writes the raster as a PNG at `path` (a file, or one of GDAL's memory
// files), pulling its bands from the source. Throws what the source threw,
// or the trap's FileError when GDAL failed.
void CopyAsPng(const std::string& path, const RasterDescription& d, const RowSource& source,
               const ErrorTrap& trap) {
  {
    auto blank = std::make_unique<BlankDataset>(d);
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("PNG");
    trap.Check(driver != nullptr);
    // Metadata as PNG text chunks, not in an ".aux.xml" beside the file;
    // the blank image at the fastest level, its data being replaced
    CPLStringList options;
    options.SetNameValue("WRITE_METADATA_AS_TEXT", "YES");
    options.SetNameValue("ZLEVEL", "1");
    GDALDataset* written =
        driver->CreateCopy(path.c_str(), blank.get(), FALSE, options.List(), nullptr, nullptr);
    if (written) GDALClose(written);  // writes the ".aux.xml" of the georeferencing
    trap.Check(written != nullptr);
  }
  // GDAL does not check the close of its file (see EndsWithIend)
  if (!EndsWithIend(path)) trap.Refused(AppendError(path));
  ReplaceImage(path, d, source, trap);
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
      description.format != Format::GrayPng && description.format != Format::RgbaPng) {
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
