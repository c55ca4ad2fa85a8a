// Every export of a view in one table: what the headless tool's export
// command takes and says in its help, what the window's export commands
// write, and what the tests go through. A format's entry names it, says
// whether it holds a picture or heights, which sizes it takes, the extension
// of its files and how it is written.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "exec/Execution.h"
#include "planet/UnitPlanet.h"
#include "shading/ShadeMode.h"
#include "terrain/Relief.h"

class RandomGenerator;

namespace UnitPlanet {

// One view to export: its framing, its size and how it is shaded or which
// unit its heights take.
struct ViewRequest {
  int lastIndex = 256;                     // N: the file has N + 1 points (pixels) a side
  double extent = 24000.0;                 // km, what the view's half-width stands for
  ShadeMode shadeMode = ShadeMode::Color;  // pictures: in colour or gray
  Terrain::HeightUnits units;              // heights of the raster formats (png16, tif, r16)
  bool operator==(const ViewRequest&) const = default;
};

// What a file holds: the shaded picture (its pixels) or the surface's
// heights (its points).
enum class ExportContent { Picture, Heights };

struct ExportFormat {
  const char* name;         // as the headless tool takes it: "bmp", "ter", ...
  const char* description;  // a few words for the tool's help
  ExportContent content;
  int minSide, maxSide;     // points (pixels) a side the tool takes: N + 1
  const char* extension;    // ".bmp", ...
  // Writes the view of `planet` to fileName. Pictures draw their speckle
  // from `rng` as the window's picture does; throws as the exports do
  // (Export.h, RasterExport.h).
  void (*write)(const std::string& fileName, const PlanetRec& planet, const ViewRequest& view,
                RandomGenerator& rng, const Exec::Execution& exec,
                const Exec::RowControl* control);
  // True for the formats that hold heights in metres or 0..1 (HeightUnits).
  bool takesUnits;
};

// The exports, in the order the tool's help names them.
std::span<const ExportFormat> ExportFormats();

// The entry named `name`; null for any other text.
const ExportFormat* ExportNamed(std::string_view name);

}  // namespace UnitPlanet
