#include <gtest/gtest.h>

#include <ogr_spatialref.h>

#include <algorithm>
#include <array>
#include <memory>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <numbers>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "TestExecution.h"
#include "TestFiles.h"
#include "TestPlanets.h"
#include "climate/Biomes.h"
#include "formats/RasterRead.h"
#include "exports/RasterExport.h"
#include "formats/RasterMetadata.h"
#include "maps/MapColor.h"
#include "maps/Maps.h"
#include "planet/Random.h"
#include "surface/Surface.h"
#include "terrain/HeightMetadata.h"
#include "water/CubeSphere.h"
#include "water/Drainage.h"
#include "water/HeightSource.h"

using namespace Maps;
using namespace rasterread;
using UnitPlanet::PlanetRec;
using testfiles::TempDir;

namespace {

using testplanets::Random;

MapRequest Request(Kind kind, Projection projection, int width) {
  MapRequest r;
  r.kind = kind;
  r.projection = projection;
  r.width = width;
  return r;
}

// A map of a kind on the water's grid (flow, climate), on a small grid
MapRequest OnSmallGrid(Kind kind, Projection projection, int width) {
  MapRequest r = Request(kind, projection, width);
  r.grid = 64;
  return r;
}

// A flow map on a small drainage
MapRequest Flow(Projection projection, int width) {
  return OnSmallGrid(Kind::Flow, projection, width);
}

// A map of the ground eroded on a small grid
MapRequest Eroded(MapRequest r) {
  r.grid = 64;
  r.erosion.steps = 2;
  r.erosion.k = 1e-5;
  return r;
}

// A cube map's request with its cells at equal angles
MapRequest Equiangular(MapRequest r) {
  r.cube = CubeMapping::Equiangular;
  return r;
}

MapRequest ColorRelief(Projection projection, int width) {
  MapRequest r = Request(Kind::Color, projection, width);
  r.relief = true;
  return r;
}

// A colour map of the biome palette on a small climate grid
MapRequest BiomeColors(Projection projection, int width, bool relief) {
  MapRequest r = OnSmallGrid(Kind::Color, projection, width);
  r.palette = ColorPalette::Biome;
  r.relief = relief;
  return r;
}

// The cells of a part, filled band after band as the writer asks for them
// (bands of `bandRows` rows).
struct Cells {
  int width = 0, height = 0;
  std::vector<double> heights;
  std::vector<std::uint8_t> rgb;

  double H(int r, int c) const { return heights[static_cast<std::size_t>(r) * width + c]; }
  // A colour cell's channels summed: its brightness
  int Rgb(int r, int c) const {
    const std::size_t k = 3 * (static_cast<std::size_t>(r) * width + c);
    return rgb[k] + rgb[k + 1] + rgb[k + 2];
  }
};

Cells Fill(const MapSampler& sampler, const MapRequest& r, const MapPart& part,
           int bandRows = Raster::BandRows) {
  Cells cells;
  cells.width = part.width;
  cells.height = part.height;
  const std::size_t n = static_cast<std::size_t>(part.width) * part.height;
  const bool heights = KindEntry(r.kind).cells == KindCells::Heights;
  if (heights) {
    cells.heights.resize(n);
  } else {
    cells.rgb.resize(3 * n);
  }
  for (int first = 0; first < part.height; first += bandRows) {
    const int rows = std::min(bandRows, part.height - first);
    const std::size_t at = static_cast<std::size_t>(first) * part.width;
    const std::size_t count = static_cast<std::size_t>(rows) * part.width;
    Raster::RowBand band{first, rows, part.width,
                         heights ? std::span<double>(&cells.heights[at], count)
                                                : std::span<double>(),
                         r.kind == Kind::Color ? std::span<std::uint8_t>(&cells.rgb[3 * at], 3 * count)
                                               : std::span<std::uint8_t>(),
                         {}, {}, {}};
    sampler.Fill(part, band);
  }
  return cells;
}

Cells FillWhole(const MapRequest& r, const PlanetRec& planet, CubeFace face = CubeFace::PosX,
                const Exec::Execution& exec = testexec::Fast()) {
  const MapSampler sampler(r, planet, exec);
  return Fill(sampler, r, TilePart(r, face, 0, 0));
}

// The mean of step(k) over k = 0 .. count - 1.
template <class F>
double MeanStep(int count, F&& step) {
  double sum = 0.0;
  for (int k = 0; k < count; ++k) sum += step(k);
  return sum / count;
}

double Median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

}  // namespace

// --- The map in the planet's frame

TEST(Maps, HeightsAreNormalizedOnceForTheWholeSphere) {
  // The ranges depend on the planet and the octaves alone: no layer, one
  // layer, reversed cuts, a multiplied layer
  PlanetRec none = testplanets::Start();
  none.NumberedLayer(1).vorhanden = false;
  const Cells flat = FillWhole(Request(Kind::Height, Projection::Equirect, 512), none);
  EXPECT_TRUE(std::all_of(flat.heights.begin(), flat.heights.end(),
                          [](double h) { return h == 0.5; }));  // as a view without layers

  // One layer shaped as it comes: the map's cells nearly reach the range
  // measured on the sphere
  const Cells one = FillWhole(Request(Kind::Height, Projection::Equirect, 512), testplanets::Start());
  const auto [lo, hi] = std::minmax_element(one.heights.begin(), one.heights.end());
  EXPECT_GE(*lo, 0.0);
  EXPECT_LE(*hi, 1.0);
  EXPECT_LT(*lo, 0.02);
  EXPECT_GT(*hi, 0.98);

  const Cells several = FillWhole(Request(Kind::Height, Projection::Equirect, 512), Random(11));
  EXPECT_TRUE(std::all_of(several.heights.begin(), several.heights.end(),
                          [](double h) { return h >= 0.0 && h <= 1.0; }));
}

// --- Edges: the date line, the poles, the cube's edges

TEST(Maps, DateLineIsNoSeam) {
  const PlanetRec planet = Random(3);
  constexpr int W = 512, H = 256;
  const Cells heights = FillWhole(Request(Kind::Height, Projection::Equirect, W), planet);
  const Cells relief = FillWhole(ColorRelief(Projection::Equirect, W), planet);
  // Column c against column c + 1, the last against the first; the seam's
  // steps must look like any other column's
  std::vector<double> heightStep(W), colorStep(W);
  for (int c = 0; c < W; ++c) {
    const int next = (c + 1) % W;
    heightStep[c] = MeanStep(H, [&](int r) { return std::fabs(heights.H(r, c) - heights.H(r, next)); });
    colorStep[c] = MeanStep(H, [&](int r) { return std::abs(relief.Rgb(r, c) - relief.Rgb(r, next)); });
  }
  const double heightTypical = Median(heightStep);
  const double colorTypical = Median(colorStep);
  EXPECT_LT(heightStep[W - 1], 2.0 * heightTypical);
  // The last column's normals take the first column as their right neighbour
  EXPECT_LT(colorStep[W - 2], 2.0 * colorTypical);
  EXPECT_LT(colorStep[W - 1], 2.0 * colorTypical);
}

TEST(Maps, PoleRowsMeetAcrossThePoles) {
  const PlanetRec planet = Random(5);
  constexpr int W = 512, H = 256;
  const Cells heights = FillWhole(Request(Kind::Height, Projection::Equirect, W), planet);
  const Cells relief = FillWhole(ColorRelief(Projection::Equirect, W), planet);
  for (const int row : {0, H - 1}) {
    SCOPED_TRACE(row);
    const int inner = row == 0 ? 1 : H - 2;
    // A cell of a pole row and the cell half a turn around lie one row apart
    const double across =
        MeanStep(W / 2, [&](int c) { return std::fabs(heights.H(row, c) - heights.H(row, c + W / 2)); });
    const double down =
        MeanStep(W, [&](int c) { return std::fabs(heights.H(row, c) - heights.H(inner, c)); });
    EXPECT_LT(across, 2.0 * down);
    EXPECT_GT(across, 0.0);
  }
  // The pole rows' relief (the last row's normals reach over the pole) looks
  // like the rows next to them
  std::vector<double> rowStep(H - 1);
  for (int r = 0; r + 1 < H; ++r) {
    rowStep[r] = MeanStep(W, [&](int c) { return std::abs(relief.Rgb(r, c) - relief.Rgb(r + 1, c)); });
  }
  EXPECT_LT(rowStep[0], 2.0 * Median(rowStep));
  EXPECT_LT(rowStep[H - 2], 2.0 * Median(rowStep));
}

TEST(Maps, CubeEdgesMatchBitForBit) {
  // The 12 edges and 8 corners, of heights and of relief colours: each edge
  // cell equals the cell on the adjacent face with the same direction
  // (MapGeometry finds those pairs; here they are walked along the edges)
  constexpr int N = 256;
  const PlanetRec planet = Random(7);
  // One side of an edge: a face's row or column `line` (0 or N - 1),
  // walked forward or backward
  constexpr int L = N - 1;
  struct Side {
    CubeFace face;
    bool row;  // a row (else a column)
    int line;
    bool backward;
    // The cell's bytes: its height's, or its colour's
    std::vector<std::uint8_t> At(const std::vector<Cells>& f, int k) const {
      const int along = backward ? L - k : k;
      const Cells& c = f[static_cast<int>(face)];
      const std::size_t i = static_cast<std::size_t>(row ? line : along) * c.width + (row ? along : line);
      if (!c.heights.empty()) {
        const auto* b = reinterpret_cast<const std::uint8_t*>(&c.heights[i]);
        return {b, b + sizeof(double)};
      }
      return {&c.rgb[3 * i], &c.rgb[3 * i] + 3};
    }
  };
  struct Edge {
    const char* name;
    Side a, b;
  };
  const Edge edges[] = {
      {"+X right / -Z left", {CubeFace::PosX, false, L, false}, {CubeFace::NegZ, false, 0, false}},
      {"-Z right / -X left", {CubeFace::NegZ, false, L, false}, {CubeFace::NegX, false, 0, false}},
      {"-X right / +Z left", {CubeFace::NegX, false, L, false}, {CubeFace::PosZ, false, 0, false}},
      {"+Z right / +X left", {CubeFace::PosZ, false, L, false}, {CubeFace::PosX, false, 0, false}},
      {"+Y bottom / +Z top", {CubeFace::PosY, true, L, false}, {CubeFace::PosZ, true, 0, false}},
      {"-Y top / +Z bottom", {CubeFace::NegY, true, 0, false}, {CubeFace::PosZ, true, L, false}},
      {"+Y right / +X top", {CubeFace::PosY, false, L, false}, {CubeFace::PosX, true, 0, true}},
      {"+Y left / -X top", {CubeFace::PosY, false, 0, false}, {CubeFace::NegX, true, 0, false}},
      {"+Y top / -Z top", {CubeFace::PosY, true, 0, false}, {CubeFace::NegZ, true, 0, true}},
      {"-Y right / +X bottom", {CubeFace::NegY, false, L, false}, {CubeFace::PosX, true, L, false}},
      {"-Y left / -X bottom", {CubeFace::NegY, false, 0, false}, {CubeFace::NegX, true, L, true}},
      {"-Y bottom / -Z bottom", {CubeFace::NegY, true, L, false}, {CubeFace::NegZ, true, L, true}},
  };
  for (const MapRequest& r : {Request(Kind::Height, Projection::Cube, N), ColorRelief(Projection::Cube, N),
                              Equiangular(Request(Kind::Height, Projection::Cube, N)),
                              Equiangular(ColorRelief(Projection::Cube, N))}) {
    SCOPED_TRACE(r.relief ? "relief" : "heights");
    SCOPED_TRACE(CubeMappingName(r.cube));
    const MapSampler sampler(r, planet, testexec::Fast());
    std::vector<Cells> faces;
    for (const CubeFace face : CubeFaces) faces.push_back(Fill(sampler, r, TilePart(r, face, 0, 0)));
    for (const Edge& e : edges) {
      SCOPED_TRACE(e.name);
      int bad = 0;
      for (int k = 0; k < N; ++k) {
        if (e.a.At(faces, k) != e.b.At(faces, k) && bad++ < 3) ADD_FAILURE() << "cell " << k;
      }
    }
    // Neighbouring faces differ inside: the edges are no accident of a flat map
    EXPECT_NE((Side{CubeFace::PosX, true, 100, false}.At(faces, 100)),
              (Side{CubeFace::NegZ, true, 100, false}.At(faces, 100)));
  }
}

// The unit direction of cell (row, column) of a grid of the request.
UnitPlanet::Vector3D CellDirection(const MapRequest& r, CubeFace face, int row, int column) {
  const MapGrid grid(r.projection, face, r.width, column, 1);
  UnitPlanet::Vector3D d;
  grid.RowDirections(row, &d.x, &d.y, &d.z);
  return d;
}

TEST(Maps, ReliefIsAFunctionOfTheDirectionAlone) {
  // An equirectangular map and a cube map of the same cell angle (W = 4N):
  // every cell of either is the relief pixel of its direction, computed by
  // its own sampler and by the other projection's, so a direction has one
  // relief colour in both projections and on every face. The odd face side
  // puts the centre of +Y on the north pole itself.
  const PlanetRec planet = Random(7);
  const MapRequest equirect = ColorRelief(Projection::Equirect, 4 * 257);
  const MapRequest cube = ColorRelief(Projection::Cube, 257);
  const MapSampler equirectSampler(equirect, planet, testexec::Fast());
  const MapSampler cubeSampler(cube, planet, testexec::Fast());
  struct Case {
    const char* name;
    const MapRequest& request;
    const MapSampler& own;
    const MapSampler& other;
    CubeFace face;
  };
  const Case cases[] = {
      {"equirect", equirect, equirectSampler, cubeSampler, CubeFace::PosX},
      {"+Y", cube, cubeSampler, equirectSampler, CubeFace::PosY},
      {"-X", cube, cubeSampler, equirectSampler, CubeFace::NegX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Cells cells = Fill(c.own, c.request, TilePart(c.request, c.face, 0, 0));
    int bad = 0;
    for (int row = 0; row < cells.height; row += 8) {
      for (int col = row % 16; col < cells.width; col += 16) {
        const UnitPlanet::Vector3D d = CellDirection(c.request, c.face, row, col);
        const std::size_t k = 3 * (static_cast<std::size_t>(row) * cells.width + col);
        const UnitPlanet::PixelRGB cell{cells.rgb[k], cells.rgb[k + 1], cells.rgb[k + 2]};
        if ((c.own.ReliefPixelAt(d) != cell || c.other.ReliefPixelAt(d) != cell) && bad++ < 3) {
          ADD_FAILURE() << "cell " << row << "," << col;
        }
      }
    }
  }
  EXPECT_EQ(CellDirection(cube, CubeFace::PosY, 128, 128).y, -1.0);
}

TEST(Maps, ReliefIsLitInThePlanetsFrame) {
  // A planet without layers, all land of one temperature band: its relief
  // is the sphere lit by the planet's light vector in the planet's frame,
  // ambient + diffuse * max(0, light . direction), on every projection and
  // face alike (light in a face's own frame would light each face evenly)
  PlanetRec planet = testplanets::Start();
  planet.NumberedLayer(1).vorhanden = false;
  planet.Wasseranteil = 0.0;
  planet.MittlereTemperatur = 20.0;
  planet.TemperaturDifferenz = 10.0;
  planet.LichtX = 0.6;
  planet.LichtY = -0.3;
  planet.LichtZ = 0.5;
  UnitPlanet::Vector3D light{planet.LichtX, planet.LichtY, planet.LichtZ};
  UnitPlanet::NormalizeVector(light);
  struct Case {
    MapRequest request;
    CubeFace face;
  };
  const Case cases[] = {
      {ColorRelief(Projection::Equirect, 512), CubeFace::PosX},
      {ColorRelief(Projection::Cube, 256), CubeFace::PosX},
      {ColorRelief(Projection::Cube, 256), CubeFace::NegX},
      {ColorRelief(Projection::Cube, 256), CubeFace::NegY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << ProjectionName(c.request.projection) << " " << CubeFaceName(c.face));
    const Cells cells = FillWhole(c.request, planet, c.face);
    int bad = 0;
    for (int row = 0; row < cells.height; row += 5) {
      for (int col = 0; col < cells.width; col += 5) {
        const UnitPlanet::Vector3D d = CellDirection(c.request, c.face, row, col);
        const double cosine = std::max(0.0, light.x * d.x + light.y * d.y + light.z * d.z);
        CellDraws draws(1, d);
        const UnitPlanet::ColorRGB color = UnitPlanet::ChooseColor(planet, d, 1.0, 0.5, draws);
        const UnitPlanet::PixelRGB want =
            UnitPlanet::LightPixel(planet.Diffus * cosine + planet.Ambient, color);
        const std::size_t k = 3 * (static_cast<std::size_t>(row) * cells.width + col);
        const int off = std::max({std::abs(cells.rgb[k] - want.R), std::abs(cells.rgb[k + 1] - want.G),
                                  std::abs(cells.rgb[k + 2] - want.B)});
        if (off > 1 && bad++ < 3) ADD_FAILURE() << "cell " << row << "," << col << " off by " << off;
      }
    }
  }
}

TEST(Maps, ReliefLightsTheFlatSeaSurfaceOrAskedTheSeaFloor) {
  // A planet of sea and land: the sea's cells are the sea's colour lit as
  // the sphere itself (its surface is flat), land as before; the sea floor,
  // asked for, gives back the slopes under the sea and leaves land alone
  const PlanetRec planet = Random(5);
  UnitPlanet::Vector3D light{planet.LichtX, planet.LichtY, planet.LichtZ};
  UnitPlanet::NormalizeVector(light);
  for (const Projection projection : {Projection::Equirect, Projection::Cube}) {
    SCOPED_TRACE(ProjectionName(projection));
    const int width = projection == Projection::Equirect ? 512 : 256;
    const Cells heights = FillWhole(Request(Kind::Height, projection, width), planet, CubeFace::PosZ);
    MapRequest floorRequest = ColorRelief(projection, width);
    floorRequest.seaFloor = true;
    const Cells surface = FillWhole(ColorRelief(projection, width), planet, CubeFace::PosZ);
    const Cells floor = FillWhole(floorRequest, planet, CubeFace::PosZ);
    int sea = 0, land = 0, floorDiffers = 0, bad = 0;
    for (int row = 0; row < surface.height; ++row) {
      for (int col = 0; col < surface.width; ++col) {
        const std::size_t k = static_cast<std::size_t>(row) * surface.width + col;
        const double h = heights.heights[k];
        const bool same = std::equal(&surface.rgb[3 * k], &surface.rgb[3 * k + 3], &floor.rgb[3 * k]);
        if (!UnitPlanet::IsSea(planet, h)) {
          ++land;
          if (!same && bad++ < 3) ADD_FAILURE() << "land cell " << row << "," << col << " moved";
          continue;
        }
        ++sea;
        floorDiffers += same ? 0 : 1;
        const UnitPlanet::Vector3D d = CellDirection(ColorRelief(projection, width), CubeFace::PosZ, row, col);
        const double cosine = std::max(0.0, light.x * d.x + light.y * d.y + light.z * d.z);
        CellDraws draws(1, d);
        const UnitPlanet::PixelRGB want = UnitPlanet::LightPixel(
            planet.Diffus * cosine + planet.Ambient, UnitPlanet::ChooseColor(planet, d, 1.0, h, draws));
        const int off = std::max({std::abs(surface.rgb[3 * k] - want.R),
                                  std::abs(surface.rgb[3 * k + 1] - want.G),
                                  std::abs(surface.rgb[3 * k + 2] - want.B)});
        if (off > 1 && bad++ < 3) ADD_FAILURE() << "sea cell " << row << "," << col << " off by " << off;
      }
    }
    EXPECT_GT(sea, 0);
    EXPECT_GT(land, 0);
    EXPECT_GT(floorDiffers, sea / 10);  // the floor's slopes do show
  }
}

// --- Tiles, bands, threads, sizes

TEST(Maps, TilesBandsAndThreadsGiveTheWholeMap) {
  const PlanetRec planet = Random(9);
  struct Case {
    const char* name;
    MapRequest request;
    CubeFace face;
  };
  const Case cases[] = {
      {"equirect heights", Request(Kind::Height, Projection::Equirect, 512), CubeFace::PosX},
      {"equirect albedo", Request(Kind::Color, Projection::Equirect, 512), CubeFace::PosX},
      {"equirect relief", ColorRelief(Projection::Equirect, 512), CubeFace::PosX},
      {"cube face heights", Request(Kind::Height, Projection::Cube, 256), CubeFace::NegY},
      {"cube face relief", ColorRelief(Projection::Cube, 256), CubeFace::NegX},
      {"equirect flow", Flow(Projection::Equirect, 512), CubeFace::PosX},
      {"cube face flow", Flow(Projection::Cube, 256), CubeFace::PosY},
      {"equirect precipitation", OnSmallGrid(Kind::Precipitation, Projection::Equirect, 512),
       CubeFace::PosX},
      {"cube face temperature", OnSmallGrid(Kind::Temperature, Projection::Cube, 256),
       CubeFace::NegZ},
      {"equirect biome albedo", BiomeColors(Projection::Equirect, 512, false), CubeFace::PosX},
      {"cube face biome relief", BiomeColors(Projection::Cube, 256, true), CubeFace::PosZ},
      {"equirect eroded heights", Eroded(Request(Kind::Height, Projection::Equirect, 512)),
       CubeFace::PosX},
      {"cube face eroded relief", Eroded(ColorRelief(Projection::Cube, 256)), CubeFace::PosZ},
      {"equirect eroded biomes", Eroded(OnSmallGrid(Kind::Biome, Projection::Equirect, 512)),
       CubeFace::PosX},
      {"equiangular cube face relief", Equiangular(ColorRelief(Projection::Cube, 256)),
       CubeFace::PosY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MapSampler fast(c.request, planet, testexec::Fast());
    const Cells whole = Fill(fast, c.request, TilePart(c.request, c.face, 0, 0));
    // The reference computation, in bands of 7 rows
    const MapSampler reference(c.request, planet, Exec::Execution::Reference());
    const Cells banded = Fill(reference, c.request, TilePart(c.request, c.face, 0, 0), 7);
    EXPECT_TRUE(whole.heights == banded.heights);
    EXPECT_TRUE(whole.rgb == banded.rgb);
    // 3 x 2 tiles of uneven sizes, put together; with an overlap every
    // shared edge cell, in each tile that holds it, is the whole map's
    for (const int overlap : {0, 1}) {
      SCOPED_TRACE(overlap ? "overlap 1" : "no overlap");
      MapRequest tiled = c.request;
      tiled.tilesX = 3;
      tiled.tilesY = 2;
      tiled.tileOverlap = overlap;
      Cells mosaic = whole;
      std::fill(mosaic.heights.begin(), mosaic.heights.end(), -1.0);
      std::fill(mosaic.rgb.begin(), mosaic.rgb.end(), 0);
      long long differing = 0;
      for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 3; ++i) {
          const MapPart part = TilePart(tiled, c.face, i, j);
          const Cells tile = Fill(fast, tiled, part);
          for (int r = 0; r < part.height; ++r) {
            for (int col = 0; col < part.width; ++col) {
              const std::size_t to = static_cast<std::size_t>(part.row + r) * whole.width + part.column + col;
              const std::size_t from = static_cast<std::size_t>(r) * part.width + col;
              if (!tile.heights.empty()) {
                differing += tile.heights[from] != whole.heights[to];
                mosaic.heights[to] = tile.heights[from];
              }
              for (std::size_t b = 0; b < 3 && !tile.rgb.empty(); ++b) {
                differing += tile.rgb[3 * from + b] != whole.rgb[3 * to + b];
                mosaic.rgb[3 * to + b] = tile.rgb[3 * from + b];
              }
            }
          }
        }
      }
      EXPECT_EQ(differing, 0);
      EXPECT_TRUE(mosaic.heights == whole.heights);
      EXPECT_TRUE(mosaic.rgb == whole.rgb);
    }
  }
}

// The climate's maps are of the ground as the map has it (eroded with
// erosion) and follow the climate's options
TEST(Maps, ClimateMapsFollowTheErodedGroundAndTheClimatesOptions) {
  const PlanetRec planet = Random(9);
  auto with = [](MapRequest r, auto change) {
    change(r);
    return r;
  };
  const MapRequest temperature = OnSmallGrid(Kind::Temperature, Projection::Equirect, 512);
  const MapRequest precipitation = OnSmallGrid(Kind::Precipitation, Projection::Equirect, 512);
  const Cells plain[] = {FillWhole(temperature, planet), FillWhole(precipitation, planet)};
  struct Case {
    const char* name;
    MapRequest request;
    const Cells& plain;
  };
  const Case cases[] = {
      {"eroded precipitation", Eroded(precipitation), plain[1]},
      {"lapse rate", with(temperature, [](MapRequest& r) { r.climate.lapseRate = 9.8; }), plain[0]},
      {"trade-wind limit", with(precipitation, [](MapRequest& r) { r.climate.tradeLimit = 40; }),
       plain[1]},
      {"polar front", with(precipitation, [](MapRequest& r) { r.climate.polarFront = 50; }),
       plain[1]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Cells b = FillWhole(c.request, planet);
    EXPECT_FALSE(c.plain.heights == b.heights && c.plain.rgb == b.rgb);
  }
}

// The biome palette paints the land that the rules colour by temperature
// bands in the biomes' colours, and leaves every other cell as the classic
// colours have it
TEST(Maps, BiomePaletteRepaintsOnlyTheBandedLand) {
  const PlanetRec planet = Random(9);
  const MapRequest classic = Request(Kind::Color, Projection::Equirect, 512);
  const MapRequest biome = BiomeColors(Projection::Equirect, 512, false);
  const Cells a = FillWhole(classic, planet), b = FillWhole(biome, planet);
  std::set<std::array<std::uint8_t, 3>> palette;
  for (const Climate::BiomeInfo& info : Climate::BiomeInfos) palette.insert({info.r, info.g, info.b});
  // The masks of the same seed say which cells are banded land
  const MapRequest masks = Request(Kind::Masks, Projection::Equirect, 512);
  const MapSampler sampler(masks, planet, testexec::Fast());
  const MapPart part = TilePart(masks, CubeFace::PosX, 0, 0);
  std::size_t land = 0, repainted = 0;
  for (int first = 0; first < part.height; first += Raster::BandRows) {
    const int rows = std::min(Raster::BandRows, part.height - first);
    std::vector<float> values(static_cast<std::size_t>(MaskCount) * rows * part.width);
    Raster::RowBand band;
    band.firstRow = first;
    band.rowCount = rows;
    band.width = part.width;
    band.values = values;
    sampler.Fill(part, band);
    const std::size_t cells = static_cast<std::size_t>(rows) * part.width;
    for (std::size_t i = 0; i < cells; ++i) {
      const std::size_t at = static_cast<std::size_t>(first) * part.width + i;
      const std::array<std::uint8_t, 3> pa{a.rgb[3 * at], a.rgb[3 * at + 1], a.rgb[3 * at + 2]};
      const std::array<std::uint8_t, 3> pb{b.rgb[3 * at], b.rgb[3 * at + 1], b.rgb[3 * at + 2]};
      if (values[4 * cells + i] == 1.0f) {  // the land mask
        ++land;
        ASSERT_TRUE(palette.count(pb)) << at;
        repainted += pa != pb;
      } else {
        ASSERT_EQ(pa, pb) << at;
      }
    }
  }
  EXPECT_GT(land, 0u);
  EXPECT_GT(repainted, land / 2);
}

// A flow map's cell holds the upstream area of the drainage's cell that its
// direction falls in, along the cube faces' edges and corners too.
// A flow map's drainage, made before its first band, stops when the map is
// cancelled, as the bands' rows do: a signal is not held up by it.
TEST(Maps, FlowMapsDrainageStopsWhenCancelled) {
  const std::atomic<bool> cancelled{true};
  EXPECT_THROW(MapSampler(Flow(Projection::Equirect, 1024), testplanets::Start(), testexec::Fast(),
                          &cancelled),
               Exec::Cancelled);
}

TEST(Maps, FlowCellsAreTheDrainagesAreas) {
  const PlanetRec planet = testplanets::Start();
  const MapRequest r = Flow(Projection::Cube, 96);
  const Water::CubeSphere grid(r.grid, planet.Radius);
  const Water::PlanetHeights terrain(planet, r.grid, testexec::Fast());
  const Water::Drainage drainage =
      Water::ComputeDrainage(grid, terrain, Exec::Execution::Reference(), {});
  const MapSampler sampler(r, planet, testexec::Fast());
  bool rivers = false;
  for (const CubeFace f : CubeFaces) {
    const int face = static_cast<int>(f);
    const Cells cells = Fill(sampler, r, TilePart(r, f, 0, 0));
    std::set<Water::CellIndex> beside;  // the cells across the edge from the face's first row
    for (int c = 0; c < grid.N(); ++c) {
      std::array<Water::CellIndex, 8> around{};
      const int m = grid.Neighbours(grid.Cell(face, c, 0), around);
      for (int j = 0; j < m; ++j) {
        const Water::CellIndex other = around[static_cast<std::size_t>(j)];
        if (grid.PlaceOf(other).face != face) beside.insert(other);
      }
    }
    // The map's row 0 lies on the face's edge: its cells are those of the
    // grid's first row of the face or of the row across the edge
    const MapGrid row0(Projection::Cube, f, r.width, 0, r.width);
    std::vector<double> x(static_cast<std::size_t>(r.width)), y(x.size()), z(x.size());
    row0.RowDirections(0, x.data(), y.data(), z.data());
    for (int k = 0; k < cells.width; ++k) {
      const std::size_t i = static_cast<std::size_t>(k);
      const Water::CellIndex cell = grid.CellAt(Vector3D{x[i], y[i], z[i]});
      const Water::CubeSphere::Place p = grid.PlaceOf(cell);
      EXPECT_TRUE((p.face == face && p.row == 0) || beside.count(cell) == 1)
          << CubeFaceName(f) << " column " << k;
      ASSERT_EQ(cells.H(0, k), static_cast<double>(static_cast<float>(drainage.areaKm2[cell])))
          << CubeFaceName(f) << " column " << k;
      rivers = rivers || drainage.areaKm2[cell] > 4.0 * grid.AreaKm2(cell);
    }
  }
  EXPECT_TRUE(rivers) << "no edge crosses a river: a weak case";
}

TEST(Maps, TilesCoverTheGridWithoutGapOrOverlap) {
  MapRequest r = Request(Kind::Height, Projection::Equirect, 1000);
  r.tilesX = 7;
  r.tilesY = 3;
  int cells = 0;
  for (int j = 0; j < 3; ++j) {
    int column = 0;
    for (int i = 0; i < 7; ++i) {
      const MapPart part = TilePart(r, CubeFace::PosX, i, j);
      EXPECT_EQ(part.column, column);
      EXPECT_GE(part.width, 1000 / 7);
      column += part.width;
      cells += part.width * part.height;
    }
    EXPECT_EQ(column, 1000);
  }
  EXPECT_EQ(cells, 1000 * 500);
}

// Tiles of an overlap share their edge row and column: a tile begins at
// its neighbour's last column (row), the last ends at the grid's edge
TEST(Maps, OverlappingTilesShareTheirEdges) {
  struct Case {
    const char* name;
    Projection projection;
    int width, tilesX, tilesY, tileWidth, tileHeight;  // the first tile's size
  };
  const Case cases[] = {
      {"a face of 2049 in 2 x 2", Projection::Cube, 2049, 2, 2, 1025, 1025},
      {"a face of 257 in 4 x 1", Projection::Cube, 257, 4, 1, 65, 257},
      {"equirect 1000 in 7 x 3, uneven", Projection::Equirect, 1000, 7, 3, 143, 167},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapRequest r = Request(Kind::Height, c.projection, c.width);
    r.tilesX = c.tilesX;
    r.tilesY = c.tilesY;
    r.tileOverlap = 1;
    const MapPart first = TilePart(r, CubeFace::PosZ, 0, 0);
    EXPECT_EQ(first.width, c.tileWidth);
    EXPECT_EQ(first.height, c.tileHeight);
    for (int j = 0; j < c.tilesY; ++j) {
      for (int i = 0; i < c.tilesX; ++i) {
        const MapPart part = TilePart(r, CubeFace::PosZ, i, j);
        if (i + 1 < c.tilesX) {
          EXPECT_EQ(TilePart(r, CubeFace::PosZ, i + 1, j).column, part.column + part.width - 1);
        } else {
          EXPECT_EQ(part.column + part.width, GridWidth(r));
        }
        if (j + 1 < c.tilesY) {
          EXPECT_EQ(TilePart(r, CubeFace::PosZ, i, j + 1).row, part.row + part.height - 1);
        } else {
          EXPECT_EQ(part.row + part.height, GridHeight(r));
        }
      }
    }
  }
}

TEST(Maps, LargerMapAveragedDownLooksTheSame) {
  // A 2048- and an 8192-wide map of the same octaves, compared on the same
  // tiles (a tile is the whole map's cells there): each 4 x 4 block of the
  // larger averages to about its cell of the smaller, much closer than the
  // smaller map's neighbouring cells (a row apart: the same distance
  // everywhere) are to each other
  MapRequest small = Request(Kind::Height, Projection::Equirect, 2048);
  MapRequest large = Request(Kind::Height, Projection::Equirect, 8192);
  small.octaves = large.octaves = 7;
  small.tilesX = large.tilesX = 16;
  small.tilesY = large.tilesY = 16;
  for (const PlanetRec& planet : {testplanets::Turned(), Random(13)}) {
    const MapSampler smallSampler(small, planet, testexec::Fast());
    const MapSampler largeSampler(large, planet, testexec::Fast());
    for (const auto& [i, j] : {std::pair(5, 7), std::pair(11, 0)}) {  // the equator, a pole
      SCOPED_TRACE(testing::Message() << planet.NumberedLayer(1).Typ << " tile " << i << "," << j);
      const Cells a = Fill(smallSampler, small, TilePart(small, CubeFace::PosX, i, j));
      const Cells b = Fill(largeSampler, large, TilePart(large, CubeFace::PosX, i, j));
      ASSERT_EQ(b.width, 4 * a.width);
      ASSERT_EQ(b.height, 4 * a.height);
      double diff = 0.0, neighbours = 0.0;
      for (int r = 0; r + 1 < a.height; ++r) {
        for (int c = 0; c < a.width; ++c) {
          double mean = 0.0;
          for (int dr = 0; dr < 4; ++dr)
            for (int dc = 0; dc < 4; ++dc) mean += b.H(4 * r + dr, 4 * c + dc);
          diff += std::fabs(mean / 16.0 - a.H(r, c));
          neighbours += std::fabs(a.H(r, c) - a.H(r + 1, c));
        }
      }
      const double cells = static_cast<double>(a.width) * (a.height - 1);
      EXPECT_LT(diff / cells, 0.002);
      EXPECT_LT(diff, 0.2 * neighbours);
    }
  }
}

TEST(Maps, SeedMovesOnlyTheSpeckle) {
  const PlanetRec planet = Random(17);
  MapRequest r = Request(Kind::Color, Projection::Equirect, 512);
  const Cells a = FillWhole(r, planet);
  const Cells again = FillWhole(r, planet);
  r.seed = 99;
  const Cells b = FillWhole(r, planet);
  EXPECT_TRUE(a.rgb == again.rgb);
  std::size_t differ = 0;
  for (std::size_t k = 0; k < a.rgb.size(); k += 3) differ += a.rgb[k] != b.rgb[k] || a.rgb[k + 2] != b.rgb[k + 2];
  EXPECT_GT(differ, 0u);
  EXPECT_LT(differ, a.rgb.size() / 3 / 2);  // borders only: most cells keep their colour
}

TEST(Maps, CellDrawsAreUniform) {
  // Integers below 20 and 25 and reals in [0, 1), evenly spread over cells
  std::vector<int> below20(20), below25(25);
  double sum = 0.0;
  constexpr int cells = 200000;
  for (int k = 0; k < cells; ++k) {
    CellDraws d(1, 0, k / 1000, k % 1000);
    ++below20[d.NextInt(20)];
    const double u = d.NextReal();
    ASSERT_TRUE(u >= 0.0 && u < 1.0);
    sum += u;
    ++below25[d.NextInt(25)];
  }
  EXPECT_NEAR(sum / cells, 0.5, 0.01);
  for (int n : below20) EXPECT_NEAR(n, cells / 20, cells / 20 / 10);
  for (int n : below25) EXPECT_NEAR(n, cells / 25, cells / 25 / 10);
  EXPECT_EQ(CellDraws(1, 0, 0, 0).NextInt(0), 0);
}

TEST(Maps, DefaultOctavesAreThoseOfAViewOfTheSameCellSize) {
  PlanetRec planet = testplanets::Start();  // radius 12000 km
  struct Case {
    Projection projection;
    int width;
    int octaves;
  };
  const Case cases[] = {
      {Projection::Equirect, 512, 7},   {Projection::Equirect, 2048, 7},
      {Projection::Equirect, 16384, 12}, {Projection::Equirect, 65536, 24},
      {Projection::Cube, 4096, 12},     {Projection::Cube, 256, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const MapRequest r = Request(Kind::Height, c.projection, c.width);
    EXPECT_EQ(DefaultOctaves(planet, r), c.octaves);
    EXPECT_NEAR(EquivalentExtent(planet, r),
                2 * std::numbers::pi * 12000.0 * 200.0 /
                    (c.projection == Projection::Cube ? 4.0 * c.width : c.width),
                1e-9);
  }
  MapRequest r = Request(Kind::Height, Projection::Equirect, 2048);
  r.octaves = 3;
  EXPECT_EQ(MapOctaves(planet, r), 3);
}

// --- Requests

TEST(Maps, BadRequestsAreRefusedBeforeAnyFile) {
  struct Case {
    const char* name;
    MapRequest request;
    const char* message;
  };
  auto with = [](auto change) {
    MapRequest r = Request(Kind::Height, Projection::Equirect, 512);
    change(r);
    return r;
  };
  const Case cases[] = {
      {"narrow", with([](MapRequest& r) { r.width = 510; }), "512 to 65536"},
      {"wide", with([](MapRequest& r) { r.width = 65538; }), "512 to 65536"},
      {"odd", with([](MapRequest& r) { r.width = 1001; }), "even"},
      {"small face", with([](MapRequest& r) { r.projection = Projection::Cube; r.width = 255; }), "256 to 16384"},
      {"large face", with([](MapRequest& r) { r.projection = Projection::Cube; r.width = 16385; }), "256 to 16384"},
      {"no octaves", with([](MapRequest& r) { r.octaves = 0; }), "octaves: 1 to 24"},
      {"many octaves", with([](MapRequest& r) { r.octaves = 25; }), "octaves: 1 to 24"},
      {"height as png", with([](MapRequest& r) { r.format = Raster::Format::RgbPng; }), "png16, tif, cog or r16"},
      {"color as tif", with([](MapRequest& r) { r.kind = Kind::Color; r.format = Raster::Format::Float32Tiff; }), "written as png"},
      {"relief heights", with([](MapRequest& r) { r.relief = true; }), "color maps only"},
      {"no tiles", with([](MapRequest& r) { r.tilesX = 0; }), "tiles: 1 to"},
      {"tiles narrower than a cell", with([](MapRequest& r) { r.tilesY = 257; }), "1 to 256 down"},
      {"tile outside", with([](MapRequest& r) { r.tilesX = 2; r.tile = std::pair(2, 0); }), "outside the tiles"},
      {"negative tile", with([](MapRequest& r) { r.tilesX = 2; r.tile = std::pair(0, -1); }), "outside the tiles"},
      {"overlap of 2", with([](MapRequest& r) { r.tilesX = 2; r.tileOverlap = 2; }), "tile overlap: 0 or 1"},
      {"overlap without tiles", with([](MapRequest& r) { r.tileOverlap = 1; }), "a tile overlap needs tiles"},
      {"mosaic of one tile", with([](MapRequest& r) { r.mosaicOnly = true; }), "mosaic"},
      {"empty range of metres", with([](MapRequest& r) { r.units.range = {{100.0, 100.0}}; }), "LOW below HIGH"},
      {"range of metres beyond doubles", with([](MapRequest& r) { r.units.range = {{-1e308, 1e308}}; }), "LOW below HIGH"},
      {"range of metres on colours", with([](MapRequest& r) { r.kind = Kind::Color; r.format = Raster::Format::RgbPng; r.units.metres = false; }), "height maps only"},
      {"codec of a png16", with([](MapRequest& r) { r.codec = Raster::Codec::Zstd; }), "tif and cog maps only"},
      {"png level 10", with([](MapRequest& r) { r.level = 10; }), "png16 compression levels are 1 to 9, not 10"},
      {"r16 level", with([](MapRequest& r) { r.format = Raster::Format::Raw16; r.level = 1; }), "r16 takes no compression level"},
      {"deflate level 13", with([](MapRequest& r) { r.format = Raster::Format::Float32Cog; r.level = 13; }), "cog deflate compression levels are 1 to 12"},
      // A tif's level is its default codec's, zstd's
      {"tif level 23", with([](MapRequest& r) { r.format = Raster::Format::Float32Tiff; r.level = 23; }), "tif zstd compression levels are 1 to 22, not 23"},
  };
  const PlanetRec planet = testplanets::Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    try {
      WriteMap(dir.File("m.png"), c.request, planet, testexec::Fast());
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_TRUE(dir.Names().empty());
  }
}

TEST(Maps, TifDefaultsToZstdAndCogToDeflate) {
  // The codec a map names none of, as GDAL reads it from the file; a named
  // one wins
  struct Case {
    const char* name;
    Raster::Format format;
    std::optional<Raster::Codec> codec;
    std::optional<int> level;
    Raster::Codec expected;
    const char* gdalName;
  };
  using C = Raster::Codec;
  const Case cases[] = {
      {"tif", Raster::Format::Float32Tiff, std::nullopt, std::nullopt, C::Zstd, "ZSTD"},
      {"tif level 12", Raster::Format::Float32Tiff, std::nullopt, 12, C::Zstd, "ZSTD"},
      {"tif deflate", Raster::Format::Float32Tiff, C::Deflate, std::nullopt, C::Deflate, "DEFLATE"},
      {"cog", Raster::Format::Float32Cog, std::nullopt, std::nullopt, C::Deflate, "DEFLATE"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapRequest r = Request(Kind::Height, Projection::Equirect, 512);
    r.octaves = 3;
    r.format = c.format;
    r.codec = c.codec;
    r.level = c.level;
    EXPECT_EQ(MapCodec(r), c.expected);
    const std::string file = dir.File("z.tif");
    WriteMap(file, r, testplanets::Start(), testexec::Fast());
    const DatasetPtr ds = Open(file);
    ASSERT_TRUE(ds);
    const char* compression = ds->GetMetadataItem("COMPRESSION", "IMAGE_STRUCTURE");
    EXPECT_STREQ(compression, c.gdalName);
  }
  MapRequest png = Request(Kind::Height, Projection::Equirect, 512);
  EXPECT_EQ(MapCodec(png), Raster::Codec::Deflate);
}

TEST(Maps, FormatFollowsTheFilesExtension) {
  using Raster::Format;
  struct Case {
    const char* file;
    Kind kind;
    std::optional<Format> named;
    std::optional<Format> format;  // none: refused
    const char* message;
  };
  const Case cases[] = {
      {"w.png", Kind::Height, std::nullopt, Format::Png16, ""},
      {"w.png", Kind::Color, std::nullopt, Format::RgbPng, ""},
      {"dir.v2/w.TIF", Kind::Height, std::nullopt, Format::Float32Tiff, ""},
      {"w.tiff", Kind::Height, std::nullopt, Format::Float32Tiff, ""},
      {"w.tif", Kind::Height, Format::Float32Cog, Format::Float32Cog, ""},
      {"w.cog", Kind::Height, Format::Float32Cog, Format::Float32Cog, ""},
      {"w.png", Kind::Height, Format::Float32Cog, std::nullopt, "the extension .png is of the format png16, not cog"},
      {"w.r16", Kind::Height, std::nullopt, Format::Raw16, ""},
      {"w.tif", Kind::Color, std::nullopt, Format::Float32Tiff, ""},  // then refused by kind
      {"w.png", Kind::Height, Format::Png16, Format::Png16, ""},
      {"w.png", Kind::Height, Format::RgbPng, Format::RgbPng, ""},  // then refused by kind
      {"w.r16", Kind::Height, Format::Raw16, Format::Raw16, ""},
      {"w", Kind::Height, std::nullopt, Format::Png16, ""},
      {"w", Kind::Color, std::nullopt, Format::RgbPng, ""},
      {"w", Kind::Height, Format::Float32Tiff, Format::Float32Tiff, ""},
      {"w.dat", Kind::Height, Format::Raw16, Format::Raw16, ""},
      {"w.tif", Kind::Height, Format::Png16, std::nullopt, "w.tif: the extension .tif is of the format tif, not png16"},
      {"w.png", Kind::Height, Format::Raw16, std::nullopt, "the extension .png is of the format png16, not r16"},
      {"w.r16", Kind::Height, Format::Float32Tiff, std::nullopt, "the extension .r16 is of the format r16, not tif"},
      {"w.jpg", Kind::Color, std::nullopt, std::nullopt, "w.jpg: .jpg is not a map format's extension"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    try {
      const Format f = FormatForName(c.file, c.kind, c.named);
      EXPECT_EQ(std::optional(f), c.format);
    } catch (const std::invalid_argument& e) {
      EXPECT_FALSE(c.format) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(Maps, RadiusIsGeoreferencedOrRefused) {
  // An equirect map's CRS holds the radius in metres: a radius with no
  // finite metres is refused before any file; one that is written has its
  // CRS. A cube map carries no georeferencing and takes any radius. Heights
  // in metres take radii of 1e-06..1e+27 km only, within float's range.
  struct Case {
    double radius;  // km
    bool refused;        // the colour map
    bool heightsRefused;  // the tiles of heights in metres
  };
  const Case cases[] = {{12000.0, false, false}, {1e-300, false, true}, {1e300, false, true},
                        {1e306, true, true},     {1e308, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    PlanetRec planet = testplanets::Start();
    planet.Radius = c.radius;
    TempDir dir;
    // A relief map, and tiles with their mosaic (the file GDAL opens)
    MapRequest relief = ColorRelief(Projection::Equirect, 512);
    relief.octaves = 7;  // a tiny planet's default is 24
    MapRequest tiles = Request(Kind::Height, Projection::Equirect, 512);
    tiles.format = Raster::Format::Float32Tiff;
    tiles.tilesX = 2;
    for (const auto& [file, request, opened] :
         {std::tuple("m.png", relief, "m.png"), std::tuple("t.tif", tiles, "t.vrt")}) {
      SCOPED_TRACE(file);
      if (request.kind == Kind::Color ? c.refused : c.heightsRefused) {
        const std::vector<std::string> before = dir.Names();
        EXPECT_THROW(WriteMap(dir.File(file), request, planet, testexec::Fast()), std::invalid_argument);
        EXPECT_EQ(dir.Names(), before);
        continue;
      }
      WriteMap(dir.File(file), request, planet, testexec::Fast());
      const DatasetPtr ds = Open(dir.File(opened));
      ASSERT_TRUE(ds);
      const OGRSpatialReference* crs = ds->GetSpatialRef();
      ASSERT_NE(crs, nullptr);
      EXPECT_NEAR(crs->GetSemiMajor() / (c.radius * 1000.0), 1.0, 1e-12);
    }
    MapRequest cube = ColorRelief(Projection::Cube, 256);
    cube.octaves = 7;
    WriteMap(dir.File("c.png"), cube, planet, testexec::Fast());
    EXPECT_TRUE(Open(dir.File("c_pz.png")));
  }
}

// --- Files

TEST(Maps, FilesAreNamedAfterTheTarget) {
  MapRequest r = Request(Kind::Height, Projection::Cube, 256);
  const std::vector<std::string> cube = MapFiles("out/w.png", r);
  EXPECT_EQ(cube, (std::vector<std::string>{"out/w_px.png", "out/w_nx.png", "out/w_py.png",
                                            "out/w_ny.png", "out/w_pz.png", "out/w_nz.png"}));
  r.tilesX = 2;
  r.tile = std::pair(1, 0);
  EXPECT_EQ(MapFiles("w.tif", r).front(), "w_px_1_0.tif");
  EXPECT_EQ(MapFiles("w.tif", r).size(), 6u);
  r = Request(Kind::Color, Projection::Equirect, 512);
  EXPECT_EQ(MapFiles("world.png", r), std::vector<std::string>{"world.png"});
  r.tilesX = 2;
  r.tilesY = 2;
  EXPECT_EQ(MapFiles("world.png", r),
            (std::vector<std::string>{"world_0_0.png", "world_1_0.png", "world_0_1.png",
                                      "world_1_1.png", "world.vrt"}));
  r.mosaicOnly = true;
  EXPECT_EQ(MapFiles("world.png", r), std::vector<std::string>{"world.vrt"});
}

TEST(Maps, FormatsReadBackWithSizeTypeGeoreferencingAndMetadata) {
  TempDir dir;
  const PlanetRec planet = testplanets::Turned();
  const MapRequest heightRequest = Request(Kind::Height, Projection::Equirect, 512);
  const Cells heights = FillWhole(heightRequest, planet);
  struct Case {
    Raster::Format format;
    const char* file;
    const char* open;  // what GDAL opens
    GDALDataType type;
  };
  const Case cases[] = {
      {Raster::Format::Png16, "h.png", "h.png", GDT_UInt16},
      {Raster::Format::Float32Tiff, "h.tif", "h.tif", GDT_Float32},
      {Raster::Format::Raw16, "h.r16", "h.r16.vrt", GDT_UInt16},
  };
  // Heights in metres above sea level by default (the planet's range from
  // its radius, sea level at its water share), or 0..1 as asked
  const Terrain::ReliefRange range = Terrain::DefaultReliefRange(planet);
  const double span = range.high - range.low;
  const double sea = planet.Wasseranteil;
  for (const bool metres : {true, false}) for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (metres ? " in metres" : " 0..1"));
    MapRequest r = heightRequest;
    r.format = c.format;
    r.units.metres = metres;
    WriteMap(dir.File(c.file), r, planet, testexec::Fast());
    const DatasetPtr ds = Open(dir.File(c.open));
    ASSERT_TRUE(ds);
    EXPECT_EQ(ds->GetRasterXSize(), 512);
    EXPECT_EQ(ds->GetRasterYSize(), 256);
    ASSERT_EQ(ds->GetRasterCount(), 1);
    EXPECT_EQ(ds->GetRasterBand(1)->GetRasterDataType(), c.type);
    double t[6];
    ASSERT_EQ(ds->GetGeoTransform(t), CE_None);
    EXPECT_EQ(std::vector<double>(t, t + 6),
              (std::vector<double>{-180.0, 360.0 / 512, 0.0, 90.0, 0.0, -180.0 / 256}));
    const OGRSpatialReference* crs = ds->GetSpatialRef();
    ASSERT_NE(crs, nullptr);
    EXPECT_TRUE(crs->IsGeographic());
    EXPECT_DOUBLE_EQ(crs->GetSemiMajor(), 12000e3);
    EXPECT_DOUBLE_EQ(crs->GetInvFlattening(), 0.0);
    EXPECT_EQ(Metadata(*ds, Raster::MetadataProjection), "equirect");
    EXPECT_EQ(Metadata(*ds, MetadataKind), "height");
    EXPECT_EQ(Metadata(*ds, MetadataWidth), "512");
    EXPECT_EQ(Metadata(*ds, Raster::MetadataOctaves), "7");
    EXPECT_NE(Metadata(*ds, Raster::MetadataPlanet).find("Radius: \t12000.00"), std::string::npos);
    // No mask: every cell holds a height. The floats declare NaN their
    // nodata, which no cell holds, so that a warp of them elsewhere leaves
    // the outside of the sphere as nodata; the 16-bit formats declare none
    int hasNoData = 1;
    const double noData = ds->GetRasterBand(1)->GetNoDataValue(&hasNoData);
    EXPECT_EQ(hasNoData != 0, c.type == GDT_Float32);
    if (hasNoData) {
        EXPECT_TRUE(std::isnan(noData));
    }
    // GDAL's own scale, offset and unit turn the stored values into metres
    GDALRasterBand& band = *ds->GetRasterBand(1);
    const bool is16 = c.type == GDT_UInt16;
    int hasScale = 0, hasOffset = 0;
    const double scale = band.GetScale(&hasScale);
    const double offset = band.GetOffset(&hasOffset);
    EXPECT_EQ(std::string(band.GetUnitType()), metres ? "m" : "");
    EXPECT_EQ(Metadata(*ds, Terrain::MetadataUnits), metres ? "m" : "unit");
    if (metres && is16) {
      EXPECT_TRUE(hasScale && hasOffset);
      EXPECT_DOUBLE_EQ(scale, span / 65535.0);
      EXPECT_DOUBLE_EQ(offset, -sea * span);
    } else {
      EXPECT_EQ(scale, 1.0);
      EXPECT_EQ(offset, 0.0);
    }
    EXPECT_EQ(Metadata(*ds, Terrain::MetadataRelief),
              metres ? Raster::ShortestText(range.low) + "," + Raster::ShortestText(range.high)
                     : "(none)");
    EXPECT_EQ(Metadata(*ds, Terrain::MetadataSeaLevel),
              metres ? Raster::ShortestText(range.low + sea * span) : "(none)");
    EXPECT_EQ(Metadata(*ds, MetadataMetresPerDegree),
              metres ? Raster::ShortestText(12000e3 * std::numbers::pi / 180.0) : "(none)");
    // The relief colours' k = 1 / (10 s) over a cell of 2 pi R / 512 and the span
    const double slopeScale = 2.4e6 / (2.0 * std::numbers::pi * 12000.0 * 200.0 / 512.0);
    const double exaggeration = slopeScale * 2.0 * std::numbers::pi / 512.0 * 12000e3 / span;
    if (metres) {
      EXPECT_NEAR(std::stod(Metadata(*ds, MetadataReliefExaggeration)), exaggeration,
                  1e-9 * exaggeration);
    } else {
      EXPECT_EQ(Metadata(*ds, MetadataReliefExaggeration), "(none)");
    }
    const std::vector<double> v = ReadBand<double>(*ds, 1, GDT_Float64);
    int bad = 0;
    for (std::size_t k = 0; k < v.size(); ++k) {
      const double h = heights.heights[k];
      const double read = v[k] * scale + offset;
      bool ok;
      if (!is16) {
        ok = v[k] == static_cast<double>(static_cast<float>(metres ? -sea * span + h * span : h));
      } else {
        ok = std::fabs(read - (metres ? (h - sea) * span : 65535.0 * h)) <=
             0.5 * (metres ? span / 65535.0 : 1.0) * (1.0 + 1e-9);
      }
      if (!ok && bad++ < 5) ADD_FAILURE() << "cell " << k << ": " << v[k] << " for " << h;
    }
  }

  // Colour: RGB PNG, the cells of the sampler
  MapRequest colorRequest = ColorRelief(Projection::Equirect, 512);
  colorRequest.seed = 4;
  const Cells colors = FillWhole(colorRequest, planet);
  WriteMap(dir.File("c.png"), colorRequest, planet, testexec::Fast());
  const DatasetPtr ds = Open(dir.File("c.png"));
  ASSERT_TRUE(ds);
  ASSERT_EQ(ds->GetRasterCount(), 3);
  for (int b = 1; b <= 3; ++b) {
    const std::vector<std::uint8_t> v = ReadBand<std::uint8_t>(*ds, b, GDT_Byte);
    bool same = true;
    for (std::size_t k = 0; k < v.size(); ++k) same &= v[k] == colors.rgb[3 * k + b - 1];
    EXPECT_TRUE(same) << "band " << b;
  }
  EXPECT_EQ(Metadata(*ds, Raster::MetadataShading), "relief");
  EXPECT_EQ(Metadata(*ds, MetadataSeed), "4");
  double t[6];
  EXPECT_EQ(ds->GetGeoTransform(t), CE_None);  // from the ".aux.xml" beside it
}

TEST(Maps, CubeFacesAndTilesSayWhatTheyAre) {
  TempDir dir;
  const PlanetRec planet = testplanets::Start();
  MapRequest r = Request(Kind::Height, Projection::Cube, 256);
  r.format = Raster::Format::Float32Tiff;
  WriteMap(dir.File("c.tif"), r, planet, testexec::Fast());
  EXPECT_EQ(dir.Names().size(), 6u);  // nothing else left behind
  for (const CubeFace face : CubeFaces) {
    const DatasetPtr ds = Open(dir.File(std::string("c_") + CubeFaceSuffix(face) + ".tif"));
    ASSERT_TRUE(ds);
    EXPECT_EQ(ds->GetRasterXSize(), 256);
    EXPECT_EQ(ds->GetRasterYSize(), 256);
    EXPECT_EQ(Metadata(*ds, MetadataFace), CubeFaceName(face));
    EXPECT_EQ(Metadata(*ds, Raster::MetadataProjection), "cube");
    EXPECT_EQ(Metadata(*ds, MetadataCube), "(none)");  // gnomonic: as before the key was
    EXPECT_EQ(ds->GetSpatialRef(), nullptr);  // a face has no geographic grid
  }
  // An equiangular cube says so
  r.cube = CubeMapping::Equiangular;
  WriteMap(dir.File("e.tif"), r, planet, testexec::Fast());
  const DatasetPtr e = Open(dir.File("e_nz.tif"));
  ASSERT_TRUE(e);
  EXPECT_EQ(Metadata(*e, MetadataCube), "equiangular");

  // One tile of an equirectangular map: its own place on the sphere
  MapRequest t = Request(Kind::Height, Projection::Equirect, 1024);
  t.tilesX = 4;
  t.tilesY = 2;
  t.tile = std::pair(3, 1);
  WriteMap(dir.File("w.png"), t, planet, testexec::Fast());
  const DatasetPtr ds = Open(dir.File("w_3_1.png"));
  ASSERT_TRUE(ds);
  EXPECT_EQ(ds->GetRasterXSize(), 256);
  EXPECT_EQ(ds->GetRasterYSize(), 256);
  double g[6];
  ASSERT_EQ(ds->GetGeoTransform(g), CE_None);
  EXPECT_EQ(std::vector<double>(g, g + 6),
            (std::vector<double>{90.0, 360.0 / 1024, 0.0, 0.0, 0.0, -180.0 / 512}));
  EXPECT_EQ(Metadata(*ds, MetadataTile), "3,1 of 4,2");
}

TEST(Maps, TileMosaicIsTheWholeMap) {
  TempDir dir;
  const PlanetRec planet = Random(21);
  for (const Raster::Format format : {Raster::Format::Png16, Raster::Format::Raw16}) {
    SCOPED_TRACE(Raster::FormatName(format));
    MapRequest r = Request(Kind::Height, Projection::Equirect, 512);
    r.format = format;
    const std::string ext = format == Raster::Format::Raw16 ? ".r16" : ".png";
    WriteMap(dir.File("whole" + ext), r, planet, testexec::Fast());
    r.tilesX = 3;
    r.tilesY = 2;
    WriteMap(dir.File("tiles" + ext), r, planet, testexec::Fast());  // 6 tiles and tiles.vrt
    const DatasetPtr whole =
        Open(dir.File(format == Raster::Format::Raw16 ? "whole.r16.vrt" : "whole.png"));
    const DatasetPtr mosaic = Open(dir.File("tiles.vrt"));
    ASSERT_TRUE(whole && mosaic);
    EXPECT_EQ(mosaic->GetRasterXSize(), 512);
    EXPECT_EQ(mosaic->GetRasterYSize(), 256);
    EXPECT_TRUE(ReadBand<std::uint16_t>(*whole, 1, GDT_UInt16) ==
                ReadBand<std::uint16_t>(*mosaic, 1, GDT_UInt16));
    double t[6];
    ASSERT_EQ(mosaic->GetGeoTransform(t), CE_None);
    EXPECT_EQ(t[0], -180.0);
    EXPECT_EQ(Metadata(*mosaic, MetadataTile), "(none)");
    EXPECT_EQ(Metadata(*mosaic, MetadataKind), "height");
  }

  // Tiles made one by one (as by separate processes), then the mosaic alone
  MapRequest r = ColorRelief(Projection::Cube, 256);
  WriteMap(dir.File("cube.png"), r, planet, testexec::Fast());
  r.tilesX = 2;
  r.tilesY = 2;
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 2; ++i) {
      r.tile = std::pair(i, j);
      WriteMap(dir.File("parts.png"), r, planet, testexec::Fast());
    }
  }
  r.tile.reset();
  r.mosaicOnly = true;
  WriteMap(dir.File("parts.png"), r, planet, testexec::Fast());
  for (const CubeFace face : CubeFaces) {
    SCOPED_TRACE(CubeFaceName(face));
    const std::string suffix = std::string("_") + CubeFaceSuffix(face);
    const DatasetPtr whole = Open(dir.File("cube" + suffix + ".png"));
    const DatasetPtr mosaic = Open(dir.File("parts" + suffix + ".vrt"));
    ASSERT_TRUE(whole && mosaic);
    for (int b = 1; b <= 3; ++b) {
      EXPECT_TRUE(ReadBand<std::uint8_t>(*whole, b, GDT_Byte) ==
                  ReadBand<std::uint8_t>(*mosaic, b, GDT_Byte));
    }
  }
}

// The name of a map of the request's format in the folder: m.tif, m.png, m.r16.
std::string MapName(const TempDir& dir, const MapRequest& r) {
  const Raster::Format f = MapFormat(r);
  return dir.File(f == Raster::Format::Float32Tiff ? "m.tif" : f == Raster::Format::Raw16 ? "m.r16" : "m.png");
}

// Tile (i, j) of the request, made alone as a separate process makes it,
// written under the name of a map of `as` (by default the request itself).
void MakeTile(const TempDir& dir, MapRequest r, int i, int j, const PlanetRec& planet,
              const MapRequest* as = nullptr) {
  r.tile = std::pair(i, j);
  r.mosaicOnly = false;
  WriteMap(MapName(dir, as ? *as : r), r, planet, testexec::Fast());
}

TEST(Maps, TilesMadeOnThreadsOfOneProcessAtOnce) {
  // Tiles of a cube map, each made through its own folder of parts, by
  // threads at the same time (as a cluster's workers in one process make
  // them): the folders must not meet
  TempDir dir;
  const PlanetRec planet = Random(8);
  MapRequest r = Request(Kind::Height, Projection::Cube, 256);
  r.format = Raster::Format::Raw16;
  r.tilesX = 4;
  std::vector<std::thread> threads;
  std::vector<std::exception_ptr> failures(4);
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      MapRequest tile = r;
      tile.tile = std::pair(i, 0);
      try {
        WriteMap(dir.File("c.r16"), tile, planet, Exec::Execution::Reference());
      } catch (...) {
        failures[static_cast<std::size_t>(i)] = std::current_exception();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& f : failures) EXPECT_FALSE(f);
  r.mosaicOnly = true;
  WriteMap(dir.File("c.r16"), r, planet, testexec::Fast());
  r.tilesX = 1;
  r.mosaicOnly = false;
  WriteMap(dir.File("whole.r16"), r, planet, testexec::Fast());
  EXPECT_EQ(dir.Names().size(), 6u * (2 * 4 + 1) + 6u * 2);  // no folder of parts left
  for (const CubeFace face : CubeFaces) {
    SCOPED_TRACE(CubeFaceName(face));
    const std::string suffix = std::string("_") + CubeFaceSuffix(face);
    const DatasetPtr whole = Open(dir.File("whole" + suffix + ".r16.vrt"));
    const DatasetPtr mosaic = Open(dir.File("c" + suffix + ".vrt"));
    ASSERT_TRUE(whole && mosaic);
    EXPECT_TRUE(ReadBand<std::uint16_t>(*whole, 1, GDT_UInt16) ==
                ReadBand<std::uint16_t>(*mosaic, 1, GDT_UInt16));
  }
}

TEST(Maps, MosaicIsMadeOnlyOfTheRequestsTiles) {
  const PlanetRec planet = testplanets::Start();
  auto tiled = [](MapRequest r, int nx, int ny) {
    r.tilesX = nx;
    r.tilesY = ny;
    r.mosaicOnly = true;
    return r;
  };
  auto with = [](MapRequest r, auto change) {
    change(r);
    return r;
  };
  MapRequest tif = Request(Kind::Height, Projection::Equirect, 512);
  tif.format = Raster::Format::Float32Tiff;
  const MapRequest heights = tiled(tif, 2, 1);
  const MapRequest relief = tiled(ColorRelief(Projection::Equirect, 512), 2, 1);
  const MapRequest faces = tiled(with(tif, [](MapRequest& r) { r.projection = Projection::Cube; r.width = 256; }), 2, 1);
  const MapRequest raw = tiled(with(tif, [](MapRequest& r) { r.format = Raster::Format::Raw16; }), 2, 1);
  namespace fs = std::filesystem;
  // Tile 1,0 of the mosaic made again from a changed request
  auto remade = [&](auto change) {
    return [&planet, change](const TempDir& dir, const MapRequest& r) {
      MapRequest other = r;
      change(other);
      MakeTile(dir, other, 1, 0, planet, &r);
    };
  };
  struct Case {
    const char* name;
    MapRequest request;
    std::function<void(const TempDir&, const MapRequest&)> change;
    const char* tile;     // named in the message; none: the mosaic is made
    const char* differs;  // what the message says of it
  };
  const Case cases[] = {
      {"the request's tiles", heights, [](const TempDir&, const MapRequest&) {}, nullptr, ""},
      {"a colour map's tiles", relief, [](const TempDir&, const MapRequest&) {}, nullptr, ""},
      {"a tile missing", heights,
       [](const TempDir& dir, const MapRequest&) { fs::remove(dir.File("m_1_0.tif")); },
       "m_1_0.tif", "missing"},
      {"a tile of a wider map", heights, remade([](MapRequest& r) { r.width = 1024; }),
       "m_1_0.tif", "512 x 512 cells, not 256 x 256"},
      {"a tile of another planet", heights,
       [&](const TempDir& dir, const MapRequest& r) { MakeTile(dir, r, 1, 0, Random(3)); },
       "m_1_0.tif", "made from another planet"},
      {"a tile of other octaves", heights, remade([](MapRequest& r) { r.octaves = 3; }),
       "m_1_0.tif", "octaves 3, not 7"},
      {"a tile of another format", heights,
       remade([](MapRequest& r) { r.format = Raster::Format::Png16; }), "m_1_0.tif",
       "format png16, not tif"},
      {"a tile of a colour map", heights,
       remade([](MapRequest& r) { r.kind = Kind::Color; r.format.reset(); }), "m_1_0.tif",
       "format png, not tif"},
      {"a tile of a cube face", heights,
       [&](const TempDir& dir, const MapRequest& r) {
         MapRequest cube = r;
         cube.projection = Projection::Cube;
         cube.tilesY = 2;
         MakeTile(dir, cube, 1, 0, planet);
         fs::rename(dir.File("m_px_1_0.tif"), dir.File("m_1_0.tif"));
       },
       "m_1_0.tif", "projection cube, not equirect"},
      {"another tile's file", heights,
       [](const TempDir& dir, const MapRequest&) {
         fs::copy_file(dir.File("m_0_0.tif"), dir.File("m_1_0.tif"), fs::copy_options::overwrite_existing);
       },
       "m_1_0.tif", "tile 0,0 of 2,1, not 1,0 of 2,1"},
      {"not a raster", heights,
       [](const TempDir& dir, const MapRequest&) { testfiles::WriteText(dir.File("m_1_0.tif"), "text"); },
       "m_1_0.tif", ""},
      {"an albedo tile", relief, remade([](MapRequest& r) { r.relief = false; }), "m_1_0.png",
       "shading albedo, not relief"},
      {"a tile of another seed", relief, remade([](MapRequest& r) { r.seed = 4; }), "m_1_0.png",
       "seed 4, not 5489"},
      {"another face's tile", faces,
       [](const TempDir& dir, const MapRequest&) {
         fs::copy_file(dir.File("m_px_0_0.tif"), dir.File("m_nx_0_0.tif"), fs::copy_options::overwrite_existing);
       },
       "m_nx_0_0.tif", "face +X, not -X"},
      {"a raw tile missing", raw,
       [](const TempDir& dir, const MapRequest&) { fs::remove(dir.File("m_1_0.r16")); },
       "m_1_0.r16", "missing"},
      {"a raw tile cut short", raw,
       [](const TempDir& dir, const MapRequest&) { fs::resize_file(dir.File("m_1_0.r16"), 1000); },
       "m_1_0.r16", "not the size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = MapName(dir, c.request);
    for (int j = 0; j < c.request.tilesY; ++j) {
      for (int i = 0; i < c.request.tilesX; ++i) MakeTile(dir, c.request, i, j, planet);
    }
    c.change(dir, c.request);
    const std::vector<std::string> mosaics = MapFiles(file, c.request);
    if (c.tile == nullptr) {
      WriteMap(file, c.request, planet, testexec::Fast());
      for (const std::string& m : mosaics) EXPECT_TRUE(Open(m)) << m;
      continue;
    }
    // A mosaic made before stays as it was
    for (const std::string& m : mosaics) testfiles::WriteText(m, "old");
    try {
      WriteMap(file, c.request, planet, testexec::Fast());
      ADD_FAILURE() << "accepted";
    } catch (const FileError& e) {
      EXPECT_EQ(e.Path(), dir.File(c.tile)) << e.what();
      EXPECT_NE(e.Reason().find(c.differs), std::string::npos) << e.what();
    }
    for (const std::string& m : mosaics) EXPECT_EQ(testfiles::ReadText(m), "old") << m;
  }
}

TEST(Maps, CancelledMapLeavesNoFile) {
  const PlanetRec planet = testplanets::Start();
  struct Case {
    const char* name;
    MapRequest request;
  };
  auto tiles = [] {
    MapRequest r = Request(Kind::Color, Projection::Equirect, 1024);
    r.tilesX = 2;
    return r;
  };
  const Case cases[] = {
      {"one file", Request(Kind::Height, Projection::Equirect, 2048)},
      {"cube faces", Request(Kind::Height, Projection::Cube, 512)},
      {"tiles and mosaic", tiles()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = dir.File("m.png");
    const std::vector<std::string> names = MapFiles(file, c.request);
    testfiles::WriteText(names.front(), "old");
    // Cancelled once a third of the rows are through
    testexec::CancelPartWay third(3);
    EXPECT_THROW(WriteMap(file, c.request, planet, testexec::Fast(), &third.control),
                 Exec::Cancelled);
    EXPECT_GT(third.seen, 0);
    EXPECT_LT(third.seen, third.total);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{std::filesystem::path(names.front()).filename().string()});
    EXPECT_EQ(testfiles::ReadText(names.front()), "old");
  }
}

TEST(Maps, ProgressCountsEveryRowOnce) {
  struct Case {
    MapRequest request;
    long long rows;
  };
  const Case cases[] = {
      // Per face: the heights of one row more, then the pixels
      {Request(Kind::Color, Projection::Cube, 256), 6 * (2 * 256 + 1)},
      // Per face: each row's heights and pixels at once
      {ColorRelief(Projection::Cube, 256), 6 * 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.relief ? "relief" : "albedo");
    TempDir dir;
    testexec::ProgressWatch progress;
    WriteMap(dir.File("c.png"), c.request, testplanets::Start(), testexec::Fast(),
             &progress.control);
    EXPECT_TRUE(progress.rising);
    EXPECT_EQ(progress.last, progress.total);
    EXPECT_EQ(progress.total, c.rows);
  }
}

// --- Warped projections

TEST(Maps, WarpedMapsTakeTheEquirectCellsWithTheirCrs) {
  // Each projection read back by GDAL: its CRS on the planet's sphere, the
  // cell at the projection's centre and every cell of its middle row and
  // column holding exactly the height of the equirect map's cell that its
  // centre falls in, a corner beyond the outline masked; a colour map the
  // same way with its alpha
  struct Case {
    const char* name;
    const char* proj;  // PROJ's name of the projection
  };
  const Case cases[] = {
      {"mollweide", "moll"},
      {"equal-earth", "eqearth"},
      {"robinson", "robin"},
      {"orthographic", "ortho"},
      {"orthographic:40,-25.5", "ortho"},
  };
  const PlanetRec planet = testplanets::Start();
  const double radius = planet.Radius * 1000.0;
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapRequest r = Request(Kind::Height, Projection::Equirect, 512);
    r.format = Raster::Format::Float32Tiff;
    r.octaves = 4;
    r.warped = WarpedNamed(c.name);
    ASSERT_TRUE(r.warped);
    EXPECT_EQ(WarpedName(*r.warped), c.name == std::string("orthographic") ? "orthographic:0,0" : c.name);
    const std::string file = dir.File("w.tif");
    WriteMap(file, r, planet, testexec::Fast());
    // No cells left beside it (GDAL keeps a CRS that GeoTIFF's keys cannot
    // hold in its ".aux.xml")
    for (const std::string& name : dir.Names()) EXPECT_TRUE(name == "w.tif" || name == "w.tif.aux.xml") << name;

    // The equirect map the cells come from
    const DatasetPtr ds = Open(file);
    ASSERT_TRUE(ds);
    const int sourceWidth = std::stoi(Metadata(*ds, MetadataEquirectWidth));
    EXPECT_EQ(sourceWidth, WarpSourceWidth(r, planet));
    MapRequest e = r;
    e.warped.reset();
    e.width = sourceWidth;
    WriteMap(dir.File("e.tif"), e, planet, testexec::Fast());
    const DatasetPtr eq = Open(dir.File("e.tif"));
    ASSERT_TRUE(eq);

    const OGRSpatialReference* crs = ds->GetSpatialRef();
    ASSERT_NE(crs, nullptr);
    EXPECT_TRUE(crs->IsProjected());
    EXPECT_DOUBLE_EQ(crs->GetSemiMajor(), radius);
    EXPECT_EQ(crs->GetInvFlattening(), 0.0);
    char* proj4 = nullptr;
    crs->exportToProj4(&proj4);
    EXPECT_NE(std::string(proj4).find(std::string("+proj=") + c.proj + " "), std::string::npos) << proj4;
    CPLFree(proj4);
    EXPECT_EQ(Metadata(*ds, Raster::MetadataProjection), WarpedName(*r.warped));

    // The centre cell's centre, as longitude and latitude through PROJ
    std::array<double, 6> t{};
    ASSERT_EQ(ds->GetGeoTransform(t.data()), CE_None);
    const int col = ds->GetRasterXSize() / 2, row = ds->GetRasterYSize() / 2;
    double x = t[0] + (col + 0.5) * t[1], y = t[3] + (row + 0.5) * t[5];
    OGRSpatialReference sphere;
    sphere.SetGeogCS("Planet", "Planet", "Planet sphere", radius, 0.0);
    sphere.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    std::unique_ptr<OGRCoordinateTransformation> back(OGRCreateCoordinateTransformation(crs, &sphere));
    ASSERT_TRUE(back && back->Transform(1, &x, &y));
    EXPECT_NEAR(x, r.warped->lon, 1.0);
    EXPECT_NEAR(y, r.warped->lat, 1.0);
    const int ec = static_cast<int>(std::floor((x + 180.0) / 360.0 * sourceWidth));
    const int er = static_cast<int>(std::floor((90.0 - y) / 180.0 * (sourceWidth / 2)));
    const std::vector<float> cells = ReadBand<float>(*ds, 1, GDT_Float32);
    const std::vector<float> equirect = ReadBand<float>(*eq, 1, GDT_Float32);
    EXPECT_EQ(cells[static_cast<std::size_t>(row) * ds->GetRasterXSize() + col],
              equirect[static_cast<std::size_t>(er) * sourceWidth + ec]);
    EXPECT_EQ(cells[0], Raster::FloatNoDataMetres);  // the top-left corner: off the outline (metres)

    // Every cell along the equator and the prime meridian (the lines
    // through an orthographic map's centre) inside the outline holds the
    // height of the equirect cell its centre falls in
    int compared = 0, bad = 0;
    const int w = ds->GetRasterXSize(), h = ds->GetRasterYSize();
    auto compare = [&](int i, int j) {
      const float got = cells[static_cast<std::size_t>(i) * w + j];
      if (got == Raster::FloatNoDataMetres) return;
      double lon = t[0] + (j + 0.5) * t[1], lat = t[3] + (i + 0.5) * t[5];
      if (!back->Transform(1, &lon, &lat)) return;
      const double fc = (lon + 180.0) / 360.0 * sourceWidth, fr = (90.0 - lat) / 180.0 * (sourceWidth / 2);
      // A centre on an edge between two cells may go either way
      if (std::fabs(fc - std::round(fc)) < 1e-6 || std::fabs(fr - std::round(fr)) < 1e-6) return;
      const int c2 = std::clamp(static_cast<int>(std::floor(fc)), 0, sourceWidth - 1);
      const int r2 = std::clamp(static_cast<int>(std::floor(fr)), 0, sourceWidth / 2 - 1);
      ++compared;
      if (got != equirect[static_cast<std::size_t>(r2) * sourceWidth + c2] && bad++ < 5) {
        ADD_FAILURE() << "row " << i << " column " << j << " at " << lon << ", " << lat << ": " << got;
      }
    };
    // The two rows and columns beside the middle: of an odd height the
    // middle row's centres lie on the equator, between two equirect rows
    for (const int i : {row - 1, row})
      for (int j = 0; j < w; ++j) compare(i, j);
    for (const int j : {col - 1, col})
      for (int i = 0; i < h; ++i) compare(i, j);
    EXPECT_GT(compared, w + h / 2);
    std::filesystem::remove(dir.File("e.tif"));
  }

  // Colour: the alpha band masks the outline
  MapRequest r = Request(Kind::Color, Projection::Equirect, 512);
  r.octaves = 4;
  r.warped = WarpedNamed("mollweide");
  WriteMap(dir.File("c.png"), r, planet, testexec::Fast());
  const DatasetPtr ds = Open(dir.File("c.png"));
  ASSERT_TRUE(ds);
  ASSERT_EQ(ds->GetRasterCount(), 4);
  const std::vector<std::uint8_t> alpha = ReadBand<std::uint8_t>(*ds, 4, GDT_Byte);
  EXPECT_EQ(alpha.front(), 0);
  EXPECT_EQ(alpha[alpha.size() / 2 + ds->GetRasterXSize() / 2], 255);
}

TEST(Maps, WarpedProjectionNames) {
  EXPECT_FALSE(WarpedNamed("mercator"));
  EXPECT_FALSE(WarpedNamed("mollweide:1,2"));
  EXPECT_FALSE(WarpedNamed("orthographic:1"));
  EXPECT_FALSE(WarpedNamed("orthographic:1,x"));
  EXPECT_FALSE(WarpedNamed("orthographic:nan,0"));
  const std::optional<WarpedProjection> p = WarpedNamed("orthographic:-12.5,45");
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, (WarpedProjection{Warp::Orthographic, -12.5, 45.0}));
  MapRequest r = Request(Kind::Height, Projection::Equirect, 512);
  r.warped = WarpedNamed("orthographic:0,91");
  EXPECT_THROW(CheckMapRequest(r), std::invalid_argument);
  r.warped = WarpedNamed("robinson");
  r.tilesX = 2;
  EXPECT_THROW(CheckMapRequest(r), std::invalid_argument);
}
