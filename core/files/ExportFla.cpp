#include <bit>
#include <vector>

#include "files/Export.h"
#include "files/FileWriter.h"
#include "surface/Surface.h"

namespace UnitPlanet {

namespace {

void PutDouble(std::vector<std::uint8_t>& out, double v) {
  const auto u = std::bit_cast<std::uint64_t>(v);
  for (int b = 0; b < 8; ++b) out.push_back(static_cast<std::uint8_t>(u >> (8 * b)));
}

}  // namespace

void ExportZentarik(const std::string& fileName, int n, const PlanetRec& planet, double extent,
                    const Exec::Execution& exec, const Exec::RowControl* control) {
  CheckExportLastIndex(n);
  AtomicFileWriter out(fileName);
  const SurfaceGrid grid = ComputeSurface(planet, n, n, extent, exec, control);

  std::vector<std::uint8_t> bytes;
  PutDouble(bytes, static_cast<double>(n));
  PutDouble(bytes, static_cast<double>(n));
  out.Write(bytes.data(), bytes.size());
  // Column by column, each from the top of the view to its bottom.
  for (int j = 0; j <= n; ++j) {
    bytes.clear();
    for (int i = 0; i <= n; ++i) PutDouble(bytes, grid(i, j).Height);
    out.Write(bytes.data(), bytes.size());
  }
  out.Commit();
}

}  // namespace UnitPlanet
