/*
 * Describes a planet's view and writes it as a height raster or a colour PNG. Each export checks
 * its arguments, builds a description with size, mask and metadata, and passes it to the raster
 * writer with a callback that fills one band of rows at a time. The callback computes the whole
 * view on its first call and keeps it for later bands. It hands over heights in the grid's own
 * units; the conversion to metres travels in the description as an offset and a span.
 */
#include "files/RasterExport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "files/Export.h"
#include "files/PlanetFile.h"
#include "shading/Shading.h"
#include "surface/Surface.h"

namespace UnitPlanet {

static_assert(Raster::FloatNoData == OutsideHeight,
              "the float GeoTIFF's nodata is the grid's mark of a cell off the disc");

// The shortest decimal text that reads back as the same double, whatever the locale: 0.1 gives
// "0.1". A failed conversion gives an empty string.
std::string ShortestText(double v) {
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
  return ec == std::errc() ? std::string(text, end) : std::string();
}

namespace {

// Earth's: its radius in km and the metres of its deepest and highest places
constexpr double EarthRadius = 6371.0;
constexpr double EarthLow = -11000.0, EarthHigh = 9000.0;

// What both exports share. n is the last grid index, so the raster has n + 1 points each way;
// callers append their own metadata afterwards.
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

// Scales Earth's range by the ratio of the radii: a radius of 3185.5 km is half of Earth's and
// gives -5500..4500 m.
ReliefRange DefaultReliefRange(const PlanetRec& planet) {
  const double r = planet.Radius / EarthRadius;
  const ReliefRange range{EarthLow * r, EarthHigh * r};
  // The negated comparisons also catch NaN. A huge radius fails on an infinite span, and one so
  // tiny that both ends round to zero fails on low < high.
  if (!(planet.Radius > 0.0) || !std::isfinite(range.high - range.low) ||
      !(range.low < range.high)) {
    char radius[32];
    std::snprintf(radius, sizeof radius, "%g", planet.Radius);
    throw std::invalid_argument(std::string("the planet's radius of ") + radius +
                                " km gives its heights no range in metres: name one, or "
                                "write heights 0..1");
  }
  return range;
}

void CheckReliefRange(const ReliefRange& range) {
  // The span is tested as well as the ends, since -1e308 and 1e308 are both finite but their
  // difference overflows.
  if (!std::isfinite(range.low) || !std::isfinite(range.high) || !(range.low < range.high) ||
      !std::isfinite(range.high - range.low)) {
    throw std::invalid_argument("a range of heights in metres is two finite numbers LOW,HIGH "
                                "with LOW below HIGH");
  }
}

// Limits the planet's value to 0..1, the scale of the unit heights: -0.2 gives 0 and 1.5 gives 1.
double SeaLevelHeight(const PlanetRec& planet) {
  const double w = planet.Wasseranteil;
  return w >= 0.0 ? std::min(w, 1.0) : 0.0;  // NaN: no sea
}

// A range named by the caller wins, and the default is then not computed, so a planet with an
// unusable radius can still be written in metres.
ReliefRange UnitsRange(const PlanetRec& planet, const HeightUnits& units) {
  const ReliefRange range = units.range ? *units.range : DefaultReliefRange(planet);
  CheckReliefRange(range);
  return range;
}

// Expects the view's metadata to be in d already and appends to it. Without metres, any earlier
// conversion is cleared.
void DescribeHeightUnits(Raster::RasterDescription& d, const PlanetRec& planet,
                         const HeightUnits& units) {
  if (!units.metres) {
    d.metres.reset();
    d.metadata.push_back({MetadataUnits, "unit"});
    return;
  }
  const ReliefRange range = UnitsRange(planet, units);
  const double span = range.high - range.low;
  const double sea = SeaLevelHeight(planet);
  // Metres above sea level: (h - sea) * span, height 0 at -sea * span
  d.metres = Raster::RasterDescription::Metres{-sea * span, span};
  d.metadata.push_back({MetadataUnits, "m"});
  d.metadata.push_back({MetadataRelief, ShortestText(range.low) + "," + ShortestText(range.high)});
  // The sea level counted on the range's own scale, not from the sea: -11000 + 0.6 * 20000 = 1000.
  d.metadata.push_back({MetadataSeaLevel, ShortestText(range.low + sea * span)});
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
  // Computed when the writer asks for the first rows, after it has made its
  // files: an unwritable target fails before the computation
  std::optional<SurfaceGrid> grid;
  Raster::WriteRaster(fileName, d, [&](Raster::RowBand& b) {
    if (!grid) grid.emplace(ComputeSurface(planet, n, n, extent, exec, control));
    for (int r = 0; r < b.rowCount; ++r) {
      for (int c = 0; c < b.width; ++c) {
        // Band arrays are row by row from the band's first row, while the grid is indexed by the
        // row in the whole view, hence firstRow below.
        const std::size_t i = static_cast<std::size_t>(r) * b.width + c;
        const double h = (*grid)(b.firstRow + r, c).Height;
        const bool on = h != OutsideHeight;
        // Off the disc the cell gets a plain 0 and mask 0, so the grid's marker value is not
        // passed on as a height.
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
  // Both live outside the callback so that they last across bands; they are filled together, so
  // testing pixels covers disc too.
  std::optional<PixelBuffer> pixels;
  std::optional<SurfaceGrid> disc;
  Raster::WriteRaster(fileName, d, [&](Raster::RowBand& b) {
    if (!pixels) {
      pixels.emplace(ComputeView(planet, n, n, shadeMode, extent, rng, exec, control));
      // Which pixels lie on the disc: the projection of the view's grid
      // alone, made after the view has released its own grid
      disc.emplace(n, n);
      ProjectSphere(*disc, planet, extent, exec);
    }
    for (int r = 0; r < b.rowCount; ++r) {
      for (int c = 0; c < b.width; ++c) {
        const std::size_t i = static_cast<std::size_t>(r) * b.width + c;
        const PixelRGB& px = (*pixels)(b.firstRow + r, c);
        b.rgb[3 * i] = px.R;
        b.rgb[3 * i + 1] = px.G;
        b.rgb[3 * i + 2] = px.B;
        // The pixel holds just a colour, so the mask comes from the projected grid's mark for
        // cells off the disc.
        b.mask[i] = (*disc)(b.firstRow + r, c).Height != OutsideHeight ? 1 : 0;
      }
    }
  });
}

}  // namespace UnitPlanet
