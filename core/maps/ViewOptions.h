// The options of a view's export (the tool's `export`, the Python module's
// export) in one table, and the one builder of its request from them, as
// MapOptions.h does for maps. The exports' own table (exports/ExportTable.h)
// names the formats, their sizes and which of them take heights' units.
#pragma once

#include <span>
#include <string>
#include <utility>

#include "exports/ExportTable.h"
#include "maps/MapOptions.h"

namespace Maps {

// The options of `vendrola-cli export` (its format a positional argument).
std::span<const MapOption> ViewOptions();

// The export named `format` and the request of the options given; throws
// std::invalid_argument with one line naming the option, its value and what
// is allowed.
std::pair<const UnitPlanet::ExportFormat*, UnitPlanet::ViewRequest> BuildViewRequest(
    const std::string& format, const NamedOptions& options,
    OptionSpelling spelling = OptionSpelling::Tool);

// A view's extent in km: a positive number.
double ViewExtent(const std::string& text, const std::string& option);

// The names of the exports of pictures (or of heights): "bmp and png" (or
// "or"); of those that take heights' units.
std::string ExportNames(bool pictures, const char* last = "and");
std::string UnitExportNames();

}  // namespace Maps
