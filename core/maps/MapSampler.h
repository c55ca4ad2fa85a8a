// The cells of a whole-planet map (MapRequest.h): its heights, colours,
// masks or normals, a band of rows of a part at a time, the rows in parallel
// on the execution's threads. Every cell is a function of its place alone.
#pragma once

#include <atomic>
#include <memory>
#include <cstdint>
#include <memory>
#include <optional>

#include "exec/Execution.h"
#include "formats/RasterWriter.h"
#include "maps/MapColor.h"
#include "maps/MapGeometry.h"
#include "maps/MapMasks.h"
#include "maps/MapNormals.h"
#include "maps/MapKinds.h"
#include "maps/MapRequest.h"
#include "planet/UnitPlanet.h"
#include "terrain/MapHeights.h"
#include "climate/Climate.h"
#include "water/Channels.h"
#include "erosion/ChangeField.h"
#include "erosion/Erosion.h"
#include "water/CubeSphere.h"
#include "water/Drainage.h"

namespace Maps {

// Maps with water: the least upstream area of a river, km^2 (the request's,
// or the drainage's default for its grid).
double WaterMinAreaKm2(const UnitPlanet::PlanetRec& planet, const MapRequest& request);

// A planet's drainage on its grid, as the samplers of one run share it.
struct MapDrainage {
  Water::CubeSphere grid;
  Water::Drainage drainage;
};

// The erosion's options of a map's request (defined with the map's options).
Erosion::ErosionOptions ErosionOptionsOf(const MapErosion& erosion);
// The climate's options of a map's request.
Climate::ClimateOptions ClimateOptionsOf(const MapClimate& climate);

// The cells of a map: its heights, its colours, or its masks.
class MapSampler {
 public:
  // Measures the heights' ranges (MapHeights) on the threads of `exec` and
  // prepares what the kind needs (a flow map: the planet's drainage). The
  // preparation stops at `cancel` (optional; Exec::Cancelled) as the bands'
  // rows do. With `passes` (optional; its control's cancel then stops the
  // preparation) the preparation takes its first PrepareRows(request) rows,
  // rising through the drainage, the erosion and the climate as they are
  // made, and counts what it had nothing to do for (a drainage given or
  // read from its file) at once.
  // With water, `drainage` (when given) is the planet's drainage on the
  // request's grid and runoff, made before (another sampler's, or read);
  // otherwise the sampler makes it (std::invalid_argument for one of another
  // grid or runoff). With erosion, `erosion` (when given) is the change of
  // the ground of another sampler of the same planet, grid and erosion
  // (ErosionChange), and `drainage` then that sampler's drainage.
  MapSampler(const MapRequest& request, const UnitPlanet::PlanetRec& planet,
             const Exec::Execution& exec, const std::atomic<bool>* cancel = nullptr,
             std::shared_ptr<const MapDrainage> drainage = nullptr,
             std::shared_ptr<const Erosion::ChangeField> erosion = nullptr,
             Exec::RowPasses* passes = nullptr);
  ~MapSampler();
  MapSampler(const MapSampler&) = delete;
  MapSampler& operator=(const MapSampler&) = delete;

  // With water: the drainage it carves (null without water).
  const std::shared_ptr<const MapDrainage>& Drainage() const { return water_; }
  // With erosion: the change of the ground (in the heights' units), else null.
  const std::shared_ptr<const Erosion::ChangeField>& ErosionChange() const { return erosion_; }

  int Octaves() const { return heights_.Octaves(); }
  const Terrain::MapHeights& Heights() const { return heights_; }

  // The rows that the loops of Fill (or FillMask) count in progress for the
  // whole part, filled band by band as the raster writer hands the bands
  // (Raster::BandRows rows each, the last one shorter).
  static long long PartRows(const MapRequest& request, const MapPart& part);
  // The rows that the preparation of a sampler of `request` counts in
  // progress: the drainage's, the erosion's and the climate's passes over
  // the grid's face rows where the request needs them, 0 for maps that need
  // none. A map's progress is its PrepareRows and its parts' PartRows.
  static long long PrepareRows(const MapRequest& request);

  // Fills the band (rows band.firstRow .. of the part, band.width the part's
  // width) with heights 0..1, colour bytes or normals (band.rgb or
  // band.rgb16), the rows in parallel. `passes`
  // (optional) takes its loops. Throws Exec::Cancelled when cancelled.
  // Masks: every mask into band.values (as the GeoTIFF's named bands).
  void Fill(const MapPart& part, Raster::RowBand& band, Exec::RowPasses* passes = nullptr) const;
  // Masks: mask `mask` (an index of MaskNames) as PNG levels 0..1 into
  // band.heights and, when band.rgb is given, the albedo colours of the
  // same cells into it (the colour map of the same seed, in one pass).
  void FillMask(const MapPart& part, Raster::RowBand& band, int mask,
                Exec::RowPasses* passes = nullptr) const;

  // A relief map's pixel of any unit direction, as Fill makes it for a cell
  // of that direction (MapColor.h).
  UnitPlanet::PixelRGB ReliefPixelAt(const Vector3D& direction) const;

  // A normal map's normal (-1..1, before encoding) of a unit direction on
  // grid `face` (cube maps), as Fill makes it for a cell of that direction.
  Vector3D NormalAt(const Vector3D& direction, CubeFace face = CubeFace::PosX) const;

  struct Band;
  // The kinds' samplers (MapKinds.cpp names them for each kind, MapKindParts.h
  // defines a Band): the band's
  // cells of heights 0..1, of normals, of colours (lit relief or albedo) and
  // of masks (the albedo's decisions).
  void PrepareMasks();
  void PrepareNormals();
  // Flow: the drainage of the planet on its grid (request.grid), once.
  void PrepareFlow();
  // With water: the drainage's channels (null without water).
  const Water::Channels* WaterChannels() const { return channels_ ? &*channels_ : nullptr; }
  // Erosion (request.erosion.steps above 0): the change of the ground on the
  // grid of request.grid, added to every height the map takes, and with
  // water the drainage of the eroded ground (the erosion's last re-routing).
  void PrepareErosion();
  void FillFlow(const Band& b) const;
  // Temperature, precipitation: the planet's climate on its grid
  // (request.grid, the drainage's), once; of the eroded ground with erosion.
  void PrepareClimate();
  void FillTemperature(const Band& b) const;
  void FillPrecipitation(const Band& b) const;
  void FillBiome(const Band& b) const;
  void FillHeights(const Band& b) const;
  void FillNormals(const Band& b) const;
  void FillColors(const Band& b) const;
  void FillAlbedo(const Band& b) const;
#ifdef VENDROLA_CONSTANT_KIND
  void FillConstant(const Band& b) const;
#endif
 private:
  struct ReliefScratch;
  // The map's heights (0..1) of n unit directions: the planet's, plus the
  // erosion's change where there is one.
  void Heights(const double* x, const double* y, const double* z, double* h, std::size_t n,
               Terrain::MapHeights::Scratch& scratch) const;
  // The rows of the loops for a band of `rows` rows.
  static long long LoopRows(const MapRequest& request, int rows);
  void FillCells(const MapPart& part, Raster::RowBand& band, int mask,
                 Exec::RowPasses* passes) const;
  // The band's cells from one value per cell of a cube-sphere grid: the
  // value of the grid's cell that holds each map cell's direction.
  void FillFromGrid(const Band& b, const Water::CubeSphere& grid,
                    const std::vector<float>& values) const;
  // The heights of n unit directions and of the points around each
  // (MapShading::PointsAround) into scratch.h: the directions' first, then
  // those east, west, north, south of them, n each.
  void AroundHeights(const double* x, const double* y, const double* z, std::size_t n,
                     ReliefScratch& scratch) const;
  // The relief pixels of n unit directions into rgb (3 bytes each).
  void ReliefPixels(const double* x, const double* y, const double* z, std::size_t n,
                    std::uint8_t* rgb, ReliefScratch& scratch) const;
  // The normals (-1..1) of n unit directions on grid `face` into xyz (3 each).
  void Normals(const double* x, const double* y, const double* z, std::size_t n, CubeFace face,
               double* xyz, ReliefScratch& scratch) const;

  // The drainage of the planet on the request's grid (of the eroded ground
  // with erosion), refused before it is allocated when the memory would not
  // hold it.
  std::shared_ptr<const MapDrainage> MakeDrainage();
  // The control of a step of the preparation counted as `rows` rows: the
  // passes' share, or `own` holding the cancel flag alone.
  const Exec::RowControl* PrepareControl(long long rows, Exec::RowControl& own);

 public:
  // With water: the heights h[0..n) (0..1) of directions (x, y, z)[0..n)
  // carved and flattened; water[i] (when given) 1 in a lake, 2 in a river,
  // else 0. Without water nothing changes.
  void AddWater(const double* x, const double* y, const double* z, std::size_t n, double* h,
                std::uint8_t* water = nullptr) const;
  // With erosion: the erosion's change added to the heights h[0..n) (0..1)
  // of directions (x, y, z)[0..n). Without erosion nothing changes.
  void AddErosion(const double* x, const double* y, const double* z, std::size_t n,
                  double* h) const;

 private:
  MapRequest request_;
  UnitPlanet::PlanetRec planet_;
  Exec::Execution exec_;
  Terrain::MapHeights heights_;
  MapShading shading_;
  std::optional<MaskScale> masks_;
  std::optional<NormalSlopes> slopes_;  // normal maps
  // Flow maps: the drainage's grid and each of its cells' upstream area
  // (km^2, 0 on the sea) as the map holds it
  const std::atomic<bool>* cancel_;  // of the preparation only
  Exec::RowPasses* preparePasses_ = nullptr;  // while the constructor runs
  long long preparedRows_ = 0;                // of PrepareRows, taken so far
  std::optional<Water::CubeSphere> flowGrid_;
  std::vector<float> flowArea_;
  // Climate maps and the biome palette: the grid and the climate of its cells
  std::optional<Water::CubeSphere> climateGrid_;
  Climate::ClimateField climate_;
  std::vector<float> biomes_;  // the classes as values of a band
  // The biome palette: each grid cell's land biome, its colour for the land
  class BiomeColors;
  std::unique_ptr<const BiomeColors> biomeColors_;
  // Maps with water: the drainage, its channels, and the heights' metres
  // as the drainage reads them: (h - waterSea_) * waterSpan_
  std::shared_ptr<const MapDrainage> water_;
  std::optional<Water::Channels> channels_;
  double waterSpan_ = 1.0, waterSea_ = 0.0;
  std::shared_ptr<const Erosion::ChangeField> erosion_;  // in the heights' units
  std::shared_ptr<const MapDrainage> erodedDrainage_;  // with water and erosion
  // With erosion and a climate: the eroded ground, for the climate (and
  // with the climate's runoff for the drainage)
  std::optional<Water::Ground> erodedGround_;
};

}  // namespace Maps
