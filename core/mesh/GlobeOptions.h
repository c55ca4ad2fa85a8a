// The options of a globe (the tool's `mesh`, the Python module's
// write_globe) in one table, and the one builder of a GlobeRequest from
// them, as maps/MapOptions.h does for maps: named options (name, value
// text) in, a request or one line naming the option, its value and what is
// allowed out.
#pragma once

#include <span>
#include <string_view>

#include "maps/MapOptions.h"
#include "mesh/Globe.h"

namespace Globe {

// The options of `vendrola-cli mesh`, in the order of its help.
std::span<const Maps::MapOption> GlobeOptions();

// The request of the options given; throws std::invalid_argument. The
// erosion is the planet's (`planetErosion`) as a map's (Maps::BuildMapRequest).
GlobeRequest BuildGlobeRequest(const Maps::NamedOptions& options,
                               Maps::OptionSpelling spelling = Maps::OptionSpelling::Tool,
                               const Maps::MapErosion& planetErosion = {});

}  // namespace Globe
