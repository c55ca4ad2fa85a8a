/*
 * Turns the water command's option texts into numbers, computes a planet's drainage and writes its
 * rivers, lakes and coastline. Add binds each option to a field of Options, where an empty string
 * means not given. Run then works in a fixed order: options, memory, planet, ground, erosion,
 * climate, drainage, vectors, summary. Cheap refusals thus come before the planet is read, and
 * each later stage works on the ground the one before it left.
 */
#include "WaterCommand.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "exec/ParallelRows.h"
#include "formats/RasterMetadata.h"
#include "maps/MapOptions.h"
#include "maps/MapSampler.h"
#include "maps/OptionText.h"
#include "climate/Climate.h"
#include "water/Drainage.h"
#include "water/WaterVectors.h"

namespace WaterCommand {

namespace {

// The refusal text for --threads in Run spells this bound out, so the two change together.
constexpr int MaxThreads = 1024;

// A number of the option as every option is read (OptionText), within
// lo..hi (whole when asked); one refusal names what is allowed.
double Number(const std::string& text, const char* option, double lo, double hi, bool whole,
              const char* what) {
  // Built before parsing, so text that is no number and a number out of range give the same
  // message: for --threads, both `x` and `0` are "not a whole number from 1 to 1024".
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

// Decimal gigabytes with one digit: 1610612736 bytes read "1.6 GB".
std::string Gigabytes(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
  return text;
}

}  // namespace

// The options keep references into `o`, so it must outlive the parsing. Nothing but `required` is
// checked here; Run reads the values.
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
                  "upstream area x runoff; or 'climate': each cell's precipitation less its "
                  "evaporation by Budyko's curve, and the lakes' field dry")
      ->type_name("MM");
  // The climate's options, as maps have them
  cmd->add_option("--lapse-rate", o.lapseRate,
                  "With --runoff climate: the fall of temperature with height, K a km, 0..20 "
                  "(default 6.5)")
      ->type_name("K");
  cmd->add_option("--trade-limit", o.tradeLimit,
                  "With --runoff climate: the latitude where the trade winds meet the "
                  "westerlies, degrees 10..50 (default 30)")
      ->type_name("DEG");
  cmd->add_option("--polar-front", o.polarFront,
                  "With --runoff climate: the latitude where the westerlies meet the polar "
                  "easterlies, degrees from 10 above --trade-limit to 80 (default 60)")
      ->type_name("DEG");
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
                "longest_river_km, and with --erosion eroded_m3, deposited_m3 and to_sea_m3 "
                "over all steps");
  ErosionFlags::Add(cmd, o.erosion);
  return cmd;
}

int Run(const Options& o, const Exec::Execution& exec, const Exec::RowControl* control,
        const std::function<UnitPlanet::PlanetRec()>& readPlanet) {
  // The default of 1024 gives 6 x 1024 x 1024 = 6291456 cells.
  const int n = o.grid.empty() ? 1024
                               : static_cast<int>(Number(o.grid, "--grid", Water::MinGrid,
                                                         Water::MaxGrid, true,
                                                         "a whole number from 64 to 4096"));
  Water::DrainageOptions options;
  // The one word that --runoff takes in place of a number, so it has to be recognized before
  // Number sees the text.
  const bool climate = o.runoff == "climate";
  if (!o.runoff.empty() && !climate) {
    options.runoffMmPerYear =
        Number(o.runoff, "--runoff", 0.0, 1e12, false, "a number of mm a year, 0 or more, or climate");
  }
  // The 0 only stands in for "not given": the default depends on the grid, which needs the
  // planet's radius and is made further down. The lower bound 1e-300 turns Number's inclusive
  // range into "above 0".
  const double minArea = o.minArea.empty() ? 0.0
                                           : Number(o.minArea, "--min-area", 1e-300, 1e300, false,
                                                    "a number of km2 above 0");
  const int threads = o.threads.empty()
                          ? exec.threads()
                          : static_cast<int>(Number(o.threads, "--threads", 1, MaxThreads, true,
                                                    "a whole number from 1 to 1024"));
  // Read here without a planet, so that a bad flag is refused before the file is opened. Its steps
  // are above 0 only when --erosion itself asks for them; the values used for the computation are
  // read again over the planet's.
  const Erosion::ErosionOptions flagged = ErosionFlags::Read(o.erosion);
  Maps::NamedOptions given;
  for (const auto& [name, value] : {std::pair{"lapse-rate", &o.lapseRate},
                                    std::pair{"trade-limit", &o.tradeLimit},
                                    std::pair{"polar-front", &o.polarFront}}) {
    if (!value->empty()) given.push_back({name, *value});
  }
  std::vector<Maps::MapOption> table;
  for (const char* name : Maps::ClimateOptionNames) table.push_back(*Maps::MapOptionNamed(name));
  const std::vector<Maps::CheckedOption> climateValues =
      Maps::CheckOptions(table, given, Maps::OptionSpelling::Tool, "water");
  const Climate::ClimateOptions climateOptions =
      Maps::ClimateOptionsOf(Maps::ClimateOf(climateValues, Maps::OptionSpelling::Tool));
  // Comes after the values are checked, so a bad value is reported first. With several given, the
  // first in the order of the list above is named: --trade-limit before --polar-front.
  if (!climate && !given.empty()) {
    throw std::invalid_argument("--" + given.front().name + " needs --runoff climate");
  }
  Water::WaterVectorFiles(o.out);  // a .gpkg or .geojson name

  // Refused before anything is allocated
  const auto checkMemory = [&](bool eroded) {
    // Erosion and climate add their own needs to the drainage's. Where the available memory cannot
    // be told, the check lets the grid pass.
    const std::size_t needed = Water::DrainageBytes(n) + (eroded ? Erosion::ErosionBytes(n) : 0) +
                               (climate ? Climate::ClimateBytes(n) : 0);
    const std::optional<std::size_t> available = Water::AvailableMemory();
    if (available && needed > *available) {
      throw std::runtime_error("--grid " + std::to_string(n) + ": the drainage of " +
                               std::to_string(6LL * n * n) + " cells needs about " +
                               Gigabytes(static_cast<double>(needed)) + " of memory, and " +
                               Gigabytes(static_cast<double>(*available)) + " are available");
    }
  };
  checkMemory(flagged.steps > 0);

  // In main this callback also claims the output files, so the lock is held from here on, before
  // the writer below is made.
  const UnitPlanet::PlanetRec planet = readPlanet();
  // The planet's own erosion, each flag given replacing one of its values
  const Erosion::ErosionOptions erosion = ErosionFlags::Read(o.erosion, planet.Erosion);
  // Only the planet's own erosion can get here, since steps asked for by the flag were counted in
  // the first check. After `--erosion 0` the steps are 0 and nothing is checked again.
  if (erosion.steps > 0 && flagged.steps == 0) checkMemory(true);
  const Water::CubeSphere grid(n, planet.Radius);
  // A second check, now against the grid, which exists only once the planet's radius is known.
  if (erosion.steps > 0) Erosion::Validate(erosion, grid);
  Water::WaterVectorWriter writer(o.out);
  const Exec::Execution run = exec.WithThreads(threads);
  // This one threshold serves both ComputeDrainage and Rivers below, so they agree on where a
  // river starts.
  options.channelAreaKm2 = o.minArea.empty() ? Water::DefaultMinAreaKm2(grid) : minArea;
  const Water::PlanetHeights terrain(planet, n, run);
  Erosion::StepBalance total;
  const Water::Drainage d = [&] {
    // With neither erosion nor climate the drainage takes the heights directly and reports to
    // `control` itself, with no passes to share out.
    if (erosion.steps == 0 && !climate) {
      return Water::ComputeDrainage(grid, terrain, run, options, control);
    }
    // Eroded, its climate made, then drained as the options ask
    const long long rows = erosion.steps > 0 ? Erosion::GroundProgressRows(n, erosion.steps) : 0;
    const long long climateRows = climate ? 6LL * n * (1 + Climate::Sweeps(n)) : 0;
    // The total must equal the sum of the Next calls below, or the progress would not end at 100%.
    // For n = 64 without climate it is 384 rows for the ground, the erosion's rows, and 768 for
    // the drainage.
    Exec::RowPasses passes(control, 6LL * n + rows + climateRows + 12LL * n);
    Water::Ground ground = Water::ReadGround(grid, terrain, run, passes.Next(6 * n));
    if (erosion.steps > 0) {
      // The ground is moved in and is not usable until e.ground is moved back below.
      Erosion::ErodedGround e = Erosion::ErodeGround(grid, std::move(ground), run, erosion,
                                                     passes.Next(static_cast<int>(rows)));
      for (const Erosion::StepBalance& b : e.balance) {
        total.erodedM3 += b.erodedM3;
        total.depositedM3 += b.depositedM3;
        total.toSeaM3 += b.toSeaM3;
      }
      ground = std::move(e.ground);
    }
    // Follows the erosion, so the climate is made from the eroded heights; FeedDrainage has to run
    // before the drainage reads `options`.
    if (climate) {
      const Climate::ClimateField field =
          Climate::ComputeClimate(grid, ground, planet, run, climateOptions,
                                  passes.Next(static_cast<int>(climateRows)));
      Climate::FeedDrainage(field, options);
    }
    return Water::ComputeDrainage(grid, std::move(ground), run, options, passes.Next(12 * n));
  }();
  const std::vector<Water::River> rivers = Water::Rivers(grid, d, options.channelAreaKm2);
  // Written before the summary, so a failed or cancelled write throws and leaves stdout without a
  // JSON object.
  writer.Write(grid, d, rivers, control);

  if (o.summary) {
    using Raster::ShortestText;
    std::cout << "{\"land_km2\": " << ShortestText(d.summary.landKm2)
              << ", \"to_sea_km2\": " << ShortestText(d.summary.toSeaKm2)
              << ", \"to_lakes_km2\": " << ShortestText(d.summary.toLakesKm2)
              << ", \"lakes\": " << d.summary.lakes << ", \"rivers\": " << rivers.size()
              << ", \"longest_river_km\": " << ShortestText(Water::LongestRiverKm(rivers));
    // These keys appear only when erosion ran, the planet's own included, so a reader of the JSON
    // must allow for their absence.
    if (erosion.steps > 0) {
      std::cout << ", \"eroded_m3\": " << ShortestText(total.erodedM3)
                << ", \"deposited_m3\": " << ShortestText(total.depositedM3)
                << ", \"to_sea_m3\": " << ShortestText(total.toSeaM3);
    }
    std::cout << "}\n";
  }
  return 0;
}

}  // namespace WaterCommand
