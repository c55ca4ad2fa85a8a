// `vendrola-cli water PLANET OUT`: the drainage of the whole planet written
// as rivers and lakes (a GeoPackage, or two GeoJSON files), and on request
// its summary as one JSON object on stdout.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <string>

#include "ErosionFlags.h"
#include "exec/Execution.h"
#include "planet/UnitPlanet.h"

namespace WaterCommand {

struct Options {
  std::string planet, out, grid, runoff, minArea, threads;
  // The climate's options of --runoff climate (empty: the default)
  std::string lapseRate, tradeLimit, polarFront;
  bool summary = false;
  ErosionFlags::Flags erosion;  // the drainage of the eroded planet when on
};

// Adds the subcommand and its options to `app`.
CLI::App* Add(CLI::App& app, Options& o);

// Runs the command: every option checked first, then the planet read by
// `readPlanet`, the memory the grid needs checked, the drainage made (of the
// eroded ground with --erosion) and written. Throws std::invalid_argument (one line naming the option) for a
// bad option, std::runtime_error for too little memory, FileError for a
// failed write, Exec::Cancelled when `control` cancels. Returns 0.
int Run(const Options& o, const Exec::Execution& exec, const Exec::RowControl* control,
        const std::function<UnitPlanet::PlanetRec()>& readPlanet);

}  // namespace WaterCommand
