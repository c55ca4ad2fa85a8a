#include "shading/Shading.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "planet/Numerics.h"
#include "planet/Random.h"
#include "surface/SurfaceSimd.h"

namespace UnitPlanet {

namespace {

// The light vector and the curvature weight of one pass: the same for every
// cell, so computed once.
struct LightSetup {
  double w;
  Vector3D light;
};

LightSetup MakeLight(const PlanetRec& planet, double extent) {
  LightSetup s;
  s.w = 12.0 * extent / 24000.0;
  s.light = Vector3D{planet.LichtX, planet.LichtY, planet.LichtZ};
  // At 2000 km and less the light stays fixed in view coordinates.
  if (s.w > 1.0) RotateVector(planet, s.light);
  NormalizeVector(s.light);
  return s;
}

// The light falling on a cell: d * Diffus + Ambient, with d the cosine
// between the light and the normal bent by the curvature weight. It does not
// depend on the cell's colour.
double Intensity(const LightSetup& setup, const PlanetRec& planet, const Vector3D& direction,
                 const Vector3D& normal) {
  Vector3D v{setup.w * direction.x + normal.x, setup.w * direction.y + normal.y,
             setup.w * direction.z + normal.z};
  NormalizeVector(v);
  double d = v.x * setup.light.x + v.y * setup.light.y + v.z * setup.light.z;
  if (d < 0.0) d = 0.0;
  return d * planet.Diffus + planet.Ambient;
}

// Inlined: a call returns the three bytes packed in a register, which GCC
// takes apart through the stack, and the pixel loops then wait on that store.
[[gnu::always_inline]] inline PixelRGB LitPixel(double intensity, const ColorRGB& color) {
  // Values outside 0..255 come only from light shares that a file can hold
  // (negative, or summing above 1); they are clamped, NaN going to 0.
  auto channel = [&](double c) {
    return Numerics::RoundClampedByte(intensity * c * 255.0);
  };
  return PixelRGB{channel(color.r), channel(color.g), channel(color.b)};
}

PixelRGB Light(const LightSetup& setup, const PlanetRec& planet, const Vector3D& direction,
               const Vector3D& normal, const ColorRGB& color) {
  return LitPixel(Intensity(setup, planet, direction, normal), color);
}

// Surface normal from the right and lower neighbours; flat on the rim.
Vector3D CellNormal(const SurfaceGrid& grid, int i, int j, double s) {
  const double height = grid(i, j).Height;
  const double right = grid(i, j + 1).Height;
  const double below = grid(i + 1, j).Height;
  if (right == OutsideHeight || below == OutsideHeight) return Vector3D{0.0, 0.0, 1.0};
  Vector3D normal = SlopeNormal(below, right, height, s);
  NormalizeVector(normal);
  return normal;
}

// The steps of the colour choice that the random draws decide. SurfaceColor
// runs them on the generator; the split shading pass takes the draws in row
// order first and replays them here afterwards, so both share one rule set.
bool IsSea(const PlanetRec& planet, double height) { return height < planet.Wasseranteil; }
double RockLimit(double real) { return real * 0.1 + 0.3; }
bool IsRock(double normalZ, double limit) { return std::fabs(normalZ) < limit; }

template <class Draws>
ColorRGB ChooseColor(const PlanetRec& planet, const Vector3D& direction, double normalZ,
                     double height, Draws& draws) {
  const double t = planet.MittlereTemperatur + planet.TemperaturDifferenz / 2.0 -
                   std::fabs(direction.y * planet.TemperaturDifferenz);

  if (IsSea(planet, height)) {
    // Sea: open water or ice
    const std::int32_t k = draws.NextInt(20);
    if (t + 5.0 + k >= 0.0) {
      return ColorRGB{0.1, 0.1, height / (planet.Wasseranteil + 0.01) * 0.5 + 0.5};
    }
    return ColorRGB{0.9, 0.9, 1.0};
  }

  // Land: rock on steep slopes, snow where cold, else the temperature band
  if (IsRock(normalZ, RockLimit(draws.NextReal()))) {
    const double f = (0.95 - normalZ) / 0.95;
    return ColorRGB{f * 0.4 + 0.4, f * 0.4 + 0.4, f * 0.2 + 0.2};
  }
  const std::int32_t k = draws.NextInt(25);
  if (t + k < 0.0) return ColorRGB{0.9, 0.9, 1.0};
  for (std::size_t i = 0; i + 1 < LandColorTable.size(); ++i) {
    if (LandColorTable[i].Limit <= t && t < LandColorTable[i + 1].Limit) {
      return BlendBand(t, LandColorTable[i], LandColorTable[i + 1]);
    }
  }
  // No band above the top limit (or a NaN temperature from a file): the
  // color of the top limit, so that the result never depends on earlier cells.
  const LandColorEntry& top = LandColorTable.back();
  return ColorRGB{top.r, top.g, top.b};
}

// Gives back the draws recorded for one cell, in the order ChooseColor asks.
struct RecordedDraws {
  double real;
  std::int32_t integer;
  std::int32_t NextInt(std::int32_t) const { return integer; }
  double NextReal() const { return real; }
};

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
              int shadeMode, const LightSetup& light, double s, int i, RowSpan span,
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
    if (shadeMode == ShadeColor) {
      SurfaceColor(planet, cell.Direction, normal, cell.Height, color, rng);
    } else {
      GrayColor(planet, cell.Direction, normal, cell.Height, color);
    }
    pixels(i, j) = Light(light, planet, cell.Direction, normal, color);
  }
}

// The normals' z and the light of the cells of a row span, eight cells at a
// time (AVX-512), through per-thread arrays.
class VectorLight {
 public:
  VectorLight() = default;
  VectorLight(const SurfaceGrid& grid, const LightSetup& light, const PlanetRec& planet, double s)
      : params{s, light.w, light.light.x, light.light.y, light.light.z, planet.Diffus,
               planet.Ambient},
        padded(static_cast<std::size_t>(grid.GridMaxX()) + 1),
        arrays(6 * padded) {}

  // False for a default-constructed one, which has no arrays yet.
  bool Ready() const { return padded != 0; }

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
    Simd::LightRowAvx512(Simd::LightRowInput{heights, right, below, dirX, dirY, dirZ}, n, params,
                         normalZ, intensity);
    if (height != nullptr) std::copy(heights, heights + n, height);
  }

 private:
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
  const bool vectorLight = Exec::RunnablePath(exec.path) == Exec::SimdPath::Avx512;
  if (!vectorLight) {
    Exec::ParallelRows(exec, rows, grid.GridMaxX() + 1, [&](int i) {
      ShadeRow(grid, pixels, planet, ShadeGray, light, s, i, spans[static_cast<std::size_t>(i)],
               rng);
    }, control);
    return;
  }
  // Per worker: the vector light's arrays and its results for one row
  struct Scratch {
    VectorLight vector;
    std::vector<double> normalZ, intensity;
  };
  std::vector<Scratch> scratch(
      static_cast<std::size_t>(Exec::RowWorkers(exec, rows, grid.GridMaxX() + 1)));
  Exec::ParallelRows(exec, rows, grid.GridMaxX() + 1, [&](int i, int worker) {
    Scratch& w = scratch[static_cast<std::size_t>(worker)];
    if (w.normalZ.empty()) {
      w.vector = VectorLight(grid, light, planet, s);
      w.normalZ.resize(static_cast<std::size_t>(grid.GridMaxX()) + 1);
      w.intensity.resize(w.normalZ.size());
    }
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
      pixels(i, j) = LitPixel(w.intensity[static_cast<std::size_t>(j - span.First)], color);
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
  const std::unique_ptr<double[]> height(new double[total]), normalZ(new double[total]),
      intensity(new double[total]), real(new double[total]);
  const std::unique_ptr<std::int32_t[]> integer(new std::int32_t[total]);

  // Normals and light
  const bool vectorLight = Exec::RunnablePath(exec.path) == Exec::SimdPath::Avx512;
  std::vector<VectorLight> vectors(
      vectorLight ? static_cast<std::size_t>(Exec::RowWorkers(exec, rows, rowCells)) : 0);
  Exec::ParallelRows(exec, rows, rowCells, [&](int i, int worker) {
    const RowSpan span = spans[static_cast<std::size_t>(i)];
    const std::size_t base = start[static_cast<std::size_t>(i)];
    if (vectorLight) {
      VectorLight& vector = vectors[static_cast<std::size_t>(worker)];
      if (!vector.Ready()) vector = VectorLight(grid, light, planet, s);
      vector.Row(grid, i, span, normalZ.get() + base, intensity.get() + base, height.get() + base);
      return;
    }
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
      pixels(i, j) = LitPixel(intensity[k], color);
    }
  };
  Exec::PipelinedRows(exec, rows, rowCells, draw, colour, passes.Next());
}

}  // namespace

PixelBuffer::PixelBuffer(int gridMaxX, int gridMaxY) : maxX(gridMaxX), maxY(gridMaxY) {
  if (gridMaxX < 0 || gridMaxY < 0 || gridMaxX > MaxGridIndex || gridMaxY > MaxGridIndex) {
    throw std::invalid_argument("pixel buffer index out of range 0..2049");
  }
  pixels.resize(static_cast<std::size_t>(maxY + 1) * static_cast<std::size_t>(maxX + 1));
}

Vector3D SlopeNormal(double below, double right, double height, double s) {
  const double dx = (right - height) / 10.0;
  const double dy = (below - height) / 10.0;
  return Vector3D{-dx * s, -dy * s, s * s};
}

ColorRGB BlendBand(double t, const LandColorEntry& lower, const LandColorEntry& upper) {
  const double t1 = (t - upper.Limit) / (lower.Limit - upper.Limit);
  const double t2 = (lower.Limit - t) / (lower.Limit - upper.Limit);
  return ColorRGB{lower.r * t1 + upper.r * t2, lower.g * t1 + upper.g * t2,
                  lower.b * t1 + upper.b * t2};
}

void SurfaceColor(const PlanetRec& planet, const Vector3D& direction, const Vector3D& normal,
                  double height, ColorRGB& color, RandomGenerator& rng) {
  color = ChooseColor(planet, direction, normal.z, height, rng);
}

void GrayColor(const PlanetRec&, const Vector3D&, const Vector3D&, double height,
               ColorRGB& color) {
  color = ColorRGB{height, height, height};
}

PixelRGB LightPixel(const PlanetRec& planet, const Vector3D& direction, const Vector3D& normal,
                    double extent, const ColorRGB& color) {
  return Light(MakeLight(planet, extent), planet, direction, normal, color);
}

namespace {

// The row loops of Shade: the split colour shading takes two, the others one.
int ShadePasses(const SurfaceGrid& grid, int shadeMode, const Exec::Execution& exec) {
  const bool split = Exec::RowWorkers(exec, grid.GridMaxY() + 1, grid.GridMaxX() + 1) > 1;
  return split && shadeMode == ShadeColor ? 2 : 1;
}

// ShadeSurface, with the grid's VisibleSpans when the caller has them
// already (null: found here when needed). Takes ShadePasses() of `passes`.
void Shade(const SurfaceGrid& grid, const std::vector<RowSpan>* knownSpans, PixelBuffer& pixels,
           const PlanetRec& planet, int shadeMode, double extent, RandomGenerator& rng,
           const Exec::Execution& exec, Exec::RowPasses& passes) {
  const LightSetup light = MakeLight(planet, extent);
  const double s = 0.001 * extent / 24000.0;
  const int rows = grid.GridMaxY() + 1;
  if (Exec::RowWorkers(exec, rows, grid.GridMaxX() + 1) > 1) {
    const std::vector<RowSpan> found = knownSpans != nullptr ? std::vector<RowSpan>{}
                                                             : VisibleSpans(grid, exec);
    const std::vector<RowSpan>& spans = knownSpans != nullptr ? *knownSpans : found;
    if (shadeMode == ShadeColor) {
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
                  int shadeMode, double extent, RandomGenerator& rng,
                  const Exec::Execution& exec) {
  Exec::RowPasses passes(nullptr, grid.GridMaxY() + 1, 1);
  Shade(grid, nullptr, pixels, planet, shadeMode, extent, rng, exec, passes);
}

PixelBuffer ComputeView(const PlanetRec& planet, int gridMaxX, int gridMaxY, int shadeMode,
                        double extent, RandomGenerator& rng, const Exec::Execution& exec,
                        const Exec::RowControl* control) {
  PixelBuffer pixels(gridMaxX, gridMaxY);
  {
    SurfaceGrid grid(gridMaxX, gridMaxY, exec);
    Exec::RowPasses passes(control, gridMaxY + 1,
                           SurfacePasses(planet) + ShadePasses(grid, shadeMode, exec));
    const std::vector<RowSpan> spans = PrepareSurface(grid, planet, extent, exec, &passes);
    Shade(grid, &spans, pixels, planet, shadeMode, extent, rng, exec, passes);
  }
  return pixels;
}

}  // namespace UnitPlanet
