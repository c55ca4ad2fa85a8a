#include <algorithm>
#include <vector>

#include "exports/Export.h"
#include "formats/FileWriter.h"
#include "formats/LittleEndian.h"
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
  // the top of the view to its bottom; OutsideHeight off the disc. The grid
  // lies row by row, so the columns are gathered a block at a time: each row
  // gives the block's cells from one stretch of memory, and the block's
  // columns, one cache line each at a time, stay in the cache meanwhile.
  constexpr int Block = 64;
  const std::size_t points = static_cast<std::size_t>(n) + 1;
  std::vector<double> columns(static_cast<std::size_t>(Block) * points);
  for (int j0 = 0; j0 <= n; j0 += Block) {
    const int width = std::min(Block, n + 1 - j0);
    for (int i = 0; i <= n; ++i) {
      const SurfaceCell* row = &grid(i, j0);
      double* at = columns.data() + i;
      for (int c = 0; c < width; ++c) at[static_cast<std::size_t>(c) * points] = row[c].Height;
    }
    bytes.Clear();
    bytes.F64s(columns.data(), static_cast<std::size_t>(width) * points);
    out.Write(bytes.Data(), bytes.Size());
  }
  out.Commit();
}

}  // namespace UnitPlanet
