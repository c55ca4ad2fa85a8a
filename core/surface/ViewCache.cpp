/*
 * Keeps the surface of one view between calls, so that a new call redoes only the stages whose
 * inputs changed. A plan compares the keys stored with the grid, the layers' raw values and the
 * finished heights against the planet and extent asked for. Preparing then runs the stages that
 * the plan names, in the order resize, projection and noise, combination and scaling. A stage's
 * key is dropped before its data is rewritten and stored again only after the work succeeds, which
 * also decides whether a height can be looked up.
 */
#include "surface/ViewCache.h"

#include <bit>

#include "planet/LandscapeType.h"
#include "surface/HeightPasses.h"

namespace UnitPlanet {

ViewCache::ViewCache() = default;
ViewCache::~ViewCache() = default;

std::size_t ViewCache::BufferBytes() const {
  if (!grid) return 0;
  // Counts the spare row and column too: last indices 99 and 99 give 101 * 101 = 10201 cells.
  const std::size_t cells = static_cast<std::size_t>(grid->GridMaxY() + 2) *
                            static_cast<std::size_t>(grid->Stride());
  std::size_t bytes = cells * sizeof(SurfaceCell) + spans.capacity() * sizeof(RowSpan);
  const std::size_t buffer = BufferSize(*grid) * sizeof(double);
  for (const Layer& layer : layers) bytes += layer.raw ? buffer : 0;
  return bytes + (running ? buffer : 0);
}

// heightsOctaves keeps its old value, which does no harm because MakePlan reads it only once
// heightsOf is set. The layersComputed counter runs on.
void ViewCache::Clear() {
  grid.reset();
  std::vector<RowSpan>().swap(spans);  // its storage too
  projected.reset();
  for (Layer& layer : layers) layer = Layer{};
  running = {};
  heightsOf.reset();
}

std::optional<double> ViewCache::HeightAt(int row, int column) const {
  // A Prepare that failed midway has left one of these keys empty, so half-written heights are
  // never returned.
  if (!grid || !projected || !heightsOf) return std::nullopt;
  if (row < 0 || column < 0 || row > grid->GridMaxY() || column > grid->GridMaxX())
    return std::nullopt;
  const double h = (*grid)(row, column).Height;
  if (h == OutsideHeight) return std::nullopt;
  return h;
}

// What PrepareSurface(cache, ...) finds in a cache for a view, and does to it.
struct ViewCacheAccess {
  using GeometryKey = ViewCache::GeometryKey;
  using NoiseKey = ViewCache::NoiseKey;

  // Bitwise comparison also tells 0.0 from -0.0; that costs at most a needless recomputation,
  // never a stale result.
  static std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

  static GeometryKey Geometry(const PlanetRec& planet, int maxX, int maxY, double extent) {
    return GeometryKey{maxX,
                       maxY,
                       Bits(extent),
                       Bits(planet.Radius),
                       Bits(planet.Drehung),
                       Bits(planet.Neigung),
                       Bits(planet.Schwenkung)};
  }

  // What a layer's raw values depend on besides the projection.
  static NoiseKey Noise(const NoiseRec& layer, int octaves) {
    // The types 0 and 1 (and the types without noise) never read Offset
    const bool offsetRead = ReadsOffset(layer.Typ);
    // Gamma, the cuts, Invertieren, Anteil and Verknuepfung are absent because they act only when
    // layers are combined: changing Gamma keeps the raw values. An Offset that is not read enters
    // as 0, so changing it keeps them too, though SameLayers still asks for a new combination.
    return NoiseKey{layer.Seed,          layer.Typ,         octaves,
                    Bits(layer.Anstieg), offsetRead ? Bits(layer.Offset) : 0,
                    Bits(layer.FracDim)};
  }

  // The fields of the heights: every field of the present layers; an absent
  // layer counts only as absent.
  static std::array<NoiseRec, LayerCount> HeightsOf(const PlanetRec& planet) {
    std::array<NoiseRec, LayerCount> layers{};
    for (int k = 0; k < LayerCount; ++k) {
      if (planet.Layers[static_cast<std::size_t>(k)].vorhanden) {
        layers[static_cast<std::size_t>(k)] = planet.Layers[static_cast<std::size_t>(k)];
      }
    }
    return layers;
  }

  // NaN fields never compare equal as doubles: compare the bits.
  static bool SameLayers(const std::array<NoiseRec, LayerCount>& a,
                         const std::array<NoiseRec, LayerCount>& b) {
    for (std::size_t k = 0; k < a.size(); ++k) {
      const NoiseRec& x = a[k];
      const NoiseRec& y = b[k];
      // A field added to NoiseRec that influences the heights must be compared here as well, or
      // changing it would leave the old heights in place.
      const bool same =
          x.vorhanden == y.vorhanden && Bits(x.Anteil) == Bits(y.Anteil) &&
          x.Verknuepfung == y.Verknuepfung && x.Typ == y.Typ && x.Seed == y.Seed &&
          Bits(x.Anstieg) == Bits(y.Anstieg) && Bits(x.Offset) == Bits(y.Offset) &&
          Bits(x.FracDim) == Bits(y.FracDim) && Bits(x.Gamma) == Bits(y.Gamma) &&
          x.Invertieren == y.Invertieren && Bits(x.SchnittO) == Bits(y.SchnittO) &&
          Bits(x.SchnittU) == Bits(y.SchnittU);
      if (!same) return false;
    }
    return true;
  }

  using Plan = CachedSurfacePlan;

  // Only reads the cache. Each stage forces the later ones: a new size forces projection,
  // projection forces the noise of every present layer, and either forces combination.
  static Plan MakePlan(const ViewCache& cache, const PlanetRec& planet, int maxX, int maxY,
                       double extent) {
    Plan plan;
    plan.gridMaxX = maxX;
    plan.gridMaxY = maxY;
    plan.extent = extent;
    plan.regrid = !cache.grid || cache.grid->GridMaxX() != maxX || cache.grid->GridMaxY() != maxY;
    // An empty key compares unequal to any value, so a projection that was dropped or never
    // finished is made again.
    plan.project = plan.regrid || cache.projected != Geometry(planet, maxX, maxY, extent);
    const int octaves = OctaveCount(extent);
    for (std::size_t k = 0; k < plan.compute.size(); ++k) {
      const NoiseRec& layer = planet.Layers[k];
      // Raw values belong to the directions they were sampled at, so a new projection invalidates
      // them even when the layer's own key still matches.
      plan.compute[k] = layer.vorhanden && (plan.project || !cache.layers[k].raw ||
                                            cache.layers[k].key != Noise(layer, octaves));
    }
    // Projection sets the visible heights back to 0.0, so it needs a combination even with no
    // layer present. Removing a layer needs no evaluation, but HeightsOf then differs and the
    // remaining layers are combined again.
    plan.combine = plan.Evaluate() || !cache.heightsOf || cache.heightsOctaves != octaves ||
                   !SameLayers(*cache.heightsOf, HeightsOf(planet));
    return plan;
  }

  // The plan must have been made for this planet and the cache's present state: the keys stored
  // below come from `planet`, while the work done follows the plan. Takes one loop from `passes`
  // for the evaluation and two for the combination, so none for an unchanged view.
  static CachedSurface Prepare(ViewCache& cache, const Plan& plan, const PlanetRec& planet,
                               const Exec::Execution& exec, Exec::RowPasses* passes) {
    const int maxX = plan.gridMaxX, maxY = plan.gridMaxY;
    const double extent = plan.extent;
    // Checked before anything is cleared, so bad indices throw with the cache still intact.
    CheckGridIndices(maxX, maxY, "surface grid");
    const int octaves = OctaveCount(extent);
    if (plan.regrid) {
      // Another size: every buffer goes before the new ones are made
      cache.Clear();
      // Leaving the rows uncleared relies on regrid implying project: the evaluation below then
      // clears each row as it projects it.
      cache.grid.emplace(maxX, maxY, SurfaceGrid::RowsUncleared{});
      cache.spans.assign(static_cast<std::size_t>(maxY) + 1, RowSpan{0, -1});
    }
    SurfaceGrid& grid = *cache.grid;
    const std::size_t bufferSize = BufferSize(grid);
    // Clear drops all buffers along with the grid, so one that is still here already fits the
    // present size.
    if (!cache.running) cache.running = Exec::LargeArray<double>(bufferSize);

    // What is about to change is marked unknown first, so that a failure
    // midway leaves nothing that looks complete
    if (plan.combine) cache.heightsOf.reset();
    if (plan.project) cache.projected.reset();
    std::vector<LayerPass> layers;
    for (std::size_t k = 0; k < cache.layers.size(); ++k) {
      ViewCache::Layer& kept = cache.layers[k];
      const NoiseRec& layer = planet.Layers[k];
      if (!layer.vorhanden) {
        kept = ViewCache::Layer{};  // one buffer per present layer
        continue;
      }
      if (plan.compute[k]) {
        // Without its key the layer is planned for computation again if the allocation or the
        // evaluation throws.
        kept.key.reset();
        if (!kept.raw) kept.raw = Exec::LargeArray<double>(bufferSize);
      }
      // For a layer that is not recomputed, the kept lo and hi supply the range of its stored
      // values; for the others they are replaced after the evaluation.
      layers.push_back(LayerPass{&layer, kept.raw.get(), plan.compute[k], kept.lo, kept.hi});
    }

    if (plan.Evaluate()) {
      const SphereProjection projection(grid, planet, extent, exec);
      // Each row is cleared as it is projected: a new grid is uncleared, and one
      // projected before keeps directions off the new disc
      EvaluateLayers(grid, cache.spans, plan.project ? &projection : nullptr, true,
                     layers, octaves, exec, passes != nullptr ? passes->Next() : nullptr);
      cache.projected = Geometry(planet, maxX, maxY, extent);
      // `layers` holds present layers only, so its index lags behind k: with layer 0 absent and
      // layer 1 present, layer 1's pass is layers[0].
      std::size_t next = 0;
      for (std::size_t k = 0; k < cache.layers.size(); ++k) {
        if (!planet.Layers[k].vorhanden) continue;
        const LayerPass& pass = layers[next++];
        if (!pass.compute) continue;
        ViewCache::Layer& kept = cache.layers[k];
        kept.key = Noise(planet.Layers[k], octaves);
        kept.lo = pass.lo;
        kept.hi = pass.hi;
        ++cache.layersComputed;
      }
    }
    if (plan.combine) {
      auto next = [&] { return passes != nullptr ? passes->Next() : nullptr; };
      // The cache's grid is one projected, its spans exact
      RunningHeights running(cache.running.get(), true);
      running.Combine(grid, cache.spans, layers, exec, next());
      running.Scale(grid, cache.spans, exec, next());
      // Set only after the scaling, so HeightAt gives no answer while the heights are still
      // unscaled.
      cache.heightsOf = HeightsOf(planet);
      cache.heightsOctaves = octaves;
    }
    return CachedSurface{grid, cache.spans};
  }
};

bool CachedSurfacePlan::Evaluate() const {
  if (project) return true;
  for (bool c : compute) {
    if (c) return true;
  }
  return false;
}

// Leaves the cache unchanged, so a caller can learn what work lies ahead before starting it.
CachedSurfacePlan PlanCachedSurface(const ViewCache& cache, const PlanetRec& planet, int gridMaxX,
                                    int gridMaxY, double extent) {
  return ViewCacheAccess::MakePlan(cache, planet, gridMaxX, gridMaxY, extent);
}

CachedSurface PrepareSurface(ViewCache& cache, const PlanetRec& planet, int gridMaxX,
                             int gridMaxY, double extent, const Exec::Execution& exec,
                             Exec::RowPasses* passes) {
  return ViewCacheAccess::Prepare(
      cache, ViewCacheAccess::MakePlan(cache, planet, gridMaxX, gridMaxY, extent), planet, exec,
      passes);
}

// For a plan made beforehand; nothing may change the cache or the planet between planning and this
// call.
CachedSurface PrepareSurface(ViewCache& cache, const CachedSurfacePlan& plan,
                             const PlanetRec& planet, const Exec::Execution& exec,
                             Exec::RowPasses* passes) {
  return ViewCacheAccess::Prepare(cache, plan, planet, exec, passes);
}

}  // namespace UnitPlanet
