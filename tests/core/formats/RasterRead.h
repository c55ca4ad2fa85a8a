// Reading rasters back through GDAL's own API, for the tests of the writers.
#pragma once

#include <gtest/gtest.h>

#include <gdal_priv.h>

#include <memory>
#include <string>
#include <vector>

namespace rasterread {

struct CloseDataset {
  void operator()(GDALDataset* ds) const { GDALClose(ds); }
};
using DatasetPtr = std::unique_ptr<GDALDataset, CloseDataset>;

inline DatasetPtr Open(const std::string& file) {
  GDALAllRegister();
  return DatasetPtr(GDALDataset::Open(file.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
}

// Every cell of a band (1-based), row by row, as `type`.
template <class T>
std::vector<T> ReadBand(GDALDataset& ds, int band, GDALDataType type) {
  const int w = ds.GetRasterXSize();
  const int h = ds.GetRasterYSize();
  std::vector<T> v(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  const CPLErr err =
      ds.GetRasterBand(band)->RasterIO(GF_Read, 0, 0, w, h, v.data(), w, h, type, 0, 0, nullptr);
  EXPECT_EQ(err, CE_None);
  return v;
}

// A metadata item of the dataset, "(none)" when it has none.
inline std::string Metadata(GDALDataset& ds, const char* key) {
  const char* value = ds.GetMetadataItem(key);
  return value ? value : "(none)";
}

}  // namespace rasterread
