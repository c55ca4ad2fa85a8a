#include "maps/MapSampler.h"

#include <algorithm>
#include <array>
#include <numbers>
#include <stdexcept>

#include "exec/ParallelRows.h"
#include "maps/MapKindParts.h"
#include "erosion/Erosion.h"
#include "terrain/Relief.h"
#include "water/Drainage.h"
#include "water/HeightSource.h"

namespace Maps {

using namespace UnitPlanet;
using namespace Terrain;

namespace {

// The key of a grid's cells in CellDraws.
int GridKey(const MapRequest& r, CubeFace face) {
  return r.projection == Projection::Cube ? static_cast<int>(face) + 1 : 0;
}

}  // namespace

MapSampler::MapSampler(const MapRequest& request, const PlanetRec& planet,
                       const Exec::Execution& exec, const std::atomic<bool>* cancel)
    : request_(request),
      planet_(planet),
      exec_(exec),
      heights_(planet, MapOctaves(planet, request), exec),
      shading_(planet, EquivalentExtent(planet, request),
               2.0 * std::numbers::pi / EquatorCells(request), request.seed, request.seaFloor),
      cancel_(cancel) {
  if (const auto prepare = KindEntry(request.kind).parts->prepare) (this->*prepare)();
  if (request.erosion.steps > 0) PrepareErosion();
}

// The map's erosion request is the erosion's options, defaults included
static_assert(Erosion::ErosionOptions{}.steps == MapErosion{}.steps &&
              Erosion::ErosionOptions{}.yearsPerStep == MapErosion{}.years &&
              Erosion::ErosionOptions{}.k == MapErosion{}.k &&
              Erosion::ErosionOptions{}.m == MapErosion{}.m &&
              Erosion::ErosionOptions{}.n == MapErosion{}.n &&
              Erosion::ErosionOptions{}.diffusion == MapErosion{}.diffusion &&
              Erosion::ErosionOptions{}.uplift == MapErosion{}.uplift);

void MapSampler::PrepareErosion() {
  const MapErosion& e = request_.erosion;
  Erosion::ErosionOptions o;
  o.steps = e.steps;
  o.yearsPerStep = e.years;
  o.k = e.k;
  o.m = e.m;
  o.n = e.n;
  o.diffusion = e.diffusion;
  o.uplift = e.uplift;
  const Water::CubeSphere grid(request_.grid, planet_.Radius);
  Erosion::Validate(o, grid);
  const Water::PlanetHeights terrain(planet_, request_.grid, exec_);
  Exec::RowControl control;
  control.cancel = cancel_;
  Water::Ground ground = Water::ReadGround(grid, terrain, exec_, &control);
  Erosion::Eroded eroded = Erosion::Erode(grid, std::move(ground), exec_, o, &control);
  // In the heights' units: metres over the planet's default range
  const ReliefRange range = DefaultReliefRange(planet_);
  const auto span = static_cast<float>(range.high - range.low);
  for (float& c : eroded.changeM) c /= span;
  erosion_.emplace(grid, std::move(eroded.changeM));
}

void MapSampler::Heights(const double* x, const double* y, const double* z, double* h,
                         std::size_t n, MapHeights::Scratch& scratch) const {
  heights_.Heights(exec_, x, y, z, h, n, scratch);
  if (!erosion_) return;
  for (std::size_t i = 0; i < n; ++i) h[i] += erosion_->At(Vector3D{x[i], y[i], z[i]});
}

void MapSampler::PrepareMasks() {
  masks_.emplace(planet_, UnitsRange(planet_, request_.units), shading_.CellAngle());
}

void MapSampler::PrepareNormals() {
  slopes_.emplace(UnitsRange(planet_, request_.units), planet_.Radius * 1000.0,
                  SeaLevelHeight(planet_), 2.0 * std::numbers::pi / EquatorCells(request_),
                  request_.exaggeration, request_.seaFloor);
}

static_assert(MinFlowGrid == Water::MinGrid && MaxFlowGrid == Water::MaxGrid);

void MapSampler::PrepareFlow() {
  flowGrid_.emplace(request_.grid, planet_.Radius);
  const Water::PlanetHeights terrain(planet_, request_.grid, exec_);
  Exec::RowControl control;
  control.cancel = cancel_;
  const Water::Drainage drainage =
      Water::ComputeDrainage(*flowGrid_, terrain, exec_, Water::DrainageOptions{}, &control);
  flowArea_.assign(drainage.areaKm2.begin(), drainage.areaKm2.end());
}

long long MapSampler::PartRows(const MapRequest& request, const MapPart& part) {
  long long total = 0;
  for (int first = 0; first < part.height; first += Raster::BandRows) {
    total += LoopRows(request, std::min(Raster::BandRows, part.height - first));
  }
  return total;
}

long long MapSampler::LoopRows(const MapRequest& r, int rows) {
  // Albedo: the heights of one row more (the lower neighbours), then the
  // pixels; the others: each row's heights and cells at once
  return KindEntry(r.kind).parts->albedo(r) ? 2LL * rows + 1 : rows;
}

// Per worker: the five points of each cell (the cell's direction, then
// the points around it: east, west, north, south) and their heights.
struct MapSampler::ReliefScratch {
  std::vector<double> x, y, z, h;
  MapHeights::Scratch heights;
};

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
  Heights(s.x.data(), s.y.data(), s.z.data(), s.h.data(), 5 * n, s.heights);
}

void MapSampler::ReliefPixels(const double* x, const double* y, const double* z, std::size_t n,
                              std::uint8_t* rgb, ReliefScratch& s) const {
  AroundHeights(x, y, z, n, s);
  for (std::size_t i = 0; i < n; ++i) {
    const PixelRGB px = shading_.ReliefPixel(Vector3D{x[i], y[i], z[i]}, s.h[i], s.h[n + i],
                                             s.h[2 * n + i], s.h[3 * n + i], s.h[4 * n + i]);
    rgb[3 * i] = px.R;
    rgb[3 * i + 1] = px.G;
    rgb[3 * i + 2] = px.B;
  }
}

void MapSampler::Normals(const double* x, const double* y, const double* z, std::size_t n,
                         CubeFace face, double* xyz, ReliefScratch& s) const {
  AroundHeights(x, y, z, n, s);
  const bool cube = request_.projection == Projection::Cube;
  const bool object = request_.space == NormalSpace::Object;
  for (std::size_t i = 0; i < n; ++i) {
    const Vector3D d{x[i], y[i], z[i]};
    const Vector3D local = slopes_->Local(s.h[n + i], s.h[2 * n + i], s.h[3 * n + i], s.h[4 * n + i]);
    Vector3D v = object ? ObjectNormal(local, d)
                        : TangentNormal(local, cube ? CubeTurnAt(face, d) : CubeTurn{});
    if (request_.directX) v.y = 0.0 - v.y;
    xyz[3 * i] = v.x;
    xyz[3 * i + 1] = v.y;
    xyz[3 * i + 2] = v.z;
  }
}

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

const Exec::RowControl* Next(Exec::RowPasses* passes, int loopRows) {
  return passes != nullptr ? passes->Next(loopRows) : nullptr;
}

}  // namespace

void MapSampler::FillCells(const MapPart& part, Raster::RowBand& band, int mask,
                           Exec::RowPasses* passes) const {
  const KindParts& parts = *KindEntry(request_.kind).parts;
  const bool albedo = parts.albedo(request_);
  // Albedo needs the heights of the next column and row too
  const int columns = part.width + (albedo ? 1 : 0);
  const int rows = band.rowCount + (albedo ? 1 : 0);
  const Band b{part, band, mask, passes, columns, rows,
               static_cast<long long>(part.row) + band.firstRow,
               MapGrid(request_.projection, part.face, request_.width, part.column, columns),
               static_cast<long long>(columns) * heights_.Octaves() * parts.points(request_)};
  (this->*parts.fill)(b);
}

void MapSampler::FillHeights(const Band& b) const {
  const std::size_t n = static_cast<std::size_t>(b.columns);
  Exec::PerWorker<CellScratch> scratch;
  Exec::ParallelRows(exec_, b.rows, b.noiseWork, scratch, [&](int r, CellScratch& s) {
    Directions(b.grid, n, s, b.firstRow + r, false);
    Heights(s.x.data(), s.y.data(), s.z.data(),
            b.band.heights.data() + static_cast<std::size_t>(r) * n, n, s.heights);
  }, Next(b.passes, b.rows));
}

void MapSampler::FillFlow(const Band& b) const {
  const std::size_t n = static_cast<std::size_t>(b.columns);
  Exec::PerWorker<CellScratch> scratch;
  Exec::ParallelRows(exec_, b.rows, b.columns, scratch, [&](int r, CellScratch& s) {
    Directions(b.grid, n, s, b.firstRow + r, false);
    double* out = b.band.heights.data() + static_cast<std::size_t>(r) * n;
    for (std::size_t k = 0; k < n; ++k) {
      out[k] = flowArea_[flowGrid_->CellAt(Vector3D{s.x[k], s.y[k], s.z[k]})];
    }
  }, Next(b.passes, b.rows));
}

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
      if (b.band.rgb16.empty()) {
        b.band.rgb[first + k] = NormalByte(xyz[k]);
      } else {
        b.band.rgb16[first + k] = NormalWord(xyz[k]);
      }
    }
  }, Next(b.passes, b.rows));
}

void MapSampler::FillColors(const Band& b) const {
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

void MapSampler::FillAlbedo(const Band& b) const {
  const bool masks = masks_.has_value();
  const int mask = b.mask;
  const MapPart& part = b.part;
  Raster::RowBand& band = b.band;
  const long long firstRow = b.firstRow;
  const std::size_t n = static_cast<std::size_t>(b.columns);
  Exec::PerWorker<CellScratch> scratch;
  std::vector<double> heights(static_cast<std::size_t>(b.rows) * n);
  Exec::ParallelRows(exec_, b.rows, b.noiseWork, scratch, [&](int r, CellScratch& s) {
    Directions(b.grid, n, s, firstRow + r, false);
    Heights(s.x.data(), s.y.data(), s.z.data(),
            heights.data() + static_cast<std::size_t>(r) * n, n, s.heights);
  }, Next(b.passes, b.rows));

  const int key = GridKey(request_, part.face);
  Exec::ParallelRows(exec_, band.rowCount, b.columns, scratch, [&](int r, CellScratch& s) {
    Directions(b.grid, n, s, firstRow + r, false);
    Directions(b.grid, n, s, firstRow + r + 1, true);
    const double* h = heights.data() + static_cast<std::size_t>(r) * n;
    const double* hBelow = h + n;
    const std::size_t rowStart = static_cast<std::size_t>(r) * part.width;
    std::uint8_t* rgb = band.rgb.empty() ? nullptr : band.rgb.data() + rowStart * 3;
    const std::size_t cells = static_cast<std::size_t>(band.rowCount) * part.width;
    for (std::size_t j = 0; j + 1 < n; ++j) {
      const Vector3D d{s.x[j], s.y[j], s.z[j]};
      const Vector3D right{s.x[j + 1], s.y[j + 1], s.z[j + 1]};
      const Vector3D below{s.xBelow[j], s.yBelow[j], s.zBelow[j]};
      const MapShading::AlbedoCell cell =
          shading_.AlbedoCover(h[j], h[j + 1], hBelow[j], d, right, below, key, firstRow + r,
                               part.column + static_cast<long long>(j));
      if (masks) {
        const std::array<float, MaskCount> v = masks_->Values(cell, h[j]);
        if (mask >= 0) {
          band.heights[rowStart + j] = masks_->Level(mask, v[static_cast<std::size_t>(mask)]);
        } else {
          for (std::size_t k = 0; k < v.size(); ++k) band.values[k * cells + rowStart + j] = v[k];
        }
      }
      if (rgb == nullptr) continue;
      const PixelRGB px = shading_.AlbedoPixel(cell, h[j]);
      rgb[3 * j] = px.R;
      rgb[3 * j + 1] = px.G;
      rgb[3 * j + 2] = px.B;
    }
  }, Next(b.passes, band.rowCount));
}

}  // namespace Maps
