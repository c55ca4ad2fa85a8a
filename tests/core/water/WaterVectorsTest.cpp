/*
 * Runs the drainage over synthetic ground and checks the rivers, lakes and coastline drawn from
 * it, first in memory, then as read back through GDAL from the files written. The path is
 * ComputeDrainage, then Rivers and Coastlines on its result, then WaterVectorWriter, with
 * OpenVector reading the layers again. Rivers is given the same channel area as the drainage it is
 * drawn from, so both agree on which cells are channels. Numbers read back are compared exactly
 * with those of the drainage.
 */
#include <gtest/gtest.h>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <map>
#include <memory>
#include <numbers>

#include "TestFiles.h"
#include "WaterFields.h"
#include "water/Coastline.h"
#include "water/WaterVectors.h"

using namespace Water;
using namespace waterfields;

namespace {

struct CloseDataset {
  void operator()(GDALDataset* ds) const { GDALClose(ds); }
};

// The drivers have to be registered before Open can recognise a file. An open that fails gives a
// null pointer, on which unique_ptr never calls its deleter.
std::unique_ptr<GDALDataset, CloseDataset> OpenVector(const std::string& file) {
  GDALAllRegister();
  return std::unique_ptr<GDALDataset, CloseDataset>(
      GDALDataset::Open(file.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
}

Drainage Drain(const CubeSphere& grid, const HeightSource& terrain, double minArea) {
  DrainageOptions options;
  options.channelAreaKm2 = minArea;
  return ComputeDrainage(grid, terrain, Exec::Execution(), options);
}

}  // namespace

TEST(WaterVectors, RiversCoverTheChannelsOnceAndRunToTheirMouths) {
  const CubeSphere grid(64, 6371.0);
  const double minArea = 5.0 * grid.AreaKm2(0);
  const Drainage d = Drain(grid, Cone(Normalized(0.3, 0.2, 1.0)), minArea);
  const std::vector<River> rivers = Rivers(grid, d, minArea);
  ASSERT_FALSE(rivers.empty());
  // How many rivers run through each cell. The last cell of a river, its mouth, is left out of the
  // count, so several rivers may end in one cell without it counting as covered twice.
  std::map<CellIndex, int> seen;
  for (const River& r : rivers) {
    EXPECT_TRUE(r.toSea);
    EXPECT_GE(r.strahler, 1);
    ASSERT_NE(r.mouth, NoCell);
    EXPECT_EQ(r.cells.back(), r.mouth);
    for (std::size_t i = 0; i + 1 < r.cells.size(); ++i) {
      ++seen[r.cells[i]];
      EXPECT_EQ(d.downstream[r.cells[i]], r.cells[i + 1]);
    }
    // The area is the one drained at the last cell before the mouth, not at the mouth itself, so a
    // river must have at least two cells.
    EXPECT_EQ(r.areaKm2, d.areaKm2[r.cells[r.cells.size() - 2]]);
  }
  for (std::size_t i = 0; i < grid.CellCount(); ++i) {
    const bool channel = !d.sea[i] && d.areaKm2[i] >= minArea;
    ASSERT_EQ(seen[static_cast<CellIndex>(i)], channel ? 1 : 0) << i;
  }
  // From near the summit to the shore, 0.5 radians away
  const double longest = LongestRiverKm(rivers);
  // The shore is 0.5 * 6371 = 3186 km from the summit, and the bounds are 2230 and 4460 km. A
  // river starts somewhat below the summit, where five cells' worth of area has gathered.
  EXPECT_GT(longest, 0.35 * 6371.0);
  EXPECT_LT(longest, 0.7 * 6371.0);
}

TEST(WaterVectors, FilesHoldTheRiversLakesAndCoastlineSplitAtTheDateLine) {
  struct Case {
    const char* name;
    const char* file;
    std::vector<std::string> read;  // the files and the layer in each
  };
  const Case cases[] = {
      {"gpkg", "w.gpkg", {"w.gpkg", "w.gpkg", "w.gpkg"}},
      {"geojson", "w.geojson", {"w_rivers.geojson", "w_lakes.geojson", "w_coastline.geojson"}}};
  // The bowl's island turned to the date line (the -Z side, longitude 180),
  // its lake reaching north from its middle over the date line; and south
  // of it a steep cone 10 degrees west of the date line, whose rivers to
  // the east cross it
  const double deg = std::numbers::pi / 180.0;
  // Latitude -65, longitude 170, as about (0.07, 0.91, -0.42): south is +y, and longitude turns
  // from +Z toward +X.
  const Vector3D apex{std::cos(-65 * deg) * std::sin(170 * deg), -std::sin(-65 * deg),
                      std::cos(-65 * deg) * std::cos(170 * deg)};
  // The swap of x and y with z negated is a rotation, so the bowl keeps its shape; its low rim, at
  // azimuth pi, comes to lie north. The cone's shore is 2000 / 6000 = 0.33 radians (19 degrees)
  // from its apex, while the date line passes only about 4 degrees from it. The two islands stay
  // apart, their centres being 1.14 radians from each other and the bowl's shore at most 0.67 out.
  const FunctionHeights turned([apex](const Vector3D& p) {
    return std::max(Bowl().Metres(Vector3D{p.y, p.x, -p.z}), 2000.0 - 6000.0 * Angle(p, apex));
  });
  const CubeSphere grid(64, 6371.0);
  const double minArea = 3.0 * grid.AreaKm2(0);
  const Drainage d = Drain(grid, turned, minArea);
  ASSERT_EQ(d.lakes.size(), 1u);
  const std::vector<River> rivers = Rivers(grid, d, minArea);
  // Write is not handed these; they are worked out here to compare with the coastline layer it
  // makes.
  const std::vector<Coastline> coasts = Coastlines(grid, d.metres, d.sea);
  ASSERT_FALSE(coasts.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory for each case, so that the count of names below sees only this case's
    // files.
    testfiles::TempDir dir;
    WaterVectorWriter(dir.File(c.file)).Write(grid, d, rivers);
    EXPECT_EQ(dir.Names().size(), c.read[0] == c.read[1] ? 1u : 3u);

    const auto riverFile = OpenVector(dir.File(c.read[0]));
    ASSERT_TRUE(riverFile);
    OGRLayer* layer = riverFile->GetLayerByName("rivers");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->GetFeatureCount(), static_cast<GIntBig>(rivers.size()));
    // Counts the rivers cut into several parts. Without at least one, the checks on the extent
    // would pass without a crossing ever having been tried.
    int split = 0;
    for (auto& feature : *layer) {
      const OGRMultiLineString* lines = feature->GetGeometryRef()->toMultiLineString();
      split += lines->getNumGeometries() > 1;
      OGREnvelope box;
      lines->getEnvelope(&box);
      ASSERT_GE(box.MinX, -180.0);
      ASSERT_LE(box.MaxX, 180.0);
      EXPECT_EQ(feature->GetFieldAsInteger("to_sea"), 1);
    }
    EXPECT_GT(split, 0);

    const auto lakeFile = OpenVector(dir.File(c.read[1]));
    ASSERT_TRUE(lakeFile);
    OGRLayer* lakes = lakeFile->GetLayerByName("lakes");
    ASSERT_NE(lakes, nullptr);
    ASSERT_EQ(lakes->GetFeatureCount(), 1);
    // GetNextFeature hands the feature over to the caller, so it is held in a unique_ptr.
    std::unique_ptr<OGRFeature> lake(lakes->GetNextFeature());
    // Exact equality also asks that GeoJSON's decimal text bring back the same double.
    EXPECT_EQ(lake->GetFieldAsDouble("surface_m"), d.lakes[0].surfaceM);
    EXPECT_EQ(lake->GetFieldAsDouble("area_km2"), d.lakes[0].areaKm2);
    EXPECT_EQ(lake->GetFieldAsInteger("terminal"), 0);
    // Parts on both sides of the date line, none across it
    OGREnvelope box;
    lake->GetGeometryRef()->getEnvelope(&box);
    EXPECT_EQ(box.MinX, -180.0);
    EXPECT_EQ(box.MaxX, 180.0);
    EXPECT_GT(lake->GetGeometryRef()->toMultiPolygon()->getNumGeometries(), 1);

    // The island's shore crosses the date line too
    const auto coastFile = OpenVector(dir.File(c.read[2]));
    ASSERT_TRUE(coastFile);
    OGRLayer* coastline = coastFile->GetLayerByName("coastline");
    ASSERT_NE(coastline, nullptr);
    ASSERT_EQ(coastline->GetFeatureCount(), static_cast<GIntBig>(coasts.size()));
    split = 0;
    std::size_t i = 0;
    for (auto& feature : *coastline) {
      // Features are matched to coasts by position, so the layer must keep the order Coastlines
      // returns.
      EXPECT_EQ(feature->GetFieldAsDouble("length_km"), coasts[i++].lengthKm);
      const OGRMultiLineString* lines = feature->GetGeometryRef()->toMultiLineString();
      split += lines->getNumGeometries() > 1;
      OGREnvelope extent;
      lines->getEnvelope(&extent);
      ASSERT_GE(extent.MinX, -180.0);
      ASSERT_LE(extent.MaxX, 180.0);
    }
    EXPECT_GT(split, 0);
  }
}

TEST(WaterVectors, OnlyGpkgAndGeojsonAreWritten) {
  EXPECT_THROW(WaterVectorFiles("w.shp"), std::invalid_argument);
  EXPECT_EQ(WaterVectorFiles("a/w.geojson"),
            (std::vector<std::string>{"a/w_rivers.geojson", "a/w_lakes.geojson",
                                      "a/w_coastline.geojson"}));
}

TEST(WaterVectors, LakesSayHowFarTheyAreFilled) {
  // The bowl's lake under Fill-Spill-Merge: fields of its water as the
  // drainage has them; its polygon the cells under water, smaller than the
  // basin where it is partial, the whole basin where it is full or a salt
  // flat; without Fill-Spill-Merge none of those fields
  const CubeSphere grid(64, 6371.0);
  const FunctionHeights bowl = Bowl();
  const double minArea = 3.0 * grid.AreaKm2(0);
  // Writes the drainage, checks the lake's fields and returns its polygon's area. The area is
  // planar, in the squared units of the file's coordinates, so it serves only for comparison with
  // another result of this lambda, not with areaKm2.
  const auto basinArea = [&](const Drainage& d, const char* field) {
    testfiles::TempDir dir;
    WaterVectorWriter(dir.File("w.gpkg")).Write(grid, d, Rivers(grid, d, minArea));
    const auto file = OpenVector(dir.File("w.gpkg"));
    OGRLayer* lakes = file->GetLayerByName("lakes");
    EXPECT_EQ(lakes->GetLayerDefn()->GetFieldIndex(field) >= 0, !d.waterLevel.empty()) << field;
    std::unique_ptr<OGRFeature> lake(lakes->GetNextFeature());
    if (!d.waterLevel.empty()) {
      const Lake& l = d.lakes[0];
      // Indexed by the number of the LakeWater value, so the names must stand in the order of that
      // enum.
      static const char* const Names[] = {"full", "partial", "salt flat"};
      EXPECT_STREQ(lake->GetFieldAsString("water"), Names[static_cast<int>(l.water)]);
      EXPECT_EQ(lake->GetFieldAsDouble("level_m"), l.levelM);
      EXPECT_EQ(lake->GetFieldAsDouble("volume_m3"), l.volumeM3);
      EXPECT_EQ(lake->GetFieldAsDouble("wet_km2"), l.wetKm2);
      EXPECT_EQ(lake->GetFieldAsDouble("spill_m3s"), l.spillM3s);
    }
    return lake->GetGeometryRef()->toMultiPolygon()->get_Area();
  };
  DrainageOptions plain;
  plain.channelAreaKm2 = minArea;
  const Drainage full = ComputeDrainage(grid, bowl, Exec::Execution(), plain);
  ASSERT_EQ(full.lakes.size(), 1u);
  const double basin = basinArea(full, "water");
  struct Case {
    const char* name;
    float runoffMm, evaporationMm;
    LakeWater water;
  };
  // At 500 mm of runoff against 20000 mm of evaporation, inflow and loss balance when water covers
  // a fortieth of the ground draining to the lake, hence partial. With no evaporation nothing
  // holds the level below the spill height, and with no runoff there is nothing to evaporate.
  for (const Case& c : {Case{"full", 500.0f, 0.0f, LakeWater::Full},
                        Case{"partial", 500.0f, 20000.0f, LakeWater::Partial},
                        Case{"salt flat", 0.0f, 1000.0f, LakeWater::Dry}}) {
    SCOPED_TRACE(c.name);
    DrainageOptions o = plain;
    o.cellRunoffMm.assign(grid.CellCount(), c.runoffMm);
    o.lakeEvaporationMm.assign(grid.CellCount(), c.evaporationMm);
    o.fillSpillMerge = true;
    const Drainage d = ComputeDrainage(grid, bowl, Exec::Execution(), o);
    ASSERT_EQ(d.lakes[0].water, c.water);
    const double area = basinArea(d, "level_m");
    if (c.water == LakeWater::Partial) {
      EXPECT_LT(area, 0.9 * basin);
      EXPECT_GT(area, 0.0);
    } else {
      EXPECT_DOUBLE_EQ(area, basin);
    }
  }
}
