// The view's exports in the raster formats written through GDAL, beside the
// bitmap, Terragen and height-field exports (Export.h), at the same sizes:
// N is the last index, so a file has N + 1 points (or pixels) a side.
//
// Heights (Png16, Float32Tiff, Raw16), in metres above sea level unless
// asked for 0..1 (HeightUnits), come from the surface of the Terragen
// and height-field exports (ComputeSurface), colour (RgbPng) from the
// picture of the bitmap export (ComputeView), top row first. Cells off the
// planet's disc are nodata in the height formats and alpha 0 in the colour
// PNG. Every file carries the planet's parameters as metadata (the keys
// of formats/RasterMetadata.h and terrain/HeightMetadata.h), so that it
// says how to make it again, and is georeferenced as what it shows
// (ViewPlace): PNGs and the raw file keep that in the ".aux.xml" or the
// header beside them, the pixels are those of a file without it.
//
// The files are reserved before the computation, so an unwritable target
// fails at once. Failures throw as the other exports do: FileError for the
// file, std::bad_alloc for memory, std::invalid_argument for an N outside
// 1..2049 or a colour format given for heights (and the reverse).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "exec/Execution.h"
#include "formats/RasterWriter.h"
#include "planet/UnitPlanet.h"
#include "shading/ShadeMode.h"
#include "terrain/Relief.h"

class RandomGenerator;

namespace UnitPlanet {

// Where a view's raster lies on the planet's sphere: PROJ's orthographic
// projection of the sphere (`radius` metres) centred at the direction that
// the view's centre shows (longitude and latitude in the map frame, Maps),
// and the geotransform of the view's N + 1 cells a side in it, metres
// (extent * 1000 / (N / 2)) a cell, turned as the view is turned so that
// east and north in the view may point anywhere (a rotated geotransform).
// The centre is exact; away from it the view shows its disc's own surface
// (ViewGeometry), not the orthographic view of the sphere: a cell at a
// fraction q of the disc's radius from the centre is placed at asin(q) from
// it but shows the point at atan2(q, 2 sqrt(1 - q^2) - 1): 14.5 against 15.0
// degrees at q = 1/4, 30 against 34.3 at q = 1/2, 60 against 90 at q = 0.866,
// and further out points of the far side.
// None when the planet's radius or the extent gives no such place (a radius
// GDAL keeps no sphere of, an extent of no finite positive cell size, angles
// of no rotation).
struct ViewGeoreference {
  double radius = 0.0;  // metres
  double lon = 0.0, lat = 0.0;  // degrees, the centre
  std::string proj;
  std::array<double, 6> transform{};
};
std::optional<ViewGeoreference> ViewPlace(int n, const PlanetRec& planet, double extent);

// The metadata of a view's raster: the planet file's text (decimal point),
// the view's octave count, projection "view" and the extent in km (the
// shortest text that reads back as the same double).
std::vector<Raster::MetadataItem> ViewMetadata(const PlanetRec& planet, double extent);

// Heights in a height format, in metres above sea level or 0..1 (`units`);
// the window offers N as for Terragen.
void ExportHeightRaster(const std::string& fileName, int n, const PlanetRec& planet,
                        double extent, Raster::Format format, const Exec::Execution& exec,
                        const Exec::RowControl* control = nullptr,
                        const Terrain::HeightUnits& units = {});

// The shaded picture as an RGB PNG with alpha; N as for the bitmap. Shading
// draws from `rng` exactly as ExportBitmap does, so both give the same
// pixels.
void ExportColorRaster(const std::string& fileName, int n, const PlanetRec& planet,
                       ShadeMode shadeMode, double extent, RandomGenerator& rng,
                       const Exec::Execution& exec, const Exec::RowControl* control = nullptr);

}  // namespace UnitPlanet
