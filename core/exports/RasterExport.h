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
// of formats/RasterMetadata.h), so that it says how to make it again.
//
// The files are reserved before the computation, so an unwritable target
// fails at once. Failures throw as the other exports do: FileError for the
// file, std::bad_alloc for memory, std::invalid_argument for an N outside
// 1..2049 or a colour format given for heights (and the reverse).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "exec/Execution.h"
#include "formats/RasterMetadata.h"
#include "formats/RasterWriter.h"
#include "planet/UnitPlanet.h"

class RandomGenerator;

namespace UnitPlanet {

// The metadata of a view's raster: the planet file's text (decimal point),
// the view's octave count, projection "view" and the extent in km (the
// shortest text that reads back as the same double).
std::vector<Raster::MetadataItem> ViewMetadata(const PlanetRec& planet, double extent);

// Heights in a height format, in metres above sea level or 0..1 (`units`);
// the window offers N as for Terragen.
void ExportHeightRaster(const std::string& fileName, int n, const PlanetRec& planet,
                        double extent, Raster::Format format, const Exec::Execution& exec,
                        const Exec::RowControl* control = nullptr,
                        const HeightUnits& units = {});

// The shaded picture as an RGB PNG with alpha; N as for the bitmap. Shading
// draws from `rng` exactly as ExportBitmap does, so both give the same
// pixels.
void ExportColorRaster(const std::string& fileName, int n, const PlanetRec& planet,
                       int shadeMode, double extent, RandomGenerator& rng,
                       const Exec::Execution& exec, const Exec::RowControl* control = nullptr);

}  // namespace UnitPlanet
