#include "exports/RasterExport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <stdexcept>

#include "exports/Export.h"
#include "formats/PlanetFile.h"
#include "formats/RasterMetadata.h"
#include "shading/Shading.h"
#include "surface/Surface.h"
#include "terrain/HeightMetadata.h"

namespace UnitPlanet {

using Raster::MetadataExtent;
using Raster::MetadataOctaves;
using Raster::MetadataPlanet;
using Raster::MetadataProjection;
using Raster::MetadataShading;
using Raster::ShortestText;
using Terrain::DescribeHeightUnits;
using Terrain::HeightUnits;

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
  // A view that has no place on a sphere GDAL keeps is written as before,
  // without georeferencing
  if (const std::optional<ViewGeoreference> place = ViewPlace(n, planet, extent)) {
    d.sphereRadius = place->radius;
    d.projected = Raster::RasterDescription::Projected{place->proj, place->transform};
  }
  return d;
}

double Dot(const Vector3D& a, const Vector3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

std::optional<ViewGeoreference> ViewPlace(int n, const PlanetRec& planet, double extent) {
  const double radius = planet.Radius * 1000.0;
  try {
    Raster::CheckSphereRadius(radius);
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
  // Metres a cell: the disc's radius in cells is (N / 2) * Radius / extent
  const double cx = n * 0.5;
  const double cell = extent * 1000.0 / cx;
  if (!(n >= 1) || !std::isfinite(cell) || !(cell > 0.0)) return std::nullopt;

  // The view's right, down and centre directions in the planet's frame
  const ViewRotation rotation(planet);
  Vector3D right{1.0, 0.0, 0.0}, down{0.0, 1.0, 0.0}, centre{0.0, 0.0, 1.0};
  rotation.Apply(right);
  rotation.Apply(down);
  rotation.Apply(centre);
  for (const Vector3D& v : {right, down, centre}) {
    if (!(std::fabs(Dot(v, v) - 1.0) < 1e-9)) return std::nullopt;  // angles of no rotation
  }

  // The centre's longitude and latitude in the map frame: longitude 0,
  // latitude 0 at (0, 0, 1), the north pole at (0, -1, 0), east at (1, 0, 0)
  const double lon = std::atan2(centre.x, centre.z);
  const double lat = std::atan2(-centre.y, std::hypot(centre.x, centre.z));
  // The orthographic projection's axes there, as PROJ's formulas give them
  // (also at the poles): x = east . d, y = north . d for a unit direction d
  const Vector3D east{std::cos(lon), 0.0, -std::sin(lon)};
  const Vector3D north{-std::sin(lat) * std::sin(lon), -std::cos(lat),
                       -std::sin(lat) * std::cos(lon)};
  // A step of one cell right and down, in metres east and north. Terms
  // below 1e-12 are the angles' rounding: an unturned view stays unrotated
  auto clean = [](double v) { return std::fabs(v) < 1e-12 ? 0.0 : v; };
  const double xRight = clean(Dot(right, east)) * cell, xDown = clean(Dot(down, east)) * cell;
  const double yRight = clean(Dot(right, north)) * cell, yDown = clean(Dot(down, north)) * cell;
  // Cell (i, j) shows the offset (j - cx, i - cy) from the centre at its
  // middle, GDAL's point (j + 0.5, i + 0.5)
  const double edge = cx + 0.5;

  ViewGeoreference g;
  g.radius = radius;
  g.lon = lon * (180.0 / std::numbers::pi);
  g.lat = lat * (180.0 / std::numbers::pi);
  g.proj = "+proj=ortho +lat_0=" + ShortestText(g.lat) + " +lon_0=" + ShortestText(g.lon) +
           " +x_0=0 +y_0=0 +R=" + ShortestText(radius) + " +units=m +no_defs";
  g.transform = {-(xRight + xDown) * edge, xRight, xDown, -(yRight + yDown) * edge, yRight, yDown};
  return g;
}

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
  // A PNG's image data deflate on the execution's threads, into the same bytes
  if (format == Raster::Format::Png16) d.compression.threads = exec.threads();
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
                       ShadeMode shadeMode, double extent, RandomGenerator& rng,
                       const Exec::Execution& exec, const Exec::RowControl* control) {
  CheckExportLastIndex(n);
  Raster::RasterDescription d = ViewRaster(n, planet, extent, Raster::Format::RgbPng);
  d.metadata.push_back({MetadataShading, shadeMode == ShadeMode::Gray ? "gray" : "color"});
  d.compression.threads = exec.threads();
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
