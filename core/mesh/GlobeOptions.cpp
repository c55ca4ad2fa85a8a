/*
 * Turns named option texts into a checked GlobeRequest, with one table that both describes the
 * options and decides which are accepted. BuildGlobeRequest first checks the given names and
 * values against the table, then reads the mesh's own options one by one. The drainage and erosion
 * options are handed on as text to the maps' builder, and its results are copied back. Climate
 * options are settled after that, because whether they apply depends on the runoff the maps'
 * builder returned, and the complete request is checked last.
 */
#include "mesh/GlobeOptions.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "maps/OptionText.h"

namespace Globe {

namespace {

// The words in these lists are compared as literals in BuildGlobeRequest, so a renamed or added
// choice has to be changed there too.
constexpr const char* SeaChoices[] = {"level", "floor"};
constexpr const char* PaletteChoices[] = {"classic", "biome"};
constexpr const char* CubeChoices[] = {"gnomonic", "equiangular"};

// Used twice: to add these options to the table and to pass them on to the maps' builder. A name
// added here is therefore both accepted and forwarded.
constexpr const char* ErosionNames[] = {"erosion",   "erosion-years", "erosion-k", "erosion-m",
                                        "erosion-n", "diffusion",     "uplift"};

// An entry's help text states limits and defaults in words, while the numbers are enforced
// elsewhere, so the two must be changed together. "water" has no value name: below, its mere
// presence turns water on.
const Maps::MapOption Options[] = {
    {"subdivisions", "N", "Subdivisions a cube face edge, 1..8192 (default 256): 6 (N+1)^2 vertices",
     {}, false, nullptr, nullptr},
    {"cube", "MAPPING",
     "The faces' vertices and texels at equal steps of the face's plane (gnomonic, the default; "
     "triangles about 5x smaller at its corners than at its centre) or of the angle from the "
     "planet's centre (equiangular, within about 1.4x; the extras' \"cube\")",
     CubeChoices, false, nullptr, nullptr},
    {"exaggeration", "X", "Relief exaggeration 0..100 (default 1: the heights' metres as they are)",
     {}, false, nullptr, nullptr},
    {"relief-m", "LOW,HIGH",
     "Metres of the heights 0 and 1 from the planet's sphere, as for maps (default: "
     "-11000,9000 for a radius of 6371 km, in proportion to the radius; write "
     "--relief-m=LOW,HIGH)",
     {}, false, nullptr, nullptr},
    {"sea", "SEA", "The sea as its level (default) or as the floor beneath", SeaChoices, false,
     nullptr, nullptr},
    {"texture-width", "W", "Texels a side of each face's colour texture, 256..16384 (default 1024)",
     {}, false, nullptr, nullptr},
    {"scale", "S",
     "Units of the positions a metre, 1e-06..1e+06 (default 1: metres; 1e-3 for kilometres); "
     "the extras keep their metres",
     {}, false, nullptr, nullptr},
    {"lod", "LEVELS",
     "Levels of detail 0..14 (default 0; 0 or 1: none): each face a node with LEVELS - 1 "
     "coarser meshes as its MSFT_lod levels, each of half the subdivisions of the one before "
     "(the subdivisions a multiple of 2^(LEVELS - 1)), sharing the textures",
     {}, false, nullptr, nullptr},
    {"palette", "PALETTE",
     "The colour textures' land: classic (default; temperature bands) or biome (the climate's "
     "biomes on --grid, as map color --palette biome)",
     PaletteChoices, false, nullptr, nullptr},
    {"water", nullptr,
     "Rivers and lakes of the planet's drainage, as maps with --water: carved into the mesh and "
     "its normal textures, painted in its colour textures",
     {}, false, nullptr, nullptr},
    {"grid", "N",
     "--palette biome and --water: the grid of 6 x N x N cells, N 64..4096 (default 1024)",
     {}, false, nullptr, nullptr},
    {"runoff", "MM",
     "--water: water a year off every land cell, mm, 0..1000000 (default 500), or climate: "
     "each cell's precipitation less its evaporation, as maps with --runoff climate",
     {}, false, nullptr, nullptr},
    {"min-area", "KM2",
     "--water: upstream area where a river starts, km2 above 0 (default: 50 cells of the "
     "grid's mean area)",
     {}, false, nullptr, nullptr},
    {"drainage", "FILE",
     "--water: the drainage in FILE, read when it is there (made for the same planet, grid and "
     "runoff), else made and written to it, as for maps; not with --erosion",
     {}, false, nullptr, nullptr},
};

// The table: the mesh's own options, then the erosion's, as maps have them
std::vector<Maps::MapOption> MakeOptions() {
  std::vector<Maps::MapOption> table(std::begin(Options), std::end(Options));
  // Copies the maps' own entries, so their help and choices stay the same in both tools. The
  // pointer is dereferenced directly, so a listed name must exist in the maps' table.
  for (const char* name : ErosionNames) table.push_back(*Maps::MapOptionNamed(name));
  for (const char* name : Maps::ClimateOptionNames) table.push_back(*Maps::MapOptionNamed(name));
  return table;
}

}  // namespace

std::span<const Maps::MapOption> GlobeOptions() {
  // Built at the first call and kept for the rest of the program, so the returned span stays
  // valid; C++ makes this initialization happen once even with several threads.
  static const std::vector<Maps::MapOption> table = MakeOptions();
  return table;
}

GlobeRequest BuildGlobeRequest(const Maps::NamedOptions& given, Maps::OptionSpelling spelling,
                               const Maps::MapErosion& planetErosion) {
  auto spelled = [&](std::string_view name) { return Maps::OptionSpelled(name, spelling); };
  const std::vector<Maps::CheckedOption> options = Maps::CheckOptions(GlobeOptions(), given, spelling, "a globe");
  // Null when the option was not given; each read below then leaves the request's initial value
  // alone.
  auto value = [&](std::string_view name) { return Maps::OptionValue(options, name); };
  GlobeRequest request;
  if (const std::string* v = value("subdivisions")) {
    request.subdivisions =
        OptionText::WholeInt(*v, spelled("subdivisions"), MinSubdivisions, MaxSubdivisions);
  }
  // "gnomonic" needs no branch, as it leaves the request's initial mapping; sea and palette
  // likewise act on the one word that differs.
  if (const std::string* v = value("cube"); v && *v == "equiangular") {
    request.cube = Maps::CubeMapping::Equiangular;
  }
  if (const std::string* v = value("exaggeration")) {
    // Unlike the whole numbers, this is parsed without limits being passed.
    request.exaggeration = OptionText::Number(*v, spelled("exaggeration"));
  }
  if (const std::string* v = value("texture-width")) {
    request.textureWidth =
        OptionText::WholeInt(*v, spelled("texture-width"), MinTextureWidth, MaxTextureWidth);
  }
  if (const std::string* v = value("sea")) request.sea = *v == "floor" ? Sea::Floor : Sea::Level;
  if (const std::string* v = value("palette"); v && *v == "biome") {
    request.palette = Maps::ColorPalette::Biome;
  }
  // Read here as well as through the maps' builder, because a grid given for the biome palette
  // alone is not forwarded below.
  if (const std::string* v = value("grid")) {
    request.grid =
        OptionText::WholeInt(*v, spelled("grid"), Maps::MinFlowGrid, Maps::MaxFlowGrid);
  }
  if (const std::string* v = value("relief-m")) {
    request.relief = OptionText::ReliefRange(*v, spelled("relief-m"));
  }
  if (const std::string* v = value("scale")) {
    request.scale = OptionText::Number(*v, spelled("scale"));
  }
  if (const std::string* v = value("lod")) {
    request.levels = OptionText::WholeInt(*v, spelled("lod"), 0, MaxLevels);
  }
  // The drainage's options, read as a map's (the biome palette's grid
  // alone needs no water)
  request.water = value("water") != nullptr;
  // With palette biome and grid 512, no water and no erosion, "grid" is skipped in the loop and
  // 512 stays as read above. Grid 512 without the biome palette is forwarded, leaving the maps'
  // builder to judge it without water.
  const bool biomeGridOnly = request.palette == Maps::ColorPalette::Biome && !request.water;
  // (the erosion's too)
  const bool eroded = value("erosion") != nullptr;
  // Two fixed entries that a cube map request is built with; neither is copied back to the globe.
  // They are why the test below compares the size with 2: a larger list means that at least one
  // option was forwarded.
  Maps::NamedOptions water{{"projection", "cube"}, {"width", "256"}};
  std::vector<const char*> names{"water", "grid", "runoff", "min-area", "drainage"};
  names.insert(names.end(), std::begin(ErosionNames), std::end(ErosionNames));
  for (const char* name : names) {
    if (biomeGridOnly && !eroded && std::string_view(name) == "grid") continue;
    if (const std::string* v = value(name)) water.push_back({name, *v});
  }
  // A planet with erosion steps of its own goes through the maps' builder even with no option
  // forwarded, since request.erosion is filled from its result.
  if (water.size() > 2 || planetErosion.steps > 0) {
    const Maps::MapRequest map =
        Maps::BuildMapRequest("height", "", water, spelling, planetErosion);
    // These fields alone are taken over, and they replace what was set before, the grid included.
    request.grid = map.grid;
    request.runoff = map.runoff;
    request.climateRunoff = map.climateRunoff;
    request.minAreaKm2 = map.minAreaKm2;
    request.drainageFile = map.drainageFile;
    request.erosion = map.erosion;
  }
  // The climate's options, of the biome palette or the climate's runoff
  request.climate = Maps::ClimateOf(options, spelling);
  // Has to follow the copy above, which sets climateRunoff: "runoff climate" makes the climate
  // options meaningful even with the classic palette.
  if (request.palette != Maps::ColorPalette::Biome && !request.climateRunoff) {
    Maps::RefuseClimateOptions(options, spelling, true);
  }
  // Comes last so that it sees the fields from all three sources: the mesh's options, the maps'
  // builder and the climate.
  CheckGlobeRequest(request);
  return request;
}

}  // namespace Globe
