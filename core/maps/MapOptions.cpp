/*
 * Turns named options into a checked MapRequest, and a request back into named options.
 * BuildMapRequest has CheckOptions match the names against a static table, then fills the request
 * in an order that matters: projection before width, palette, water and erosion before the grid
 * and climate checks, format before the compression level, and CheckMapRequest last. Its own
 * refusals are std::invalid_argument with the option spelled the caller's way, as a tool flag or
 * as a keyword. OptionsOf goes the other way and writes the settled values, so a change to one
 * direction usually needs its counterpart in the other.
 */
#include "maps/MapOptions.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>

#include "erosion/Erosion.h"
#include "maps/MapKinds.h"
#include "maps/MapSampler.h"
#include "maps/OptionText.h"

namespace Maps {

using namespace UnitPlanet;
using namespace Terrain;
using Raster::ShortestText;

namespace {

// CheckOptions compares values with these lists exactly, case included. BuildMapRequest relies on
// that: for a list of two words it tests for one and takes anything else as the other, so a third
// word added to such a list needs its own branch there.
constexpr const char* CrsChoices[] = {"planet", "earth"};
constexpr const char* CodecChoices[] = {"deflate", "zstd", "lzw", "none"};
constexpr const char* SpaceChoices[] = {"tangent", "object"};
constexpr const char* PaletteChoices[] = {"classic", "biome"};
constexpr const char* UnitChoices[] = {"m", "unit"};
constexpr const char* CubeChoices[] = {"gnomonic", "equiangular"};

// Every format name of every kind, in the order of the kinds and their
// formats.
std::vector<const char*> FormatChoices() {
  // Kinds can share a format name, so a name is added at its first appearance and skipped
  // afterwards. The comparison goes through string_view because comparing two const char* would
  // compare addresses, not text.
  std::vector<const char*> names;
  for (const MapKind& k : MapKinds()) {
    for (const KindFormat& f : k.formats) {
      if (std::none_of(names.begin(), names.end(),
                       [&](const char* n) { return std::string_view(n) == f.name; })) {
        names.push_back(f.name);
      }
    }
  }
  return names;
}

// The help of --format: each kind's formats.
std::string FormatHelp() {
  // The separator depends on the text so far being empty, which keeps a comma from leading the
  // list.
  std::string help;
  for (const MapKind& k : MapKinds()) {
    help += (help.empty() ? "" : ", ") + KindFormatList(k) + " for " + k.plural;
  }
  return help + " (default: OUT's extension .png, .tif, .tiff or .r16; the kind's first "
                "format without one)";
}

// A row holds the name, the value's name (null for a flag), the help, the allowed values (empty
// for free text), whether it is required, the option that admits it on further kinds, and the
// wording of its own refusal. The format names and their help are static because the rows are
// built from pointers into them, which have to outlive this call.
std::vector<MapOption> MakeOptions() {
  static const std::vector<const char*> formats = FormatChoices();
  static const std::string formatHelp = FormatHelp();
  return {
      {"projection", "PROJECTION",
       "equirect (width x width/2 cells), cube (six faces of width x width), or warped from "
       "equirect: mollweide, equal-earth, robinson, orthographic[:LON,LAT] (a disc of width x "
       "width centred at LON,LAT)",
       {}, true, nullptr, nullptr},
      {"width", "W", "Cells across: equirect 512..65536 (even), cube face 256..16384", {}, true,
       nullptr, nullptr},
      {"cube", "MAPPING",
       "Cube: the faces' cells at equal steps of the face's plane (gnomonic, the default; cells "
       "at its corners about 5x smaller than at its centre) or of the angle from the planet's "
       "centre (equiangular, within about 1.4x; VENDROLA_CUBE equiangular)",
       CubeChoices, false, nullptr, nullptr},
      {"octaves", "N", "Octaves 1..24 (default: those of a view with the map's cell size)", {},
       false, nullptr, nullptr},
      {"format", "FORMAT", formatHelp.c_str(), formats, false, nullptr, nullptr},
      {"crs", "CRS",
       "equirect: planet (its own sphere, default) or earth (labelled EPSG:4326 for tools that "
       "take no other body; the radius in VENDROLA_RADIUS_M)",
       CrsChoices, false, nullptr, nullptr},
      {"compress", "CODEC",
       "tif and cog: deflate (default of cog), zstd (default of tif), lzw or none", CodecChoices,
       false, nullptr, nullptr},
      {"level", "N",
       "tif and cog: the codec's level, deflate 1..12 (default 6), zstd 1..22 (default 1 in "
       "tif, 9 in cog)",
       {}, false, nullptr, nullptr},
      {"png-level", "N",
       "png16 and png: deflate level 1..9 (default 6, or 1 for maps wider than 8192)", {}, false,
       nullptr, nullptr},
      {"relief", nullptr, "Colours lit as relief (default: unlit albedo)", {}, false, nullptr,
       nullptr},
      {"sea-floor", nullptr,
       "Relief and normals: the sea floor's slopes (default: the flat sea surface)", {}, false,
       "relief", "--relief colours and normal maps"},
      {"exaggeration", "X", "Normals: the heights' metres times X, 0..10000 (default 1)", {},
       false, nullptr, nullptr},
      {"space", "SPACE",
       "Normals: tangent (default; east/north/up, or the cube face's frame) or object (the cube "
       "frame: +Y north)",
       SpaceChoices, false, nullptr, nullptr},
      {"directx", nullptr,
       "Normals: DirectX convention, tangent y toward the image's bottom (default: OpenGL, +Y "
       "up)",
       {}, false, nullptr, nullptr},
      {"seed", "S", "Seed of the colours' speckle of ice, snow and rock", {}, false, nullptr,
       nullptr},
      {"channels", "R,G,B,A",
       "Splat: the masks of the four channels, each once, of water, depth, ice, rock, land, "
       "temperature and slope (default water,rock,ice,land)",
       {}, false, nullptr, nullptr},
      {"water", nullptr,
       "Heights, colours, masks and normals: the drainage's rivers carved as channels (width and "
       "depth growing with discharge) and its lakes flat at their surface; colours paint them, "
       "masks gain the bands lake and river",
       {}, false, nullptr, nullptr},
      {"palette", "PALETTE",
       "Colours: classic (default; land by temperature bands) or biome (land by the climate's "
       "biomes on --grid, in their natural colours)",
       PaletteChoices, false, nullptr, "color maps"},
      {"grid", "N",
       "Flow, the climate, --palette biome and --water: the grid of 6 x N x N cells, N 64..4096 "
       "(default 1024, cells of about 10 km on a planet of 6371 km)",
       {}, false, nullptr, nullptr},
      {"runoff", "MM",
       "--water: water a year off every land cell, mm, 0..1000000 (default 500); the rivers' "
       "discharge is upstream area x runoff; or climate: each cell's precipitation less its "
       "evaporation by Budyko's curve, from the climate on --grid",
       {}, false, nullptr, nullptr},
      {"lapse-rate", "K",
       "The climate's fall of temperature with height (the climate's kinds, --palette biome, "
       "--water --runoff climate), K a km, 0..20 (default 6.5)",
       {}, false, nullptr, nullptr},
      {"trade-limit", "DEG",
       "The climate's latitude where the trade winds meet the westerlies, degrees 10..50 "
       "(default 30)",
       {}, false, nullptr, nullptr},
      {"polar-front", "DEG",
       "The climate's latitude where the westerlies meet the polar easterlies, degrees from 10 "
       "above --trade-limit to 80 (default 60)",
       {}, false, nullptr, nullptr},
      {"min-area", "KM2",
       "--water: upstream area where a river starts, km2 above 0 (default: 50 cells of the "
       "grid's mean area)",
       {}, false, nullptr, nullptr},
      {"drainage", "FILE",
       "Flow and --water: the drainage in FILE, read when it is there (made for the same planet, "
       "grid and runoff), else made and written to it, for the tiles of one map made apart",
       {}, false, nullptr, nullptr},
      {"erosion", "STEPS",
       "Heights, colours, masks and normals of the ground eroded on --grid: steps 0..10000 "
       "(default: the planet file's erosion, else 0: off); each step incises rivers, diffuses "
       "hillslopes, deposits in lakes and re-routes the water (--water then follows the eroded "
       "valleys); each erosion option given replaces one of the planet's values, and 0 turns "
       "the planet's erosion off",
       {}, false, nullptr, nullptr},
      {"erosion-years", "YEARS", "--erosion: years a step, above 0, at most 1e7 (default 10000)",
       {}, false, nullptr, nullptr},
      {"erosion-k", "K",
       "--erosion: erodibility K of the stream-power law dz/dt = U - K A^m S^n (A in m2), 0..1 "
       "(default 1e-06)",
       {}, false, nullptr, nullptr},
      {"erosion-m", "M", "--erosion: exponent m of the upstream area, 0..2 (default 0.5)", {},
       false, nullptr, nullptr},
      {"erosion-n", "N", "--erosion: exponent n of the slope, 0.5..4 (default 1)", {}, false,
       nullptr, nullptr},
      {"diffusion", "M2",
       "--erosion: hillslope diffusivity D, m2 a year, 0..1e9 (default 300); D times the step's "
       "years is refused where the step would be unstable on the grid",
       {}, false, nullptr, nullptr},
      {"uplift", "M", "--erosion: uplift of the land, metres a year, 0..0.1 (default 0)", {},
       false, nullptr, nullptr},
      {"tiles", "NX,NY", "Cut the map (each cube face) into NX x NY tiles", {}, false, nullptr,
       nullptr},
      {"tile", "I,J", "Make tile I,J only (I across, J down, from 0)", {}, false, nullptr,
       nullptr},
      {"mosaic", nullptr, "Make only the VRT mosaic of tiles made before", {}, false, nullptr,
       nullptr},
      {"tile-overlap", "N",
       "Tiles: 1 for neighbours sharing their edge row and column, as terrain engines' tiles "
       "(a cube face of 2049 in 2,2 tiles of 1025), or 0 (default)",
       {}, false, nullptr, nullptr},
      {"units", "UNITS", "Heights in m (metres above sea level, the default) or unit (0..1)",
       UnitChoices, false, nullptr, nullptr},
      {"relief-m", "LOW,HIGH",
       "Metres of the heights 0 and 1 from the planet's sphere (default: -11000,9000 for a "
       "radius of 6371 km, in proportion to the radius; write --relief-m=LOW,HIGH when LOW is "
       "negative)",
       {}, false, nullptr, nullptr},
  };
}

// True when some kind's entry lists the option: the kinds then say which
// take it; every kind takes the others.
bool PerKind(std::string_view option) {
  for (const MapKind& k : MapKinds())
    for (const char* o : k.options)
      if (option == o) return true;
  return false;
}

// The kinds that take the option: "color and masks".
std::string KindsTaking(std::string_view option) {
  // The names follow the order of MapKinds, so two options taken by the same kinds give identical
  // text. BuildMapRequest compares these texts to group options in one refusal.
  std::vector<std::string> names;
  for (const MapKind& k : MapKinds())
    if (KindTakes(k.kind, option)) names.emplace_back(k.name);
  return ListText(names, "and");
}

// "-" for "_": the table's name of a keyword.
std::string Canonical(std::string name) {
  std::replace(name.begin(), name.end(), '_', '-');
  return name;
}

// The erosion's options over the planet's own erosion: each one given
// replaces the planet's value, and --erosion 0 drops all of them; its
// parameters need --erosion or a planet whose erosion is on.
MapErosion ErosionOf(const std::vector<CheckedOption>& values, OptionSpelling spelling,
                     const MapErosion& planet) {
  auto spelled = [&](std::string_view name) { return OptionSpelled(name, spelling); };
  // Work starts from a copy of the planet's values, so what is not given stays. A planet with 200
  // steps and its own K, given --erosion 50, runs 50 steps with that K.
  MapErosion e = planet;
  const std::string* steps = OptionValue(values, "erosion");
  if (steps) {
    e.steps = OptionText::WholeInt(*steps, spelled("erosion"), 0, Erosion::MaxSteps);
    if (e.steps == 0) e = MapErosion{};  // off: nothing of the planet's
  }
  // The pointers lead into e itself, so a parsed number lands directly in the result.
  const std::pair<const char*, double*> numbers[] = {
      {"erosion-years", &e.years}, {"erosion-k", &e.k},         {"erosion-m", &e.m},
      {"erosion-n", &e.n},         {"diffusion", &e.diffusion}, {"uplift", &e.uplift}};
  for (const auto& [name, into] : numbers) {
    const std::string* v = OptionValue(values, name);
    if (!v) continue;
    // The test is whether --erosion was given, not its value: parameters beside --erosion 0 are
    // still read and checked, while a parameter alone needs a planet with steps above 0.
    if (!steps && planet.steps == 0) {
      throw std::invalid_argument(spelled(name) + " needs " + spelled("erosion"));
    }
    *into = OptionText::Number(*v, spelled(name));
  }
  try {
    // Validation covers the merged result, so it also judges planet values and combinations that
    // no single option shows.
    Erosion::Validate(ErosionOptionsOf(e));
  } catch (const std::invalid_argument& error) {
    // The erosion names the option as the tool spells it: "--NAME: ..."
    const std::string message = error.what();
    // For "--erosion-k: ..." the colon is at 11 and substr(2, 9) is "erosion-k", which keyword
    // spelling turns into "erosion_k". A message of another shape is rethrown unchanged.
    const std::size_t colon = message.find(':');
    if (message.rfind("--", 0) != 0 || colon == std::string::npos) throw;
    throw std::invalid_argument(spelled(message.substr(2, colon - 2)) + message.substr(colon));
  }
  return e;
}

}  // namespace

MapClimate ClimateOf(const std::vector<CheckedOption>& values, OptionSpelling spelling) {
  // Options not given keep MapClimate's defaults, and the pointers below write straight into c.
  // The third entry has to match the start of the message Climate::CheckOptions throws; if the
  // wording there changes, the refusal still comes through but without the option's name.
  MapClimate c;
  // Each option, and the start of the climate's refusal that names it
  const std::tuple<const char*, double*, std::string_view> numbers[] = {
      {"lapse-rate", &c.lapseRate, "lapse rate: "},
      {"trade-limit", &c.tradeLimit, "trade-wind limit: "},
      {"polar-front", &c.polarFront, "polar front: "}};
  for (const auto& [name, into, refusal] : numbers) {
    if (const std::string* v = OptionValue(values, name)) {
      *into = OptionText::Number(*v, OptionSpelled(name, spelling));
    }
  }
  try {
    // The values are checked after all of them are read, because the polar front's lower limit
    // depends on the trade limit.
    Climate::CheckOptions(ClimateOptionsOf(c));
  } catch (const std::invalid_argument& error) {
    const std::string_view message = error.what();
    for (const auto& [name, into, refusal] : numbers) {
      if (message.rfind(refusal, 0) != 0) continue;
      const std::string* v = OptionValue(values, name);
      // The text quoted is what the caller typed, or the number in use when the refusal concerns
      // an option that was not given. The refusal's prefix is cut off because the option's name
      // replaces it.
      throw std::invalid_argument(OptionSpelled(name, spelling) + ": '" +
                                  (v ? *v : ShortestText(*into)) + "' is not " +
                                  std::string(message.substr(refusal.size())));
    }
    // No prefix matched, so the original exception goes on as it is.
    throw;
  }
  return c;
}

// Called when the request makes no climate, where these options would have no effect. The first
// one found is refused. With palette true the message reads "--lapse-rate needs a climate:
// --palette biome, or --water with --runoff climate"; otherwise the palette is left out, as the
// kind does not take it.
void RefuseClimateOptions(const std::vector<CheckedOption>& values, OptionSpelling spelling,
                          bool palette) {
  auto spelled = [&](std::string_view name) { return OptionSpelled(name, spelling); };
  for (const char* option : ClimateOptionNames) {
    if (!OptionValue(values, option)) continue;
    throw std::invalid_argument(
        spelled(option) + " needs a climate: " +
        (palette ? spelled("palette") + " biome, or " : std::string()) + spelled("water") +
        " with " + spelled("runoff") + " climate");
  }
}

// ClimateOf checks its values through this conversion, so a setting added to MapClimate has to be
// copied here too, or the check would see the default in its place.
Climate::ClimateOptions ClimateOptionsOf(const MapClimate& c) {
  Climate::ClimateOptions o;
  o.lapseRateKPerKm = c.lapseRate;
  o.tradeLimitDeg = c.tradeLimit;
  o.polarFrontDeg = c.polarFront;
  return o;
}

// Like the climate's conversion, this is what ErosionOf validates; a field left out here would
// escape that check.
Erosion::ErosionOptions ErosionOptionsOf(const MapErosion& e) {
  Erosion::ErosionOptions o;
  o.steps = e.steps;
  o.yearsPerStep = e.years;
  o.k = e.k;
  o.m = e.m;
  o.n = e.n;
  o.diffusion = e.diffusion;
  o.uplift = e.uplift;
  return o;
}

// The table is built on the first call and then stays at the same address until the program ends.
// CheckedOption entries and the result of MapOptionNamed point into it, so it must not be rebuilt
// or resized.
std::span<const MapOption> MapOptions() {
  static const std::vector<MapOption> options = MakeOptions();
  return options;
}

// The name has to be in the table's spelling, with hyphens: "tile_overlap" finds nothing. Null
// means there is no such option.
const MapOption* MapOptionNamed(std::string_view name) {
  for (const MapOption& o : MapOptions())
    if (name == o.name) return &o;
  return nullptr;
}

// "tile-overlap" becomes "--tile-overlap" for the tool and "tile_overlap" as a keyword. The name
// is expected without leading dashes.
std::string OptionSpelled(std::string_view name, OptionSpelling spelling) {
  std::string text(name);
  if (spelling == OptionSpelling::Tool) return "--" + text;
  std::replace(text.begin(), text.end(), '-', '_');
  return text;
}

// Options come back in the order given, each with a pointer into table, so the table must outlive
// the result. The checks on one option run in the order unknown, repeated, not among the choices;
// the first failure ends the call.
std::vector<CheckedOption> CheckOptions(std::span<const MapOption> table,
                                        const NamedOptions& given, OptionSpelling spelling,
                                        const char* what) {
  auto fail = [](const std::string& message) { throw std::invalid_argument(message); };
  auto spelled = [&](std::string_view name) { return OptionSpelled(name, spelling); };
  std::vector<CheckedOption> values;
  for (const NamedOption& o : given) {
    // Both spellings reduce to one name, so "tile_overlap" after "tile-overlap" counts as given
    // twice.
    const std::string name = Canonical(o.name);
    const auto option = std::find_if(table.begin(), table.end(),
                                     [&](const MapOption& m) { return name == m.name; });
    // fail throws, so the code below can dereference the iterator. The message repeats the name as
    // the caller wrote it, not the canonical one.
    if (option == table.end()) fail(spelled(o.name) + ": not an option of " + what);
    for (const CheckedOption& seen : values)
      if (seen.option == &*option) fail(spelled(option->name) + " is given twice");
    if (!option->choices.empty() &&
        std::find_if(option->choices.begin(), option->choices.end(), [&](const char* c) {
          return o.value == c;
        }) == option->choices.end()) {
      std::vector<std::string> choices(option->choices.begin(), option->choices.end());
      fail(spelled(option->name) + ": '" + o.value + "' is not " + ListText(choices, "or"));
    }
    // A flag whose value reads as false is dropped, so for flags being present in the result means
    // being on. The has(...) tests in BuildMapRequest depend on this.
    if (!option->valueName && !OptionText::Flag(o.value, spelled(option->name))) continue;
    values.push_back({&*option, o.value});
  }
  // Required options are looked for after the given ones are checked, so a misspelled "--widht" is
  // reported as unknown and not as a missing width.
  for (const MapOption& o : table) {
    if (o.required && !OptionValue(values, o.name)) fail(spelled(o.name) + " is required");
  }
  return values;
}

// Null means not given. Otherwise the pointer leads into the vector's own element, so it holds
// while that vector lives and is not changed.
const std::string* OptionValue(const std::vector<CheckedOption>& options, std::string_view name) {
  for (const CheckedOption& o : options)
    if (name == o.option->name) return &o.value;
  return nullptr;
}

MapRequest BuildMapRequest(const std::string& kindName, const std::string& fileName,
                           const NamedOptions& given, OptionSpelling spelling,
                           const MapErosion& planetErosion) {
  auto fail = [](const std::string& message) { throw std::invalid_argument(message); };
  auto spelled = [&](std::string_view name) { return OptionSpelled(name, spelling); };
  // The kind comes first because later checks ask what this kind takes.
  const MapKind* kind = KindNamed(kindName);
  if (!kind) {
    fail("kind: '" + kindName + "' is not " + KindNameList());
  }

  // From here projection and width are sure to be present, as the table marks them required; the
  // code below dereferences their values without a test. Clearing that mark in the table would
  // make those dereferences invalid.
  const std::vector<CheckedOption> values = CheckOptions(MapOptions(), given, spelling, "a map");
  auto value = [&](std::string_view name) { return OptionValue(values, name); };
  auto has = [&](std::string_view name) { return value(name) != nullptr; };

  MapRequest r;
  r.kind = kind->kind;
  const std::string& projection = *value("projection");
  // A warped projection leaves this at Equirect and puts its own description in r.warped, so it
  // follows the equirectangular limits on width. Code that tells projections apart has to look at
  // r.warped first.
  r.projection = projection == "cube" ? Projection::Cube : Projection::Equirect;
  if (projection != "cube" && projection != "equirect") {
    r.warped = WarpedNamed(projection);
    if (!r.warped) {
      fail(spelled("projection") + ": '" + projection +
           "' is not equirect, cube, mollweide, equal-earth, robinson or "
           "orthographic[:LON,LAT]");
    }
  }
  const bool cube = r.projection == Projection::Cube;
  // The limits depend on the projection, which is why it is settled above.
  r.width = OptionText::WholeInt(*value("width"), spelled("width"),
                                 cube ? MinCubeSide : MinEquirectWidth,
                                 cube ? MaxCubeSide : MaxEquirectWidth);
  if (const std::string* v = value("octaves")) {
    r.octaves = OptionText::WholeInt(*v, spelled("octaves"), MinMapOctaves, MaxMapOctaves);
  }
  if (const std::string* v = value("cube")) {
    // The mapping is refused away from cube maps even when it names the default, since it would
    // have no effect there.
    if (!cube) fail(spelled("cube") + " applies to " + spelled("projection") + " cube only");
    if (*v == "equiangular") r.cube = CubeMapping::Equiangular;
  }

  // The options of some kinds only: those of the same kinds named together
  for (const auto& [option, v] : values) {
    static_cast<void>(v);
    // An option that no kind lists belongs to all kinds and passes; one that this kind takes
    // passes too.
    if (!PerKind(option->name) || KindTakes(r.kind, option->name)) continue;
    // This is the exception for --sea-floor: a kind that does not list it may still have it when
    // --relief is given and the kind takes --relief.
    if (option->with && has(option->with) && KindTakes(r.kind, option->with)) continue;
    if (option->appliesTo) {
      fail(spelled(option->name) + " applies to " + option->appliesTo + " only");
    }
    // The refusal names all options limited to the same kinds, not just the offending one. It
    // walks the whole table, so options the caller did not give appear as well, in the table's
    // order. Options with their own wording in appliesTo are left out, because that wording would
    // contradict the shared one.
    const std::string kinds = KindsTaking(option->name);
    std::vector<std::string> alike;
    for (const MapOption& o : MapOptions()) {
      if (PerKind(o.name) && !o.appliesTo && KindsTaking(o.name) == kinds) {
        alike.push_back(spelled(o.name));
      }
    }
    fail(ListText(alike, "and") + (alike.size() == 1 ? " applies" : " apply") + " to " + kinds +
         " maps only");
  }
  r.relief = has("relief");
  if (const std::string* v = value("seed")) r.seed = OptionText::Seed(*v, spelled("seed"));
  if (const std::string* v = value("channels")) {
    const auto channels = ChannelsNamed(*v);
    if (!channels) {
      fail(spelled("channels") + ": '" + *v + "' is not four of " + MaskNameList() +
           " separated by commas, each once");
    }
    r.channels = *channels;
  }
  if (const std::string* v = value("palette"); v && *v == "biome") {
    r.palette = ColorPalette::Biome;
  }
  // Water and the palette must be set before the checks on the grid and climate, which read them
  // from the request.
  r.water = has("water");
  // (the planet's erosion only where the kind takes erosion)
  const bool planetEroded = planetErosion.steps > 0 && KindTakes(r.kind, "erosion");
  r.erosion = ErosionOf(values, spelling, planetEroded ? planetErosion : MapErosion{});
  // The drainage's options: flow maps, and the others with water (the
  // grid also with the biome palette or erosion)
  for (const char* option : {"grid", "runoff", "min-area", "drainage"}) {
    // The grid alone has uses without water: the biome palette and erosion. So --grid 2048 with
    // --erosion 100 passes on a kind that takes erosion, while --runoff 300 without --water does
    // not.
    const bool otherGrid = std::string_view(option) == "grid" &&
                           (r.palette == ColorPalette::Biome || has("erosion") || planetEroded);
    // Asking whether the kind takes water limits this refusal to kinds where water is a choice. A
    // kind that takes the grid but not water is made on the grid anyway.
    if (has(option) && !r.water && !otherGrid && KindTakes(r.kind, "water")) {
      fail(spelled(option) + " needs " + spelled("water"));
    }
  }
  // A drainage file holds the drainage of the ground as the noise makes it
  if (r.erosion.steps > 0 && has("drainage")) {
    // The condition looks at the merged steps, so --erosion 0 on an eroded planet allows a
    // drainage file. The message blames the option if it was given, else the planet, and then
    // tells how to turn its erosion off.
    fail(spelled("drainage") + " keeps the drainage of the uneroded ground; it does not go with " +
         (has("erosion") ? spelled("erosion")
                         : "the planet's erosion (" + spelled("erosion") + " 0 turns it off)"));
  }
  if (const std::string* v = value("grid")) {
    r.grid = OptionText::WholeInt(*v, spelled("grid"), MinFlowGrid, MaxFlowGrid);
  }
  if (const std::string* v = value("drainage")) {
    if (v->empty()) fail(spelled("drainage") + " needs a file name");
    r.drainageFile = *v;
  }
  if (const std::string* v = value("runoff"); v && *v == "climate") {
    // The word is tested before the text is parsed as a number, which it would fail. r.runoff then
    // keeps its default.
    r.climateRunoff = true;
  } else if (v) {
    r.runoff = OptionText::Number(*v, spelled("runoff"));
    // Written as a negated range so that NaN, for which both comparisons are false, is refused as
    // well.
    if (!(r.runoff >= 0.0 && r.runoff <= MaxRunoff)) {
      fail(spelled("runoff") + ": " + *v +
           " is not a number of mm a year from 0 to 1000000, or climate");
    }
  }
  // The values are parsed and checked before asking whether a climate is made, so a malformed
  // number is reported as such even where the option would be refused anyway.
  r.climate = ClimateOf(values, spelling);
  // MakesClimate judges the request, so this has to follow the palette, water and runoff settings.
  if (!MakesClimate(r)) RefuseClimateOptions(values, spelling, KindTakes(r.kind, "palette"));
  if (r.climateRunoff && has("drainage")) {
    fail(spelled("drainage") + " keeps the drainage of a uniform runoff; it does not go with " +
         spelled("runoff") + " climate");
  }
  if (const std::string* v = value("min-area")) {
    const double area = OptionText::Number(*v, spelled("min-area"));
    // NaN fails the first comparison and infinity the second. Without the option r.minAreaKm2
    // stays empty, which is distinct from any area.
    if (!(area > 0.0 && area <= 1e30)) {
      fail(spelled("min-area") + ": " + *v + " is not a number of km2 above 0");
    }
    r.minAreaKm2 = area;
  }
  r.seaFloor = has("sea-floor");
  if (const std::string* v = value("exaggeration")) {
    r.exaggeration = OptionText::Number(*v, spelled("exaggeration"));
  }
  if (const std::string* v = value("space"); v && *v == "object") r.space = NormalSpace::Object;
  r.directX = has("directx");
  const std::string* units = value("units");
  // Metres are the default; just the word "unit" turns them off. This precedes --relief-m, whose
  // check reads it.
  r.units.metres = !units || *units != "unit";
  if (const std::string* v = value("relief-m")) {
    if (!r.units.metres) {
      fail(spelled("relief-m") + " gives metres, not heights 0..1 (" + spelled("units") +
           " unit)");
    }
    r.units.range = OptionText::ReliefRange(*v, spelled("relief-m"));
  }
  if (const std::string* v = value("tiles")) {
    std::tie(r.tilesX, r.tilesY) = OptionText::Pair(*v, spelled("tiles"), "NX,NY", 1, MaxTiles);
  }
  if (const std::string* v = value("tile")) {
    if (!has("tiles")) fail(spelled("tile") + " needs " + spelled("tiles"));
    // Indices count from 0, so the largest is MaxTiles - 1. This step does not compare them with
    // NX and NY.
    r.tile = OptionText::Pair(*v, spelled("tile"), "I,J", 0, MaxTiles - 1);
  }
  if (const std::string* v = value("tile-overlap")) {
    if (!has("tiles")) fail(spelled("tile-overlap") + " needs " + spelled("tiles"));
    r.tileOverlap = OptionText::WholeInt(*v, spelled("tile-overlap"), 0, 1);
  }
  if (has("mosaic")) {
    if (!has("tiles")) fail(spelled("mosaic") + " needs " + spelled("tiles"));
    // One tile and the mosaic of all of them are opposite requests, so the pair is refused instead
    // of letting one win.
    if (has("tile")) {
      fail(spelled("mosaic") + " makes the mosaic of all the tiles, not of " + spelled("tile"));
    }
    r.mosaicOnly = true;
  }
  // Unset and "none" differ: unset leaves the choice to the format, "none" asks for no
  // compression.
  if (const std::string* v = value("compress")) r.codec = Raster::CodecNamed(*v);
  if (const std::string* v = value("crs")) r.earthCrs = *v == "earth";
  // Without a format, the format that the name's extension tells
  const std::string* format = value("format");
  // An explicit format is passed along with the file name; nullopt leaves the extension to decide.
  // The level checks below need the result.
  r.format = FormatForName(fileName, r.kind,
                           format ? Raster::FormatNamed(*format) : std::nullopt);
  // --level for the GeoTIFF codecs, --png-level for PNG's deflate
  const bool png = IsPngFormat(*r.format);
  // Both level options fill the one field r.level, and the format decides which of them is
  // accepted: for a PNG, --level 5 is refused with a pointer to --png-level.
  if (const std::string* v = value("level")) {
    if (png) {
      fail(spelled("level") + " applies to tif and cog; a PNG takes " + spelled("png-level"));
    }
    // No limits are passed here, unlike in the WholeInt calls: the allowed range depends on the
    // codec, 1..12 for deflate and 1..22 for zstd.
    r.level = OptionText::SaturatedInt(*v, spelled("level"));
  }
  if (const std::string* v = value("png-level")) {
    if (!png) fail(spelled("png-level") + " applies to png16 and png");
    r.level = OptionText::SaturatedInt(*v, spelled("png-level"));
  }
  // This comes last because it judges the request as a whole; if it throws, the caller gets no
  // request.
  CheckMapRequest(r);
  return r;
}

// Names are in the table's hyphen form, and flags get an empty value. Some settings are written
// just when they differ from the default, others whenever the kind takes them, so that the value
// used is on record.
NamedOptions OptionsOf(const MapRequest& r) {
  NamedOptions o;
  auto add = [&](const char* name, std::string value = "") {
    o.push_back({name, std::move(value)});
  };
  // r.warped is asked first because r.projection says Equirect for a warped map.
  add("projection", r.warped ? WarpedName(*r.warped) : ProjectionName(r.projection));
  add("width", std::to_string(r.width));
  if (r.cube != CubeMapping::Gnomonic) add("cube", CubeMappingName(r.cube));
  if (r.octaves) add("octaves", std::to_string(*r.octaves));
  // The format is resolved first, so one that was left open is still written by name, using the
  // names this kind's own formats have.
  const Raster::Format format = MapFormat(r);
  for (const KindFormat& f : KindEntry(r.kind).formats)
    if (f.format == format) add("format", f.name);
  if (r.earthCrs) add("crs", "earth");
  if (r.codec) add("compress", Raster::CodecName(*r.codec));
  const bool png = IsPngFormat(format);
  // The single level field goes back to the option that the format accepts, the reverse of the
  // split in BuildMapRequest.
  if (r.level) add(png ? "png-level" : "level", std::to_string(*r.level));
  if (r.relief) add("relief");
  if (r.seaFloor) add("sea-floor");
  if (KindTakes(r.kind, "exaggeration")) add("exaggeration", ShortestText(r.exaggeration));
  if (KindTakes(r.kind, "space")) add("space", r.space == NormalSpace::Object ? "object" : "tangent");
  if (r.directX) add("directx");
  if (KindTakes(r.kind, "seed")) add("seed", std::to_string(r.seed));
  if (KindTakes(r.kind, "channels")) add("channels", ChannelsText(r.channels));
  if (r.palette == ColorPalette::Biome) add("palette", "biome");
  if (r.water) add("water");
  // One value off the default writes out all seven, including those that came from the planet, so
  // the erosion can be read from the list without the planet's file.
  const bool eroded = r.erosion != MapErosion{};
  if (eroded) {
    const MapErosion& e = r.erosion;
    add("erosion", std::to_string(e.steps));
    add("erosion-years", ShortestText(e.years));
    add("erosion-k", ShortestText(e.k));
    add("erosion-m", ShortestText(e.m));
    add("erosion-n", ShortestText(e.n));
    add("diffusion", ShortestText(e.diffusion));
    add("uplift", ShortestText(e.uplift));
  }
  // The grid of a kind made on it, of the biome palette, of the water or of
  // the erosion
  if ((KindTakes(r.kind, "grid") && !KindTakes(r.kind, "water")) || r.water ||
      r.palette == ColorPalette::Biome || eroded) {
    add("grid", std::to_string(r.grid));
  }
  if (r.water) add("runoff", r.climateRunoff ? "climate" : ShortestText(r.runoff));
  // The three are written together once any differs, so their combination can be read without
  // knowing the defaults. Without a climate they are left out, as BuildMapRequest would refuse
  // them.
  if (MakesClimate(r) && r.climate != MapClimate{}) {
    add("lapse-rate", ShortestText(r.climate.lapseRate));
    add("trade-limit", ShortestText(r.climate.tradeLimit));
    add("polar-front", ShortestText(r.climate.polarFront));
  }
  if (r.minAreaKm2) add("min-area", ShortestText(*r.minAreaKm2));
  if (!r.drainageFile.empty()) add("drainage", r.drainageFile);
  // A single tile or the mosaic needs --tiles beside it, so tile 0,0 of a map in one piece still
  // writes "1,1"; an uncut map without either writes nothing.
  if (r.tilesX * r.tilesY > 1 || r.tile || r.mosaicOnly) {
    add("tiles", std::to_string(r.tilesX) + "," + std::to_string(r.tilesY));
  }
  if (r.tile) add("tile", std::to_string(r.tile->first) + "," + std::to_string(r.tile->second));
  if (r.mosaicOnly) add("mosaic");
  if (r.tileOverlap > 0) add("tile-overlap", std::to_string(r.tileOverlap));
  if (!r.units.metres) add("units", "unit");
  // The range is present when it was given explicitly; an empty one means the default in
  // proportion to the radius, and nothing is written.
  if (r.units.range) {
    add("relief-m", ShortestText(r.units.range->low) + "," + ShortestText(r.units.range->high));
  }
  return o;
}

}  // namespace Maps
