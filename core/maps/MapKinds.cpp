/*
 * Holds one constant table of map kinds and the searches over it. Each entry joins what front ends
 * show and check (names, bands, formats, options, metadata keys) with a KindParts of function
 * pointers that prepare the sampler, choose how many heights a cell needs, fill a band and write
 * the metadata. The entries hold views and pointers into the arrays above the table, which have
 * static storage, so the spans, pointers and references handed out stay valid for the program's
 * run. Searches by text give null for an unknown name, while a search by enum value throws, since
 * a missing entry is then a programming error.
 */
#include "maps/MapKinds.h"

#include <algorithm>
#include <stdexcept>

#include "formats/RasterMetadata.h"
#include "maps/MapKindParts.h"
#include "maps/MapMasks.h"
#include "maps/MapRequest.h"
#include "terrain/HeightMetadata.h"

namespace Maps {

using namespace UnitPlanet;
using namespace Terrain;
using Raster::MetadataShading;

namespace {

// These functions fill the albedo and points slots of KindParts; they take the request because for
// colour maps the answer depends on it, and the signature has to be the same for every kind.
bool Never(const MapRequest&) { return false; }
bool Always(const MapRequest&) { return true; }
// An unlit colour map judges rock by the slope toward the right and lower neighbours, so its band
// needs one more column and row of heights. A relief map takes its slope from points around each
// cell instead.
bool Unlit(const MapRequest& r) { return !r.relief; }
int OnePoint(const MapRequest&) { return 1; }
int FivePoints(const MapRequest&) { return 5; }
// The counterpart of Unlit, and the two must change together: with relief a cell takes 5 heights
// and no neighbour row, without it 1 height and the extra row and column.
int ReliefPoints(const MapRequest& r) { return r.relief ? 5 : 1; }

// --- height
constexpr KindBand HeightBands[] = {
    {"height", "float32 (tif, cog) or uint16 (png16, r16)", "m, or 1 with units unit",
     "NaN (tif, cog)"}};
// The order matters: the first format is the default, so a height map is png16 unless another is
// named.
constexpr KindFormat HeightFormats[] = {{"png16", Raster::Format::Png16},
                                        {"tif", Raster::Format::Float32Tiff},
                                        {"cog", Raster::Format::Float32Cog},
                                        {"r16", Raster::Format::Raw16}};
// KindTakes compares these names exactly, and a name left out is an option the kind does not take:
// here "seed", for example.
constexpr const char* HeightOptions[] = {"units", "relief-m", "water",   "grid",
                                         "runoff", "min-area", "drainage",
    "erosion", "erosion-years", "erosion-k", "erosion-m", "erosion-n", "diffusion", "uplift",
    "lapse-rate", "trade-limit", "polar-front"};
constexpr const char* HeightKeys[] = {MetadataUnits, MetadataRelief, MetadataSeaLevel,
                                      MetadataMetresPerDegree, MetadataReliefExaggeration};
const KindParts HeightParts{nullptr, Never, OnePoint, &MapSampler::FillHeights, HeightMetadata};

// --- color
constexpr KindBand ColorBands[] = {
    {"red", "uint8", "", ""}, {"green", "uint8", "", ""}, {"blue", "uint8", "", ""}};
constexpr KindFormat ColorFormats[] = {{"png", Raster::Format::RgbPng}};
// "relief" and "relief-m" are separate options. This kind takes the first, which switches between
// lit and unlit cells, and not the second, which the height, masks, normal and splat kinds take.
constexpr const char* ColorOptions[] = {"relief", "seed",     "palette", "water",
                                        "grid",   "runoff",   "min-area", "drainage",
    "erosion", "erosion-years", "erosion-k", "erosion-m", "erosion-n", "diffusion", "uplift",
    "lapse-rate", "trade-limit", "polar-front"};
constexpr const char* ColorKeys[] = {MetadataShading, MetadataSeed, MetadataSea, MetadataPalette,
                                     MetadataWaterGrid};
// No prepare step, so the first slot is null and a caller has to test it before calling through
// it.
const KindParts ColorParts{nullptr, Unlit, ReliefPoints, &MapSampler::FillColors, ColorMetadata};

// --- masks
constexpr KindBand MasksBands[] = {
    {"water", "float32", "1", "NaN (tif, cog)"}, {"depth", "float32", "m", "NaN (tif, cog)"},
    {"ice", "float32", "1", "NaN (tif, cog)"},   {"rock", "float32", "1", "NaN (tif, cog)"},
    {"land", "float32", "1", "NaN (tif, cog)"},  {"temperature", "float32", "°C", "NaN (tif, cog)"},
    {"slope", "float32", "degree", "NaN (tif, cog)"},
    {"lake", "float32", "1", "NaN (tif, cog)", true},
    {"river", "float32", "1", "NaN (tif, cog)", true}};
constexpr KindFormat MasksFormats[] = {{"tif", Raster::Format::Float32Tiff},
                                       {"cog", Raster::Format::Float32Cog},
                                       {"png", Raster::Format::RgbPng}};
constexpr const char* MasksOptions[] = {"seed",   "units",    "relief-m", "water",
                                        "grid",   "runoff",   "min-area", "drainage",
    "erosion", "erosion-years", "erosion-k", "erosion-m", "erosion-n", "diffusion", "uplift",
    "lapse-rate", "trade-limit", "polar-front"};
constexpr const char* MasksKeys[] = {MetadataSeed, MetadataRelief, MetadataSeaLevel, MetadataMask};
// A mask value rests on the same cover rules as unlit colour, so neighbour heights are needed
// whatever the request says.
const KindParts MasksParts{&MapSampler::PrepareMasks, Always, OnePoint, &MapSampler::FillAlbedo,
                           MasksMetadata};

// --- normal
constexpr KindBand NormalBands[] = {{"x", "uint8 (png) or uint16 (png16, tif)", "1", ""},
                                    {"y", "uint8 (png) or uint16 (png16, tif)", "1", ""},
                                    {"z", "uint8 (png) or uint16 (png16, tif)", "1", ""}};
constexpr KindFormat NormalFormats[] = {{"png", Raster::Format::RgbPng},
                                        {"png16", Raster::Format::Rgb16Png},
                                        {"tif", Raster::Format::Rgb16Tiff}};
constexpr const char* NormalOptions[] = {"sea-floor", "exaggeration", "space", "directx",
                                         "relief-m",  "water",        "grid",  "runoff",
                                         "min-area",  "drainage",
    "erosion", "erosion-years", "erosion-k", "erosion-m", "erosion-n", "diffusion", "uplift",
    "lapse-rate", "trade-limit", "polar-front"};
constexpr const char* NormalKeys[] = {MetadataNormalSpace, MetadataNormalY, MetadataExaggeration,
                                      MetadataSea,         MetadataRelief,  MetadataSeaLevel};
// The slope comes from the four points around a cell, which is why it takes five heights and yet
// answers Never for the albedo's extra row.
const KindParts NormalParts{&MapSampler::PrepareNormals, Never, FivePoints,
                            &MapSampler::FillNormals, NormalMetadata};

// --- flow
constexpr KindBand FlowBands[] = {{"area", "float32", "km2", "NaN"}};
// Shared with the temperature and precipitation entries: a format added or reordered here changes
// those kinds too, their default included.
constexpr KindFormat FlowFormats[] = {{"tif", Raster::Format::Float32Tiff},
                                      {"cog", Raster::Format::Float32Cog}};
constexpr const char* FlowOptions[] = {"grid", "drainage"};
// The climate's kinds: the grid, the climate's options and the erosion
// of the ground it is made on (no drainage is made for them)
constexpr const char* ClimateOptions[] = {"grid", "lapse-rate", "trade-limit", "polar-front",
    "erosion", "erosion-years", "erosion-k", "erosion-m", "erosion-n", "diffusion", "uplift"};
// The temperature, precipitation and biome entries use these keys as well.
constexpr const char* FlowKeys[] = {MetadataUnits, MetadataWaterGrid};
const KindParts FlowParts{&MapSampler::PrepareFlow, Never, OnePoint, &MapSampler::FillFlow,
                          FlowMetadata};

// --- splat: four masks as the channels of one RGBA image, each as its own
// mask's PNG holds it (--channels)
constexpr KindBand SplatBands[] = {{"red", "uint8", "the first of --channels (water)", ""},
                                   {"green", "uint8", "the second (rock)", ""},
                                   {"blue", "uint8", "the third (ice)", ""},
                                   {"alpha", "uint8", "the fourth (land)", ""}};
constexpr KindFormat SplatFormats[] = {{"png", Raster::Format::RgbaPng},
                                       {"tif", Raster::Format::RgbaTiff}};
// Without "water" here, a splat map does not take the option that brings the lake and river bands.
constexpr const char* SplatOptions[] = {"channels", "seed", "relief-m"};
constexpr const char* SplatKeys[] = {MetadataChannels, MetadataSeed, MetadataRelief,
                                     MetadataSeaLevel};
// Same prepare and fill functions as MasksParts, with only the metadata differing, so a change to
// FillAlbedo reaches both kinds.
const KindParts SplatParts{&MapSampler::PrepareMasks, Always, OnePoint, &MapSampler::FillAlbedo,
                           SplatMetadata};
// --- temperature and precipitation: the climate on the water's grid
constexpr KindBand TemperatureBands[] = {{"temperature", "float32", "degC", ""}};
constexpr KindBand PrecipitationBands[] = {{"precipitation", "float32", "mm/year", ""}};
// The three climate kinds share PrepareClimate and ClimateMetadata and differ only in the function
// that fills the band.
const KindParts TemperatureParts{&MapSampler::PrepareClimate, Never, OnePoint,
                                 &MapSampler::FillTemperature, ClimateMetadata};
const KindParts PrecipitationParts{&MapSampler::PrepareClimate, Never, OnePoint,
                                   &MapSampler::FillPrecipitation, ClimateMetadata};
// --- biome: the classes of the climate, with their colours and names
constexpr KindBand BiomeBands[] = {{"biome", "uint8", "class", ""}};
// Classes have a format of their own, so FlowFormats, which holds floats, does not serve here.
constexpr KindFormat BiomeFormats[] = {{"tif", Raster::Format::ClassTiff}};
const KindParts BiomeParts{&MapSampler::PrepareClimate, Never, OnePoint, &MapSampler::FillBiome,
                           ClimateMetadata};

#ifdef VENDROLA_CONSTANT_KIND
// --- constant: a test build's kind of one band, 0.5 everywhere
constexpr KindBand ConstantBands[] = {{"value", "float32", "1", ""}};
constexpr KindFormat ConstantFormats[] = {{"tif", Raster::Format::Float32Tiff}};
constexpr const char* ConstantKeys[] = {MetadataUnits};
// The lambda captures nothing, which is what lets it convert to the plain function pointer of the
// metadata slot.
const KindParts ConstantParts{nullptr, Never, OnePoint, &MapSampler::FillConstant,
                              [](std::vector<Raster::MetadataItem>& items, const PlanetRec&,
                                 const MapRequest&, int) { items.push_back({MetadataUnits, "1"}); }};
#endif

// Fields are positional and follow the order of MapKind. The order of entries is the order of the
// help texts; searches compare the kind field, so it need not match the enum. KindCells tells how
// the sampler hands over cells, not the file's type: biome is stored as uint8 but filled as
// Heights, one double a cell, and splat's four channels go as Rgb.
const MapKind Kinds[] = {
    {Kind::Height, "height", "metres above sea level, or 0..1", "heights", HeightBands,
     KindCells::Heights, HeightFormats, "", HeightOptions,
     "metres of the planet's range (-11000..9000 for a radius of 6371 km), or 0..1", HeightKeys,
     &HeightParts},
    {Kind::Color, "color", "the view's colours: unlit albedo or lit relief", "colours",
     ColorBands, KindCells::Rgb, ColorFormats, "", ColorOptions, "0..255 a channel", ColorKeys,
     &ColorParts},
    {Kind::Masks, "masks",
     "water, depth, ice, rock, land, temperature, slope (with --water also lake, river) as "
     "named float bands", "masks",
     MasksBands, KindCells::Values, MasksFormats, " (one PNG a mask)", MasksOptions,
     "0..1, depth in metres, slope in degrees", MasksKeys, &MasksParts},
    {Kind::Normal, "normal", "the surface's normals from the heights in metres", "normals",
     NormalBands, KindCells::Rgb, NormalFormats, "", NormalOptions,
     "-1..1 a component, as 0..255 (png) or 0..65535", NormalKeys, &NormalParts},
    {Kind::Flow, "flow",
     "the drainage's upstream area in km2, on a cube-sphere grid of --grid cells a face side",
     "flows", FlowBands, KindCells::Heights, FlowFormats, "", FlowOptions,
     "km2 of land draining through the cell, 0 on the sea", FlowKeys, &FlowParts},
    {Kind::Splat, "splat",
     "four masks (--channels) as the RGBA channels of one 8-bit image, for terrain shaders",
     "splat maps", SplatBands, KindCells::Rgb, SplatFormats, "", SplatOptions,
     "0..255 a channel, each mask as its own PNG holds it", SplatKeys, &SplatParts},
    {Kind::Temperature, "temperature",
     "annual mean temperature in degrees C, with the lapse rate, on a grid of --grid cells a "
     "face side",
     "temperatures", TemperatureBands, KindCells::Heights, FlowFormats, "", ClimateOptions,
     "degrees C", FlowKeys, &TemperatureParts},
    {Kind::Precipitation, "precipitation",
     "annual precipitation in mm, from winds, sea and mountains, on a grid of --grid cells a "
     "face side",
     "precipitation", PrecipitationBands, KindCells::Heights, FlowFormats, "", ClimateOptions,
     "mm a year, 0 or more", FlowKeys, &PrecipitationParts},
    {Kind::Biome, "biome",
     "the climate's biome classes (Whittaker's, ice and sea) with their colours and names, on a "
     "grid of --grid cells a face side",
     "biomes", BiomeBands, KindCells::Heights, BiomeFormats, "", ClimateOptions,
     "classes 0..10 (docs/climate.md)", FlowKeys, &BiomeParts},
#ifdef VENDROLA_CONSTANT_KIND
    {Kind::Constant, "constant", "one band of 0.5 everywhere (a test build's kind)", "constants",
     ConstantBands, KindCells::Heights, ConstantFormats, "", {}, "0.5", ConstantKeys,
     &ConstantParts},
#endif
};

}  // namespace

std::span<const MapKind> MapKinds() { return Kinds; }

// Works only while water bands stand last, since it returns a prefix. Masks have nine bands with
// the flag first set at index 7 (lake), so a map without water gets the first seven. The band
// named "water" at index 0 does not carry the flag. A kind without flagged bands gets its whole
// list.
std::span<const KindBand> KindBands(const MapKind& kind, bool water) {
  if (water) return kind.bands;
  std::size_t dry = 0;
  while (dry < kind.bands.size() && !kind.bands[dry].water) ++dry;
  return kind.bands.first(dry);
}

// The match is exact and case-sensitive, so "Height" or an empty text gives null.
const MapKind* KindNamed(std::string_view name) {
  for (const MapKind& k : Kinds)
    if (name == k.name) return &k;
  return nullptr;
}

// An enum value added without a table entry compiles and shows up only here, at run time;
// KindTakes and KindFormatNamed pass the exception on.
const MapKind& KindEntry(Kind kind) {
  for (const MapKind& k : Kinds)
    if (k.kind == kind) return k;
  throw std::logic_error("a kind of map without its entry");
}

// Names are compared without dashes: "grid" is found for a flow map, "--grid" is not.
bool KindTakes(Kind kind, std::string_view option) {
  const auto& options = KindEntry(kind).options;
  return std::find(options.begin(), options.end(), option) != options.end();
}

// Format names mean something only within a kind: "tif" is Float32Tiff for height, Rgb16Tiff for
// normal, RgbaTiff for splat and ClassTiff for biome. Search with the kind at hand and never reuse
// a result for another.
const KindFormat* KindFormatNamed(Kind kind, std::string_view name) {
  for (const KindFormat& f : KindEntry(kind).formats)
    if (name == f.name) return &f;
  return nullptr;
}

std::string ListText(const std::vector<std::string>& items, const char* last) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The separator goes before an item, and the last one gets the word: a, b, c with "or" becomes
    // "a, b or c". The test for i > 0 comes first so that a single item, which is also the last,
    // stands without the word. An empty list gives an empty text.
    if (i > 0) text += i + 1 == items.size() ? std::string(" ") + last + " " : ", ";
    text += items[i];
  }
  return text;
}

std::string KindNameList(const char* last) {
  std::vector<std::string> names;
  for (const MapKind& k : Kinds) names.emplace_back(k.name);
  return ListText(names, last);
}

// For masks this gives "tif, cog or png", for biome just "tif". The kind's formatNote is not
// added; a caller that wants it appends it.
std::string KindFormatList(const MapKind& kind, const char* last) {
  std::vector<std::string> names;
  for (const KindFormat& f : kind.formats) names.emplace_back(f.name);
  return ListText(names, last);
}

}  // namespace Maps
