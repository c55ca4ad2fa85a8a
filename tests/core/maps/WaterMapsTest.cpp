// Maps with water: rivers carved and lakes flattened at the map's own
// resolution, the same cells in tiles, bands, threads and on every face.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <limits>
#include <numbers>
#include <set>
#include <vector>

#include "TestExecution.h"
#include "TestFiles.h"
#include "TestPlanets.h"
#include "erosion/Erosion.h"
#include "maps/MapKindParts.h"
#include "maps/Maps.h"
#include "water/Channels.h"
#include "water/HeightSource.h"

using namespace Maps;
using UnitPlanet::PlanetRec;
using UnitPlanet::Vector3D;

namespace {

constexpr double Pi = std::numbers::pi;

MapRequest WaterRequest(Kind kind, Projection projection, int width, bool relief = false) {
  MapRequest r;
  r.kind = kind;
  r.projection = projection;
  r.width = width;
  r.relief = relief;
  r.water = true;
  r.grid = 64;
  r.minAreaKm2 = 1e5;  // about 5 of the grid's cells
  return r;
}

// The same drained by each cell's runoff from its climate
MapRequest ClimateRunoff(MapRequest r) {
  r.climateRunoff = true;
  return r;
}

// A part's cells, band after band of `bandRows`: heights, RGB bytes or
// every mask's value (mask after mask).
struct Cells {
  std::vector<double> heights;
  std::vector<std::uint8_t> rgb;
  std::vector<float> values;
  bool operator==(const Cells&) const = default;
};

Cells Fill(const MapSampler& sampler, const MapRequest& r, const MapPart& part,
           int bandRows = Raster::BandRows) {
  const KindCells kind = KindEntry(r.kind).cells;
  const std::size_t bands = KindBands(KindEntry(r.kind), r.water).size();
  Cells cells;
  const std::size_t n = static_cast<std::size_t>(part.width) * part.height;
  std::vector<float> values;
  if (kind == KindCells::Heights) cells.heights.resize(n);
  if (kind == KindCells::Rgb) cells.rgb.resize(3 * n);
  if (kind == KindCells::Values) cells.values.resize(bands * n);
  for (int first = 0; first < part.height; first += bandRows) {
    const int rows = std::min(bandRows, part.height - first);
    const std::size_t at = static_cast<std::size_t>(first) * part.width;
    const std::size_t count = static_cast<std::size_t>(rows) * part.width;
    Raster::RowBand band;
    band.firstRow = first;
    band.rowCount = rows;
    band.width = part.width;
    if (kind == KindCells::Heights) band.heights = {&cells.heights[at], count};
    if (kind == KindCells::Rgb) band.rgb = {&cells.rgb[3 * at], 3 * count};
    if (kind == KindCells::Values) {
      values.assign(bands * count, 0.0f);
      band.values = values;
    }
    sampler.Fill(part, band);
    for (std::size_t k = 0; k < bands && kind == KindCells::Values; ++k) {
      std::copy_n(values.data() + k * count, count, cells.values.data() + k * n + at);
    }
  }
  return cells;
}

// The equirectangular cell (column, row) that holds direction d.
std::pair<int, int> EquirectCell(const Vector3D& d, int width) {
  const double lon = std::atan2(d.x, d.z), lat = std::asin(std::clamp(-d.y, -1.0, 1.0));
  const int height = width / 2;
  const int column = std::clamp(static_cast<int>((lon + Pi) / (2.0 * Pi) * width), 0, width - 1);
  const int row = std::clamp(static_cast<int>((Pi / 2.0 - lat) / Pi * height), 0, height - 1);
  return {column, row};
}

Vector3D CellCentre(int column, int row, int width) {
  const MapGrid grid(Projection::Equirect, CubeFace::PosX, width, column, 1);
  Vector3D d;
  grid.RowDirections(row, &d.x, &d.y, &d.z);
  return d;
}

}  // namespace

TEST(WaterMaps, BedsNeverRiseDownstreamAndLieBelowTheFilledSurface) {
  const PlanetRec planet = testplanets::Start();
  const MapSampler sampler(WaterRequest(Kind::Height, Projection::Equirect, 1024), planet,
                           testexec::Fast());
  const Water::Channels& ch = *sampler.WaterChannels();
  const Water::Drainage& d = ch.DrainageOf();
  std::size_t channels = 0;
  for (const Water::CellIndex c : d.stack) {
    ASSERT_LE(ch.Bed(c), d.filled[c]) << c;
    if (d.downstream[c] != Water::NoCell) {
      ASSERT_GE(ch.Bed(c), ch.Bed(d.downstream[c])) << c;
    }
    if (ch.IsChannel(c)) {
      ++channels;
      // Carved below the filled surface, deeper where more water runs
      EXPECT_LT(ch.Bed(c), d.filled[c]) << c;
    }
  }
  EXPECT_GT(channels, 100u);
}

// With erosion the water runs on the eroded ground: the drainage is the
// erosion's last re-routing, and its rivers lie in the valleys it cut.
TEST(WaterMaps, RiversOfAnErodedMapFollowTheErodedValleys) {
  const PlanetRec planet = testplanets::Start();
  MapRequest r = WaterRequest(Kind::Height, Projection::Equirect, 512);
  r.runoff = 300.0;
  r.erosion.steps = 3;
  r.erosion.k = 1e-5;
  const MapSampler sampler(r, planet, testexec::Fast());
  const Water::Drainage& used = sampler.Drainage()->drainage;

  const Water::CubeSphere grid(r.grid, planet.Radius);
  const Exec::Execution reference = Exec::Execution::Reference();
  const Water::PlanetHeights terrain(planet, r.grid, reference);
  const Erosion::Eroded eroded = Erosion::Erode(grid, Water::ReadGround(grid, terrain, reference),
                                                reference, ErosionOptionsOf(r.erosion));
  EXPECT_EQ(used.metres, eroded.drainage.metres);
  EXPECT_EQ(used.downstream, eroded.drainage.downstream);
  EXPECT_EQ(used.areaKm2, eroded.drainage.areaKm2);
  EXPECT_EQ(used.runoffMmPerYear, 300.0);
  const Water::Drainage uneroded = Water::ComputeDrainage(grid, terrain, reference, {});
  EXPECT_NE(used.downstream, uneroded.downstream) << "erosion re-routed nothing: a weak case";

  // The rivers' cells were cut down, deeper than the land away from them
  const Water::Channels& channels = *sampler.WaterChannels();
  double river = 0.0, rest = 0.0;
  std::size_t rivers = 0, others = 0;
  for (const Water::CellIndex c : used.stack) {
    if (used.lake[c] >= 0) continue;
    const bool channel = channels.IsChannel(c);
    (channel ? river : rest) += eroded.changeM[c];
    ++(channel ? rivers : others);
  }
  ASSERT_GT(rivers, 50u);
  ASSERT_GT(others, 0u);
  EXPECT_LT(river / static_cast<double>(rivers), 0.0);
  EXPECT_LT(river / static_cast<double>(rivers), rest / static_cast<double>(others));
}

TEST(WaterMaps, HeightsAlongEveryRiverNeverRiseDownstreamAtTheMapsResolution) {
  // A map finer than the drainage (8 map cells a drainage cell): walk every
  // river from its head to its end in steps of a tenth of a map cell; the
  // map cells on the way that belong to the river (their nearest channel
  // is the one walked, or the one before or after it), each where the walk
  // first reaches it, have heights that never rise
  const PlanetRec planet = testplanets::Start();
  const MapRequest r = WaterRequest(Kind::Height, Projection::Equirect, 2048);
  const MapSampler sampler(r, planet, testexec::Fast());
  const Cells cells = Fill(sampler, r, TilePart(r, CubeFace::PosX, 0, 0));
  const Water::Channels& ch = *sampler.WaterChannels();
  const Water::Drainage& d = ch.DrainageOf();
  const Water::CubeSphere& grid = ch.Grid();
  std::vector<std::uint8_t> fed(grid.CellCount(), 0);  // a channel flows in
  for (Water::CellIndex c = 0; c < grid.CellCount(); ++c) {
    if (ch.IsChannel(c)) fed[d.downstream[c]] = 1;
  }
  const double step = 0.1 * 2.0 * Pi / r.width;
  // Two map cells either side of a chord, equally far along it, are reached
  // in an order that the chord's curve across the map decides: their
  // heights then differ by rounding alone (a few units of the last place of
  // heights 0..1). Anything above that, a 50-millionth of a metre, is a rise.
  constexpr double Rounding = 1e-12;
  int rivers = 0, checked = 0, bad = 0;
  for (Water::CellIndex head = 0; head < grid.CellCount(); ++head) {
    if (!ch.IsChannel(head) || fed[head]) continue;
    ++rivers;
    double last = std::numeric_limits<double>::infinity();
    std::set<std::pair<int, int>> seen;  // each map cell once, where the river first reaches it
    Water::CellIndex before = Water::NoCell;
    for (Water::CellIndex a = head; a != Water::NoCell && ch.IsChannel(a);
         before = a, a = d.downstream[a]) {
      const Water::CellIndex b = d.downstream[a];
      const Water::CellIndex after = ch.IsChannel(b) ? d.downstream[b] : Water::NoCell;
      const Vector3D from = grid.Centre(a), to = grid.Centre(b);
      const double angle = std::acos(std::clamp(
          from.x * to.x + from.y * to.y + from.z * to.z, -1.0, 1.0));
      const int steps = static_cast<int>(std::ceil(angle / step));
      for (int k = 0; k <= steps; ++k) {
        const double t = static_cast<double>(k) / steps;
        Vector3D p{from.x + t * (to.x - from.x), from.y + t * (to.y - from.y),
                   from.z + t * (to.z - from.z)};
        const double l = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        p = {p.x / l, p.y / l, p.z / l};
        const std::pair<int, int> cell = EquirectCell(p, r.width);
        if (!seen.insert(cell).second) continue;
        const Water::CellIndex own = ch.ChannelOf(CellCentre(cell.first, cell.second, r.width));
        if (own == Water::NoCell) continue;  // off the river
        if (own != a && own != before && own != b && own != after) continue;
        if (own == b && b != Water::NoCell && !ch.IsChannel(b)) continue;
        const double h = cells.heights[static_cast<std::size_t>(cell.second) * r.width +
                                       cell.first];
        ++checked;
        if (h > last + Rounding && bad++ < 5) {
          ADD_FAILURE() << "river from cell " << head << " rises at map cell " << cell.first
                        << "," << cell.second << " by " << h - last;
        }
        last = std::min(last, h);
      }
    }
  }
  EXPECT_GT(rivers, 20);
  EXPECT_GT(checked, 1000);
}

TEST(WaterMaps, TilesBandsThreadsAndFacesGiveTheWholeMap) {
  const PlanetRec planet = testplanets::Random(9);
  struct Case {
    const char* name;
    MapRequest request;
    CubeFace face;
  };
  const Case cases[] = {
      {"equirect heights", WaterRequest(Kind::Height, Projection::Equirect, 512), CubeFace::PosX},
      {"equirect albedo", WaterRequest(Kind::Color, Projection::Equirect, 512), CubeFace::PosX},
      {"cube face relief", WaterRequest(Kind::Color, Projection::Cube, 256, true),
       CubeFace::NegX},
      {"cube face normals", WaterRequest(Kind::Normal, Projection::Cube, 256), CubeFace::PosY},
      {"equirect masks", WaterRequest(Kind::Masks, Projection::Equirect, 512), CubeFace::PosX},
      {"equirect albedo, the climate's runoff",
       ClimateRunoff(WaterRequest(Kind::Color, Projection::Equirect, 512)), CubeFace::PosX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MapSampler fast(c.request, planet, testexec::Fast());
    const MapPart whole = TilePart(c.request, c.face, 0, 0);
    const Cells cells = Fill(fast, c.request, whole);
    const MapSampler reference(c.request, planet, Exec::Execution::Reference());
    EXPECT_TRUE(Fill(reference, c.request, whole, 7) == cells);
    // One tile of 3 x 2, against the whole map's cells
    MapRequest tiled = c.request;
    tiled.tilesX = 3;
    tiled.tilesY = 2;
    const MapPart part = TilePart(tiled, c.face, 1, 1);
    const Cells tile = Fill(fast, tiled, part);
    const std::size_t per = c.request.kind == Kind::Height || c.request.kind == Kind::Masks ? 1 : 3;
    const std::size_t planes = cells.values.empty() ? 1 : 9;
    const std::size_t n = static_cast<std::size_t>(whole.width) * whole.height;
    const std::size_t tn = static_cast<std::size_t>(part.width) * part.height;
    int bad = 0;
    for (std::size_t plane = 0; plane < planes; ++plane) {
      for (int row = 0; row < part.height; ++row) {
        for (int col = 0; col < part.width; ++col) {
          const std::size_t to = static_cast<std::size_t>(part.row + row) * whole.width +
                                 part.column + col;
          const std::size_t from = static_cast<std::size_t>(row) * part.width + col;
          for (std::size_t k = 0; k < per; ++k) {
            const bool same =
                !cells.heights.empty() ? tile.heights[from] == cells.heights[to]
                : !cells.rgb.empty()   ? tile.rgb[3 * from + k] == cells.rgb[3 * to + k]
                                       : tile.values[plane * tn + from] == cells.values[plane * n + to];
            if (!same && bad++ < 3) ADD_FAILURE() << "cell " << row << "," << col;
          }
        }
      }
    }
  }
}

TEST(WaterMaps, CubeFacesMeetAndRiversAndLakesAreInTheirMasks) {
  // The shared edge of +X (its left column) and +Z (its right column): the
  // same directions, so the same carved heights
  const PlanetRec planet = testplanets::Start();
  const MapRequest cube = WaterRequest(Kind::Height, Projection::Cube, 256);
  const MapSampler sampler(cube, planet, testexec::Fast());
  const Cells px = Fill(sampler, cube, TilePart(cube, CubeFace::PosX, 0, 0));
  const Cells pz = Fill(sampler, cube, TilePart(cube, CubeFace::PosZ, 0, 0));
  for (int row = 0; row < 256; ++row) {
    ASSERT_EQ(px.heights[static_cast<std::size_t>(row) * 256],
              pz.heights[static_cast<std::size_t>(row) * 256 + 255])
        << row;
  }
  // Masks: without water the seven bands, with it lake and river besides;
  // a lake cell is on a lake of the drainage, a river cell on land
  const MapRequest masks = WaterRequest(Kind::Masks, Projection::Equirect, 1024);
  MapRequest dry = masks;
  dry.water = false;
  EXPECT_EQ(KindBands(KindEntry(Kind::Masks), dry.water).size(), 7u);
  const MapSampler m(masks, planet, testexec::Fast());
  const Cells v = Fill(m, masks, TilePart(masks, CubeFace::PosX, 0, 0));
  const Water::Channels& ch = *m.WaterChannels();
  const Water::Drainage& d = ch.DrainageOf();
  const std::size_t n = 1024 * 512;
  std::size_t lakes = 0, rivers = 0;
  for (int row = 0; row < 512; ++row) {
    for (int col = 0; col < 1024; ++col) {
      const std::size_t k = static_cast<std::size_t>(row) * 1024 + col;
      const Water::CellIndex cell = ch.Grid().CellAt(CellCentre(col, row, 1024));
      const float lake = v.values[7 * n + k], river = v.values[8 * n + k];
      ASSERT_EQ(lake, d.lake[cell] >= 0 ? 1.0f : 0.0f) << col << "," << row;
      ASSERT_FALSE(river == 1.0f && (d.sea[cell] || d.lake[cell] >= 0)) << col << "," << row;
      lakes += lake == 1.0f;
      rivers += river == 1.0f;
    }
  }
  EXPECT_GT(lakes, 10u);
  EXPECT_GT(rivers, 1000u);
}

TEST(WaterMaps, ATileFromADrainageFileIsTheTileMadeAfresh) {
  // The first process makes the drainage and writes it, the next reads it:
  // the same cells as a drainage made afresh; a file made for another
  // runoff is refused in one line naming what it was made for
  const PlanetRec planet = testplanets::Start();
  const testfiles::TempDir dir;
  MapRequest r = WaterRequest(Kind::Color, Projection::Equirect, 512);
  r.tilesX = 2;
  const MapPart part = TilePart(r, CubeFace::PosX, 1, 0);
  const Cells fresh = Fill(MapSampler(r, planet, testexec::Fast()), r, part);
  r.drainageFile = dir.File("d.drainage");
  { const MapSampler writes(r, planet, testexec::Fast()); }
  ASSERT_TRUE(std::filesystem::exists(r.drainageFile));
  EXPECT_TRUE(Fill(MapSampler(r, planet, testexec::Fast()), r, part) == fresh);
  r.runoff = 300.0;
  try {
    MapSampler(r, planet, testexec::Fast());
    ADD_FAILURE() << "a file of another runoff was read";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("with runoff 500 mm, not of this map's planet on grid 64 "
                                         "with runoff 300 mm"),
              std::string::npos)
        << e.what();
  }
}

TEST(WaterMaps, ProgressRisesThroughTheDrainageAndCancelStopsIt) {
  // Maps that make a drainage (or a climate) first: their progress counts
  // it before the rows, rises to the end, and a cancel while it is made
  // stops the map there, leaving no file
  struct Case {
    const char* name;
    MapRequest request;
  };
  MapRequest flow = WaterRequest(Kind::Flow, Projection::Equirect, 512);
  flow.water = false;
  MapRequest temperature = flow;
  temperature.kind = Kind::Temperature;
  const Case cases[] = {
      {"heights with water", WaterRequest(Kind::Height, Projection::Equirect, 512)},
      {"relief with water", WaterRequest(Kind::Color, Projection::Equirect, 512, true)},
      {"flow", flow},
      {"temperature", temperature},
  };
  const PlanetRec planet = testplanets::Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const long long prepare = MapSampler::PrepareRows(c.request);
    const long long rows =
        prepare + MapSampler::PartRows(c.request, TilePart(c.request, CubeFace::PosX, 0, 0));
    ASSERT_GT(prepare, 0);
    const testfiles::TempDir dir;
    std::vector<long long> seen;
    Exec::RowControl control;
    control.progress = [&](long long done, long long total) {
      EXPECT_EQ(total, rows);
      seen.push_back(done);
    };
    WriteMap(dir.File("m.tif"), c.request, planet, testexec::Fast(), &control);
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "a count repeated";
    EXPECT_EQ(seen.back(), rows);
    // Several counts while the preparation ran, not one jump over it
    EXPECT_GE(std::count_if(seen.begin(), seen.end(), [&](long long d) { return d < prepare; }),
              10);

    // Cancelled a tenth of the way through the preparation
    testexec::CancelPartWay early(10 * rows / prepare);
    const testfiles::TempDir cancelled;
    EXPECT_THROW(WriteMap(cancelled.File("m.tif"), c.request, planet, testexec::Fast(), &early.control),
                 Exec::Cancelled);
    EXPECT_GT(early.seen, 0);
    EXPECT_LT(early.seen, prepare);
    EXPECT_TRUE(cancelled.Names().empty());
  }
}
