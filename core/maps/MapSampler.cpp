#include "maps/MapSampler.h"

#include <algorithm>
#include <array>
#include <numbers>
#include <stdexcept>

#include "exec/ParallelRows.h"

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
                       const Exec::Execution& exec)
    : request_(request),
      planet_(planet),
      exec_(exec),
      heights_(planet, MapOctaves(planet, request), exec),
      shading_(planet, EquivalentExtent(planet, request),
               2.0 * std::numbers::pi / EquatorCells(request), request.seed, request.seaFloor) {
  if (request.kind == Kind::Masks) {
    masks_.emplace(planet, UnitsRange(planet, request.units), shading_.CellAngle());
  }
  if (request.kind == Kind::Normal) {
    slopes_.emplace(UnitsRange(planet, request.units), planet.Radius * 1000.0,
                    SeaLevelHeight(planet), 2.0 * std::numbers::pi / EquatorCells(request),
                    request.exaggeration, request.seaFloor);
  }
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
  // pixels; relief: each row's heights and pixels at once
  return (r.kind == Kind::Color && !r.relief) || r.kind == Kind::Masks ? 2LL * rows + 1 : rows;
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
  heights_.Heights(exec_, s.x.data(), s.y.data(), s.z.data(), s.h.data(), 5 * n, s.heights);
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

void MapSampler::FillCells(const MapPart& part, Raster::RowBand& band, int mask,
                           Exec::RowPasses* passes) const {
  const bool masks = masks_.has_value();
  const bool color = request_.kind == Kind::Color || masks;
  const bool albedo = color && !request_.relief;
  // Albedo needs the heights of the next column and row too
  const int columns = part.width + (albedo ? 1 : 0);
  const int rows = band.rowCount + (albedo ? 1 : 0);
  const long long firstRow = static_cast<long long>(part.row) + band.firstRow;
  const MapGrid grid(request_.projection, part.face, request_.width, part.column, columns);
  const std::size_t n = static_cast<std::size_t>(columns);

  // Per worker: the directions of two rows and the heights' working memory
  struct Scratch {
    std::vector<double> x, y, z, xBelow, yBelow, zBelow;
    MapHeights::Scratch heights;
    ReliefScratch relief;
    std::vector<double> normals;  // x, y, z of a row's cells
  };
  // Relief: the heights of five points a cell
  const long long noiseWork = static_cast<long long>(columns) * heights_.Octaves() *
                              (request_.relief || request_.kind == Kind::Normal ? 5 : 1);
  Exec::PerWorker<Scratch> scratch;
  auto directions = [&](Scratch& s, long long row, bool below) {
    std::vector<double>& x = below ? s.xBelow : s.x;
    std::vector<double>& y = below ? s.yBelow : s.y;
    std::vector<double>& z = below ? s.zBelow : s.z;
    x.resize(n);
    y.resize(n);
    z.resize(n);
    grid.RowDirections(row, x.data(), y.data(), z.data());
  };
  auto next = [&](int loopRows) { return passes != nullptr ? passes->Next(loopRows) : nullptr; };

  if (request_.kind == Kind::Height) {
    Exec::ParallelRows(exec_, rows, noiseWork, scratch, [&](int r, Scratch& s) {
      directions(s, firstRow + r, false);
      heights_.Heights(exec_, s.x.data(), s.y.data(), s.z.data(),
                       band.heights.data() + static_cast<std::size_t>(r) * n, n, s.heights);
    }, next(rows));
    return;
  }

  if (request_.kind == Kind::Normal) {
    Exec::ParallelRows(exec_, rows, noiseWork, scratch, [&](int r, Scratch& s) {
      std::vector<double>& xyz = s.normals;
      xyz.resize(3 * n);
      directions(s, firstRow + r, false);
      Normals(s.x.data(), s.y.data(), s.z.data(), n, part.face, xyz.data(), s.relief);
      const std::size_t first = static_cast<std::size_t>(r) * n * 3;
      for (std::size_t k = 0; k < 3 * n; ++k) {
        if (band.rgb16.empty()) {
          band.rgb[first + k] = NormalByte(xyz[k]);
        } else {
          band.rgb16[first + k] = NormalWord(xyz[k]);
        }
      }
    }, next(rows));
    return;
  }

  if (!albedo) {
    Exec::ParallelRows(exec_, rows, noiseWork, scratch, [&](int r, Scratch& s) {
      directions(s, firstRow + r, false);
      ReliefPixels(s.x.data(), s.y.data(), s.z.data(), n,
                   band.rgb.data() + static_cast<std::size_t>(r) * n * 3, s.relief);
    }, next(rows));
    return;
  }

  std::vector<double> heights(static_cast<std::size_t>(rows) * n);
  Exec::ParallelRows(exec_, rows, noiseWork, scratch, [&](int r, Scratch& s) {
    directions(s, firstRow + r, false);
    heights_.Heights(exec_, s.x.data(), s.y.data(), s.z.data(),
                     heights.data() + static_cast<std::size_t>(r) * n, n, s.heights);
  }, next(rows));

  const int key = GridKey(request_, part.face);
  Exec::ParallelRows(exec_, band.rowCount, columns, scratch, [&](int r, Scratch& s) {
    directions(s, firstRow + r, false);
    directions(s, firstRow + r + 1, true);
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
  }, next(band.rowCount));
}

}  // namespace Maps
