// Every kind of whole-planet map in one table: what the tool's `map` command
// takes as its kind and says in its help, what the Python module and the
// window's dialog offer, which formats and options a kind takes and the
// refusals of the others, the metadata it carries and how its cells are
// filled. A kind's entry names it, describes it in a line, lists its bands
// (name, type, unit, no-data), its formats (the first its default), the map
// options that apply to it (MapOptions.h) and its values' range.
//
// Adding a kind is one entry here (MapKinds.cpp), its sampler (a member of
// MapSampler that fills a band, MapKindParts.h) and one row of the tests'
// table of kinds (tests/core/maps/MapKindsTest.cpp); see
// docs/architecture.md, section 4.
//
// This header names things only: what it includes reaches no computation,
// so the request, the tool's options and the dialog compile apart from it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/RasterWriter.h"

namespace Maps {

// The kinds, in the order of the table. A test build made with the CMake
// option VENDROLA_CONSTANT_KIND has one more, "constant": one band of the
// value 0.5 everywhere, to show that a new entry reaches every front end.
enum class Kind {
  Height,
  Color,
  Masks,
  Normal,
  Flow,
  Splat,
  Temperature,
  Precipitation,
  Biome,
#ifdef VENDROLA_CONSTANT_KIND
  Constant,
#endif
};

// One band of a kind's files.
struct KindBand {
  const char* name;    // "height", "red", "water", ...
  const char* type;    // "float32", "uint8", "uint16"
  const char* unit;    // "m", "1" (unitless), ""
  const char* noData;  // "" for none; floats declare NaN, which no cell holds
  // Only in maps with --water (MapRequest::water); these come last.
  bool water = false;
};

// A format a kind takes, by the name the tool gives it (a normal map's
// 16-bit formats go by the names of the heights': png16, tif).
struct KindFormat {
  const char* name;
  Raster::Format format;
};

// What a kind's sampler fills of a band (Raster::RowBand): heights (one
// double a cell), RGB bytes (or words), or several float values a cell.
enum class KindCells { Heights, Rgb, Values };

// The parts of a kind that compute (MapKindParts.h): how its cells are
// filled and which metadata its files carry.
struct KindParts;

struct MapKind {
  Kind kind;
  const char* name;         // as the tool takes it: "height"
  const char* description;  // a few words for the tool's help
  const char* plural;       // the map command's summary: "heights"
  std::span<const KindBand> bands;
  KindCells cells;
  std::span<const KindFormat> formats;  // the first is the default
  const char* formatNote;   // after the formats in a refusal: " (one PNG a mask)"
  // The names of the options of MapOptions() that apply (without "--").
  std::span<const char* const> options;
  const char* range;        // the values' range, in words: "-11000..9000 m or 0..1"
  // The metadata keys its files carry besides those of every map.
  std::span<const char* const> metadata;
  const KindParts* parts;
};

// The kinds, in the order of the tool's help.
std::span<const MapKind> MapKinds();

// The bands of a map of `kind`, with water or without.
std::span<const KindBand> KindBands(const MapKind& kind, bool water);

// The entry named `name`; null for any other text.
const MapKind* KindNamed(std::string_view name);

// The entry of `kind`.
const MapKind& KindEntry(Kind kind);

// True when the option (a name of MapOptions(), without "--") applies to
// maps of `kind`.
bool KindTakes(Kind kind, std::string_view option);

// The format of `kind` named `name` (its KindFormat); null when the kind
// takes no format of that name.
const KindFormat* KindFormatNamed(Kind kind, std::string_view name);

// "a, b and c" (or "or") of the texts.
std::string ListText(const std::vector<std::string>& items, const char* last);

// The names of the kinds, in the table's order: "height, color, masks or
// normal".
std::string KindNameList(const char* last = "or");

// The names of a kind's formats: "png16, tif, cog or r16".
std::string KindFormatList(const MapKind& kind, const char* last = "or");

}  // namespace Maps
