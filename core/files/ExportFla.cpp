#include "files/Export.h"
#include "files/FileWriter.h"
#include "files/LittleEndian.h"
#include "surface/Surface.h"

namespace UnitPlanet {

void ExportZentarik(const std::string& fileName, int n, const PlanetRec& planet, double extent,
                    const Exec::Execution& exec, const Exec::RowControl* control) {
  CheckExportLastIndex(n);
  AtomicFileWriter out(fileName);
  const SurfaceGrid grid = ComputeSurface(planet, n, n, extent, exec, control);

  LittleEndianWriter bytes;
  bytes.F64(static_cast<double>(n));  // 0: points across - 1
  bytes.F64(static_cast<double>(n));  // 8: points down - 1
  out.Write(bytes.Data(), bytes.Size());
  // From 16: one double a point, column by column from the left, each from
  // the top of the view to its bottom; OutsideHeight off the disc.
  for (int j = 0; j <= n; ++j) {
    bytes.Clear();
    for (int i = 0; i <= n; ++i) bytes.F64(grid(i, j).Height);
    out.Write(bytes.Data(), bytes.Size());
  }
  out.Commit();
}

}  // namespace UnitPlanet
