/*
 * Puts exports with differing parameter lists behind one function signature, so that a caller can
 * pick a format from a table and write it without knowing which export runs. Small adapters unpack
 * the ViewRequest and pass on only what their export takes. Errors and cancellation pass through
 * them as exceptions. The table is constant and lives as long as the program, so the span and
 * pointers handed out stay valid.
 */
#include "exports/ExportTable.h"

#include <array>

#include "exports/Export.h"
#include "exports/RasterExport.h"

namespace UnitPlanet {

namespace {

void WriteBmp(const std::string& file, const PlanetRec& planet, const ViewRequest& v,
              RandomGenerator& rng, const Exec::Execution& exec, const Exec::RowControl* control) {
  ExportBitmap(file, v.lastIndex, planet, v.shadeMode, v.extent, rng, exec, control);
}

// The generator stays unnamed because heights draw no speckle; the request's shade mode and units
// have no effect here either.
void WriteTer(const std::string& file, const PlanetRec& planet, const ViewRequest& v,
              RandomGenerator&, const Exec::Execution& exec, const Exec::RowControl* control) {
  ExportTerragen(file, v.lastIndex, planet, v.extent, exec, control);
}

void WriteFla(const std::string& file, const PlanetRec& planet, const ViewRequest& v,
              RandomGenerator&, const Exec::Execution& exec, const Exec::RowControl* control) {
  ExportZentarik(file, v.lastIndex, planet, v.extent, exec, control);
}

// The table's function pointer has no parameter for the raster format, so the format is fixed at
// compile time and each instantiation gives its entry a function of its own.
template <Raster::Format F>
void WriteHeights(const std::string& file, const PlanetRec& planet, const ViewRequest& v,
                  RandomGenerator&, const Exec::Execution& exec, const Exec::RowControl* control) {
  ExportHeightRaster(file, v.lastIndex, planet, v.extent, F, exec, control, v.units);
}

void WritePng(const std::string& file, const PlanetRec& planet, const ViewRequest& v,
              RandomGenerator& rng, const Exec::Execution& exec, const Exec::RowControl* control) {
  ExportColorRaster(file, v.lastIndex, planet, v.shadeMode, v.extent, rng, exec, control);
}

// Pictures take the bitmap's sizes (powers of two in the window), heights
// those of Terragen (a power of two and one).
constexpr ExportContent Picture = ExportContent::Picture;
constexpr ExportContent Heights = ExportContent::Heights;
// Sizes count points a side, one more than lastIndex: 257 means lastIndex 256. The adapters don't
// check them. Keep the array's count equal to its entries, since a spare one would have a null
// name, which ExportNamed must not compare.
constexpr std::array<ExportFormat, 7> Formats{{
    {"bmp", "24-bit bitmap", Picture, 256, 2048, ".bmp", WriteBmp, false},
    {"ter", "Terragen", Heights, 257, 2049, ".ter", WriteTer, false},
    {"fla", "raw doubles", Heights, 257, 2049, ".fla", WriteFla, false},
    {"png16", "16-bit heights", Heights, 257, 2049, ".png",
     WriteHeights<Raster::Format::Png16>, true},
    {"tif", "float GeoTIFF heights", Heights, 257, 2049, ".tif",
     WriteHeights<Raster::Format::Float32Tiff>, true},
    {"r16", "raw 16-bit heights and a .vrt header beside", Heights, 257, 2049, ".r16",
     WriteHeights<Raster::Format::Raw16>, true},
    {"png", "RGB with alpha", Picture, 256, 2048, ".png", WritePng, false},
}};

}  // namespace

std::span<const ExportFormat> ExportFormats() { return Formats; }

const ExportFormat* ExportNamed(std::string_view name) {
  // Compares whole names, case included, so "png" passes over "png16" and reaches the last entry.
  for (const ExportFormat& f : Formats)
    if (name == f.name) return &f;
  return nullptr;
}

}  // namespace UnitPlanet
