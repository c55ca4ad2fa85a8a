#include "shading/Shading.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>
#include <vector>

#include "planet/Random.h"
#include "surface/SurfaceSimd.h"

namespace UnitPlanet {

namespace {

// Black for the pixels of row i of a grid outside the columns of a span.
// A black pixel is three zero bytes, so each run is cleared as bytes.
void BlackOutside(const SurfaceGrid& grid, PixelBuffer& pixels, int i, RowSpan span) {
  static_assert(sizeof(PixelRGB) == 3 && std::is_trivially_copyable_v<PixelRGB>);
  auto clear = [&](int first, int last) {
    if (last < first) return;
    auto* bytes = reinterpret_cast<unsigned char*>(&pixels(i, first));
    std::fill_n(bytes, static_cast<std::size_t>(last - first + 1) * sizeof(PixelRGB), 0);
  };
  clear(0, std::min(span.First, grid.GridMaxX() + 1) - 1);
  clear(std::max(span.Last + 1, 0), grid.GridMaxX());
}

// Row i of the plain pass, left to right, drawing as it goes. The pixels
// outside columns first..last are black; inside them each cell is checked.
void ShadeRow(const SurfaceGrid& grid, PixelBuffer& pixels, const PlanetRec& planet,
              ShadeMode shadeMode, const LightSetup& light, double s, int i, RowSpan span,
              RandomGenerator& rng) {
  BlackOutside(grid, pixels, i, span);
  ColorRGB color;
  for (int j = span.First; j <= span.Last; ++j) {
    const SurfaceCell& cell = grid(i, j);
    if (cell.Height == OutsideHeight) {
      pixels(i, j) = PixelRGB{0, 0, 0};
      continue;
    }
    const Vector3D normal = CellNormal(grid, i, j, s);
    if (shadeMode == ShadeMode::Color) {
      SurfaceColor(planet, cell.Direction, normal, cell.Height, color, rng);
    } else {
      GrayColor(planet, cell.Direction, normal, cell.Height, color);
    }
    pixels(i, j) = LightPixel(Intensity(light, planet, cell.Direction, normal), color);
  }
}

// The normals' z and the light of the cells of a row span, a vector of cells
// at a time (`light`, the vector path's row), through per-thread arrays.
class VectorLight {
 public:
  VectorLight() = default;
  VectorLight(const SurfaceGrid& grid, const LightSetup& light, const PlanetRec& planet, double s,
              Simd::LightRowFunction lightRow)
      : row(lightRow),
        params{s, light.w, light.light.x, light.light.y, light.light.z, planet.Diffus,
               planet.Ambient},
        padded(static_cast<std::size_t>(grid.GridMaxX()) + 1),
        arrays(6 * padded) {}

  // Writes the results of the cells First..Last of row i (meaningless for
  // cells off the disc) to normalZ[0..] and intensity[0..], and their heights
  // to height[0..] unless it is null.
  void Row(const SurfaceGrid& grid, int i, RowSpan span, double* normalZ, double* intensity,
           double* height = nullptr) {
    if (span.Last < span.First) return;
    double* a = arrays.data();
    double *heights = a, *right = a + padded, *below = a + 2 * padded, *dirX = a + 3 * padded,
           *dirY = a + 4 * padded, *dirZ = a + 5 * padded;
    const std::size_t n = static_cast<std::size_t>(span.Last - span.First) + 1;
    for (std::size_t k = 0; k < n; ++k) {
      const int j = span.First + static_cast<int>(k);
      const SurfaceCell& cell = grid(i, j);
      heights[k] = cell.Height;
      right[k] = grid(i, j + 1).Height;
      below[k] = grid(i + 1, j).Height;
      dirX[k] = cell.Direction.x;
      dirY[k] = cell.Direction.y;
      dirZ[k] = cell.Direction.z;
    }
    row(Simd::LightRowInput{heights, right, below, dirX, dirY, dirZ}, n, params, normalZ,
        intensity);
    if (height != nullptr) std::copy(heights, heights + n, height);
  }

 private:
  Simd::LightRowFunction row = nullptr;
  Simd::LightParams params{};
  std::size_t padded = 0;
  std::vector<double> arrays;
};

// Gray shading draws nothing, so its rows are independent: they run on every
// worker, and the generator that ShadeRow takes is handed into the threads
// without a single value being drawn from it.
void ShadeGrayParallel(const SurfaceGrid& grid, const std::vector<RowSpan>& spans,
                       PixelBuffer& pixels, const PlanetRec& planet, const LightSetup& light,
                       double s, RandomGenerator& rng, const Exec::Execution& exec,
                       const Exec::RowControl* control) {
  const int rows = grid.GridMaxY() + 1;
  const auto vectorLight = Simd::RowsOf(exec).light;
  if (vectorLight == nullptr) {
    Exec::ParallelRows(exec, rows, grid.GridMaxX() + 1, [&](int i) {
      ShadeRow(grid, pixels, planet, ShadeMode::Gray, light, s, i,
               spans[static_cast<std::size_t>(i)], rng);
    }, control);
    return;
  }
  // Per worker: the vector light's arrays and its results for one row
  struct Scratch {
    VectorLight vector;
    std::vector<double> normalZ, intensity;
  };
  const std::size_t width = static_cast<std::size_t>(grid.GridMaxX()) + 1;
  Exec::PerWorker<Scratch> scratch([&] {
    return Scratch{VectorLight(grid, light, planet, s, vectorLight), std::vector<double>(width),
                   std::vector<double>(width)};
  });
  Exec::ParallelRows(exec, rows, grid.GridMaxX() + 1, scratch, [&](int i, Scratch& w) {
    const RowSpan span = spans[static_cast<std::size_t>(i)];
    BlackOutside(grid, pixels, i, span);
    w.vector.Row(grid, i, span, w.normalZ.data(), w.intensity.data());
    for (int j = span.First; j <= span.Last; ++j) {
      const SurfaceCell& cell = grid(i, j);
      if (cell.Height == OutsideHeight) {
        pixels(i, j) = PixelRGB{0, 0, 0};
        continue;
      }
      ColorRGB color;
      GrayColor(planet, cell.Direction, Vector3D{}, cell.Height, color);
      pixels(i, j) = LightPixel(w.intensity[static_cast<std::size_t>(j - span.First)], color);
    }
  }, control);
}

// Colour shading in three passes with the same pixels and the same draws as
// the plain pass: normals and light on every worker; then the draws alone in
// row order on one thread while the others turn the rows already drawn into
// colours and pixels. Between the passes each row span's cells are kept side
// by side, row after row. Takes two passes of `passes`.
void ShadeColorParallel(const SurfaceGrid& grid, const std::vector<RowSpan>& spans,
                        PixelBuffer& pixels, const PlanetRec& planet, const LightSetup& light,
                        double s, RandomGenerator& rng, const Exec::Execution& exec,
                        Exec::RowPasses& passes) {
  const int rows = grid.GridMaxY() + 1;
  const long long rowCells = grid.GridMaxX() + 1;
  std::vector<std::size_t> start(static_cast<std::size_t>(rows) + 1, 0);
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const int length = std::max(spans[i].Last - spans[i].First + 1, 0);
    start[i + 1] = start[i] + static_cast<std::size_t>(length);
  }
  // Left uninitialized: the first pass writes every entry the others read
  const std::size_t total = start.back();
  const Exec::LargeArray<double> height(total), normalZ(total), intensity(total), real(total);
  const Exec::LargeArray<std::int32_t> integer(total);

  // Normals and light
  if (const auto vectorLight = Simd::RowsOf(exec).light) {
    Exec::PerWorker<VectorLight> vectors(
        [&] { return VectorLight(grid, light, planet, s, vectorLight); });
    Exec::ParallelRows(exec, rows, rowCells, vectors, [&](int i, VectorLight& vector) {
      const std::size_t base = start[static_cast<std::size_t>(i)];
      vector.Row(grid, i, spans[static_cast<std::size_t>(i)], normalZ.get() + base,
                 intensity.get() + base, height.get() + base);
    }, passes.Next());
  } else {
    Exec::ParallelRows(exec, rows, rowCells, [&](int i) {
      const RowSpan span = spans[static_cast<std::size_t>(i)];
      const std::size_t base = start[static_cast<std::size_t>(i)];
      for (int j = span.First; j <= span.Last; ++j) {
        const SurfaceCell& cell = grid(i, j);
        const std::size_t k = base + static_cast<std::size_t>(j - span.First);
        height[k] = cell.Height;
        if (cell.Height == OutsideHeight) continue;
        const Vector3D normal = CellNormal(grid, i, j, s);
        normalZ[k] = normal.z;
        intensity[k] = Intensity(light, planet, cell.Direction, normal);
      }
    }, passes.Next());
  }

  // The draws, in row order on one thread; the colours and pixels of each
  // row once its draws are taken, on any worker
  auto draw = [&](int i) {
    for (std::size_t k = start[static_cast<std::size_t>(i)];
         k < start[static_cast<std::size_t>(i) + 1]; ++k) {
      if (height[k] == OutsideHeight) continue;
      if (IsSea(planet, height[k])) {
        integer[k] = rng.NextInt(20);
        continue;
      }
      real[k] = rng.NextReal();
      if (!IsRock(normalZ[k], RockLimit(real[k]))) integer[k] = rng.NextInt(25);
    }
  };
  auto colour = [&](int i, int) {
    const RowSpan span = spans[static_cast<std::size_t>(i)];
    const std::size_t base = start[static_cast<std::size_t>(i)];
    BlackOutside(grid, pixels, i, span);
    for (int j = span.First; j <= span.Last; ++j) {
      const std::size_t k = base + static_cast<std::size_t>(j - span.First);
      if (height[k] == OutsideHeight) {
        pixels(i, j) = PixelRGB{0, 0, 0};
        continue;
      }
      RecordedDraws draws{real[k], integer[k]};
      const ColorRGB color =
          ChooseColor(planet, grid(i, j).Direction, normalZ[k], height[k], draws);
      pixels(i, j) = LightPixel(intensity[k], color);
    }
  };
  Exec::PipelinedRows(exec, rows, rowCells, draw, colour, passes.Next());
}

}  // namespace

PixelBuffer::PixelBuffer(int gridMaxX, int gridMaxY) : maxX(gridMaxX), maxY(gridMaxY) {
  CheckGridIndices(gridMaxX, gridMaxY, "pixel buffer");
  const std::size_t count = static_cast<std::size_t>(maxY + 1) * static_cast<std::size_t>(maxX + 1);
  pixels = Exec::LargeArray<PixelRGB>(count);
  std::uninitialized_value_construct_n(pixels.get(), count);
}

namespace {

// How Shade goes through a grid of the given last indices, decided before it
// runs: rows in order on one thread, or shared by the workers (the colours
// then in two loops). What it runs and its progress counts, GridMaxY + 1
// rows a loop.
struct ShadePlan {
  bool shared = false;
  bool color = false;
  int Loops() const { return shared && color ? 2 : 1; }
};

ShadePlan PlanShade(int gridMaxX, int gridMaxY, ShadeMode shadeMode,
                    const Exec::Execution& exec) {
  return ShadePlan{Exec::RowWorkers(exec, gridMaxY + 1, gridMaxX + 1) > 1,
                   shadeMode == ShadeMode::Color};
}

// ShadeSurface as `plan` says, with the grid's VisibleSpans when the caller
// has them already (null: found here when needed). Takes the plan's loops
// of `passes`.
void Shade(const SurfaceGrid& grid, const std::vector<RowSpan>* knownSpans, PixelBuffer& pixels,
           const PlanetRec& planet, ShadeMode shadeMode, const ShadePlan& plan, double extent,
           RandomGenerator& rng, const Exec::Execution& exec, Exec::RowPasses& passes) {
  const LightSetup light = MakeLight(planet, extent);
  const double s = 0.001 * extent / 24000.0;
  const int rows = grid.GridMaxY() + 1;
  if (plan.shared) {
    const std::vector<RowSpan> found = knownSpans != nullptr ? std::vector<RowSpan>{}
                                                             : VisibleSpans(grid, exec);
    const std::vector<RowSpan>& spans = knownSpans != nullptr ? *knownSpans : found;
    if (plan.color) {
      ShadeColorParallel(grid, spans, pixels, planet, light, s, rng, exec, passes);
    } else {
      ShadeGrayParallel(grid, spans, pixels, planet, light, s, rng, exec, passes.Next());
    }
    return;
  }
  // One thread, or too small a grid to share: the plain pass, rows in order
  // on this thread (one worker)
  Exec::ParallelRows(exec, rows, grid.GridMaxX() + 1, [&](int i) {
    ShadeRow(grid, pixels, planet, shadeMode, light, s, i, RowSpan{0, grid.GridMaxX()}, rng);
  }, passes.Next());
}

}  // namespace

void ShadeSurface(const SurfaceGrid& grid, PixelBuffer& pixels, const PlanetRec& planet,
                  ShadeMode shadeMode, double extent, RandomGenerator& rng,
                  const Exec::Execution& exec) {
  Exec::RowPasses passes(nullptr, grid.GridMaxY() + 1, 1);
  Shade(grid, nullptr, pixels, planet, shadeMode,
        PlanShade(grid.GridMaxX(), grid.GridMaxY(), shadeMode, exec), extent, rng, exec, passes);
}

PixelBuffer ComputeView(const PlanetRec& planet, int gridMaxX, int gridMaxY, ShadeMode shadeMode,
                        double extent, RandomGenerator& rng, const Exec::Execution& exec,
                        const Exec::RowControl* control, ViewCache* cache) {
  // The plans of the surface and the shading first: the progress counts
  // the loops they then run
  PixelBuffer pixels(gridMaxX, gridMaxY);
  const ShadePlan shading = PlanShade(gridMaxX, gridMaxY, shadeMode, exec);
  if (cache != nullptr) {
    const CachedSurfacePlan plan = PlanCachedSurface(*cache, planet, gridMaxX, gridMaxY, extent);
    Exec::RowPasses passes(control, gridMaxY + 1, plan.Loops() + shading.Loops());
    const CachedSurface surface = PrepareSurface(*cache, plan, planet, exec, &passes);
    Shade(surface.grid, &surface.spans, pixels, planet, shadeMode, shading, extent, rng, exec,
          passes);
    return pixels;
  }
  const SurfacePlan plan = PlanSurface(planet, gridMaxX, gridMaxY);
  Exec::RowPasses passes(control, gridMaxY + 1, plan.Loops() + shading.Loops());
  std::vector<RowSpan> spans;
  const SurfaceGrid grid = ComputeSurface(planet, plan, extent, exec, &passes, spans);
  Shade(grid, &spans, pixels, planet, shadeMode, shading, extent, rng, exec, passes);
  return pixels;
}

}  // namespace UnitPlanet
