// What a view keeps of its last picture so that the next one computes only
// what changed.
//
// The costly part of a picture is the noise: each present layer's raw
// fractal on every visible cell, before its shaping. A ViewCache holds, for
// the last grid it prepared, the projected grid, each present layer's raw
// values and their range, and the running heights' buffer. The next picture
// of the same size then
//   - projects again only when the grid's size, the extent, the Radius or one
//     of the three angles changed;
//   - recomputes a layer's noise only when what it depends on changed: its
//     Seed, Typ, Anstieg, Offset (types 2..5; the types 0 and 1 ignore it),
//     FracDim, the octave count, or the projection;
//   - reshapes and combines the layers (Anteil, Gamma, the cuts, Invertieren,
//     Verknuepfung, which layers take part) from the kept raw values, and skips
//     even that when no layer field changed.
// The shading (water, temperatures, light, gray) runs for every picture.
// Every picture is bit for bit the one computed without the cache.
//
// Memory: the grid ((GridMaxY + 2) x (GridMaxX + 2) cells of 32 bytes), one
// buffer of (GridMaxY + 1) x (GridMaxX + 2) doubles per present layer, and
// one more for the running heights. The buffer of a layer that no longer
// takes part is freed; all buffers are dropped when the view's size changes.
// A 400 x 400 view (a 401 x 401 grid) with four layers holds 11.6 MB.
//
// One cache serves one view, one computation at a time (no lock). A
// computation that fails or is cancelled leaves it consistent: what was not
// completed is computed again next time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "exec/LargeArray.h"
#include "exec/ParallelRows.h"
#include "surface/Surface.h"

namespace UnitPlanet {

class ViewCache {
 public:
  ViewCache();
  ~ViewCache();
  ViewCache(const ViewCache&) = delete;
  ViewCache& operator=(const ViewCache&) = delete;

  // The bytes of the buffers held now (grid, layers, running heights).
  std::size_t BufferBytes() const;

  // How many layers' noise was computed through this cache so far: a
  // picture that finds a layer's raw values kept does not count it.
  long long LayersComputed() const { return layersComputed; }

  // Frees every buffer; the next picture computes everything.
  void Clear();

  // The height (0..1) of cell (row, column) of the last surface prepared
  // through this cache, which a picture shows at pixel (column, row); none
  // when the cell is off the disc or the grid, or no surface is complete.
  std::optional<double> HeightAt(int row, int column) const;

 private:
  // Bit patterns of the doubles, so that NaN keys match themselves and every
  // change, down to the sign of a zero, counts as one.
  struct GeometryKey {
    int maxX = -1, maxY = -1;
    std::uint64_t extent = 0, radius = 0, drehung = 0, neigung = 0, schwenkung = 0;
    bool operator==(const GeometryKey&) const = default;
  };
  struct NoiseKey {
    std::int32_t seed = 0, typ = 0, octaves = 0;
    std::uint64_t anstieg = 0, offset = 0, fracDim = 0;
    bool operator==(const NoiseKey&) const = default;
  };
  struct Layer {
    Exec::LargeArray<double> raw;  // indexed like the grid's rows 0..GridMaxY
    std::optional<NoiseKey> key;    // set once raw, lo and hi are complete
    double lo = 0.0, hi = 0.0;      // range of the raw values, folded from 1000, -1000
  };

  std::optional<SurfaceGrid> grid;
  std::vector<RowSpan> spans;
  std::optional<GeometryKey> projected;  // set once the grid is projected
  std::array<Layer, LayerCount> layers;
  Exec::LargeArray<double> running;
  // The layers (all fields) and octave count of the heights in the grid; set
  // once they are complete.
  std::optional<std::array<NoiseRec, LayerCount>> heightsOf;
  int heightsOctaves = 0;
  long long layersComputed = 0;

  friend struct ViewCacheAccess;
};

// The surface of a view prepared in a cache: the cache's grid and spans,
// valid until the cache is next used or cleared.
struct CachedSurface {
  const SurfaceGrid& grid;
  const std::vector<RowSpan>& spans;
};

// What PrepareSurface(cache, ...) does for a view, decided from what the
// cache holds before anything runs: what it then runs, and what its progress
// counts, GridMaxY + 1 rows a loop.
struct CachedSurfacePlan {
  int gridMaxX = 0, gridMaxY = 0;
  double extent = 0.0;
  bool regrid = false;   // a grid of another size
  bool project = false;  // the projection
  std::array<bool, LayerCount> compute{};  // the noise of present layers
  bool combine = false;  // the shaping, combination and scaling

  // Whether the projection or any layer's noise runs (one loop)
  bool Evaluate() const;
  // 0 when the cache holds the view's surface already
  int Loops() const { return (Evaluate() ? 1 : 0) + (combine ? 2 : 0); }
};
CachedSurfacePlan PlanCachedSurface(const ViewCache& cache, const PlanetRec& planet, int gridMaxX,
                                    int gridMaxY, double extent);

// ComputeSurface through a cache: the grid of the given last indices, with
// every visible cell's Height in [0, 1], computing only what the cache does
// not hold. `passes` (optional) takes the loops of its plan. Throws as
// ComputeSurface does.
CachedSurface PrepareSurface(ViewCache& cache, const PlanetRec& planet, int gridMaxX,
                             int gridMaxY, double extent, const Exec::Execution& exec,
                             Exec::RowPasses* passes = nullptr);
// The same as `plan` says: a plan made for this cache and planet since the
// cache was last used.
CachedSurface PrepareSurface(ViewCache& cache, const CachedSurfacePlan& plan,
                             const PlanetRec& planet, const Exec::Execution& exec,
                             Exec::RowPasses* passes = nullptr);

}  // namespace UnitPlanet
