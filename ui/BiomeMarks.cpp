/*
 * Computes a planet's climate on a cube-sphere grid and recolours the land of a finished view
 * picture by biome. MakeClimate samples the heights, derives the climate from them and returns
 * both grid and fields as a shared read-only BiomeMarks; BiomeWork hands that function to its base
 * class as the job to run. PaintBiomes takes heights from the view cache and looks up the climate
 * by the direction under each pixel. It does not call Fits, so marks, cache and picture must
 * already belong to the same planet.
 */
#include "BiomeMarks.h"

#include "WaterMarks.h"
#include "exec/ParallelRows.h"
#include "shading/CellShading.h"
#include "shading/PlanetView.h"
#include "water/HeightSource.h"

BiomeMarks::BiomeMarks(const UnitPlanet::PlanetRec& p, const Water::CubeSphere& g,
                       Climate::ClimateField f)
    : planet(Unturned(p)), grid(g), field(std::move(f)) {}

UnitPlanet::PlanetRec BiomeMarks::Unturned(UnitPlanet::PlanetRec p) {
  return WaterMarks::Unturned(p);
}

// Both sides are reduced by Unturned, the stored one in the constructor, so turning the view does
// not make the climate stale.
bool BiomeMarks::Fits(const UnitPlanet::PlanetRec& p) const { return Unturned(p) == planet; }

BiomeMarks::Cell BiomeMarks::At(const UnitPlanet::Vector3D& direction) const {
  const std::size_t c = grid.CellAt(direction);
  return Cell{field.temperatureC[c], field.precipitationMm[c],
              static_cast<Climate::Biome>(field.biome[c])};
}

void PaintBiomes(QImage& image, const UnitPlanet::PlanetRec& planet, double extent,
                 const BiomeMarks& marks, const UnitPlanet::ViewCache& cache,
                 const Exec::Execution& exec) {
  const int w = image.width(), h = image.height();
  if (w <= 0 || h <= 0) return;
  const UnitPlanet::LightSetup light = UnitPlanet::MakeLight(planet, extent);
  const UnitPlanet::ViewRotation rotation(planet);
  // The normal scale of the shading passes
  const double s = 0.001 * extent / 24000.0;
  // Detached here, once, not by the rows' threads
  uchar* const bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  Exec::ParallelRows(exec, h, w, [&](int y) {
    // Each call writes only its own row, so the threads share the picture without a lock.
    auto* line = reinterpret_cast<std::uint32_t*>(bits + y * stride);
    for (int x = 0; x < w; ++x) {
      const std::optional<double> height = cache.HeightAt(y, x);
      if (!height || UnitPlanet::IsSea(planet, *height)) continue;
      UnitPlanet::Vector3D d;
      if (!UnitPlanet::PickSurfacePoint(w, h, planet, rotation, extent, x, y, d)) continue;
      // The normal from the right and lower neighbours; flat on the rim
      const std::optional<double> right = cache.HeightAt(y, x + 1);
      const std::optional<double> below = cache.HeightAt(y + 1, x);
      UnitPlanet::Vector3D normal{0.0, 0.0, 1.0};
      // Either neighbour may have no height, and then the normal set above stays.
      if (right && below) {
        normal = UnitPlanet::SlopeNormal(*below, *right, *height, s);
        UnitPlanet::NormalizeVector(normal);
      }
      // The land class of the cell, also where the coarser grid calls the
      // cell sea
      const BiomeMarks::Cell cell = marks.At(d);
      const Climate::Biome biome = Climate::LandBiome(cell.temperatureC, cell.precipitationMm);
      const Climate::BiomeInfo& info = Climate::InfoOf(biome);
      // The table's channels run from 0 to 255, the light's colours from 0 to 1.
      const UnitPlanet::ColorRGB color{info.r / 255.0, info.g / 255.0, info.b / 255.0};
      line[x] = UnitPlanet::PackPixel(
          UnitPlanet::LightPixel(UnitPlanet::Intensity(light, planet, d, normal), color));
    }
  });
}

namespace {

std::shared_ptr<const BiomeMarks> MakeClimate(const UnitPlanet::PlanetRec& planet,
                                              const Exec::Execution& exec, int n,
                                              const Exec::RowControl& control) {
  const Water::CubeSphere grid(n, planet.Radius);
  // Sampled with the same n as the grid, so that heights and cells correspond.
  const Water::PlanetHeights terrain(planet, n, exec);
  Climate::ClimateField field =
      Climate::ComputeClimate(grid, terrain, planet, exec, Climate::ClimateOptions{}, &control);
  return std::make_shared<const BiomeMarks>(planet, grid, std::move(field));
}

}  // namespace

BiomeWork::BiomeWork() : PlanetWork<BiomeMarks>(MakeClimate, BiomeMarks::WindowGrid) {}
