/*
 * Boils a planet's drainage down to one byte per cell of a cube-sphere grid and uses those bytes
 * to colour rivers and lakes into finished pictures. The constructor fills the finest grid and
 * derives the coarser ones from it; after that the marks are only read, so the threads tinting a
 * picture share them without a lock. TintView and TintMap turn pixels into a direction and a width
 * in radians, At picks the grid for that width and returns a mark, and TintPixel mixes the colour
 * in. MakeMarks runs the drainage for WaterWork.
 */
#include "WaterMarks.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "exec/ParallelRows.h"
#include "maps/MapGeometry.h"
#include "surface/Surface.h"
#include "water/HeightSource.h"
#include "water/WaterVectors.h"

namespace {

constexpr std::uint8_t LakeBit = 0x80;
constexpr std::uint8_t RankBits = 0x7F;

// Water colours: rivers a clear blue, lakes a little greyer, each mixed
// with a little of the shaded ground beneath so that relief still shows.
struct Tint {
  std::uint32_t r, g, b, keep;  // keep: share of the ground, of 256
};
constexpr Tint RiverTint{30, 95, 215, 40};
constexpr Tint LakeTint{55, 110, 185, 70};

// The two weights add up to 256, so a channel stays within 0..255 and cannot spill into its
// neighbour. Blue ground of 200 under a river gives (200 * 40 + 215 * 216) >> 8 = 212. The top
// byte of the result is zero.
std::uint32_t Mix(std::uint32_t pixel, const Tint& t) {
  const auto channel = [&](int shift, std::uint32_t water) {
    const std::uint32_t ground = (pixel >> shift) & 0xFFu;
    return ((ground * t.keep + water * (256u - t.keep)) >> 8) << shift;
  };
  return channel(16, t.r) | channel(8, t.g) | channel(0, t.b);
}

}  // namespace

// ===========================================================================
// Marks

WaterMarks::WaterMarks(const UnitPlanet::PlanetRec& p, const Water::CubeSphere& g,
                       const Water::Drainage& d, double minAreaKm2)
    : planet(Unturned(p)), grid(g), cellRadians(std::numbers::pi / 2.0 / g.N()) {
  const int n = g.N();
  // The finest grid: each cell's own rank and lake bit
  std::vector<std::uint8_t> finest(g.CellCount(), 0);
  for (std::size_t c = 0; c < finest.size(); ++c) {
    if (d.sea[c]) continue;
    if (d.lake[c] >= 0) {
      finest[c] = LakeBit;
      continue;
    }
    // With a minimum of 100 km2, an area of 1700 passes 100, 400 and 1600 and fails 6400, so the
    // rank is 3. The cap at MarkLevels is enough, since At compares ranks with levels below
    // MarkLevels only.
    double threshold = minAreaKm2;
    std::uint8_t rank = 0;
    while (rank < MarkLevels && d.areaKm2[c] >= threshold) {
      ++rank;
      threshold *= 4.0;
    }
    finest[c] = rank;
  }
  levels.push_back(std::move(finest));
  // Coarser grids, each from the one before, two by two cells
  for (int side = n; levels.size() < static_cast<std::size_t>(MarkLevels) && side % 2 == 0 &&
                     side / 2 >= 1;
       side /= 2) {
    // This refers to an element of levels, so it must not be used after the push_back below, which
    // may move the elements.
    const std::vector<std::uint8_t>& fine = levels.back();
    const int half = side / 2;
    std::vector<std::uint8_t> coarse(6 * static_cast<std::size_t>(half) * half);
    for (int f = 0; f < 6; ++f)
      for (int r = 0; r < half; ++r)
        for (int c = 0; c < half; ++c) {
          std::uint8_t rank = 0;
          int lakes = 0;
          for (int k = 0; k < 4; ++k) {
            // Cells lie face by face, then row by row; k / 2 picks the row of the pair and k % 2
            // the column. With side 4, f = 1, r = 1, c = 0 and k = 3 the index is (4 + 2 + 1) * 4
            // + 1 = 29.
            const std::size_t i = (static_cast<std::size_t>(f) * side + 2 * r + k / 2) * side +
                                  2 * c + k % 2;
            rank = std::max<std::uint8_t>(rank, fine[i] & RankBits);
            lakes += (fine[i] & LakeBit) != 0;
          }
          // Unlike a finest cell, a coarse one can carry both a rank and the lake bit, for
          // instance from two lake cells beside a river cell.
          coarse[(static_cast<std::size_t>(f) * half + r) * half + c] =
              static_cast<std::uint8_t>(rank | (lakes >= 2 ? LakeBit : 0));
        }
    levels.push_back(std::move(coarse));
  }
}

UnitPlanet::PlanetRec WaterMarks::Unturned(UnitPlanet::PlanetRec p) {
  p.Drehung = p.Neigung = p.Schwenkung = 0.0;
  p.Erosion = {};  // the drainage is that of the ground the noise makes
  return p;
}

// The stored planet went through Unturned in the constructor, so only the argument still needs it
// before the two compare equal.
bool WaterMarks::Fits(const UnitPlanet::PlanetRec& p) const { return Unturned(p) == planet; }

std::size_t WaterMarks::Bytes() const {
  std::size_t bytes = 0;
  for (const auto& level : levels) bytes += level.size();
  return bytes;
}

WaterMarks::Mark WaterMarks::At(const UnitPlanet::Vector3D& direction,
                                double pixelRadians) const {
  // The coarsest grid whose cells are no wider than the pixel... and one
  // step coarser, so that a line of cells is never thinner than a pixel.
  int level = 0;
  // A pixel three finest cells wide climbs past 1 and 2 and stops at level 2, whose cells are four
  // wide. A span of 0 stays on the finest grid.
  const double ratio = pixelRadians / cellRadians;
  while (level + 1 < Levels() && ratio > static_cast<double>(1 << level)) ++level;
  // The place is found on the finest grid; shifting its row and column right by the level gives
  // the coarse cell that covers it, as column 13 falls in column 3 at level 2.
  const Water::CubeSphere::Place place = grid.PlaceOf(grid.CellAt(direction));
  const std::size_t side = static_cast<std::size_t>(grid.N()) >> level;
  const std::uint8_t m =
      levels[static_cast<std::size_t>(level)]
            [(static_cast<std::size_t>(place.face) * side +
              (static_cast<std::size_t>(place.row) >> level)) * side +
             (static_cast<std::size_t>(place.column) >> level)];
  // A cell of rank 3 is a river at levels 0 to 2 and drops out at level 3. Rivers are tested
  // before the lake bit, so a coarse cell holding both keeps its river line unbroken.
  if ((m & RankBits) > level) return Mark::River;
  if (m & LakeBit) return Mark::Lake;
  return Mark::None;
}

std::uint32_t TintPixel(std::uint32_t pixel, WaterMarks::Mark mark) {
  switch (mark) {
    case WaterMarks::Mark::River: return Mix(pixel, RiverTint);
    case WaterMarks::Mark::Lake: return Mix(pixel, LakeTint);
    case WaterMarks::Mark::None: break;
  }
  return pixel;
}

void TintView(QImage& image, const UnitPlanet::PlanetRec& planet, double extent,
              const WaterMarks& marks, const Exec::Execution& exec) {
  const int w = image.width(), h = image.height();
  if (w <= 0 || h <= 0) return;
  // The disc's radius in pixels, as the view places it: a pixel at distance
  // d from the middle spans 1 / R radians across and 1 / (R cos a) along
  // the radius, sin a = d / R.
  const double cx = w * 0.5, cy = h * 0.5;
  const double discR = cx * planet.Radius / extent;
  const UnitPlanet::ViewRotation rotation(planet);
  // Detached here, once, not by the rows' threads
  uchar* const bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  Exec::ParallelRows(exec, h, w, [&](int y) {
    auto* line = reinterpret_cast<std::uint32_t*>(bits + y * stride);
    for (int x = 0; x < w; ++x) {
      UnitPlanet::Vector3D d;
      if (!UnitPlanet::PickSurfacePoint(w, h, planet, rotation, extent, x, y, d)) continue;
      // Without a usable disc radius the span stays 0, which makes At read the finest grid.
      double span = 0.0;
      if (std::isfinite(discR) && discR > 0.0) {
        const double s = std::hypot(x - cx, y - cy) / discR;
        // The floor of 1e-6 under the root limits the span to 1000 / discR at the rim, where the
        // cosine reaches zero. At s = 0.8 the cosine is 0.6.
        span = 1.0 / (discR * std::sqrt(std::max(1.0 - s * s, 1e-6)));
      }
      line[x] = TintPixel(line[x], marks.At(d, span));
    }
  });
}

void TintMap(QImage& image, const WaterMarks& marks, const Exec::Execution& exec) {
  const int w = image.width(), h = image.height();
  if (w <= 0 || h <= 0 || image.format() != QImage::Format_RGB888) return;
  const Maps::MapGrid cells(Maps::Projection::Equirect, Maps::CubeFace::PosX, w, 0, w);
  // A cell spans pi / h of latitude (less of longitude toward the poles)
  const double span = std::numbers::pi / h;
  uchar* const bits = image.bits();
  // QImage pads its rows to whole 32-bit words, so a row of 5 RGB888 pixels takes 16 bytes and not
  // 15; rows must be stepped by the stride.
  const qsizetype stride = image.bytesPerLine();
  Exec::ParallelRows(exec, h, w, [&](int y) {
    // The buffers belong to one row's call, so rows running at the same time do not share them.
    std::vector<double> dx(static_cast<std::size_t>(w)), dy(dx.size()), dz(dx.size());
    cells.RowDirections(y, dx.data(), dy.data(), dz.data());
    std::uint8_t* rgb = bits + y * stride;
    for (int x = 0; x < w; ++x) {
      const WaterMarks::Mark mark = marks.At({dx[x], dy[x], dz[x]}, span);
      if (mark == WaterMarks::Mark::None) continue;
      std::uint8_t* p = rgb + 3 * static_cast<std::size_t>(x);
      // RGB888 stores red, green and blue as successive bytes; they are packed to 0x00RRGGBB for
      // TintPixel and unpacked again below.
      const std::uint32_t pixel = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
      const std::uint32_t tinted = TintPixel(pixel, mark);
      p[0] = static_cast<std::uint8_t>(tinted >> 16);
      p[1] = static_cast<std::uint8_t>(tinted >> 8);
      p[2] = static_cast<std::uint8_t>(tinted);
    }
  });
}

// ===========================================================================
// Work

namespace {

std::shared_ptr<const WaterMarks> MakeMarks(const UnitPlanet::PlanetRec& planet,
                                            const Exec::Execution& exec, int n,
                                            const Exec::RowControl& control) {
  const std::size_t needed = Water::DrainageBytes(n);
  const std::optional<std::size_t> available = Water::AvailableMemory();
  // Checked before anything large is allocated. When the free memory is unknown the work goes
  // ahead.
  if (available && needed > *available)
    throw std::runtime_error(
        QCoreApplication::translate("WaterWork",
                                    "the drainage needs %1 MB of memory, %2 MB are free")
            .arg(needed >> 20)
            .arg(*available >> 20)
            .toStdString());
  const Water::CubeSphere grid(n, planet.Radius);
  Water::DrainageOptions options;
  // The same area goes to the drainage as its channel threshold and to the marks as their minimum,
  // so rank 1 begins where the channels do.
  options.channelAreaKm2 = Water::DefaultMinAreaKm2(grid);
  const Water::PlanetHeights terrain(planet, n, exec);
  const Water::Drainage d = Water::ComputeDrainage(grid, terrain, exec, options, &control);
  // The marks copy the planet and the grid and keep only bytes derived from the drainage, so the
  // locals here can go.
  return std::make_shared<const WaterMarks>(planet, grid, d, options.channelAreaKm2);
}

}  // namespace

WaterWork::WaterWork() : PlanetWork<WaterMarks>(MakeMarks, WaterMarks::WindowGrid) {}
