// vendrola-cli: the headless front door to the core's planet files, exports
// and view. It adds no computation of its own: every command goes through the
// same core routines as the window (LoadPlanet, ComputeView, the exports, the
// whole-planet maps).
//
// Exit status 0 on success, 1 with one line on stderr for every bad argument,
// unreadable or unaccepted planet file and failed write. SIGINT, SIGTERM and
// SIGHUP cancel the command (Interrupts.h): one line says what was cancelled,
// nothing it made is left, and the program ends by the signal.

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

#include "exec/Execution.h"
#include "exports/Export.h"
#include "exports/ExportTable.h"
#include "exports/RasterExport.h"
#include "formats/FileError.h"
#include "formats/FileWriter.h"
#include "formats/PlanetFile.h"
#include "planet/Random.h"
#include "planet/UnitPlanet.h"
#include "shading/Shading.h"
#include "maps/MapRequest.h"
#include "maps/MapWriting.h"
#include "Interrupts.h"
#include "Outputs.h"
#include "mesh/Globe.h"

namespace {

using namespace UnitPlanet;

constexpr const char* Program = "vendrola-cli";

// A bad argument or an unaccepted input, reported as one line.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void ErrorLine(std::string message) {
  for (char& c : message)
    if (c == '\n' || c == '\r') c = ' ';
  std::cerr << Program << ": " << message << '\n';
}

bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Plain decimal integers only, a minus sign allowed (CLI11's own conversion
// would read "0400" as octal and "0x100" as hexadecimal). A whole number
// beyond what a long long holds comes back as the nearest one it holds: the
// callers' range checks refuse it like any other number outside their range,
// naming it by its text.
long long ParseWhole(const std::string& text, const std::string& option) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::string digits = negative ? text.substr(1) : text;
  if (!AllDigits(digits)) throw UsageError(option + ": '" + text + "' is not a whole number");
  long long v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec == std::errc::result_out_of_range) {
    return negative ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
  }
  return v;
}

// A whole number that a field of int holds, for a check that follows; one
// that no int holds is refused here, with the range `lo`..`hi`.
int WholeInt(const std::string& text, const std::string& option, long long lo, long long hi) {
  const long long v = ParseWhole(text, option);
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
    throw UsageError(option + ": " + text + " is out of range: " + std::to_string(lo) + " to " +
                     std::to_string(hi));
  }
  return static_cast<int>(v);
}

long long ParseSize(const std::string& text) { return ParseWhole(text, "--size"); }

// A whole number for a field of int whose range the core checks: one that no
// int holds comes back as the nearest one it holds, outside every such range,
// so that the check refuses it instead of meeting a wrapped value.
int SaturatedInt(const std::string& text, const std::string& option) {
  return static_cast<int>(std::clamp<long long>(ParseWhole(text, option),
                                                std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

// Two whole numbers "A,B", each lo..hi.
std::pair<int, int> ParsePair(const std::string& text, const std::string& option,
                              const char* names, long long lo, long long hi) {
  const std::size_t comma = text.find(',');
  std::pair<std::string, std::string> parts;
  if (comma != std::string::npos) parts = {text.substr(0, comma), text.substr(comma + 1)};
  try {
    if (comma == std::string::npos) throw UsageError("");
    ParseWhole(parts.first, option);
    ParseWhole(parts.second, option);
  } catch (const UsageError&) {
    throw UsageError(option + ": '" + text + "' is not two whole numbers " + names);
  }
  return {WholeInt(parts.first, option, lo, hi), WholeInt(parts.second, option, lo, hi)};
}

std::uint64_t ParseSeed(const std::string& text) {
  const std::string range = "0 to 18446744073709551615";
  const bool negative = !text.empty() && text[0] == '-';
  if (!AllDigits(negative ? text.substr(1) : text)) {
    throw UsageError("--seed: '" + text + "' is not a whole number from " + range);
  }
  std::uint64_t v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (negative || ec != std::errc()) throw UsageError("--seed: " + text + " is out of range: " + range);
  return v;
}

// A plain decimal number (no hexadecimal, infinity or NaN).
double ParseNumber(const std::string& text, const std::string& option) {
  double v = 0.0;
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
  if (text.empty() || ec != std::errc() || ptr != last || !std::isfinite(v)) {
    throw UsageError(option + ": '" + text + "' is not a number");
  }
  return v;
}

double ParseExtent(const std::string& text) {
  double v = 0.0;
  try {
    v = ParseNumber(text, "--extent");
  } catch (const UsageError&) {
  }
  if (!(v > 0.0)) throw UsageError("--extent: '" + text + "' is not a positive number of km");
  return v;
}

// The planet as the window would hold it after opening the file at its
// start: the start planet, then every field that the file sets.
PlanetRec ReadPlanet(const std::string& path, RandomGenerator& rng) {
  PlanetRec p;
  DefaultPlanet(p, rng);
  std::string reason;
  switch (LoadPlanet(path, p, reason)) {
    case LoadStatus::Accepted:
      return p;
    case LoadStatus::CannotOpen:
      throw UsageError(path + ": cannot be opened: " + reason);
    case LoadStatus::TooFewLines:
    case LoadStatus::NotText:
      throw UsageError(path + ": " + reason);
  }
  throw UsageError(path + ": not accepted");
}

struct Options {
  std::string format, planet, out, size, extent = "24000", seed;
  bool gray = false;
  bool time = false;
  bool noWait = false;
  // map
  std::string kind, projection, width, octaves, tiles, tile, compress, level, pngLevel, crs;
  bool relief = false, mosaic = false, seaFloor = false;
  // normal maps
  std::string space;
  bool directX = false;
  // heights
  std::string units, reliefRange;
  // mesh
  std::string subdivisions, exaggeration, sea, textureWidth;
};

// "LOW,HIGH": two finite numbers of metres, LOW below HIGH.
ReliefRange ParseReliefRange(const std::string& text) {
  auto number = [&](const std::string& part, double& v) {
    const char* first = part.data();
    const char* last = first + part.size();
    const auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
    return !part.empty() && ec == std::errc() && ptr == last;
  };
  const std::size_t comma = text.find(',');
  ReliefRange r;
  if (comma == std::string::npos || !number(text.substr(0, comma), r.low) ||
      !number(text.substr(comma + 1), r.high)) {
    throw UsageError("--relief-m: '" + text + "' is not LOW,HIGH (metres, e.g. -11000,9000)");
  }
  try {
    CheckReliefRange(r);
  } catch (const std::invalid_argument& e) {
    throw UsageError(std::string("--relief-m: ") + e.what());
  }
  return r;
}

// The shading that --gray asks for.
ShadeMode ShadeModeOf(const Options& o) { return o.gray ? ShadeMode::Gray : ShadeMode::Color; }

// The heights' units that --units and --relief-m ask for.
HeightUnits HeightUnitsOf(const Options& o) {
  HeightUnits units;
  units.metres = o.units != "unit";
  if (!o.reliefRange.empty()) {
    if (!units.metres) throw UsageError("--relief-m gives metres, not heights 0..1 (--units unit)");
    units.range = ParseReliefRange(o.reliefRange);
  }
  return units;
}

void AddHeightUnits(CLI::App* cmd, Options& o) {
  cmd->add_option("--units", o.units,
                  "Heights in m (metres above sea level, the default) or unit (0..1)")
      ->check(CLI::IsMember({"m", "unit"}));
  cmd->add_option("--relief-m", o.reliefRange,
                  "Metres of the heights 0 and 1 from the planet's sphere (default: "
                  "-11000,9000 for a radius of 6371 km, in proportion to the radius; write "
                  "--relief-m=LOW,HIGH when LOW is negative)")
      ->type_name("LOW,HIGH");
}

void AddTime(CLI::App* cmd, Options& o) {
  cmd->add_flag("--time", o.time, "Print the elapsed time");
}

// A value given empty (--seed "") is refused, never taken as the option's
// absence.
void RefuseEmptyValues(CLI::App& app) {
  const CLI::Validator nonEmpty(
      [](std::string& value) { return value.empty() ? std::string("an empty value") : std::string(); },
      "");
  for (CLI::App* cmd : app.get_subcommands([](CLI::App*) { return true; })) {
    for (CLI::Option* option :
         cmd->get_options([](CLI::Option* op) { return op->get_items_expected_min() > 0; })) {
      option->check(nonEmpty);
    }
  }
}

void AddNoWait(CLI::App* cmd, Options& o) {
  cmd->add_flag("--no-wait", o.noWait,
                "Fail at once when another writer is writing OUT (default: wait for it)");
}

void AddView(CLI::App* cmd, Options& o) {
  cmd->add_option("--extent", o.extent,
                  "View extent in km: what the view's half-width stands for (default 24000)")
      ->type_name("KM");
  cmd->add_flag("--gray", o.gray, "Shade in gray instead of color");
}

// The names of the exports that `take`: "a, b and c" (or "or").
template <class Take>
std::string ExportNamesWhere(Take take, const char* last) {
  std::vector<std::string> names;
  for (const ExportFormat& f : ExportFormats())
    if (take(f)) names.emplace_back(f.name);
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? std::string(" ") + last + " " : ", ";
    text += names[i];
  }
  return text;
}

std::string ExportNames(bool pictures, const char* last = "and") {
  return ExportNamesWhere(
      [&](const ExportFormat& f) { return (f.content == ExportContent::Picture) == pictures; },
      last);
}

std::string UnitExportNames() {
  return ExportNamesWhere([](const ExportFormat& f) { return f.takesUnits; }, "and");
}

// The export command's help: the formats of each kind and their sizes.
std::string ExportHelp() {
  std::string help = "Export the view of a planet file: ";
  for (const bool pictures : {true, false}) {
    const ExportFormat* first = nullptr;
    for (const ExportFormat& f : ExportFormats())
      if ((f.content == ExportContent::Picture) == pictures && !first) first = &f;
    if (!first) continue;
    if (!pictures) help += ", ";
    help += ExportNames(pictures, "or") + " (" + std::to_string(first->minSide) + ".." +
            std::to_string(first->maxSide) + (pictures ? " pixels" : " points") + " a side)";
  }
  return help;
}

int RunExport(const Options& o, const Exec::Execution& exec, const Exec::RowControl* control) {
  const long long size = ParseSize(o.size);
  const double extent = ParseExtent(o.extent);
  const ExportFormat* format = ExportNamed(o.format);
  if (!format) throw UsageError("format: '" + o.format + "' is not an export");
  const bool picture = format->content == ExportContent::Picture;
  if (size < format->minSide || size > format->maxSide) {
    throw UsageError("--size: " + o.format + " takes " + std::to_string(format->minSide) +
                     " to " + std::to_string(format->maxSide) + " points a side, not " + o.size);
  }
  if (o.gray && !picture) throw UsageError("--gray applies to " + ExportNames(true) + " only");
  if (!format->takesUnits && (!o.units.empty() || !o.reliefRange.empty())) {
    throw UsageError("--units and --relief-m apply to " + UnitExportNames() + " only");
  }
  ViewRequest view;
  view.lastIndex = static_cast<int>(size) - 1;
  view.extent = extent;
  view.shadeMode = ShadeModeOf(o);
  view.units = HeightUnitsOf(o);
  RandomGenerator rng;
  const PlanetRec planet = ReadPlanet(o.planet, rng);
  const auto claim = CliOutputs::Claim(o.out, {o.out}, o.planet, o.noWait);
  format->write(o.out, planet, view, rng, exec, control);
  return 0;
}

int RunRender(const Options& o, const Exec::Execution& exec, const Exec::RowControl* control) {
  const long long size = ParseSize(o.size.empty() ? "400" : o.size);
  const double extent = ParseExtent(o.extent);
  if (size < 1 || size > MaxGridIndex - 1) {
    throw UsageError("--size: render takes 1 to " + std::to_string(MaxGridIndex - 1) +
                     " pixels a side, not " + o.size);
  }
  RandomGenerator rng;
  const PlanetRec planet = ReadPlanet(o.planet, rng);
  // As the window draws its picture: a grid one larger than the image, of
  // which the top-left size x size pixels are shown.
  const int side = static_cast<int>(size);
  const auto claim = CliOutputs::Claim(o.out, {o.out}, o.planet, o.noWait);
  AtomicFileWriter out(o.out);  // reserved first, as the exports do
  const PixelBuffer pixels =
      ComputeView(planet, side, side, ShadeModeOf(o), extent, rng, exec, control);
  WriteBitmap(out, pixels, side, side);
  return 0;
}

// The control of a command's computation: the signals' cancel flag always,
// and "making the map: 42%" on stderr, rewritten in place as the rows go by,
// when it is told what it makes and stderr is a terminal, so that scripts
// and logs get none of it.
class ProgressLine {
 public:
  // `what` ("the map"): the progress line is shown, when stderr is a terminal.
  explicit ProgressLine(const char* what = nullptr)
      : shown_(what != nullptr && ::isatty(STDERR_FILENO) == 1), what_(what ? what : "") {
    control_.cancel = Interrupts::CancelFlag();
    if (!shown_) control_.progress = nullptr;
  }
  ~ProgressLine() { End(); }

  const Exec::RowControl* Control() { return &control_; }

  // Ends the line, before a message or the end of the program.
  void End() {
    if (!shown_ || percent_ < 0) return;
    std::cerr << '\n' << std::flush;
    percent_ = -1;
  }

 private:
  bool shown_;
  const char* what_;
  int percent_ = -1;
  Exec::RowControl control_{[this](long long done, long long total) {
    const int percent = total > 0 ? static_cast<int>(100 * done / total) : 100;
    if (percent == percent_) return;
    percent_ = percent;
    std::cerr << "\rmaking " << what_ << ": " << percent << '%' << std::flush;
  }, nullptr};
};

Maps::MapRequest MapRequestOf(const Options& o) {
  Maps::MapRequest r;
  r.kind = o.kind == "height"   ? Maps::Kind::Height
           : o.kind == "normal" ? Maps::Kind::Normal
           : o.kind == "masks"  ? Maps::Kind::Masks
                                : Maps::Kind::Color;
  r.projection = o.projection == "cube" ? Maps::Projection::Cube : Maps::Projection::Equirect;
  if (o.projection != "cube" && o.projection != "equirect") {
    r.warped = Maps::WarpedNamed(o.projection);
    if (!r.warped) {
      throw UsageError("--projection: '" + o.projection +
                       "' is not equirect, cube, mollweide, equal-earth, robinson or "
                       "orthographic[:LON,LAT]");
    }
  }
  const bool cube = r.projection == Maps::Projection::Cube;
  r.width = WholeInt(o.width, "--width", cube ? Maps::MinCubeSide : Maps::MinEquirectWidth,
                     cube ? Maps::MaxCubeSide : Maps::MaxEquirectWidth);
  if (!o.octaves.empty()) {
    r.octaves = WholeInt(o.octaves, "--octaves", Maps::MinMapOctaves, Maps::MaxMapOctaves);
  }
  const bool height = r.kind == Maps::Kind::Height;
  const bool normal = r.kind == Maps::Kind::Normal;
  const bool masks = r.kind == Maps::Kind::Masks;
  if (o.relief && r.kind != Maps::Kind::Color) throw UsageError("--relief applies to color maps only");
  if (!o.seed.empty()) {
    if (height || normal) throw UsageError("--seed applies to color and masks maps only");
    r.seed = ParseSeed(o.seed);
  }
  r.relief = o.relief;
  if (o.seaFloor && !o.relief && !normal) {
    throw UsageError("--sea-floor applies to --relief colours and normal maps only");
  }
  r.seaFloor = o.seaFloor;
  if (!height && !masks && !o.units.empty()) {
    throw UsageError("--units applies to height and masks maps only");
  }
  if (!height && !normal && !masks && !o.reliefRange.empty()) {
    throw UsageError("--relief-m applies to height, masks and normal maps only");
  }
  if (!normal && (!o.exaggeration.empty() || !o.space.empty() || o.directX)) {
    throw UsageError("--exaggeration, --space and --directx apply to normal maps only");
  }
  if (!o.exaggeration.empty()) r.exaggeration = ParseNumber(o.exaggeration, "--exaggeration");
  if (o.space == "object") r.space = Maps::NormalSpace::Object;
  r.directX = o.directX;
  r.units = HeightUnitsOf(o);
  if (!o.tiles.empty()) {
    std::tie(r.tilesX, r.tilesY) = ParsePair(o.tiles, "--tiles", "NX,NY", 1, Maps::MaxTiles);
  }
  if (!o.tile.empty()) {
    if (o.tiles.empty()) throw UsageError("--tile needs --tiles");
    r.tile = ParsePair(o.tile, "--tile", "I,J", 0, Maps::MaxTiles - 1);
  }
  if (o.mosaic) {
    if (o.tiles.empty()) throw UsageError("--mosaic needs --tiles");
    if (!o.tile.empty()) throw UsageError("--mosaic makes the mosaic of all the tiles, not of --tile");
    r.mosaicOnly = true;
  }
  if (!o.compress.empty()) r.codec = Raster::CodecNamed(o.compress);
  r.earthCrs = o.crs == "earth";
  try {
    // Without --format, the format that OUT's extension tells
    r.format = Maps::FormatForName(
        o.out, r.kind, o.format.empty() ? std::nullopt : Raster::FormatNamed(o.format));
    // --level for the GeoTIFF codecs, --png-level for PNG's deflate
    const bool png = r.format == Raster::Format::Png16 || r.format == Raster::Format::RgbPng ||
                     r.format == Raster::Format::Rgb16Png;
    if (!o.level.empty()) {
      if (png) throw UsageError("--level applies to tif and cog; a PNG takes --png-level");
      r.level = SaturatedInt(o.level, "--level");
    }
    if (!o.pngLevel.empty()) {
      if (!png) throw UsageError("--png-level applies to png16 and png");
      r.level = SaturatedInt(o.pngLevel, "--png-level");
    }
    Maps::CheckMapRequest(r);
  } catch (const std::invalid_argument& e) {
    throw UsageError(e.what());
  }
  return r;
}

int RunMap(const Options& o, const Exec::Execution& exec) {
  const Maps::MapRequest request = MapRequestOf(o);
  RandomGenerator rng;
  const PlanetRec planet = ReadPlanet(o.planet, rng);
  const auto claim = CliOutputs::Claim(o.out, Maps::MapFiles(o.out, request), o.planet, o.noWait);
  ProgressLine progress("the map");
  Maps::WriteMap(o.out, request, planet, exec, progress.Control());
  return 0;
}

int RunMesh(const Options& o, const Exec::Execution& exec) {
  Globe::GlobeRequest request;
  if (!o.subdivisions.empty()) {
    request.subdivisions = WholeInt(o.subdivisions, "--subdivisions", Globe::MinSubdivisions,
                                    Globe::MaxSubdivisions);
  }
  if (!o.exaggeration.empty()) request.exaggeration = ParseNumber(o.exaggeration, "--exaggeration");
  if (!o.textureWidth.empty()) {
    request.textureWidth = WholeInt(o.textureWidth, "--texture-width", Globe::MinTextureWidth,
                                    Globe::MaxTextureWidth);
  }
  request.sea = o.sea == "floor" ? Globe::Sea::Floor : Globe::Sea::Level;
  if (!o.reliefRange.empty()) request.relief = ParseReliefRange(o.reliefRange);
  try {
    Globe::CheckGlobeRequest(request);
  } catch (const std::invalid_argument& e) {
    throw UsageError(e.what());
  }
  RandomGenerator rng;
  const PlanetRec planet = ReadPlanet(o.planet, rng);
  const auto claim = CliOutputs::Claim(o.out, {o.out}, o.planet, o.noWait);
  ProgressLine progress("the globe");
  Globe::WriteGlobe(o.out, request, planet, exec, progress.Control());
  return 0;
}

// The largest value of a globe's field (subdivisions or texture width,
// `field`) up to `most` that, the other fields at their defaults, keeps the
// globe within MaxGlobeBytes: what the help says is accepted.
int LargestGlobe(int Globe::GlobeRequest::*field, int least, int most) {
  Globe::GlobeRequest request;
  while (least < most) {
    const int mid = least + (most - least + 1) / 2;
    request.*field = mid;
    if (Globe::GlobeBytesBound(request) <= Globe::MaxGlobeBytes) least = mid;
    else most = mid - 1;
  }
  return least;
}

std::string GlobeLimitHelp(const char* other, int Globe::GlobeRequest::*field, int least,
                           int most) {
  return ", as far as the globe stays within " + std::to_string(Globe::MaxGlobeBytes >> 20) +
         " MiB (with the default " + other + ": up to " +
         std::to_string(LargestGlobe(field, least, most)) + ")";
}

int RunNew(const Options& o) {
  RandomGenerator rng;
  PlanetRec p;
  DefaultPlanet(p, rng);
  const auto claim = CliOutputs::Claim(o.out, {o.out}, {}, o.noWait);
  SavePlanet(o.out, p, '.');
  return 0;
}

int RunRandom(const Options& o) {
  RandomGenerator rng;
  PlanetRec p;
  DefaultPlanet(p, rng);  // the window's planet before its first random one
  std::uint64_t seed = 0;
  if (o.seed.empty()) {
    // The clock, as the window's "Generate Random Planet" seeds; the value is
    // printed so that the planet can be made again.
    seed = RandomGenerator::ClockSeed();
    std::cout << "seed " << seed << '\n';
  } else {
    seed = ParseSeed(o.seed);
  }
  rng.Seed(seed);
  RandomPlanet(p, rng);
  const auto claim = CliOutputs::Claim(o.out, {o.out}, {}, o.noWait);
  SavePlanet(o.out, p, '.');
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Interrupts::Install();
  CLI::App app{"Vendrola without a window: planet files, exports and the planet view.", Program};
  app.require_subcommand(1);
  Options o;
  AddTime(&app, o);  // before the command too: vendrola-cli --time render ...

  CLI::App* exportCmd = app.add_subcommand("export", ExportHelp());
  std::vector<std::string> exportNames;
  std::string exportFormats;
  for (const ExportFormat& f : ExportFormats()) {
    exportNames.emplace_back(f.name);
    exportFormats += (exportFormats.empty() ? "" : ", ") + std::string(f.name) + " (" +
                     f.description + ")";
  }
  exportCmd->add_option("format", o.format, exportFormats)
      ->required()
      ->check(CLI::IsMember(exportNames));
  exportCmd->add_option("planet", o.planet, "Planet file (.pla)")->required();
  exportCmd->add_option("out", o.out, "File to write")->required();
  exportCmd->add_option("--size", o.size, "Points (pixels) a side: N + 1")
      ->required()
      ->type_name("N+1");
  AddView(exportCmd, o);
  AddHeightUnits(exportCmd, o);
  AddTime(exportCmd, o);
  AddNoWait(exportCmd, o);

  CLI::App* renderCmd = app.add_subcommand(
      "render", "Draw the planet view as the window does and write it as a bitmap");
  renderCmd->add_option("planet", o.planet, "Planet file (.pla)")->required();
  renderCmd->add_option("out", o.out, "Bitmap to write (.bmp)")->required();
  renderCmd->add_option("--size", o.size, "Pixels a side (default 400, the window's view)")
      ->type_name("PIXELS");
  AddView(renderCmd, o);
  AddTime(renderCmd, o);
  AddNoWait(renderCmd, o);

  CLI::App* mapCmd = app.add_subcommand(
      "map", "Make a map of the whole planet: heights (png16, tif, cog, r16), colours (png) or "
             "masks (tif, cog, or png: one PNG a mask) or normals (png, png16, tif), "
             "equirectangular or as the six faces of a cube, whole or in tiles");
  mapCmd->add_option("kind", o.kind,
                     "height (metres above sea level, or 0..1), color, masks (water, depth, "
                     "ice, rock, land, temperature, slope as named float bands), or normal (the "
                     "surface's normals from the heights in metres)")
      ->required()
      ->check(CLI::IsMember({"height", "color", "masks", "normal"}));
  mapCmd->add_option("planet", o.planet, "Planet file (.pla)")->required();
  mapCmd->add_option("out", o.out,
                     "File to write; cube faces, tiles and mosaics are named after it")
      ->required();
  mapCmd->add_option("--projection", o.projection,
                     "equirect (width x width/2 cells), cube (six faces of width x width), or "
                     "warped from equirect: mollweide, equal-earth, robinson, "
                     "orthographic[:LON,LAT] (a disc of width x width centred at LON,LAT)")
      ->required();
  mapCmd->add_option("--width", o.width,
                     "Cells across: equirect 512..65536 (even), cube face 256..16384")
      ->required()
      ->type_name("W");
  mapCmd->add_option("--octaves", o.octaves,
                     "Octaves 1..24 (default: those of a view with the map's cell size)")
      ->type_name("N");
  mapCmd->add_option("--format", o.format,
                     "png16, tif, cog (Cloud-Optimized GeoTIFF) or r16 for heights, png for "
                     "colours, tif, cog or png for masks, png (8-bit RGB), png16 or tif (16-bit RGB) for normals (default: OUT's extension .png, .tif, .tiff or .r16; png16 or png "
                     "without one)")
      ->check(CLI::IsMember({"png16", "tif", "cog", "r16", "png"}));
  mapCmd->add_option("--crs", o.crs,
                     "equirect: planet (its own sphere, default) or earth (labelled EPSG:4326 "
                     "for tools that take no other body; the radius in VENDROLA_RADIUS_M)")
      ->check(CLI::IsMember({"planet", "earth"}));
  mapCmd->add_option("--compress", o.compress,
                     "tif and cog: deflate (default of cog), zstd (default of tif), lzw or none")
      ->check(CLI::IsMember({"deflate", "zstd", "lzw", "none"}));
  mapCmd->add_option("--level", o.level,
                     "tif and cog: the codec's level, deflate 1..12 (default 6), zstd 1..22 "
                     "(default 1 in tif, 9 in cog)")
      ->type_name("N");
  mapCmd->add_option("--png-level", o.pngLevel,
                     "png16 and png: deflate level 1..9 (default 6, or 1 for maps wider than "
                     "8192)")
      ->type_name("N");
  mapCmd->add_flag("--relief", o.relief, "Colours lit as relief (default: unlit albedo)");
  mapCmd->add_flag("--sea-floor", o.seaFloor,
                   "Relief and normals: the sea floor's slopes (default: the flat sea surface)");
  mapCmd->add_option("--exaggeration", o.exaggeration,
                     "Normals: the heights' metres times X, 0..10000 (default 1)")
      ->type_name("X");
  mapCmd->add_option("--space", o.space,
                     "Normals: tangent (default; east/north/up, or the cube face's frame) or "
                     "object (the cube frame: +Y north)")
      ->check(CLI::IsMember({"tangent", "object"}));
  mapCmd->add_flag("--directx", o.directX,
                   "Normals: DirectX convention, tangent y toward the image's bottom (default: "
                   "OpenGL, +Y up)");
  mapCmd->add_option("--seed", o.seed, "Seed of the colours' speckle of ice, snow and rock")
      ->type_name("S");
  mapCmd->add_option("--tiles", o.tiles, "Cut the map (each cube face) into NX x NY tiles")
      ->type_name("NX,NY");
  mapCmd->add_option("--tile", o.tile, "Make tile I,J only (I across, J down, from 0)")
      ->type_name("I,J");
  mapCmd->add_flag("--mosaic", o.mosaic, "Make only the VRT mosaic of tiles made before");
  AddHeightUnits(mapCmd, o);
  AddTime(mapCmd, o);
  AddNoWait(mapCmd, o);

  CLI::App* meshCmd = app.add_subcommand(
      "mesh", "Make a textured globe for 3-D programs: a cube-sphere mesh displaced by the "
              "heights in metres, with the colour and normal maps' cube faces as textures, as "
              "binary glTF (.glb) or .gltf with a .bin beside it");
  meshCmd->add_option("planet", o.planet, "Planet file (.pla)")->required();
  meshCmd->add_option("out", o.out, "File to write: .glb, or .gltf (and .bin beside it)")
      ->required();
  meshCmd->add_option("--subdivisions", o.subdivisions,
                      "Subdivisions a cube face edge, 1..8192 (default 256): 6 (N+1)^2 vertices" +
                          GlobeLimitHelp("texture width", &Globe::GlobeRequest::subdivisions,
                                         Globe::MinSubdivisions, Globe::MaxSubdivisions))
      ->type_name("N");
  meshCmd->add_option("--exaggeration", o.exaggeration,
                      "Relief exaggeration 0..100 (default 1: the heights' metres as they are)")
      ->type_name("X");
  meshCmd->add_option("--relief-m", o.reliefRange,
                      "Metres of the heights 0 and 1 from the planet's sphere, as for maps "
                      "(default: -11000,9000 for a radius of 6371 km, in proportion to the "
                      "radius; write --relief-m=LOW,HIGH)")
      ->type_name("LOW,HIGH");
  meshCmd->add_option("--sea", o.sea, "The sea as its level (default) or as the floor beneath")
      ->check(CLI::IsMember({"level", "floor"}));
  meshCmd->add_option("--texture-width", o.textureWidth,
                      "Texels a side of each face's colour texture, 256..16384 (default 1024)" +
                          GlobeLimitHelp("subdivisions", &Globe::GlobeRequest::textureWidth,
                                         Globe::MinTextureWidth, Globe::MaxTextureWidth))
      ->type_name("W");
  AddTime(meshCmd, o);
  AddNoWait(meshCmd, o);

  CLI::App* newCmd = app.add_subcommand("new", "Write the start planet as a planet file");
  newCmd->add_option("out", o.out, "Planet file to write (.pla)")->required();
  AddTime(newCmd, o);
  AddNoWait(newCmd, o);

  CLI::App* randomCmd = app.add_subcommand("random", "Write a random planet as a planet file");
  randomCmd->add_option("out", o.out, "Planet file to write (.pla)")->required();
  randomCmd->add_option("--seed", o.seed, "Seed of the generator (default: from the clock)")
      ->type_name("S");
  AddTime(randomCmd, o);
  AddNoWait(randomCmd, o);

  // CLI11 reports a missing or misspelt command as "A subcommand is
  // required"; name the commands instead.
  const std::string first = argc < 2 ? "" : argv[1];
  if (argc < 2 || (first[0] != '-' && first != "export" && first != "render" && first != "map" &&
                   first != "mesh" && first != "new" && first != "random")) {
    ErrorLine((argc < 2 ? std::string("no command") : "unknown command '" + first + "'") +
              ": choose export, render, map, mesh, new or random (see " + Program + " --help)");
    return 1;
  }

  RefuseEmptyValues(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help
    ErrorLine(std::string(e.what()) + " (see " + Program + " --help)");
    return 1;
  }

  // Vector path and threads: VENDROLA_SCALAR=1 gives the reference computation
  const Exec::Execution exec = Exec::Execution::FromEnvironment();
  const auto start = std::chrono::steady_clock::now();
  int status = 1;
  std::string error;  // the line of a failure
  try {
    ProgressLine control;  // the cancel flag; maps and globes make their own, with the progress
    if (exportCmd->parsed()) status = RunExport(o, exec, control.Control());
    else if (renderCmd->parsed()) status = RunRender(o, exec, control.Control());
    else if (mapCmd->parsed()) status = RunMap(o, exec);
    else if (meshCmd->parsed()) status = RunMesh(o, exec);
    else if (newCmd->parsed()) status = RunNew(o);
    else if (randomCmd->parsed()) status = RunRandom(o);
  } catch (const Exec::Cancelled&) {
    error = "cancelled";
  } catch (const UsageError& e) {
    error = e.what();
  } catch (const FileError& e) {
    error = e.what();  // "NAME: reason"
  } catch (const std::bad_alloc&) {
    error = "out of memory";
  } catch (const std::exception& e) {
    error = e.what();
  }
  // A signal: whatever the command was making is gone (or, when the signal
  // came after the last row, complete); say which, and end by the signal
  if (const int signal = Interrupts::Received()) {
    const std::string what = (mapCmd->parsed()    ? "making the map "
                              : meshCmd->parsed() ? "making the globe "
                                                  : "writing ") +
                             o.out;
    const std::string name = Interrupts::SignalName(signal);
    ErrorLine(error.empty() ? name + " after " + what + " was done: its files are complete"
                            : "cancelled by " + name + ": " + what);
    return Interrupts::EndBySignal(signal);
  }
  if (!error.empty()) {
    ErrorLine(error);
    return 1;
  }
  if (o.time) {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    char line[64];
    std::snprintf(line, sizeof line, "elapsed %.3f s", elapsed.count());
    std::cout << line << '\n';
  }
  return status;
}
