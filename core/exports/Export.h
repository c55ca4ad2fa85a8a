// The three exports of a view at a chosen resolution: N is the last index,
// so a file has N + 1 points (or pixels) a side.
//
// Each export computes its own surface with the same framing as the view
// (ComputeSurface / ComputeView, the road of the window's picture), writes
// under a temporary name beside the target and replaces the target only when
// the file is complete. The temporary file is created before the computation,
// so an unwritable target fails at once. Failures throw: FileError for the
// file (its name and the system's reason; the old target is then intact),
// std::bad_alloc for memory, std::invalid_argument for an N outside 1..2049
// (the grid's bound), Exec::Cancelled when the cancel flag of `control`
// became true (no file and no temporary is then left, the old target is
// intact). The window and the headless tool offer narrower ranges.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "exec/Execution.h"
#include "formats/FileError.h"
#include "planet/UnitPlanet.h"
#include "shading/ShadeMode.h"

class AtomicFileWriter;
class RandomGenerator;

namespace UnitPlanet {

class PixelBuffer;

// 24-bit bottom-up BMP; the window offers N = 255, 511, 1023, 2047. Shading
// draws from `rng` exactly as the window's picture does.
void ExportBitmap(const std::string& fileName, int n, const PlanetRec& planet, ShadeMode shadeMode,
                  double extent, RandomGenerator& rng, const Exec::Execution& exec,
                  const Exec::RowControl* control = nullptr);

// Terragen terrain; the window offers N = 256, 512, 1024, 2048.
void ExportTerragen(const std::string& fileName, int n, const PlanetRec& planet, double extent,
                    const Exec::Execution& exec, const Exec::RowControl* control = nullptr);

// Raw height field of doubles, column by column; N as for Terragen.
void ExportZentarik(const std::string& fileName, int n, const PlanetRec& planet, double extent,
                    const Exec::Execution& exec, const Exec::RowControl* control = nullptr);

// Throws std::invalid_argument unless 1 <= n <= 2049: the check that every
// export makes before it touches a file.
void CheckExportLastIndex(int n);

// --- Bitmap layout, shared by ExportBitmap and the headless tool's render
// command.

// The length of a 24-bit BMP of width x height pixels: the 54-byte header
// and `height` rows of 3 * width bytes padded with width mod 4 zero bytes.
std::uint64_t BitmapFileSize(int width, int height);

// The 54-byte header: "BM", the file's true length at offset 2, pixel data
// at 54, a 40-byte information header, 1 plane, 24 bits, everything else 0.
std::array<std::uint8_t, 54> BitmapHeader(int width, int height);

// Writes the top-left width x height pixels of `pixels` as such a BMP, the
// bottom row first. Throws std::invalid_argument when the buffer is smaller
// than width x height (or a side is below 1), FileError as above.
void WriteBitmap(const std::string& fileName, const PixelBuffer& pixels, int width, int height);
// The same through a writer made before the pixels were computed, so that an
// unwritable target fails before the computation and an interrupted one
// leaves nothing; commits it.
void WriteBitmap(AtomicFileWriter& out, const PixelBuffer& pixels, int width, int height);

// --- Terragen values.

// The ALTW values derived from the fixed range 0..1000 m and scale 30 m.
inline constexpr int TerragenHeightScale = 36;
inline constexpr int TerragenBaseHeight = 16;

// The signed 16-bit elevation of a grid height: (1000 h / 30 - 16) / 36 *
// 65536, rounded with ties to even and clamped to -32768..32767 (NaN gives
// -32768). OutsideHeight gives -32768.
std::int16_t TerragenElevation(double height);

}  // namespace UnitPlanet
