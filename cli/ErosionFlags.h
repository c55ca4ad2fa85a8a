// The erosion's options of the tool's commands (`--erosion STEPS` and the
// parameters beside it), read as every option is and checked by the
// erosion's own ranges.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "erosion/Erosion.h"
#include "planet/UnitPlanet.h"

namespace ErosionFlags {

struct Flags {
  std::string steps, years, k, m, n, diffusion, uplift;
};

// Adds --erosion, --erosion-years, --erosion-k, --erosion-m, --erosion-n,
// --diffusion and --uplift to `cmd`.
void Add(CLI::App* cmd, Flags& flags);

// The options the flags give over the planet's erosion (`planet`; the
// defaults, off, when not given), each flag replacing one value; --erosion
// 0 drops all of the planet's. Throws
// std::invalid_argument naming the option and what it allows.
Erosion::ErosionOptions Read(const Flags& flags, const UnitPlanet::ErosionRec& planet = {});

}  // namespace ErosionFlags
