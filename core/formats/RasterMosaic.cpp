/*
 * Builds a VRT in memory over tile files that are already on disk, then writes its XML through a
 * temporary file. WriteMosaic checks the description and the names; MosaicText opens the tiles,
 * adds their bands as sources and returns the text with relative links. The tiles must be complete
 * beforehand, since their size, band count and cell type are read from them.
 */
#include <gdal_vrt.h>

#include <cstring>

#include "formats/RasterGdal.h"

// Mosaics: a VRT whose bands take their cells from the tiles' bands.

namespace Raster {

using namespace Gdal;

namespace {

GDALDataType CellType(Format format) {
  switch (format) {
    case Format::Float32Tiff:
    case Format::Float32Cog:
      return GDT_Float32;
    case Format::RgbPng:
    case Format::GrayPng:
    case Format::RgbaPng:
    case Format::RgbaTiff:
    case Format::ClassTiff:
      return GDT_Byte;
    case Format::Png16:
    case Format::Raw16:
    case Format::Rgb16Png:
    case Format::Rgb16Tiff:
      break;
  }
  return GDT_UInt16;
}

std::string MosaicText(const std::string& fileName, const RasterDescription& d,
                       const std::vector<MosaicTile>& tiles) {
  ErrorTrap trap(fileName);
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("VRT");
  trap.Check(driver != nullptr);
  const GDALDataType type = CellType(d.format);
  // Colour and 16-bit RGB rasters have 3 or 4 bands; others one for each band name, or a single
  // one when there are no names.
  const int bands = IsColor(d.format) || IsRgb16(d.format)
                        ? ColorChannels(d.format)
                        : std::max(1, static_cast<int>(d.bandNames.size()));
  // The tiles, open until the VRT that takes their bands as sources is gone
  std::vector<DatasetPtr> opened;
  DatasetPtr ds(driver->Create("", d.width, d.height, bands, type, nullptr));
  trap.Check(ds != nullptr);
  trap.Check(Describe(*ds, d));

  // Every tile's bands as sources, tile after tile
  for (const MosaicTile& tile : tiles) {
    ErrorTrap tileTrap(tile.fileName);
    opened.emplace_back(GDALDataset::Open(tile.fileName.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    GDALDataset* t = opened.back().get();
    tileTrap.Check(t != nullptr);
    const int w = t->GetRasterXSize();
    const int h = t->GetRasterYSize();
    // The count is compared first, so that band 1 exists when its type is read.
    if (t->GetRasterCount() != bands || t->GetRasterBand(1)->GetRasterDataType() != type) {
      throw FileError(tile.fileName, std::string("not a tile of the format ") + FormatName(d.format));
    }
    // Subtracting keeps column + w from overflowing. With a width of 100 and a tile of 40, column
    // 60 fits and 61 is refused; a tile wider than the mosaic makes the limit negative, so no
    // column passes.
    if (tile.column < 0 || tile.row < 0 || tile.column > d.width - w || tile.row > d.height - h) {
      throw FileError(tile.fileName, "the tile does not fit into the mosaic at its place");
    }
    for (int b = 1; b <= bands; ++b) {
      trap.Check(VRTAddSimpleSource(ds->GetRasterBand(b), t->GetRasterBand(b), 0, 0, w, h,
                                    tile.column, tile.row, w, h, "near",
                                    VRT_NODATA_UNSET) == CE_None);
    }
  }

  // Links relative to the mosaic's folder, in the order the sources were added
  const fs::path folder = fs::absolute(fs::path(fileName)).parent_path();
  return VrtText(*ds, trap, [&](CPLXMLNode* root) {
    for (CPLXMLNode* band = root->psChild; band != nullptr; band = band->psNext) {
      if (band->eType != CXT_Element || std::strcmp(band->pszValue, "VRTRasterBand") != 0) continue;
      // Starts over in each band, which holds one source for each tile; a surplus or shortage
      // returns false, which VrtText turns into a FileError.
      std::size_t k = 0;
      for (CPLXMLNode* source = band->psChild; source != nullptr; source = source->psNext) {
        if (source->eType != CXT_Element || std::strcmp(source->pszValue, "SimpleSource") != 0)
          continue;
        if (k == tiles.size()) return false;
        // For a mosaic /out/m.vrt, the tile /out/tiles/a.tif becomes tiles/a.tif.
        const std::string link =
            fs::absolute(fs::path(tiles[k++].fileName)).lexically_relative(folder).generic_string();
        if (!RelinkSource(source, link)) return false;
      }
      if (k != tiles.size()) return false;
    }
    return true;
  });
}

}  // namespace

void WriteMosaic(const std::string& fileName, const RasterDescription& description,
                 const std::vector<MosaicTile>& tiles) {
  CheckDescription(description);
  RegisterDrivers();
  CheckFileName(fileName + ".aux.xml");
  AtomicFileWriter file(RegularTarget(fileName));
  file.Write(MosaicText(fileName, description, tiles));
  file.Commit();
  // The empty name stands for no new ".aux.xml", so one left beside an earlier file of this name
  // goes.
  ReplaceAux({}, fileName);
}

}  // namespace Raster
