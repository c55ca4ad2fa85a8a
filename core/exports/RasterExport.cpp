#include "exports/RasterExport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "exports/Export.h"
#include "formats/PlanetFile.h"
#include "shading/Shading.h"
#include "surface/Surface.h"

namespace UnitPlanet {

static_assert(Raster::FloatNoData == OutsideHeight,
              "the float GeoTIFF's nodata is the grid's mark of a cell off the disc");

namespace {

Raster::RasterDescription ViewRaster(int n, const PlanetRec& planet, double extent,
                                     Raster::Format format) {
  Raster::RasterDescription d;
  d.width = n + 1;
  d.height = n + 1;
  d.format = format;
  d.mask = true;  // the corners off the disc
  d.metadata = ViewMetadata(planet, extent);
  return d;
}

}  // namespace

std::vector<Raster::MetadataItem> ViewMetadata(const PlanetRec& planet, double extent) {
  return {
      {MetadataPlanet, FormatPlanet(planet, '.')},
      {MetadataOctaves, std::to_string(OctaveCount(extent))},
      {MetadataProjection, "view"},
      {MetadataExtent, ShortestText(extent)},
  };
}

void ExportHeightRaster(const std::string& fileName, int n, const PlanetRec& planet,
                        double extent, Raster::Format format, const Exec::Execution& exec,
                        const Exec::RowControl* control, const HeightUnits& units) {
  CheckExportLastIndex(n);
  if (Raster::IsColor(format)) throw std::invalid_argument("a height raster in a colour format");
  Raster::RasterDescription d = ViewRaster(n, planet, extent, format);
  DescribeHeightUnits(d, planet, units);
  // Computed when the writer asks for the first rows, after it has made its
  // files: an unwritable target fails before the computation
  std::optional<SurfaceGrid> grid;
  Raster::WriteRaster(fileName, d, [&](Raster::RowBand& b) {
    if (!grid) grid.emplace(ComputeSurface(planet, n, n, extent, exec, control));
    for (int r = 0; r < b.rowCount; ++r) {
      for (int c = 0; c < b.width; ++c) {
        const std::size_t i = static_cast<std::size_t>(r) * b.width + c;
        const double h = (*grid)(b.firstRow + r, c).Height;
        const bool on = h != OutsideHeight;
        b.heights[i] = on ? h : 0.0;
        b.mask[i] = on ? 1 : 0;
      }
    }
  });
}

void ExportColorRaster(const std::string& fileName, int n, const PlanetRec& planet,
                       int shadeMode, double extent, RandomGenerator& rng,
                       const Exec::Execution& exec, const Exec::RowControl* control) {
  CheckExportLastIndex(n);
  Raster::RasterDescription d = ViewRaster(n, planet, extent, Raster::Format::RgbPng);
  d.metadata.push_back({MetadataShading, shadeMode == ShadeGray ? "gray" : "color"});
  std::optional<PixelBuffer> pixels;
  std::optional<SurfaceGrid> disc;
  Raster::WriteRaster(fileName, d, [&](Raster::RowBand& b) {
    if (!pixels) {
      pixels.emplace(ComputeView(planet, n, n, shadeMode, extent, rng, exec, control));
      // Which pixels lie on the disc: the projection of the view's grid
      // alone, made after the view has released its own grid
      disc.emplace(n, n, exec);
      ProjectSphere(*disc, planet, extent, exec);
    }
    for (int r = 0; r < b.rowCount; ++r) {
      for (int c = 0; c < b.width; ++c) {
        const std::size_t i = static_cast<std::size_t>(r) * b.width + c;
        const PixelRGB& px = (*pixels)(b.firstRow + r, c);
        b.rgb[3 * i] = px.R;
        b.rgb[3 * i + 1] = px.G;
        b.rgb[3 * i + 2] = px.B;
        b.mask[i] = (*disc)(b.firstRow + r, c).Height != OutsideHeight ? 1 : 0;
      }
    }
  });
}

}  // namespace UnitPlanet
