#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "exports/Export.h"
#include "exports/ExportTable.h"

using namespace UnitPlanet;

// The table's promises that its readers build on: the tool finds every
// format by its name, and its help names one size range per kind.
TEST(ExportTable, NamesAreUniqueAndFoundAndEachKindHasOneSizeRange) {
  std::set<std::string> names;
  int ranges[2][2] = {{0, 0}, {0, 0}};
  for (const ExportFormat& f : ExportFormats()) {
    SCOPED_TRACE(f.name);
    EXPECT_TRUE(names.insert(f.name).second);
    EXPECT_EQ(ExportNamed(f.name), &f);
    EXPECT_EQ(std::string(f.extension).front(), '.');
    // The sizes lie within the grid's bound that every export checks
    EXPECT_NO_THROW(CheckExportLastIndex(f.minSide - 1));
    EXPECT_NO_THROW(CheckExportLastIndex(f.maxSide - 1));
    EXPECT_LE(f.minSide, f.maxSide);
    // Only the raster formats of heights take a unit
    if (f.takesUnits) {
      EXPECT_EQ(f.content, ExportContent::Heights);
    }
    int* range = ranges[f.content == ExportContent::Picture ? 0 : 1];
    if (range[0] == 0) {
      range[0] = f.minSide;
      range[1] = f.maxSide;
    }
    EXPECT_EQ(range[0], f.minSide);
    EXPECT_EQ(range[1], f.maxSide);
  }
  EXPECT_EQ(ExportNamed("gif"), nullptr);
  EXPECT_EQ(ExportNamed(""), nullptr);
}
