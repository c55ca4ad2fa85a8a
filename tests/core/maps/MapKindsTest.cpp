// The table of kinds of map and the request builder that every front end
// shares: each kind as its entry says, its files' metadata within the keys
// it names, and the options' refusals in the tool's words and in Python's.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "TestExecution.h"
#include "TestFiles.h"
#include "TestPlanets.h"
#include "formats/RasterMetadata.h"
#include "maps/MapKinds.h"
#include "maps/MapOptions.h"
#include "maps/Maps.h"
#include "maps/ViewOptions.h"
#include "mesh/GlobeOptions.h"

namespace {

using namespace Maps;
using F = Raster::Format;

// What each kind is: a new kind adds its row here.
struct KindRow {
  const char* name;
  Kind kind;
  KindCells cells;
  std::vector<F> formats;  // the first the default
  std::vector<std::string> options;
};

const std::vector<KindRow>& KindRows() {
  // The climate's kinds: the grid, the climate's options, the erosion
  const std::vector<std::string> ClimateKindOptions{
      "grid", "lapse-rate", "trade-limit", "polar-front", "erosion", "erosion-years",
      "erosion-k", "erosion-m", "erosion-n", "diffusion", "uplift"};
  static const std::vector<KindRow> rows = {
      {"height", Kind::Height, KindCells::Heights, {F::Png16, F::Float32Tiff, F::Float32Cog, F::Raw16},
       {"units", "relief-m", "water", "grid", "runoff", "min-area", "drainage", "erosion", "erosion-years", "erosion-k", "erosion-m", "erosion-n", "diffusion", "uplift", "lapse-rate", "trade-limit", "polar-front"}},
      {"color", Kind::Color, KindCells::Rgb, {F::RgbPng},
       {"relief", "seed", "palette", "water", "grid", "runoff", "min-area", "drainage", "erosion", "erosion-years", "erosion-k", "erosion-m", "erosion-n", "diffusion", "uplift", "lapse-rate", "trade-limit", "polar-front"}},
      {"masks", Kind::Masks, KindCells::Values, {F::Float32Tiff, F::Float32Cog, F::RgbPng},
       {"seed", "units", "relief-m", "water", "grid", "runoff", "min-area", "drainage", "erosion", "erosion-years", "erosion-k", "erosion-m", "erosion-n", "diffusion", "uplift", "lapse-rate", "trade-limit", "polar-front"}},
      {"normal", Kind::Normal, KindCells::Rgb, {F::RgbPng, F::Rgb16Png, F::Rgb16Tiff},
       {"sea-floor", "exaggeration", "space", "directx", "relief-m", "water", "grid", "runoff",
        "min-area", "drainage", "erosion", "erosion-years", "erosion-k", "erosion-m", "erosion-n", "diffusion", "uplift", "lapse-rate", "trade-limit", "polar-front"}},
      {"flow", Kind::Flow, KindCells::Heights, {F::Float32Tiff, F::Float32Cog}, {"grid", "drainage"}},
      {"splat", Kind::Splat, KindCells::Rgb, {F::RgbaPng, F::RgbaTiff},
       {"channels", "seed", "relief-m"}},
      {"temperature", Kind::Temperature, KindCells::Heights, {F::Float32Tiff, F::Float32Cog},
       ClimateKindOptions},
      {"precipitation", Kind::Precipitation, KindCells::Heights,
       {F::Float32Tiff, F::Float32Cog}, ClimateKindOptions},
      {"biome", Kind::Biome, KindCells::Heights, {F::ClassTiff}, ClimateKindOptions},
#ifdef VENDROLA_CONSTANT_KIND
      {"constant", Kind::Constant, KindCells::Heights, {F::Float32Tiff}, {}},
#endif
  };
  return rows;
}

TEST(MapKinds, EachKindIsItsEntry) {
  const auto kinds = MapKinds();
  ASSERT_EQ(kinds.size(), KindRows().size());
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    const KindRow& row = KindRows()[k];
    const MapKind& entry = kinds[k];
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(entry.name, row.name);
    EXPECT_EQ(entry.kind, row.kind);
    EXPECT_EQ(KindNamed(row.name), &entry);
    EXPECT_EQ(&KindEntry(row.kind), &entry);
    EXPECT_STREQ(KindName(row.kind), row.name);
    EXPECT_EQ(entry.cells, row.cells);
    std::vector<F> formats;
    for (const KindFormat& f : entry.formats) formats.push_back(f.format);
    EXPECT_EQ(formats, row.formats);
    MapRequest r;
    r.kind = row.kind;
    EXPECT_EQ(MapFormat(r), row.formats.front());
    EXPECT_EQ(std::vector<std::string>(entry.options.begin(), entry.options.end()), row.options);
    for (const char* o : entry.options) EXPECT_NE(MapOptionNamed(o), nullptr) << o;
    EXPECT_FALSE(entry.bands.empty());
    EXPECT_TRUE(entry.parts != nullptr);
  }
  EXPECT_EQ(KindNamed("terrain"), nullptr);
}

// Every file of every kind carries the keys of every map and those its
// entry names, no other.
TEST(MapKinds, FilesCarryTheKeysTheirEntryNames) {
  const std::set<std::string> common = {
      Raster::MetadataPlanet, Raster::MetadataOctaves, Raster::MetadataProjection,
      MetadataKind, MetadataWidth, MetadataFace, MetadataTile};
  // Maps with water carry the drainage's keys besides
  const std::set<std::string> water = {MetadataWaterGrid, MetadataWaterRunoff,
                                       MetadataWaterMinArea};
  const testfiles::TempDir dir;
  for (const MapKind& kind : MapKinds()) {
    for (const KindFormat& format : kind.formats) {
     for (const bool wet : {false, true}) {
      if (wet && !KindTakes(kind.kind, "water")) continue;
      SCOPED_TRACE(std::string(kind.name) + " " + format.name + (wet ? " with water" : ""));
      const std::string file =
          dir.File(std::string(kind.name) + "-" + format.name + (wet ? "-water" : ""));
      // One small tile of each cube face
      NamedOptions options{{"projection", "cube"}, {"width", "256"}, {"octaves", "1"},
                           {"format", format.name}, {"tiles", "8,8"}, {"tile", "7,0"}};
      if (wet) options.push_back({"water", ""});
      if (wet || kind.kind == Kind::Flow) options.push_back({"grid", "64"});  // a small drainage
      const MapRequest r = BuildMapRequest(kind.name, file, options);
      WriteMap(file, r, testplanets::Start(), testexec::Fast());
      for (const std::string& name : MapFiles(file, r)) {
        const std::string read = r.format == F::Raw16 ? Raster::Raw16HeaderName(name) : name;
        for (const Raster::MetadataItem& item : Raster::ReadRasterFile(read).metadata) {
          if (item.key.rfind("VENDROLA_", 0) != 0) continue;
          const bool named = common.count(item.key) || (wet && water.count(item.key)) ||
                             std::find(kind.metadata.begin(), kind.metadata.end(), item.key) !=
                                 kind.metadata.end();
          EXPECT_TRUE(named) << name << ": " << item.key;
        }
      }
     }
    }
  }
}

struct BuildCase {
  const char* kind;
  const char* file;
  NamedOptions options;
  OptionSpelling spelling;
  const char* refusal;  // "" when the request is made
};

TEST(MapOptions, RefusalsNameTheOptionAsTheFrontEndSpellsIt) {
  const OptionSpelling tool = OptionSpelling::Tool, python = OptionSpelling::Keyword;
  const NamedOptions base{{"projection", "equirect"}, {"width", "512"}};
  auto with = [&](NamedOptions more) {
    NamedOptions o = base;
    o.insert(o.end(), more.begin(), more.end());
    return o;
  };
  const BuildCase cases[] = {
      {"height", "m.png", base, tool, ""},
      {"terrain", "m.png", base, tool, "kind: 'terrain' is not height, color, masks, normal, flow, splat, temperature, precipitation or biome"},
      {"height", "m.png", {{"width", "512"}}, tool, "--projection is required"},
      {"height", "m.png", {{"projection", "equirect"}}, python, "width is required"},
      {"height", "m.png", with({{"octaves", "3"}, {"octaves", "4"}}), tool,
       "--octaves is given twice"},
      {"height", "m.png", with({{"subdivisions", "3"}}), python,
       "subdivisions: not an option of a map"},
      {"height", "m.png", with({{"relief_m", "0,1"}, {"units", "unit"}}), python,
       "relief_m gives metres, not heights 0..1 (units unit)"},
      {"height", "m.png", with({{"relief_m", "5"}}), python, "relief_m: '5' is not LOW,HIGH"},
      {"height", "m.png", with({{"units", "km"}}), tool, "--units: 'km' is not m or unit"},
      {"color", "m.png", with({{"relief", "1"}, {"sea-floor", ""}}), tool, ""},
      {"color", "m.png", with({{"relief", "false"}, {"sea_floor", "True"}}), python,
       "sea_floor applies to --relief colours and normal maps only"},
      {"height", "m.png", with({{"relief", "maybe"}}), python, "relief: 'maybe' is not true or false"},
      {"masks", "m.tif", with({{"exaggeration", "2"}}), python,
       "exaggeration, space and directx apply to normal maps only"},
      {"normal", "m.png", with({{"seed", "4"}}), tool, "--seed applies to color, masks and splat maps only"},
      {"height", "m.png", with({{"tile", "0,0"}}), python, "tile needs tiles"},
      {"height", "m.png", with({{"tiles", "2,1"}, {"tile", "0,0"}, {"mosaic", ""}}), tool,
       "--mosaic makes the mosaic of all the tiles, not of --tile"},
      {"height", "m.png", with({{"format", "tif"}}), python,
       "m.png: the extension .png is of the format png16, not tif"},
      {"height", "m", with({{"format", "jpeg"}}), python,
       "format: 'jpeg' is not png16, tif, cog, r16 or png"},
      {"height", "m.tif", with({{"level", "3"}, {"compress", "zstd"}}), tool, ""},
      {"height", "m.png", with({{"level", "3"}}), python,
       "level applies to tif and cog; a PNG takes png_level"},
      {"normal", "m.tif", with({{"exaggeration", "1e400"}}), tool,
       "--exaggeration: '1e400' is not a number"},
      {"splat", "m.png", with({{"channels", "ice,rock,land,depth"}}), tool, ""},
      {"splat", "m.tif", with({{"channels", "water,rock,ice"}}), tool,
       "--channels: 'water,rock,ice' is not four of water, depth, ice, rock, land, temperature "
       "or slope separated by commas, each once"},
      {"splat", "m.png", with({{"channels", "water,rock,ice,water"}}), python,
       "channels: 'water,rock,ice,water' is not four of"},
      {"splat", "m.png", with({{"channels", "water,rock,ice,land,slope"}}), tool, "is not four of"},
      {"height", "m.png", with({{"channels", "water,rock,ice,land"}}), tool,
       "--channels applies to splat maps only"},
      {"splat", "m.tif", with({{"format", "cog"}}), tool, "a splat map is written as png or tif"},
      {"splat", "m.png", {{"projection", "robinson"}, {"width", "512"}}, tool,
       "splat maps are equirect or cube maps"},
      {"height", "m.png", {{"projection", "mercator"}, {"width", "512"}}, python,
       "projection: 'mercator' is not equirect, cube"},
      {"normal", "m.png", {{"projection", "cube"}, {"width", "256"}, {"cube", "equiangular"}},
       tool, ""},
      {"height", "m.png", with({{"cube", "equiangular"}}), tool,
       "--cube applies to --projection cube only"},
      {"height", "m.png", {{"projection", "cube"}, {"width", "256"}, {"cube", "polar"}}, python,
       "cube: 'polar' is not gnomonic or equiangular"},
      {"normal", "m.png", with({{"erosion", "3"}, {"grid", "64"}, {"uplift", "1e-4"}}), tool, ""},
      {"height", "m.png", with({{"erosion", "10001"}}), tool, "--erosion: "},
      {"height", "m.png", with({{"erosion_k", "1e-5"}}), python, "erosion_k needs erosion"},
      {"masks", "m.tif", with({{"erosion", "2"}, {"diffusion", "-1"}}), python, "diffusion: -1"},
      {"color", "m.png", with({{"erosion", "2"}, {"erosion-n", "nan"}}), tool, "--erosion-n: "},
      {"flow", "m.tif", with({{"erosion", "2"}}), tool, "--erosion-years, --erosion-k"},
      {"height", "m.tif", with({{"erosion", "2"}, {"water", ""}, {"drainage", "d"}}), tool,
       "--drainage keeps the drainage of the uneroded ground; it does not go with --erosion"},
      // The climate's options: on its kinds, the biome palette and the
      // climate's runoff, each in its range
      {"biome", "m.tif", with({{"lapse-rate", "9.8"}, {"trade-limit", "25"}, {"polar-front", "70"},
                               {"erosion", "2"}, {"grid", "64"}}), tool, ""},
      {"color", "m.png", with({{"palette", "biome"}, {"lapse_rate", "0"}}), python, ""},
      {"height", "m.tif", with({{"water", ""}, {"runoff", "climate"}, {"polar-front", "80"}}),
       tool, ""},
      {"temperature", "m.tif", with({{"lapse-rate", "20.5"}}), tool,
       "--lapse-rate: '20.5' is not a number of K a km from 0 to 20"},
      {"precipitation", "m.tif", with({{"trade_limit", "nan"}}), python,
       "trade_limit: 'nan' is not a number"},
      {"biome", "m.tif", with({{"trade-limit", "9"}}), tool,
       "--trade-limit: '9' is not a latitude in degrees from 10 to 50"},
      {"temperature", "m.tif", with({{"trade-limit", "40"}, {"polar-front", "45"}}), tool,
       "--polar-front: '45' is not a latitude in degrees from 10 above"},
      {"color", "m.png", with({{"lapse-rate", "5"}}), tool,
       "--lapse-rate needs a climate: --palette biome, or --water with --runoff climate"},
      {"normal", "m.png", with({{"water", ""}, {"polar_front", "50"}}), python,
       "polar_front needs a climate: water with runoff climate"},
      {"flow", "m.tif", with({{"lapse-rate", "5"}}), tool, "--lapse-rate, --trade-limit"},
      {"height", "m.tif", with({{"runoff", "climate"}}), tool, "--runoff needs --water"},
      {"height", "m.tif", with({{"water", ""}, {"runoff", "climate"}, {"drainage", "d"}}), tool,
       "--drainage keeps the drainage of a uniform runoff; it does not go with --runoff climate"},
      {"height", "m.tif", with({{"water", ""}, {"runoff", "-1"}}), tool,
       "--runoff: -1 is not a number of mm a year from 0 to 1000000, or climate"},
  };
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.file + " " + c.refusal);
    if (*c.refusal == '\0') {
      EXPECT_NO_THROW(BuildMapRequest(c.kind, c.file, c.options, c.spelling));
      continue;
    }
    try {
      BuildMapRequest(c.kind, c.file, c.options, c.spelling);
      ADD_FAILURE() << "made";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
    }
  }
}

// The options of a request give it back: what the dialog's choice and the
// front ends' options have in common.
TEST(MapOptions, OptionsOfARequestGiveItBack) {
  auto request = [](auto change) {
    MapRequest r;
    change(r);
    return r;
  };
  const MapRequest requests[] = {
      request([](MapRequest&) {}),
      request([](MapRequest& r) {
        r.kind = Kind::Color;
        r.relief = true;
        r.seaFloor = true;
        r.seed = 99;
        r.projection = Projection::Cube;
        r.width = 256;
        r.tilesX = 2;
        r.tile = std::pair(1, 0);
      }),
      request([](MapRequest& r) {
        r.kind = Kind::Normal;
        r.exaggeration = 0.125;
        r.space = NormalSpace::Object;
        r.format = F::Rgb16Tiff;
        r.codec = Raster::Codec::Lzw;
        r.units.range = Terrain::ReliefRange{-7000.5, 5000};
      }),
      request([](MapRequest& r) {
        r.warped = WarpedProjection{Warp::Orthographic, 10.5, -20};
        r.format = F::Float32Tiff;
        r.codec = Raster::Codec::Zstd;
        r.level = 5;
        r.units.metres = false;
        r.octaves = 7;
      }),
      request([](MapRequest& r) {
        r.kind = Kind::Masks;
        r.format = F::RgbPng;
        r.level = 2;
        r.tilesX = 2;
        r.tilesY = 2;
        r.mosaicOnly = true;
        r.earthCrs = true;
      }),
      request([](MapRequest& r) {
        r.kind = Kind::Splat;
        r.channels = {6, 1, 5, 0};
        r.format = F::RgbaTiff;
        r.projection = Projection::Cube;
        r.width = 257;
        r.tilesX = 2;
        r.tileOverlap = 1;
      }),
      request([](MapRequest& r) {
        r.kind = Kind::Normal;
        r.projection = Projection::Cube;
        r.cube = CubeMapping::Equiangular;
        r.width = 300;
      }),
      request([](MapRequest& r) {
        r.kind = Kind::Color;
        r.palette = ColorPalette::Biome;
        r.grid = 96;
      }),
      request([](MapRequest& r) {
        r.kind = Kind::Biome;
        r.grid = 128;
      }),
      request([](MapRequest& r) {
        r.kind = Kind::Normal;
        r.water = true;
        r.grid = 80;
        r.erosion = MapErosion{12, 2500.5, 3e-6, 0.45, 1.5, 120.25, 1e-4};
      }),
      request([](MapRequest& r) { r.erosion.k = 2e-6; }),  // the parameters without steps
      request([](MapRequest& r) {
        r.kind = Kind::Precipitation;
        r.climate = MapClimate{9.5, 22.5, 67};
        r.erosion.steps = 3;
      }),
      request([](MapRequest& r) {
        r.kind = Kind::Masks;
        r.water = true;
        r.climateRunoff = true;
        r.climate.lapseRate = 4;
      }),
  };
  for (const MapRequest& r : requests) {
    SCOPED_TRACE(KindName(r.kind));
    MapRequest expected = r;
    expected.format = MapFormat(r);
    EXPECT_EQ(BuildMapRequest(KindName(r.kind), "", OptionsOf(r)), expected);
  }
}

TEST(MapOptions, GlobesAndExportsAreBuiltTheSameWay) {
  const Globe::GlobeRequest globe = Globe::BuildGlobeRequest(
      {{"subdivisions", "16"}, {"sea", "floor"}, {"texture_width", "512"}, {"relief-m", "-5,5"}});
  EXPECT_EQ(globe.subdivisions, 16);
  EXPECT_EQ(globe.sea, Globe::Sea::Floor);
  EXPECT_EQ(globe.textureWidth, 512);
  EXPECT_EQ(globe.relief, (Terrain::ReliefRange{-5, 5}));
  EXPECT_EQ(globe.cube, Maps::CubeMapping::Gnomonic);
  EXPECT_EQ(Globe::BuildGlobeRequest({{"cube", "equiangular"}}).cube,
            Maps::CubeMapping::Equiangular);
  EXPECT_THROW(Globe::BuildGlobeRequest({{"sea", "deep"}}), std::invalid_argument);
  // The climate's options and runoff as a map's: into the textures' request
  const Globe::GlobeRequest climate = Globe::BuildGlobeRequest(
      {{"water", ""}, {"runoff", "climate"}, {"grid", "64"}, {"lapse-rate", "8"}});
  EXPECT_TRUE(climate.climateRunoff);
  EXPECT_EQ(climate.climate, (Maps::MapClimate{8, 30, 60}));
  for (const Maps::NamedOptions& bad :
       {Maps::NamedOptions{{"polar-front", "50"}},
        Maps::NamedOptions{{"palette", "biome"}, {"trade-limit", "60"}}}) {
    EXPECT_THROW(Globe::BuildGlobeRequest(bad), std::invalid_argument);
  }
  try {
    Globe::BuildGlobeRequest({{"texture_width", "x"}}, OptionSpelling::Keyword);
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "texture_width: 'x' is not a whole number");
  }
  const auto [format, view] = BuildViewRequest("tif", {{"size", "257"}, {"units", "unit"}});
  EXPECT_STREQ(format->name, "tif");
  EXPECT_EQ(view.lastIndex, 256);
  EXPECT_FALSE(view.units.metres);
  try {
    BuildViewRequest("ter", {{"size", "257"}, {"gray", ""}}, OptionSpelling::Keyword);
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("gray applies to bmp"), std::string::npos) << e.what();
  }
}

}  // namespace
