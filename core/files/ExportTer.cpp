/*
 * Writes a planet's computed view as a Terragen terrain file of 16-bit elevations. The elevations'
 * base and scale are derived at compile time from a fixed height range. The export builds one
 * header block, then sends the rows one at a time through a reused buffer, adds a closing marker
 * and commits the writer.
 */
#include <bit>
#include <vector>

#include "files/Export.h"
#include "files/FileWriter.h"
#include "planet/Numerics.h"
#include "surface/Surface.h"

namespace UnitPlanet {

namespace {

// The fixed height range and scales of the Terragen file.
constexpr double MinHeight = 0.0;
constexpr double MaxHeight = 1000.0;
constexpr double ScaleXY = 30.0;  // m per point
constexpr double ScaleZ = 30.0;   // m per terrain unit
constexpr float PlanetRadiusKm = 6370.0f;

// BaseHeight and HeightScale as derived from the fixed range.
struct Altitude {
  std::int64_t base, scale;
};

// With heights 0..1000 m at 30 m a unit, base is 500 / 30 = 16.67, cut to 16. Scale is 1000 / 30 =
// 33.3, cut to 33, plus 1 = 34, already even, plus 2 for the non-zero base = 36.
constexpr Altitude DeriveAltitude() {
  Altitude a{};
  // Both quotients are small and positive: truncation toward zero.
  a.base = static_cast<std::int64_t>((MaxHeight - (MaxHeight - MinHeight) / 2.0) / ScaleZ);
  a.scale = static_cast<std::int64_t>((MaxHeight - MinHeight) / ScaleZ) + 1;
  if (a.scale % 2 != 0) a.scale += 1;
  if (a.base != 0) a.scale += 2;
  return a;
}
constexpr Altitude Alt = DeriveAltitude();
// A changed range or scale that moves the derived values off these shared constants stops the
// build.
static_assert(Alt.base == TerragenBaseHeight && Alt.scale == TerragenHeightScale);

class Bytes {
 public:
  void Text(const char* s) {
    while (*s) data.push_back(static_cast<std::uint8_t>(*s++));
  }
  // Keeps the low 16 bits of v, low byte first, so a negative elevation goes out in two's
  // complement: -2 becomes FE FF.
  void I16(std::int32_t v) {
    const auto u = static_cast<std::uint16_t>(v);
    data.push_back(static_cast<std::uint8_t>(u));
    data.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  void F32(float v) {
    const auto u = std::bit_cast<std::uint32_t>(v);
    for (int b = 0; b < 4; ++b) data.push_back(static_cast<std::uint8_t>(u >> (8 * b)));
  }
  std::vector<std::uint8_t> data;
};

}  // namespace

// Solves metres / ScaleZ = base + e * scale / 65536 for e. Height 0 gives -16 / 36 * 65536, about
// -29127, and height 1 gives 17.33 / 36 * 65536, about 31554; results beyond 16 bits are clamped.
std::int16_t TerragenElevation(double height) {
  const double m = (MaxHeight - MinHeight) * height + MinHeight;
  const double e = (m / ScaleZ - static_cast<double>(Alt.base)) / static_cast<double>(Alt.scale) *
                   65536.0;
  return static_cast<std::int16_t>(Numerics::RoundClamped(e, -32768, 32767));
}

void ExportTerragen(const std::string& fileName, int n, const PlanetRec& planet, double extent,
                    const Exec::Execution& exec, const Exec::RowControl* control) {
  CheckExportLastIndex(n);
  // Opened before the surface is computed, so a target that cannot be opened costs no computation.
  AtomicFileWriter out(fileName);
  const SurfaceGrid grid = ComputeSurface(planet, n, n, extent, exec, control);

  Bytes h;
  h.Text("TERRAGEN");
  h.Text("TERRAIN ");
  h.Text("SIZE");
  h.I16(n);
  h.I16(0);
  h.Text("XPTS");
  h.I16(n + 1);
  h.I16(n + 1);
  h.Text("YPTS");
  h.I16(n + 1);
  h.I16(n + 1);
  h.Text("SCAL");
  h.F32(static_cast<float>(ScaleXY));
  h.F32(static_cast<float>(ScaleXY));
  h.F32(static_cast<float>(ScaleZ));
  h.Text("CRAD");
  h.F32(PlanetRadiusKm);
  h.Text("CRVM");
  h.I16(0);
  h.I16(0);
  h.Text("ALTW");
  h.I16(static_cast<std::int32_t>(Alt.scale));
  h.I16(static_cast<std::int32_t>(Alt.base));
  out.Write(h.data.data(), h.data.size());

  // Rows from the bottom of the view to its top, left to right in a row.
  Bytes row;
  for (int i = n; i >= 0; --i) {
    row.data.clear();
    for (int j = 0; j <= n; ++j) row.I16(TerragenElevation(grid(i, j).Height));
    out.Write(row.data.data(), row.data.size());
  }
  out.Write("EOF ", 4);
  out.Commit();
}

}  // namespace UnitPlanet
