#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "TestExecution.h"
#include "TestFiles.h"
#include "TestPlanets.h"
#include "formats/RasterRead.h"
#include "maps/Maps.h"

using namespace Maps;
using namespace rasterread;
using UnitPlanet::PlanetRec;
using testfiles::TempDir;

namespace {

MapRequest Request(Kind kind, Projection projection, int width) {
  MapRequest r;
  r.kind = kind;
  r.projection = projection;
  r.width = width;
  r.seed = 77;
  return r;
}

// What the albedo colour map shows in a pixel, told by the colours of the
// rules: ice and snow (0.9, 0.9, 1); open sea (0.1, 0.1, blue); rock grey
// (red = green, 0.6..0.8 of 255); land, banded, otherwise.
enum class Seen { Water, Ice, Rock, Land };
Seen SeenIn(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  if (r == 230 && g == 230 && b == 255) return Seen::Ice;
  if (r == 26 && g == 26) return Seen::Water;
  if (r == g && r >= 160 && r <= 205 && b < 110) return Seen::Rock;
  return Seen::Land;
}

struct Bands {
  std::vector<std::vector<float>> values;  // per mask
  std::vector<std::string> names;
  std::vector<std::string> units;  // GDAL's unit types
};

Bands ReadMasks(const std::string& file) {
  const DatasetPtr ds = Open(file);
  EXPECT_TRUE(ds) << file;
  Bands b;
  if (!ds) return b;
  for (int k = 1; k <= ds->GetRasterCount(); ++k) {
    b.values.push_back(ReadBand<float>(*ds, k, GDT_Float32));
    b.names.push_back(ds->GetRasterBand(k)->GetDescription());
    b.units.push_back(ds->GetRasterBand(k)->GetUnitType());
  }
  return b;
}

std::array<std::vector<std::uint8_t>, 3> ReadRgb(const std::string& file) {
  const DatasetPtr ds = Open(file);
  EXPECT_TRUE(ds) << file;
  std::array<std::vector<std::uint8_t>, 3> rgb;
  for (int k = 0; k < 3 && ds; ++k) rgb[k] = ReadBand<std::uint8_t>(*ds, k + 1, GDT_Byte);
  return rgb;
}

}  // namespace

// A masks map says what its colour map shows, cell for cell: ice where the
// colour map paints ice (the same speckle), water, rock and land likewise,
// the depth the height map's metres below sea level; whole, as cube faces
// and put together from tiles.
TEST(MapMasks, MasksAreTheColourMapsCells) {
  const PlanetRec planet = testplanets::Random(9);
  struct Case {
    const char* name;
    Projection projection;
    int width;
    std::string suffix;  // of the grid's files
    int tilesX, tilesY;
  };
  const Case cases[] = {
      {"equirect", Projection::Equirect, 512, "", 1, 1},
      {"equirect tiles", Projection::Equirect, 512, "", 3, 2},
      {"cube face -Y", Projection::Cube, 256, "_ny", 1, 1},
      {"cube face +X tiles", Projection::Cube, 256, "_px", 2, 2},
  };
  std::array<int, 4> seen{};  // cells of each kind over all cases
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    MapRequest color = Request(Kind::Color, c.projection, c.width);
    WriteMap(dir.File("color.png"), color, planet, testexec::Fast());
    MapRequest height = Request(Kind::Height, c.projection, c.width);
    height.format = Raster::Format::Float32Tiff;
    WriteMap(dir.File("height.tif"), height, planet, testexec::Fast());
    MapRequest masks = Request(Kind::Masks, c.projection, c.width);
    masks.tilesX = c.tilesX;
    masks.tilesY = c.tilesY;
    WriteMap(dir.File("masks.tif"), masks, planet, testexec::Fast());

    const bool tiled = c.tilesX * c.tilesY > 1;
    const Bands m = ReadMasks(dir.File("masks" + c.suffix + (tiled ? ".vrt" : ".tif")));
    ASSERT_EQ(m.values.size(), std::size_t(DryMaskCount));
    for (int k = 0; k < DryMaskCount; ++k) EXPECT_EQ(m.names[k], MaskNames[k]);
    // The measures carry their units; the masks 0..1 none
    EXPECT_EQ(m.units, (std::vector<std::string>{"", "m", "", "", "", "°C", "degree"}));
    const auto rgb = ReadRgb(dir.File("color" + c.suffix + ".png"));
    const DatasetPtr h = Open(dir.File("height" + c.suffix + ".tif"));
    ASSERT_TRUE(h);
    const std::vector<float> metres = ReadBand<float>(*h, 1, GDT_Float32);
    ASSERT_EQ(rgb[0].size(), m.values[0].size());
    for (std::size_t i = 0; i < rgb[0].size(); ++i) {
      const Seen s = SeenIn(rgb[0][i], rgb[1][i], rgb[2][i]);
      ++seen[static_cast<std::size_t>(s)];
      const float water = m.values[0][i], ice = m.values[2][i], rock = m.values[3][i],
                  land = m.values[4][i];
      ASSERT_EQ(water, s == Seen::Water ? 1.0f : 0.0f) << i;
      ASSERT_EQ(ice, s == Seen::Ice ? 1.0f : 0.0f) << i;
      ASSERT_EQ(rock, s == Seen::Rock ? 1.0f : 0.0f) << i;
      ASSERT_EQ(land, s == Seen::Land ? 1.0f : 0.0f) << i;
      // Depth: the height map's metres below sea level under open or
      // frozen sea, none on land (snow is above sea level)
      const float depth = m.values[1][i];
      if (metres[i] < 0.0f) {
        ASSERT_EQ(depth, -metres[i]) << i;
      } else {
        ASSERT_EQ(depth, 0.0f) << i;
      }
      ASSERT_TRUE(m.values[6][i] >= 0.0f && m.values[6][i] < 90.0f) << i;
    }
  }
  // The fixture shows every kind of cell
  for (const int n : seen) EXPECT_GT(n, 50);
}

// Temperature falls from the equator toward the poles as the rules read
// it; slopes are of the metres, so a taller range of metres is steeper.
TEST(MapMasks, TemperatureAndSlope) {
  PlanetRec planet = testplanets::Random(9);
  planet.MittlereTemperatur = 10.0;
  planet.TemperaturDifferenz = 60.0;
  TempDir dir;
  MapRequest r = Request(Kind::Masks, Projection::Equirect, 512);
  r.units.range = Terrain::ReliefRange{-11000.0, 9000.0};
  WriteMap(dir.File("m.tif"), r, planet, testexec::Fast());
  r.units.range = Terrain::ReliefRange{-22000.0, 18000.0};  // twice the span
  WriteMap(dir.File("steep.tif"), r, planet, testexec::Fast());
  const Bands m = ReadMasks(dir.File("m.tif"));
  const Bands steep = ReadMasks(dir.File("steep.tif"));
  ASSERT_EQ(m.values.size(), std::size_t(DryMaskCount));
  ASSERT_EQ(steep.values.size(), std::size_t(DryMaskCount));
  // Row 0 lies next to the north pole, row 128 next to the equator
  const float pole = m.values[5][0], equator = m.values[5][128 * 512];
  EXPECT_NEAR(equator, 40.0, 0.5);
  EXPECT_NEAR(pole, -20.0, 0.5);
  for (std::size_t i = 1; i < 512; ++i) EXPECT_EQ(m.values[5][i], pole);
  int steeper = 0, cells = 0;
  for (std::size_t i = 0; i < m.values[6].size(); ++i) {
    const float a = m.values[6][i], b = steep.values[6][i];
    if (a == 0.0f) continue;
    ++cells;
    steeper += b > a;
    // tan doubles with the span
    ASSERT_NEAR(std::tan(b * M_PI / 180.0), 2.0 * std::tan(a * M_PI / 180.0),
                1e-4 * (1.0 + std::tan(b * M_PI / 180.0)));
  }
  EXPECT_EQ(steeper, cells);
  EXPECT_GT(cells, 1000);
}

// As PNGs: one 8-bit gray file per mask, named after it, the masks 0 or
// 255, depth, temperature and slope on their documented scales.
TEST(MapMasks, PngsHoldOneMaskEach) {
  // Without water the seven masks, with it lake and river besides
  const PlanetRec planet = testplanets::Random(9);
  for (const bool water : {false, true}) {
    SCOPED_TRACE(water ? "water" : "dry");
    const int count = water ? MaskCount : DryMaskCount;
    TempDir dir;
    MapRequest r = Request(Kind::Masks, Projection::Equirect, 512);
    r.water = water;
    r.grid = 64;
    WriteMap(dir.File("m.tif"), r, planet, testexec::Fast());
    r.format = Raster::Format::RgbPng;
    std::vector<std::string> expected;
    for (int k = 0; k < count; ++k) {
      expected.push_back(dir.File(std::string("m_") + MaskNames[k] + ".png"));
    }
    EXPECT_EQ(MapFiles(dir.File("m.png"), r), expected);
    WriteMap(dir.File("m.png"), r, planet, testexec::Fast());
    const Bands m = ReadMasks(dir.File("m.tif"));
    ASSERT_EQ(m.values.size(), std::size_t(count));
    const Terrain::ReliefRange range = Terrain::DefaultReliefRange(planet);
    const double deepest = Terrain::SeaLevelHeight(planet) * (range.high - range.low);
    for (int k = 0; k < count; ++k) {
      SCOPED_TRACE(MaskNames[k]);
      EXPECT_EQ(m.names[k], MaskNames[k]);
      const DatasetPtr png = Open(expected[k]);
      ASSERT_TRUE(png);
      ASSERT_EQ(png->GetRasterCount(), 1);
      EXPECT_EQ(Metadata(*png, MetadataMask), MaskNames[k]);
      EXPECT_EQ(Metadata(*png, MetadataKind), "masks");
      const std::vector<std::uint8_t> v = ReadBand<std::uint8_t>(*png, 1, GDT_Byte);
      for (std::size_t i = 0; i < v.size(); ++i) {
        const double x = m.values[k][i];
        const double level = k == 1 ? x / deepest : k == 5 ? (x + 100.0) / 200.0 : k == 6 ? x / 90.0 : x;
        ASSERT_NEAR(v[i], std::clamp(level, 0.0, 1.0) * 255.0, 0.5 + 1e-9) << i;
      }
    }
  }
}

// A splat map's four channels are the bytes of the PNGs of the masks it
// names, in their order, as an RGBA PNG or a GeoTIFF of four byte bands,
// whole and as tiles sharing their edges
TEST(MapMasks, SplatChannelsAreTheirMasksPngs) {
  const PlanetRec planet = testplanets::Random(9);
  struct Case {
    const char* name;
    Projection projection;
    int width;
    Raster::Format format;
    std::array<int, 4> channels;
    std::string suffix, extension;  // of the grid's files
    int tiles;
  };
  const Case cases[] = {
      {"default channels, png", Projection::Equirect, 512, Raster::Format::RgbaPng, {0, 3, 2, 4}, "",
       ".png", 1},
      {"measures, tif cube face, tiles", Projection::Cube, 257, Raster::Format::RgbaTiff,
       {1, 6, 5, 0}, "_nz", ".tif", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    MapRequest masks = Request(Kind::Masks, c.projection, c.width);
    masks.format = Raster::Format::RgbPng;
    WriteMap(dir.File("m.png"), masks, planet, testexec::Fast());
    MapRequest splat = Request(Kind::Splat, c.projection, c.width);
    splat.format = c.format;
    splat.channels = c.channels;
    splat.tilesX = splat.tilesY = c.tiles;
    splat.tileOverlap = c.tiles > 1 ? 1 : 0;
    WriteMap(dir.File("s" + c.extension), splat, planet, testexec::Fast());
    const DatasetPtr s = Open(dir.File("s" + c.suffix + (c.tiles > 1 ? ".vrt" : c.extension)));
    ASSERT_TRUE(s);
    ASSERT_EQ(s->GetRasterCount(), 4);
    EXPECT_EQ(Metadata(*s, MetadataChannels), ChannelsText(c.channels));
    EXPECT_EQ(s->GetRasterBand(4)->GetColorInterpretation(), GCI_AlphaBand);
    for (int k = 0; k < 4; ++k) {
      const char* mask = MaskNames[static_cast<std::size_t>(c.channels[k])];
      SCOPED_TRACE(mask);
      const DatasetPtr png = Open(dir.File(std::string("m_") + mask + c.suffix + ".png"));
      ASSERT_TRUE(png);
      EXPECT_TRUE(ReadBand<std::uint8_t>(*s, k + 1, GDT_Byte) ==
                  ReadBand<std::uint8_t>(*png, 1, GDT_Byte));
    }
  }
}

TEST(MapMasks, BadRequestsAreRefused) {
  struct Case {
    const char* name;
    MapRequest request;
    const char* message;
  };
  auto with = [](auto change) {
    MapRequest r = Request(Kind::Masks, Projection::Equirect, 512);
    change(r);
    return r;
  };
  const Case cases[] = {
      {"png16", with([](MapRequest& r) { r.format = Raster::Format::Png16; }), "tif, cog or png"},
      {"r16", with([](MapRequest& r) { r.format = Raster::Format::Raw16; }), "tif, cog or png"},
      {"png8", with([](MapRequest& r) { r.format = Raster::Format::GrayPng; }), "tif, cog or png"},
      {"relief", with([](MapRequest& r) { r.relief = true; }), "color maps only"},
      {"unit heights", with([](MapRequest& r) { r.units.metres = false; }), "depths in metres"},
      {"warped", with([](MapRequest& r) { r.warped = WarpedProjection{}; }), "equirect or cube"},
      {"empty range", with([](MapRequest& r) { r.units.range = {{5.0, 5.0}}; }), "LOW below HIGH"},
  };
  const PlanetRec planet = testplanets::Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    try {
      WriteMap(dir.File("m.tif"), c.request, planet, testexec::Fast());
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_TRUE(dir.Names().empty());
  }
}
