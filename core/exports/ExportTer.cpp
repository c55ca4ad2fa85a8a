#include <vector>

#include "exports/Export.h"
#include "formats/FileWriter.h"
#include "formats/LittleEndian.h"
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
static_assert(Alt.base == TerragenBaseHeight && Alt.scale == TerragenHeightScale);

}  // namespace

std::int16_t TerragenElevation(double height) {
  const double m = (MaxHeight - MinHeight) * height + MinHeight;
  const double e = (m / ScaleZ - static_cast<double>(Alt.base)) / static_cast<double>(Alt.scale) *
                   65536.0;
  return static_cast<std::int16_t>(Numerics::RoundClamped(e, -32768, 32767));
}

void ExportTerragen(const std::string& fileName, int n, const PlanetRec& planet, double extent,
                    const Exec::Execution& exec, const Exec::RowControl* control) {
  CheckExportLastIndex(n);
  AtomicFileWriter out(fileName);
  const SurfaceGrid grid = ComputeSurface(planet, n, n, extent, exec, control);

  LittleEndianWriter h;
  h.Text("TERRAGEN");                            //  0: signature
  h.Text("TERRAIN ");                            //  8: file type
  h.Text("SIZE");                                // 16: chunk SIZE:
  h.I16(static_cast<std::int16_t>(n));           // 20:   points a side - 1
  h.I16(0);                                      // 22:   padding
  h.Text("XPTS");                                // 24: chunk XPTS:
  h.I16(static_cast<std::int16_t>(n + 1));       // 28:   points across
  h.I16(static_cast<std::int16_t>(n + 1));       // 30:   padding, holding the count again
  h.Text("YPTS");                                // 32: chunk YPTS:
  h.I16(static_cast<std::int16_t>(n + 1));       // 36:   points down
  h.I16(static_cast<std::int16_t>(n + 1));       // 38:   padding, holding the count again
  h.Text("SCAL");                                // 40: chunk SCAL, metres per unit:
  h.F32(static_cast<float>(ScaleXY));            // 44:   across
  h.F32(static_cast<float>(ScaleXY));            // 48:   down
  h.F32(static_cast<float>(ScaleZ));             // 52:   up
  h.Text("CRAD");                                // 56: chunk CRAD:
  h.F32(PlanetRadiusKm);                         // 60:   planet radius in km
  h.Text("CRVM");                                // 64: chunk CRVM:
  h.I16(0);                                      // 68:   curvature mode: flat
  h.I16(0);                                      // 70:   padding
  h.Text("ALTW");                                // 72: chunk ALTW, then the points:
  h.I16(static_cast<std::int16_t>(Alt.scale));   // 76:   HeightScale
  h.I16(static_cast<std::int16_t>(Alt.base));    // 78:   BaseHeight
  out.Write(h.Data(), h.Size());

  // From 80: one signed 16-bit elevation a point, rows from the bottom of the
  // view to its top, left to right in a row; then "EOF ".
  std::vector<std::int16_t> elevations(static_cast<std::size_t>(n) + 1);
  LittleEndianWriter row;
  for (int i = n; i >= 0; --i) {
    for (int j = 0; j <= n; ++j) {
      elevations[static_cast<std::size_t>(j)] = TerragenElevation(grid(i, j).Height);
    }
    row.Clear();
    row.I16s(elevations.data(), elevations.size());
    out.Write(row.Data(), row.Size());
  }
  out.Write("EOF ", 4);
  out.Commit();
}

}  // namespace UnitPlanet
