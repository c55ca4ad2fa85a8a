/*
 * Erodes a planet's ground on a cube-sphere grid and carries the result onto a drawn picture.
 * MakeErosion does the work for ErosionWork and packs the change of the ground, scaled to the
 * heights' units, into an ErosionMarks. RelightEroded adds that change to the heights held by the
 * view cache and scales lit land pixels by the new light over the old. The planet is kept without
 * its angles, so one result serves it however it is turned.
 */
#include "ErosionMarks.h"

#include <QCoreApplication>

#include <cmath>
#include <optional>
#include <stdexcept>

#include "erosion/Erosion.h"
#include "exec/ParallelRows.h"
#include "maps/MapSampler.h"
#include "shading/CellShading.h"
#include "shading/PlanetView.h"
#include "surface/Surface.h"
#include "terrain/Relief.h"
#include "water/Drainage.h"
#include "water/HeightSource.h"

ErosionMarks::ErosionMarks(const UnitPlanet::PlanetRec& p, const Water::CubeSphere& grid,
                           std::vector<float> changeUnits)
    : planet(Unturned(p)),
      gridSide(grid.N()),
      change(std::make_shared<const Erosion::ChangeField>(grid, std::move(changeUnits))) {}

UnitPlanet::PlanetRec ErosionMarks::Unturned(UnitPlanet::PlanetRec p) {
  p.Drehung = p.Neigung = p.Schwenkung = 0.0;
  return p;
}

// The stored record lost its angles in the constructor, so the argument must lose them too: a
// result made at Drehung 10 still fits the same planet at Drehung 40.
bool ErosionMarks::Fits(const UnitPlanet::PlanetRec& p) const { return Unturned(p) == planet; }

double ErosionMarks::At(const UnitPlanet::Vector3D& direction) const {
  return change->At(direction);
}

void RelightEroded(QImage& image, const UnitPlanet::PlanetRec& planet, double extent,
                   const ErosionMarks& marks, const UnitPlanet::ViewCache& cache,
                   const Exec::Execution& exec) {
  const int w = image.width(), h = image.height();
  if (w <= 0 || h <= 0) return;
  const UnitPlanet::LightSetup light = UnitPlanet::MakeLight(planet, extent);
  // The normal scale of the shading passes
  const double s = 0.001 * extent / 24000.0;
  // Detached here, once, not by the rows' threads
  uchar* const bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  // A call writes row y alone and takes the row below from the cache, not from the picture, so the
  // rows may run in any order.
  Exec::ParallelRows(exec, h, w, [&](int y) {
    // The eroded height of a cell of the picture, none off the disc
    auto eroded = [&](int row, int column) -> std::optional<double> {
      const std::optional<double> height = cache.HeightAt(row, column);
      UnitPlanet::Vector3D d;
      // With no surface point the height goes back unchanged, so there is a value wherever the
      // cache has one. The dereferences of here, r and b further down rest on this.
      if (!height || !UnitPlanet::PickSurfacePoint(w, h, planet, extent, column, row, d))
        return height;
      return *height + marks.At(d);
    };
    auto* line = reinterpret_cast<std::uint32_t*>(bits + y * stride);
    for (int x = 0; x < w; ++x) {
      const std::optional<double> height = cache.HeightAt(y, x);
      // The original height decides what is sea, as it did when the pixel was drawn; land that the
      // erosion lowers is still relit as land.
      if (!height || UnitPlanet::IsSea(planet, *height)) continue;
      const std::optional<double> right = cache.HeightAt(y, x + 1);
      const std::optional<double> below = cache.HeightAt(y + 1, x);
      if (!right || !below) continue;  // the rim: drawn flat, left so
      UnitPlanet::Vector3D d;
      if (!UnitPlanet::PickSurfacePoint(w, h, planet, extent, x, y, d)) continue;
      const std::optional<double> here = eroded(y, x), r = eroded(y, x + 1), b = eroded(y + 1, x);
      UnitPlanet::Vector3D before = UnitPlanet::SlopeNormal(*below, *right, *height, s);
      UnitPlanet::Vector3D after = UnitPlanet::SlopeNormal(*b, *r, *here, s);
      UnitPlanet::NormalizeVector(before);
      UnitPlanet::NormalizeVector(after);
      const double drawnWith = UnitPlanet::Intensity(light, planet, d, before);
      // Guards the division below; written as a negation so that a NaN is skipped as well.
      if (!(drawnWith > 0.0)) continue;
      // Both lights are taken at the same point d, so only the normal differs. With 0.5 before and
      // 0.6 after the ratio is 1.2, and a channel of 100 becomes 120.
      const double ratio = UnitPlanet::Intensity(light, planet, d, after) / drawnWith;
      const std::uint32_t p = line[x];
      auto channel = [&](int shift) {
        const double c = static_cast<double>((p >> shift) & 0xFFu) * ratio;
        return static_cast<std::uint32_t>(Numerics::RoundClampedByte(c)) << shift;
      };
      line[x] = channel(16) | channel(8) | channel(0);
    }
  });
}

namespace {

std::shared_ptr<const ErosionMarks> MakeErosion(const UnitPlanet::PlanetRec& planet,
                                                const Exec::Execution& exec, int n,
                                                const Exec::RowControl& control) {
  const UnitPlanet::ErosionRec& e = planet.Erosion;
  if (e.steps <= 0) {
    throw std::invalid_argument(
        QCoreApplication::translate("ErosionWork", "the erosion is off (0 steps)").toStdString());
  }
  const std::size_t needed = Water::DrainageBytes(n) + Erosion::ErosionBytes(n);
  const std::optional<std::size_t> available = Water::AvailableMemory();
  // Refused before the grid and the heights are made. When the free memory is unknown the work
  // goes ahead unchecked.
  if (available && needed > *available)
    throw std::runtime_error(
        QCoreApplication::translate("ErosionWork",
                                    "the erosion needs %1 MB of memory, %2 MB are free")
            .arg(needed >> 20)
            .arg(*available >> 20)
            .toStdString());
  const Erosion::ErosionOptions o = Maps::ErosionOptionsOf(e);
  const Water::CubeSphere grid(n, planet.Radius);
  Erosion::Validate(o, grid);  // the reason names the option and its range
  const Water::PlanetHeights terrain(planet, n, exec);
  // The total must match the two Next calls that follow: with n = 256, 1536 rows for reading the
  // ground, then the rows of the erosion's steps.
  Exec::RowPasses passes(&control, 6LL * n + Erosion::ProgressRows(n, o.steps));
  Water::Ground ground = Water::ReadGround(grid, terrain, exec, passes.Next(6 * n));
  const int rows = static_cast<int>(Erosion::ProgressRows(n, o.steps));
  Erosion::Eroded eroded = Erosion::Erode(grid, std::move(ground), exec, o, passes.Next(rows));
  // In the heights' units: metres over the planet's default range, as the maps take it
  const Terrain::ReliefRange range = Terrain::DefaultReliefRange(planet);
  const auto span = static_cast<float>(range.high - range.low);
  // Metres to heights' units, so that At can be added to a cached height: over a span of 20000 m a
  // change of -100 m becomes -0.005.
  for (float& c : eroded.changeM) c /= span;
  return std::make_shared<const ErosionMarks>(planet, grid, std::move(eroded.changeM));
}

}  // namespace

ErosionWork::ErosionWork() : PlanetWork<ErosionMarks>(MakeErosion, ErosionMarks::WindowGrid) {}
