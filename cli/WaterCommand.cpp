#include "WaterCommand.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "formats/RasterMetadata.h"
#include "maps/OptionText.h"
#include "water/Drainage.h"
#include "water/WaterVectors.h"

namespace WaterCommand {

namespace {

constexpr int MaxThreads = 1024;

// A number of the option as every option is read (OptionText), within
// lo..hi (whole when asked); one refusal names what is allowed.
double Number(const std::string& text, const char* option, double lo, double hi, bool whole,
              const char* what) {
  const std::invalid_argument refusal(std::string(option) + ": '" + text + "' is not " + what);
  double v = 0.0;
  try {
    v = whole ? static_cast<double>(OptionText::Whole(text, option))
              : OptionText::Number(text, option);
  } catch (const std::invalid_argument&) {
    throw refusal;
  }
  if (v < lo || v > hi) throw refusal;
  return v;
}

std::string Gigabytes(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
  return text;
}

}  // namespace

CLI::App* Add(CLI::App& app, Options& o) {
  CLI::App* cmd = app.add_subcommand(
      "water", "Make the drainage of the whole planet (depressions filled from the sea, lakes, "
               "rivers by steepest descent on a cube-sphere grid) and write its rivers, "
               "lakes and coastline: OUT.gpkg (layers rivers, lakes and coastline) or "
               "OUT.geojson (OUT_rivers.geojson, OUT_lakes.geojson and "
               "OUT_coastline.geojson), longitude and latitude on the planet's sphere");
  cmd->add_option("planet", o.planet, "Planet file (.pla)")->required();
  cmd->add_option("out", o.out, "File to write: .gpkg, or .geojson (three files)")->required();
  cmd->add_option("--grid", o.grid,
                  "Cells a cube face side, " + std::to_string(Water::MinGrid) + ".." +
                      std::to_string(Water::MaxGrid) + " (default 1024: 6 N^2 cells)")
      ->type_name("N");
  cmd->add_option("--runoff", o.runoff,
                  "Water a year off every land cell, mm, 0 or more (default 500): discharge = "
                  "upstream area x runoff")
      ->type_name("MM");
  cmd->add_option("--min-area", o.minArea,
                  "Upstream area where a river starts, km2 above 0 (default: 50 cells of the "
                  "grid's mean area)")
      ->type_name("KM2");
  cmd->add_option("--threads", o.threads,
                  "Threads, 1.." + std::to_string(MaxThreads) + " (default: one per core); the "
                  "result is the same on any count")
      ->type_name("N");
  cmd->add_flag("--summary", o.summary,
                "Print one JSON object: land_km2, to_sea_km2, to_lakes_km2, lakes, rivers, "
                "longest_river_km");
  return cmd;
}

int Run(const Options& o, const Exec::Execution& exec, const Exec::RowControl* control,
        const std::function<UnitPlanet::PlanetRec()>& readPlanet) {
  const int n = o.grid.empty() ? 1024
                               : static_cast<int>(Number(o.grid, "--grid", Water::MinGrid,
                                                         Water::MaxGrid, true,
                                                         "a whole number from 64 to 4096"));
  Water::DrainageOptions options;
  if (!o.runoff.empty()) {
    options.runoffMmPerYear =
        Number(o.runoff, "--runoff", 0.0, 1e12, false, "a number of mm a year, 0 or more");
  }
  const double minArea = o.minArea.empty() ? 0.0
                                           : Number(o.minArea, "--min-area", 1e-300, 1e300, false,
                                                    "a number of km2 above 0");
  const int threads = o.threads.empty()
                          ? exec.threads()
                          : static_cast<int>(Number(o.threads, "--threads", 1, MaxThreads, true,
                                                    "a whole number from 1 to 1024"));
  Water::WaterVectorFiles(o.out);  // a .gpkg or .geojson name

  // Refused before anything is allocated
  const std::size_t needed = Water::DrainageBytes(n);
  const std::optional<std::size_t> available = Water::AvailableMemory();
  if (available && needed > *available) {
    throw std::runtime_error("--grid " + std::to_string(n) + ": the drainage of " +
                             std::to_string(6LL * n * n) + " cells needs about " +
                             Gigabytes(static_cast<double>(needed)) + " of memory, and " +
                             Gigabytes(static_cast<double>(*available)) + " are available");
  }

  const UnitPlanet::PlanetRec planet = readPlanet();
  Water::WaterVectorWriter writer(o.out);
  const Exec::Execution run = exec.WithThreads(threads);
  const Water::CubeSphere grid(n, planet.Radius);
  options.channelAreaKm2 = o.minArea.empty() ? Water::DefaultMinAreaKm2(grid) : minArea;
  const Water::PlanetHeights terrain(planet, n, run);
  const Water::Drainage d = Water::ComputeDrainage(grid, terrain, run, options, control);
  const std::vector<Water::River> rivers = Water::Rivers(grid, d, options.channelAreaKm2);
  writer.Write(grid, d, rivers, control);

  if (o.summary) {
    using Raster::ShortestText;
    std::cout << "{\"land_km2\": " << ShortestText(d.summary.landKm2)
              << ", \"to_sea_km2\": " << ShortestText(d.summary.toSeaKm2)
              << ", \"to_lakes_km2\": " << ShortestText(d.summary.toLakesKm2)
              << ", \"lakes\": " << d.summary.lakes << ", \"rivers\": " << rivers.size()
              << ", \"longest_river_km\": " << ShortestText(Water::LongestRiverKm(rivers))
              << "}\n";
  }
  return 0;
}

}  // namespace WaterCommand
