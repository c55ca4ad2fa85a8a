// Every file the core writes from a planet, a view's export (the export
// table) and a whole-planet map alike, holds the same bytes whatever the
// execution: the reference (scalar, one thread) and the widest path on
// several threads with each gradient fetch and with and without the byte
// permutes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "TestPlanets.h"
#include "exports/ExportTable.h"
#include "maps/Maps.h"
#include "planet/Random.h"

namespace {

struct NamedExecution {
  const char* name;
  Exec::Execution exec;
};

std::vector<NamedExecution> FastExecutions() {
  std::vector<NamedExecution> all;
  for (const Exec::GradientFetch fetch : {Exec::GradientFetch::Loads, Exec::GradientFetch::Gathers}) {
    for (const bool permutes : {false, true}) {
      const Exec::Execution best = Exec::Execution::Best();
      const Exec::Execution e(best.path(), std::max(best.threads(), 3), fetch, permutes);
      const bool loads = fetch == Exec::GradientFetch::Loads;
      all.push_back({loads ? (permutes ? "loads, permutes" : "loads")
                           : (permutes ? "gathers, permutes" : "gathers"),
                     e});
    }
  }
  all.push_back({"avx2", Exec::Execution(Exec::SimdPath::Avx2, 2)});
  return all;
}

// Every file in the folder and its bytes.
std::map<std::string, std::vector<std::uint8_t>> Files(const std::filesystem::path& folder) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    files[e.path().filename().string()] = testfiles::ReadBytes(e.path().string());
  return files;
}

// Writes what `write(file, exec)` makes into a fresh folder and returns its
// files.
template <class Write>
std::map<std::string, std::vector<std::uint8_t>> Written(const testfiles::TempDir& dir,
                                                       const std::string& name,
                                                       const Exec::Execution& exec, Write write) {
  const std::filesystem::path folder = dir.Path() / name;
  std::filesystem::create_directories(folder);
  write((folder / "out").string(), exec);
  return Files(folder);
}

// The files of every fast execution are those of the reference.
template <class Write>
void ExpectSameBytes(const testfiles::TempDir& dir, const std::string& name, Write write) {
  const auto reference = Written(dir, name + "-reference", Exec::Execution::Reference(), write);
  ASSERT_FALSE(reference.empty());
  for (const NamedExecution& e : FastExecutions()) {
    SCOPED_TRACE(e.name);
    EXPECT_TRUE(Written(dir, name + "-" + e.name, e.exec, write) == reference);
  }
}

}  // namespace

TEST(SameBytes, EveryExportWithEveryExecution) {
  const testfiles::TempDir dir;
  const UnitPlanet::PlanetRec planet = testplanets::Turned();
  for (const UnitPlanet::ExportFormat& format : UnitPlanet::ExportFormats()) {
    SCOPED_TRACE(format.name);
    UnitPlanet::ViewRequest view;
    view.lastIndex = format.minSide - 1;
    view.extent = 12000.0;
    ExpectSameBytes(dir, format.name, [&](const std::string& file, const Exec::Execution& exec) {
      RandomGenerator rng(5);
      format.write(file + format.extension, planet, view, rng, exec, nullptr);
    });
  }
}

TEST(SameBytes, EveryMapWithEveryExecution) {
  const testfiles::TempDir dir;
  const UnitPlanet::PlanetRec planet = testplanets::Random(9);
  struct Case {
    const char* name;
    Maps::MapRequest request;
    const char* extension;
  };
  std::vector<Case> cases;
  cases.reserve(8);  // add() hands out a pointer into it
  const auto add = [&](const char* name, Maps::Kind kind, Maps::Projection projection, int width,
                       Raster::Format format, const char* extension) {
    Maps::MapRequest r;
    r.kind = kind;
    r.projection = projection;
    r.width = width;
    r.format = format;
    cases.push_back({name, r, extension});
    return &cases.back().request;
  };
  add("equirect r16 heights", Maps::Kind::Height, Maps::Projection::Equirect, 512,
      Raster::Format::Raw16, ".r16");
  add("equirect tif heights", Maps::Kind::Height, Maps::Projection::Equirect, 512,
      Raster::Format::Float32Tiff, ".tif");
  add("cube albedo", Maps::Kind::Color, Maps::Projection::Cube, 256, Raster::Format::RgbPng, ".png");
  add("cube relief", Maps::Kind::Color, Maps::Projection::Cube, 256, Raster::Format::RgbPng,
      ".png")->relief = true;
  Maps::MapRequest* tiles = add("tiled png16 heights", Maps::Kind::Height,
                                Maps::Projection::Equirect, 512, Raster::Format::Png16, ".png");
  tiles->tilesX = 2;
  tiles->tilesY = 2;
  // Two bands a file (260 rows), the second computed while the first is
  // written: a whole png16 map, and r16 tiles, which record their cells'
  // checksum
  add("two-band png16 heights", Maps::Kind::Height, Maps::Projection::Equirect, 520,
      Raster::Format::Png16, ".png");
  Maps::MapRequest* bands = add("two-band r16 tiles", Maps::Kind::Height,
                                Maps::Projection::Equirect, 520, Raster::Format::Raw16, ".r16");
  bands->tilesX = 2;
  bands->tilesY = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSameBytes(dir, c.name, [&](const std::string& file, const Exec::Execution& exec) {
      Maps::WriteMap(file + c.extension, c.request, planet, exec);
    });
  }
}
