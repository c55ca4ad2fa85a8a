/*
 * Turns a map request into cells: given the directions of a band's rows, it computes heights,
 * colours, normals, masks or climate values. The constructor does the expensive whole-planet steps
 * in a fixed order (erosion, the kind's own preparation, climate, drainage), because later steps
 * read the ground, climate or drainage left by earlier ones. After that the const Fill methods
 * work through FillCells, which picks the kind's fill function from a table and runs it over the
 * rows in parallel, with a scratch per worker. Heights are built in layers: noise, then the
 * erosion's change, then rivers and lakes. Progress is promised in rows beforehand, so the row
 * counts here must match the loops.
 */
#include "maps/MapSampler.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <numbers>
#include <stdexcept>

#include "exec/ParallelRows.h"
#include "maps/MapKindParts.h"
#include "planet/Numerics.h"
#include "formats/PlanetFile.h"
#include "erosion/Erosion.h"
#include "terrain/Relief.h"
#include "water/Drainage.h"
#include "water/DrainageFile.h"
#include "water/HeightSource.h"
#include "water/WaterVectors.h"

namespace Maps {

using namespace UnitPlanet;
using namespace Terrain;

namespace {

// The key of a grid's cells in CellDraws.
int GridKey(const MapRequest& r, CubeFace face) {
  // Adding one keeps a face whose enum value is 0 apart from the equirectangular grid, which has
  // key 0.
  return r.projection == Projection::Cube ? static_cast<int>(face) + 1 : 0;
}

}  // namespace

// The biome palette's land: the colour of the land biome of the grid's cell
// that holds a direction, whether the grid calls that cell sea or land (the
// map's coast is the map's own)
class MapSampler::BiomeColors final : public LandColors {
 public:
  // Keeps a reference to the grid, which must outlive this object, but reads the climate only
  // here. Later changes to the climate do not reach the colours.
  BiomeColors(const Water::CubeSphere& grid, const Climate::ClimateField& climate)
      : grid_(grid), biome_(climate.biome.size()) {
    // The biome is worked out again from temperature and rain with LandBiome instead of being
    // copied from climate.biome, so that a grid cell counted as sea still has a land colour for
    // the map's shore cells that fall in it.
    for (std::size_t i = 0; i < biome_.size(); ++i) {
      biome_[i] = static_cast<std::uint8_t>(
          Climate::LandBiome(climate.temperatureC[i], climate.precipitationMm[i]));
    }
    // Colours are stored by the biome's enum value, not by the order of the table, and scaled from
    // bytes to 0..1: a byte of 51 becomes 0.2.
    for (const Climate::BiomeInfo& b : Climate::BiomeInfos) {
      colors_[static_cast<std::size_t>(b.biome)] = ColorRGB{b.r / 255.0, b.g / 255.0, b.b / 255.0};
    }
  }
  // Takes the one cell that holds the direction, without blending, so the edges between colours
  // follow the grid's cells. Called for single map cells, hence the two plain table lookups.
  ColorRGB LandColor(const Vector3D& d) const override { return colors_[biome_[grid_.CellAt(d)]]; }

 private:
  const Water::CubeSphere& grid_;
  std::vector<std::uint8_t> biome_;
  std::array<ColorRGB, Climate::BiomeCount> colors_{};
};

// Makes everything the fills need before returning. A drainage or erosion field handed in replaces
// the one that would be computed here; the erosion field is dropped when the request has no
// erosion steps, so AddErosion then does nothing.
MapSampler::MapSampler(const MapRequest& request, const PlanetRec& planet,
                       const Exec::Execution& exec, const std::atomic<bool>* cancel,
                       std::shared_ptr<const MapDrainage> drainage,
                       std::shared_ptr<const Erosion::ChangeField> erosion,
                       Exec::RowPasses* passes)
    : request_(request),
      planet_(planet),
      exec_(exec),
      heights_(planet, MapOctaves(planet, request), exec),
      shading_(planet, EquivalentExtent(planet, request),
               2.0 * std::numbers::pi / EquatorCells(request), request.seed, request.seaFloor),
      cancel_(cancel),
      preparePasses_(passes),
      erosion_(request.erosion.steps > 0 ? std::move(erosion) : nullptr) {
  // Must come first: it leaves the eroded ground and drainage that PrepareClimate and MakeDrainage
  // look for below.
  if (request.erosion.steps > 0 && !erosion_) PrepareErosion();
  // The kind's table entry holds a pointer to a member function, null for a kind that needs no
  // preparation of its own.
  if (const auto prepare = KindEntry(request.kind).parts->prepare) (this->*prepare)();
  // The colours of colour maps and of the masks map's albedo (a globe's
  // textures)
  if ((request.kind == Kind::Color || request.kind == Kind::Masks) &&
      request.palette == ColorPalette::Biome) {
    // Does nothing when the climate is already made. The grid and climate_ must be filled before
    // BiomeColors reads them on the next line.
    PrepareClimate();
    biomeColors_ = std::make_unique<const BiomeColors>(*climateGrid_, climate_);
    shading_.SetLandColors(biomeColors_.get());
  }
  if (request.water) {
    if (request.climateRunoff && !drainage) PrepareClimate();  // the drainage's runoff
    // The comparison of the runoff is exact, so a shared drainage must have been made with the
    // very same number as the request's, not one rounded on the way.
    if (drainage && (drainage->grid.N() != request.grid ||
                     drainage->drainage.runoffMmPerYear != request.runoff)) {
      throw std::invalid_argument("a drainage of another grid or runoff than the map's");
    }
    // MakeDrainage reads climate_ when the runoff comes from the climate, which is why the climate
    // is prepared above.
    water_ = drainage ? std::move(drainage) : MakeDrainage();
    channels_.emplace(water_->grid, water_->drainage, WaterMinAreaKm2(planet_, request_),
                      2.0 * std::numbers::pi / EquatorCells(request_));
    // AddWater uses these to go between the heights' units and metres above the sea. With a span
    // of 20000 m and the sea at 0.5, a height of 0.6 is about 2000 m.
    const ReliefRange range = DefaultReliefRange(planet_);
    waterSpan_ = range.high - range.low;
    waterSea_ = SeaLevelHeight(planet_);
  }
  // The steps that had nothing to do, counted at once
  if (preparePasses_) preparePasses_->Skip(PrepareRows(request_) - preparedRows_);
  // The progress is used during construction alone; PrepareControl falls back to a plain cancel
  // control once this is null.
  preparePasses_ = nullptr;
}

namespace {

// The rows of a preparation's steps, as each counts its own progress: a
// drainage reads the ground (unless it drains the eroded ground) and passes
// over the grid's face rows twice more (the descent, the areas); the
// erosion reads the ground first; the climate reads it (unless eroded)
// before its sweeps
long long DrainageRows(int n, bool readsGround) { return (readsGround ? 18LL : 12LL) * n; }
// The two terms are the two shares that PrepareErosion claims: six faces of grid rows to read the
// ground, then the erosion's own rows.
long long ErosionRows(const MapRequest& r) {
  return 6LL * r.grid + Erosion::ProgressRows(r.grid, r.erosion.steps);
}
// Counts passes over the 6 n face rows. For n = 1024 a pass is 6144 rows; reading the ground adds
// one pass to the one besides the sweeps.
long long ClimateRows(int n, bool readsGround) {
  return 6LL * n * ((readsGround ? 2 : 1) + Climate::Sweeps(n));
}

}  // namespace

// The total that a caller can promise before any work is done. Each branch mirrors the condition
// under which a Prepare method claims its share, so a change to either side must be made in both.
// The climate is counted once however many features ask for it, as PrepareClimate runs its work
// once.
long long MapSampler::PrepareRows(const MapRequest& r) {
  long long rows = 0;
  const bool eroded = r.erosion.steps > 0;
  if (eroded) rows += ErosionRows(r);
  // With erosion the water's drainage is the erosion's own, unless each
  // cell's climate runoff drains the eroded ground anew
  if (r.kind == Kind::Flow || (r.water && !eroded)) {
    rows += DrainageRows(r.grid, true);
  } else if (r.water && r.climateRunoff) {
    rows += DrainageRows(r.grid, false);
  }
  if (MakesClimate(r)) rows += ClimateRows(r.grid, !eroded);
  return rows;
}

// Gives a step the control it reports and cancels through. Without shared progress that is the
// caller's `own`, so `own` must live as long as the returned pointer is used.
const Exec::RowControl* MapSampler::PrepareControl(long long rows, Exec::RowControl& own) {
  if (preparePasses_ == nullptr) {
    own.cancel = cancel_;
    return &own;
  }
  // The sum lets the constructor tell how much of the promised total was never claimed, for
  // instance when a drainage was read from a file.
  preparedRows_ += rows;
  return preparePasses_->NextShare(rows);
}

// The map's erosion request is the erosion's options, defaults included
static_assert(Erosion::ErosionOptions{}.steps == MapErosion{}.steps &&
              Erosion::ErosionOptions{}.yearsPerStep == MapErosion{}.years &&
              Erosion::ErosionOptions{}.k == MapErosion{}.k &&
              Erosion::ErosionOptions{}.m == MapErosion{}.m &&
              Erosion::ErosionOptions{}.n == MapErosion{}.n &&
              Erosion::ErosionOptions{}.diffusion == MapErosion{}.diffusion &&
              Erosion::ErosionOptions{}.uplift == MapErosion{}.uplift);
// and the climate's
static_assert(Climate::ClimateOptions{}.lapseRateKPerKm == MapClimate{}.lapseRate &&
              Climate::ClimateOptions{}.tradeLimitDeg == MapClimate{}.tradeLimit &&
              Climate::ClimateOptions{}.polarFrontDeg == MapClimate{}.polarFront);

// Erodes the ground on the drainage's grid and keeps up to three results: the eroded ground for
// the climate, the drainage for the water, and the change of height that each map cell adds to its
// noise.
void MapSampler::PrepareErosion() {
  const Erosion::ErosionOptions o = ErosionOptionsOf(request_.erosion);
  const Water::CubeSphere grid(request_.grid, planet_.Radius);
  // Checked before the ground is read, so that bad options fail before the slow work starts.
  Erosion::Validate(o, grid);
  const Water::PlanetHeights terrain(planet_, request_.grid, exec_);
  Exec::RowControl own;
  Water::Ground ground =
      Water::ReadGround(grid, terrain, exec_, PrepareControl(6LL * request_.grid, own));
  Erosion::Eroded eroded = Erosion::Erode(
      grid, std::move(ground), exec_, o,
      PrepareControl(Erosion::ProgressRows(request_.grid, request_.erosion.steps), own));
  // A copy, taken before the drainage is moved away below; PrepareClimate and a drainage with
  // climate runoff read it.
  if (MakesClimate(request_)) {
    erodedGround_ = Water::Ground{eroded.drainage.metres, eroded.drainage.sea};
  }
  // The runoff only scales the discharge: the routing is the erosion's (a
  // runoff of each cell's climate drains the eroded ground anew)
  if (request_.water && !request_.climateRunoff) {
    // The drainage is relabelled with the request's runoff, and MakeDrainage then returns it as it
    // is, without computing or reading a file.
    eroded.drainage.runoffMmPerYear = request_.runoff;
    erodedDrainage_ =
        std::make_shared<const MapDrainage>(MapDrainage{grid, std::move(eroded.drainage)});
  }
  // In the heights' units: metres over the planet's default range
  const ReliefRange range = DefaultReliefRange(planet_);
  // Heights run over this span, so the change in metres is divided by it before it can be added to
  // them: -100 m over a span of 20000 m becomes -0.005.
  const auto span = static_cast<float>(range.high - range.low);
  for (float& c : eroded.changeM) c /= span;
  erosion_ = std::make_shared<const Erosion::ChangeField>(grid, std::move(eroded.changeM));
}

// The ground without rivers and lakes: noise plus erosion. Callers that want water call AddWater
// on the result afterwards, since the channels are cut into the eroded height.
void MapSampler::Heights(const double* x, const double* y, const double* z, double* h,
                         std::size_t n, MapHeights::Scratch& scratch) const {
  heights_.Heights(exec_, x, y, z, h, n, scratch);
  AddErosion(x, y, z, n, h);
}

// Looks the change up by direction, so maps and tiles of any size get the same change at the same
// place.
void MapSampler::AddErosion(const double* x, const double* y, const double* z, std::size_t n,
                            double* h) const {
  if (!erosion_) return;
  for (std::size_t i = 0; i < n; ++i) h[i] += erosion_->At(Vector3D{x[i], y[i], z[i]});
}

// A named area of 0 counts as named and is used; the grid's default applies only when the request
// gives none.
double WaterMinAreaKm2(const PlanetRec& planet, const MapRequest& r) {
  return r.minAreaKm2 ? *r.minAreaKm2
                      : Water::DefaultMinAreaKm2(Water::CubeSphere(r.grid, planet.Radius));
}

namespace {

// Refuses a grid whose `what` needs more memory than the system could give,
// before anything is allocated
void CheckGridMemory(const Water::CubeSphere& grid, std::size_t needed, const char* what) {
  // When the system's free memory cannot be told, the check is passed over and the work goes
  // ahead.
  const std::optional<std::size_t> available = Water::AvailableMemory();
  if (available && needed > *available) {
    // Shifting by 20 bits rounds down to whole MiB: 1610612736 bytes are shown as 1536.
    throw std::runtime_error("--grid " + std::to_string(grid.N()) + ": the " + what + " of " +
                             std::to_string(grid.CellCount()) + " cells needs about " +
                             std::to_string(needed >> 20) + " MiB of memory, and " +
                             std::to_string(*available >> 20) + " MiB are available");
  }
}

}  // namespace

// Tries the cheapest source first: the erosion's own drainage, then the request's file, then a new
// computation. The first two claim no progress rows; the constructor counts those as skipped.
std::shared_ptr<const MapDrainage> MapSampler::MakeDrainage() {
  if (erodedDrainage_) return erodedDrainage_;
  const Water::CubeSphere grid(request_.grid, planet_.Radius);
  CheckGridMemory(grid, Water::DrainageBytes(request_.grid), "drainage");
  // What a drainage file is bound to: the planet's text, written with a decimal point, the grid
  // and the runoff. The same key is used to read and to write.
  const Water::DrainageKey key{Water::PlanetKey(FormatPlanet(planet_, '.')), request_.grid,
                               request_.runoff};
  const std::string& file = request_.drainageFile;
  std::error_code error;
  // The form with an error code does not throw; if the path cannot be examined, the drainage is
  // computed as though there were no file.
  if (!file.empty() && std::filesystem::exists(file, error)) {
    return std::make_shared<const MapDrainage>(MapDrainage{grid, Water::ReadDrainageFile(file, key)});
  }
  const Water::PlanetHeights terrain(planet_, request_.grid, exec_);
  Exec::RowControl own;
  // Eroded ground is already in memory, so the share is then 12 rows per unit of grid instead of
  // 18, as PrepareRows counts it.
  const Exec::RowControl* control =
      PrepareControl(DrainageRows(request_.grid, !erodedGround_), own);
  Water::DrainageOptions options;
  options.runoffMmPerYear = request_.runoff;
  if (request_.climateRunoff) {
    // Each cell's runoff from the climate of the ground (as `water --runoff
    // climate`); no drainage file goes with it
    Climate::FeedDrainage(climate_, options);
    // The eroded ground is copied, since the computation consumes its ground and the member has to
    // stay whole.
    Water::Ground ground =
        erodedGround_ ? *erodedGround_ : Water::ReadGround(grid, terrain, exec_, control);
    return std::make_shared<const MapDrainage>(
        MapDrainage{grid, Water::ComputeDrainage(grid, std::move(ground), exec_, options, control)});
  }
  auto made = std::make_shared<const MapDrainage>(
      MapDrainage{grid, Water::ComputeDrainage(grid, terrain, exec_, options, control)});
  // Written only after the computation has finished, so a cancelled or failed one that throws
  // leaves no file from here.
  if (!file.empty()) Water::WriteDrainageFile(file, key, made->drainage);
  return made;
}

// Changes the heights h in place where a river or lake lies and, if `water` is given, marks each
// point 0 for none, 1 for lake, 2 for river. Without channels it returns at once and leaves
// `water` untouched, so callers must test channels_ before they read the marks.
void MapSampler::AddWater(const double* x, const double* y, const double* z, std::size_t n,
                          double* h, std::uint8_t* water) const {
  if (!channels_) return;
  // Quiet points are skipped below, so their marks have to be cleared here; the buffer may hold
  // those of an earlier row.
  if (water) std::fill_n(water, n, std::uint8_t{0});
  const Water::CubeSphere& grid = channels_->Grid();
  // A chunk at a time: the cells first, then whether each is quiet, so that
  // the lookups of the chunk's cells overlap instead of waiting one by one
  constexpr std::size_t Chunk = 64;
  std::array<Water::CellIndex, Chunk> home;
  std::array<bool, Chunk> quiet;
  // The last chunk may be short: 150 points go as 64, 64 and 22.
  for (std::size_t first = 0; first < n; first += Chunk) {
    const std::size_t count = std::min(Chunk, n - first);
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t i = first + k;
      home[k] = grid.CellAt(Vector3D{x[i], y[i], z[i]});
    }
    for (std::size_t k = 0; k < count; ++k) quiet[k] = channels_->Quiet(home[k]);
    for (std::size_t k = 0; k < count; ++k) {
      if (quiet[k]) continue;
      const std::size_t i = first + k;
      // The channels work in metres above the sea. Converting back can change the last bits of a
      // height, so h is written only when the channels really moved it.
      const double metres = (h[i] - waterSea_) * waterSpan_;
      const Water::WaterCell w = channels_->At(Vector3D{x[i], y[i], z[i]}, metres, home[k]);
      // The ground away from the water keeps its own bits
      if (w.metres != metres) h[i] = waterSea_ + w.metres / waterSpan_;
      // Lake wins where a point is both lake and river. FillAlbedo and the masks rely on these
      // numbers.
      if (water) water[i] = w.lake ? 1 : w.river ? 2 : 0;
    }
  }
}

// Defaulted here because BiomeColors is a complete type at this point, which destroying a
// unique_ptr to it requires.
MapSampler::~MapSampler() = default;

// FillAlbedo tests whether masks_ is set to choose between masks and plain colours, and FillMask
// refuses to run without it.
void MapSampler::PrepareMasks() {
  masks_.emplace(planet_, UnitsRange(planet_, request_.units), shading_.CellAngle());
}

void MapSampler::PrepareNormals() {
  // The radius is in kilometres and the slopes are taken in metres, hence the factor of 1000. The
  // angle is one cell at the equator: a cube face of 512 cells counts as 2048 around, about
  // 0.00307 radians.
  slopes_.emplace(UnitsRange(planet_, request_.units), planet_.Radius * 1000.0,
                  SeaLevelHeight(planet_), 2.0 * std::numbers::pi / EquatorCells(request_),
                  request_.exaggeration, request_.seaFloor);
}

// MapRequest.h states these limits as plain numbers; the build stops if they drift from the
// drainage's own.
static_assert(MinFlowGrid == Water::MinGrid && MaxFlowGrid == Water::MaxGrid);

void MapSampler::PrepareFlow() {
  flowGrid_.emplace(request_.grid, planet_.Radius);
  // Only the areas are copied out, as floats for FillFromGrid; the rest of the drainage is
  // released here unless something else shares it.
  const std::shared_ptr<const MapDrainage> drainage = MakeDrainage();
  flowArea_.assign(drainage->drainage.areaKm2.begin(), drainage->drainage.areaKm2.end());
}

void MapSampler::PrepareClimate() {
  // Several features can ask for the climate of one map. Returning here keeps it from being
  // computed, and its progress rows claimed, a second time.
  if (climateGrid_) return;
  climateGrid_.emplace(request_.grid, planet_.Radius);
  CheckGridMemory(*climateGrid_, Climate::ClimateBytes(request_.grid), "climate");
  Exec::RowControl own;
  const Climate::ClimateOptions options = ClimateOptionsOf(request_.climate);
  // Eroded ground already holds its heights, so the climate claims one pass less than when it
  // reads the planet's terrain itself.
  if (erodedGround_) {
    climate_ = Climate::ComputeClimate(*climateGrid_, *erodedGround_, planet_, exec_, options,
                                       PrepareControl(ClimateRows(request_.grid, false), own));
  } else {
    const Water::PlanetHeights terrain(planet_, request_.grid, exec_);
    climate_ = Climate::ComputeClimate(*climateGrid_, terrain, planet_, exec_, options,
                                       PrepareControl(ClimateRows(request_.grid, true), own));
  }
  // Biome numbers are kept as floats too, so that FillFromGrid can serve them like temperatures.
  if (request_.kind == Kind::Biome) biomes_.assign(climate_.biome.begin(), climate_.biome.end());
}

// Summed band by band because each albedo band computes one extra row: a part of two bands costs
// two extra rows, not one.
long long MapSampler::PartRows(const MapRequest& request, const MapPart& part) {
  long long total = 0;
  for (int first = 0; first < part.height; first += Raster::BandRows) {
    total += LoopRows(request, std::min(Raster::BandRows, part.height - first));
  }
  return total;
}

// Must equal the rows that the fills claim through Next. For an albedo band of 100 rows that is
// 101 of heights and 100 of pixels, 201 in all.
long long MapSampler::LoopRows(const MapRequest& r, int rows) {
  // Albedo: the heights of one row more (the lower neighbours), then the
  // pixels; the others: each row's heights and cells at once
  return KindEntry(r.kind).parts->albedo(r) ? 2LL * rows + 1 : rows;
}

// Per worker: the five points of each cell (the cell's direction, then
// the points around it: east, west, north, south) and their heights.
struct MapSampler::ReliefScratch {
  // Held as five blocks of n, one for each point, so point k of cell i is at k * n + i. With n =
  // 100 the west height of cell 7 is at 207.
  std::vector<double> x, y, z, h;
  std::vector<std::uint8_t> water;
  MapHeights::Scratch heights;
};

// Fills s with the heights, water included, of each cell and its four neighbours. The neighbours
// are computed for every cell rather than taken from adjoining map cells, so rows and tiles need
// nothing from each other.
void MapSampler::AroundHeights(const double* x, const double* y, const double* z, std::size_t n,
                               ReliefScratch& s) const {
  s.x.resize(5 * n);
  s.y.resize(5 * n);
  s.z.resize(5 * n);
  s.h.resize(5 * n);
  for (std::size_t i = 0; i < n; ++i) {
    const Vector3D d{x[i], y[i], z[i]};
    const MapShading::Around a = shading_.PointsAround(d);
    const Vector3D points[5] = {d, a.east, a.west, a.north, a.south};
    for (std::size_t k = 0; k < 5; ++k) {
      s.x[k * n + i] = points[k].x;
      s.y[k * n + i] = points[k].y;
      s.z[k * n + i] = points[k].z;
    }
  }
  // One call covers all five blocks, which works because the blocks lie one after another in the
  // same arrays.
  Heights(s.x.data(), s.y.data(), s.z.data(), s.h.data(), 5 * n, s.heights);
  // With water, the points' water too: the cells' own (the first n) paint them
  s.water.resize(5 * n);
  AddWater(s.x.data(), s.y.data(), s.z.data(), 5 * n, s.h.data(), s.water.data());
}

void MapSampler::ReliefPixels(const double* x, const double* y, const double* z, std::size_t n,
                              std::uint8_t* rgb, ReliefScratch& s) const {
  AroundHeights(x, y, z, n, s);
  for (std::size_t i = 0; i < n; ++i) {
    const Vector3D d{x[i], y[i], z[i]};
    // channels_ is tested first because s.water means nothing without it: AddWater leaves the
    // buffer as it was.
    const PixelRGB px = channels_ && s.water[i] != 0
                            ? shading_.FreshWaterPixel(d, true)
                            : shading_.ReliefPixel(d, s.h[i], s.h[n + i], s.h[2 * n + i],
                                                   s.h[3 * n + i], s.h[4 * n + i]);
    rgb[3 * i] = px.R;
    rgb[3 * i + 1] = px.G;
    rgb[3 * i + 2] = px.B;
  }
}

// Writes three numbers per cell into xyz. The slope comes from the four neighbours alone; the
// cell's own height is computed with them but not used. slopes_ must have been set by
// PrepareNormals.
void MapSampler::Normals(const double* x, const double* y, const double* z, std::size_t n,
                         CubeFace face, double* xyz, ReliefScratch& s) const {
  AroundHeights(x, y, z, n, s);
  const bool cube = request_.projection == Projection::Cube;
  const bool object = request_.space == NormalSpace::Object;
  for (std::size_t i = 0; i < n; ++i) {
    const Vector3D d{x[i], y[i], z[i]};
    const Vector3D local = slopes_->Local(s.h[n + i], s.h[2 * n + i], s.h[3 * n + i], s.h[4 * n + i]);
    // On a cube face the image's axes are turned against east and north by an amount that changes
    // from cell to cell; an equirectangular map needs no turn. Object normals depend on the
    // direction and not on the face.
    Vector3D v = object ? ObjectNormal(local, d)
                        : TangentNormal(local, cube ? CubeTurnAt(face, d) : CubeTurn{});
    // Subtracting from 0.0 instead of negating gives plain zero for a flat cell, never negative
    // zero.
    if (request_.directX) v.y = 0.0 - v.y;
    xyz[3 * i] = v.x;
    xyz[3 * i + 1] = v.y;
    xyz[3 * i + 2] = v.z;
  }
}

// A single cell through the same path as a whole row, so it agrees with the map at that direction.
// The buffers are made anew on each call, which makes it costly in a loop.
Vector3D MapSampler::NormalAt(const Vector3D& d, CubeFace face) const {
  ReliefScratch scratch;
  double xyz[3];
  Normals(&d.x, &d.y, &d.z, 1, face, xyz, scratch);
  return Vector3D{xyz[0], xyz[1], xyz[2]};
}

PixelRGB MapSampler::ReliefPixelAt(const Vector3D& d) const {
  ReliefScratch scratch;
  std::uint8_t rgb[3];
  ReliefPixels(&d.x, &d.y, &d.z, 1, rgb, scratch);
  return PixelRGB{rgb[0], rgb[1], rgb[2]};
}

void MapSampler::Fill(const MapPart& part, Raster::RowBand& band,
                      Exec::RowPasses* passes) const {
  // Mask -1 means no single mask: a masks map then writes all its bands.
  FillCells(part, band, -1, passes);
}

void MapSampler::FillMask(const MapPart& part, Raster::RowBand& band, int mask,
                          Exec::RowPasses* passes) const {
  if (!masks_ || mask < 0 || mask >= MaskCount) throw std::invalid_argument("no such mask");
  FillCells(part, band, mask, passes);
}

namespace {

// Per worker: the directions of two rows and the heights' working memory
struct CellScratch {
  std::vector<double> x, y, z, xBelow, yBelow, zBelow;
  MapHeights::Scratch heights;
  std::vector<double> normals;  // x, y, z of a row's cells
};

// The directions of the band's row `row` (of the grid) into s's first row,
// or its row below.
void Directions(const MapGrid& grid, std::size_t n, CellScratch& s, long long row, bool below) {
  std::vector<double>& x = below ? s.xBelow : s.x;
  std::vector<double>& y = below ? s.yBelow : s.y;
  std::vector<double>& z = below ? s.zBelow : s.z;
  x.resize(n);
  y.resize(n);
  z.resize(n);
  grid.RowDirections(row, x.data(), y.data(), z.data());
}

// A null control tells the loop that there is no progress to report.
const Exec::RowControl* Next(Exec::RowPasses* passes, int loopRows) {
  return passes != nullptr ? passes->Next(loopRows) : nullptr;
}

}  // namespace

// Sets up what all kinds share and hands over to the kind's fill function.
void MapSampler::FillCells(const MapPart& part, Raster::RowBand& band, int mask,
                           Exec::RowPasses* passes) const {
  const KindParts& parts = *KindEntry(request_.kind).parts;
  const bool albedo = parts.albedo(request_);
  // Albedo needs the heights of the next column and row too
  const int columns = part.width + (albedo ? 1 : 0);
  const int rows = band.rowCount + (albedo ? 1 : 0);
  // The band's first row counts from the part's top, so the part's row is added to place it in the
  // grid: a tile at row 1024 with a band at 128 starts at 1152. The last value estimates a row's
  // noise work: 2048 columns, 12 octaves and 5 points make 122880.
  const Band b{part, band, mask, passes, columns, rows,
               static_cast<long long>(part.row) + band.firstRow,
               MapGrid(request_.projection, part.face, request_.width, part.column, columns,
                       request_.cube),
               static_cast<long long>(columns) * heights_.Octaves() * parts.points(request_)};
  (this->*parts.fill)(b);
}

void MapSampler::FillHeights(const Band& b) const {
  const std::size_t n = static_cast<std::size_t>(b.columns);
  Exec::PerWorker<CellScratch> scratch;
  // Each row writes its own slice of the band, so the workers need no locking.
  Exec::ParallelRows(exec_, b.rows, b.noiseWork, scratch, [&](int r, CellScratch& s) {
    Directions(b.grid, n, s, b.firstRow + r, false);
    double* h = b.band.heights.data() + static_cast<std::size_t>(r) * n;
    Heights(s.x.data(), s.y.data(), s.z.data(), h, n, s.heights);
    AddWater(s.x.data(), s.y.data(), s.z.data(), n, h, nullptr);
  }, Next(b.passes, b.rows));
}

// Gives each map cell the value of the grid cell that holds it, without blending. A map 8192 wide
// on a grid of 1024, which has 4096 cells around the equator, shows each value about twice across.
void MapSampler::FillFromGrid(const Band& b, const Water::CubeSphere& grid,
                              const std::vector<float>& values) const {
  const std::size_t n = static_cast<std::size_t>(b.columns);
  Exec::PerWorker<CellScratch> scratch;
  // No noise is computed here, so the work per row is given as the columns alone.
  Exec::ParallelRows(exec_, b.rows, b.columns, scratch, [&](int r, CellScratch& s) {
    Directions(b.grid, n, s, b.firstRow + r, false);
    double* out = b.band.heights.data() + static_cast<std::size_t>(r) * n;
    for (std::size_t k = 0; k < n; ++k) {
      out[k] = values[grid.CellAt(Vector3D{s.x[k], s.y[k], s.z[k]})];
    }
  }, Next(b.passes, b.rows));
}

void MapSampler::FillFlow(const Band& b) const { FillFromGrid(b, *flowGrid_, flowArea_); }

void MapSampler::FillTemperature(const Band& b) const {
  FillFromGrid(b, *climateGrid_, climate_.temperatureC);
}

void MapSampler::FillPrecipitation(const Band& b) const {
  FillFromGrid(b, *climateGrid_, climate_.precipitationMm);
}

void MapSampler::FillBiome(const Band& b) const { FillFromGrid(b, *climateGrid_, biomes_); }

#ifdef VENDROLA_CONSTANT_KIND
void MapSampler::FillConstant(const Band& b) const {
  const std::size_t n = static_cast<std::size_t>(b.columns);
  Exec::ParallelRows(exec_, b.rows, b.columns, [&](int r) {
    std::fill_n(b.band.heights.data() + static_cast<std::size_t>(r) * n, n, 0.5);
  }, Next(b.passes, b.rows));
}
#endif

void MapSampler::FillNormals(const Band& b) const {
  const std::size_t n = static_cast<std::size_t>(b.columns);
  // Joins the row's directions to the buffers of the five points, so that a worker reuses both
  // from row to row.
  struct Scratch : CellScratch {
    ReliefScratch relief;
  };
  Exec::PerWorker<Scratch> scratch;
  Exec::ParallelRows(exec_, b.rows, b.noiseWork, scratch, [&](int r, Scratch& s) {
    std::vector<double>& xyz = s.normals;
    xyz.resize(3 * n);
    Directions(b.grid, n, s, b.firstRow + r, false);
    Normals(s.x.data(), s.y.data(), s.z.data(), n, b.part.face, xyz.data(), s.relief);
    const std::size_t first = static_cast<std::size_t>(r) * n * 3;
    for (std::size_t k = 0; k < 3 * n; ++k) {
      // The caller chooses the depth by which buffer it has sized: an empty rgb16 means 8 bits.
      if (b.band.rgb16.empty()) {
        b.band.rgb[first + k] = NormalByte(xyz[k]);
      } else {
        b.band.rgb16[first + k] = NormalWord(xyz[k]);
      }
    }
  }, Next(b.passes, b.rows));
}

void MapSampler::FillColors(const Band& b) const {
  // Albedo reads its neighbours from the next column and row, while relief computes four points
  // around each cell, so the two need different loops.
  if (!request_.relief) {
    FillAlbedo(b);
    return;
  }
  const std::size_t n = static_cast<std::size_t>(b.columns);
  struct Scratch : CellScratch {
    ReliefScratch relief;
  };
  Exec::PerWorker<Scratch> scratch;
  Exec::ParallelRows(exec_, b.rows, b.noiseWork, scratch, [&](int r, Scratch& s) {
    Directions(b.grid, n, s, b.firstRow + r, false);
    ReliefPixels(s.x.data(), s.y.data(), s.z.data(), n,
                 b.band.rgb.data() + static_cast<std::size_t>(r) * n * 3, s.relief);
  }, Next(b.passes, b.rows));
}

// Works in two passes: first the heights of all rows, one column and one row beyond the band, then
// the cells, each comparing its height with those to its right and below. The first loop must end
// before the second begins, as a row of cells reads the heights of the next row.
void MapSampler::FillAlbedo(const Band& b) const {
  const bool masks = masks_.has_value();
  // A splat map: four masks as the bytes of RGBA cells
  const bool splat = request_.kind == Kind::Splat;
  const int mask = b.mask;
  const MapPart& part = b.part;
  Raster::RowBand& band = b.band;
  const long long firstRow = b.firstRow;
  const std::size_t n = static_cast<std::size_t>(b.columns);
  Exec::PerWorker<CellScratch> scratch;
  std::vector<double> heights(static_cast<std::size_t>(b.rows) * n);
  // With water: 1 in a lake, 2 in a river
  std::vector<std::uint8_t> water(channels_ ? heights.size() : 0);
  Exec::ParallelRows(exec_, b.rows, b.noiseWork, scratch, [&](int r, CellScratch& s) {
    Directions(b.grid, n, s, firstRow + r, false);
    const std::size_t at = static_cast<std::size_t>(r) * n;
    Heights(s.x.data(), s.y.data(), s.z.data(), heights.data() + at, n, s.heights);
    AddWater(s.x.data(), s.y.data(), s.z.data(), n, heights.data() + at,
             channels_ ? water.data() + at : nullptr);
  }, Next(b.passes, b.rows));
  // The number of bands depends on whether the map has water; the first so many of the masks'
  // values are written.
  const std::size_t bands = KindBands(KindEntry(request_.kind), request_.water).size();

  const int key = GridKey(request_, part.face);
  Exec::ParallelRows(exec_, band.rowCount, b.columns, scratch, [&](int r, CellScratch& s) {
    Directions(b.grid, n, s, firstRow + r, false);
    Directions(b.grid, n, s, firstRow + r + 1, true);
    const double* h = heights.data() + static_cast<std::size_t>(r) * n;
    // For the last row of the band this is the extra row computed above.
    const double* hBelow = h + n;
    // The output has no extra column, so its rows are shorter than those of the heights: with a
    // width of 512, row 2 starts at 1024 here and at 1026 in the heights.
    const std::size_t rowStart = static_cast<std::size_t>(r) * part.width;
    std::uint8_t* rgb = band.rgb.empty() ? nullptr : band.rgb.data() + rowStart * (splat ? 4 : 3);
    const std::size_t cells = static_cast<std::size_t>(band.rowCount) * part.width;
    // Stops one short, as the last column serves only as a right neighbour.
    for (std::size_t j = 0; j + 1 < n; ++j) {
      const Vector3D d{s.x[j], s.y[j], s.z[j]};
      const Vector3D right{s.x[j + 1], s.y[j + 1], s.z[j + 1]};
      const Vector3D below{s.xBelow[j], s.yBelow[j], s.zBelow[j]};
      // The random draws are keyed by grid, row and column of the whole map, so a cell looks the
      // same whichever tile or band it is made in.
      const MapShading::AlbedoCell cell =
          shading_.AlbedoCover(h[j], h[j + 1], hBelow[j], d, right, below, key, firstRow + r,
                               part.column + static_cast<long long>(j));
      const std::uint8_t wet = channels_ ? water[static_cast<std::size_t>(r) * n + j] : 0;
      if (masks) {
        const std::array<float, MaskCount> v = masks_->Values(cell, h[j], wet == 1, wet == 2);
        if (splat) {
          for (std::size_t k = 0; k < 4; ++k) {
            const auto m = static_cast<std::size_t>(request_.channels[k]);
            // Each chosen mask's level is scaled to a byte, in the order of the request's
            // channels.
            rgb[4 * j + k] = Numerics::RoundClampedByte(
                masks_->Level(static_cast<int>(m), v[m]) * 255.0);
          }
          // A splat cell is complete with its four bytes; going on would write colours over them
          // at three bytes a cell.
          continue;
        }
        // A single mask goes into the band's heights as its level, while the full set keeps the
        // raw values.
        if (mask >= 0) {
          band.heights[rowStart + j] = masks_->Level(mask, v[static_cast<std::size_t>(mask)]);
        } else {
          // Bands lie one after another, each a full plane. With 128 rows of 512 a plane is 65536
          // values, so band 2, row 1, cell 3 is at 131587.
          for (std::size_t k = 0; k < bands; ++k) band.values[k * cells + rowStart + j] = v[k];
        }
      }
      // A masks map may ask for the colours as well; if it has no colour buffer, the cell is done.
      if (rgb == nullptr) continue;
      const PixelRGB px = wet != 0 ? shading_.FreshWaterPixel(d, false)
                                   : shading_.AlbedoPixel(cell, h[j]);
      rgb[3 * j] = px.R;
      rgb[3 * j + 1] = px.G;
      rgb[3 * j + 2] = px.B;
    }
  }, Next(b.passes, band.rowCount));
}

}  // namespace Maps
