// vendrola-cli: the headless front door to the core's planet files, exports
// and view. It adds no computation of its own: every command goes through the
// same core routines as the window (LoadPlanet, ComputeView, the exports).
//
// Exit status 0 on success, 1 with one line on stderr for every bad argument,
// unreadable or unaccepted planet file and failed write.

#include <CLI/CLI.hpp>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "exec/Execution.h"
#include "files/Export.h"
#include "files/FileError.h"
#include "files/PlanetFile.h"
#include "planet/Random.h"
#include "planet/UnitPlanet.h"
#include "shading/Shading.h"
#include "files/RasterExport.h"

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

// Plain decimal integers only (CLI11's own conversion would read "0400" as
// octal and "0x100" as hexadecimal).
int ParseSize(const std::string& text) {
  int v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (!AllDigits(text) || ec != std::errc() || ptr != text.data() + text.size()) {
    throw UsageError("--size: '" + text + "' is not a whole number");
  }
  return v;
}

std::uint64_t ParseSeed(const std::string& text) {
  std::uint64_t v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (!AllDigits(text) || ec != std::errc() || ptr != text.data() + text.size()) {
    throw UsageError("--seed: '" + text + "' is not a whole number from 0 to 18446744073709551615");
  }
  return v;
}

double ParseExtent(const std::string& text) {
  double v = 0.0;
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
  if (text.empty() || ec != std::errc() || ptr != last || !std::isfinite(v) || !(v > 0.0)) {
    throw UsageError("--extent: '" + text + "' is not a positive number of km");
  }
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
};

void AddTime(CLI::App* cmd, Options& o) {
  cmd->add_flag("--time", o.time, "Print the elapsed time");
}

void AddView(CLI::App* cmd, Options& o) {
  cmd->add_option("--extent", o.extent,
                  "View extent in km: what the view's half-width stands for (default 24000)")
      ->type_name("KM");
  cmd->add_flag("--gray", o.gray, "Shade in gray instead of color");
}

int RunExport(const Options& o, const Exec::Execution& exec) {
  const int size = ParseSize(o.size);
  const double extent = ParseExtent(o.extent);
  const std::optional<Raster::Format> raster = Raster::FormatNamed(o.format);
  // Pictures (bmp, png) take the bitmap's sizes, heights those of Terragen
  const bool picture = o.format == "bmp" || (raster && Raster::IsColor(*raster));
  const int lo = picture ? 256 : 257;
  const int hi = picture ? 2048 : 2049;
  if (size < lo || size > hi) {
    throw UsageError("--size: " + o.format + " takes " + std::to_string(lo) + " to " +
                     std::to_string(hi) + " points a side, not " + o.size);
  }
  if (o.gray && !picture) throw UsageError("--gray applies to bmp and png only");
  RandomGenerator rng;
  const PlanetRec planet = ReadPlanet(o.planet, rng);
  const int n = size - 1;
  const int shadeMode = o.gray ? ShadeGray : ShadeColor;
  if (o.format == "bmp") {
    ExportBitmap(o.out, n, planet, shadeMode, extent, rng, exec);
  } else if (o.format == "ter") {
    ExportTerragen(o.out, n, planet, extent, exec);
  } else if (o.format == "fla") {
    ExportZentarik(o.out, n, planet, extent, exec);
  } else if (picture) {
    ExportColorRaster(o.out, n, planet, shadeMode, extent, rng, exec);
  } else {
    ExportHeightRaster(o.out, n, planet, extent, *raster, exec);
  }
  return 0;
}

int RunRender(const Options& o, const Exec::Execution& exec) {
  const int size = ParseSize(o.size.empty() ? "400" : o.size);
  const double extent = ParseExtent(o.extent);
  if (size < 1 || size > MaxGridIndex - 1) {
    throw UsageError("--size: render takes 1 to " + std::to_string(MaxGridIndex - 1) +
                     " pixels a side, not " + o.size);
  }
  RandomGenerator rng;
  const PlanetRec planet = ReadPlanet(o.planet, rng);
  // As the window draws its picture: a grid one larger than the image, of
  // which the top-left size x size pixels are shown.
  const PixelBuffer pixels =
      ComputeView(planet, size, size, o.gray ? ShadeGray : ShadeColor, extent, rng, exec);
  WriteBitmap(o.out, pixels, size, size);
  return 0;
}

int RunNew(const Options& o) {
  RandomGenerator rng;
  PlanetRec p;
  DefaultPlanet(p, rng);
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
  SavePlanet(o.out, p, '.');
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Vendrola without a window: planet files, exports and the planet view.", Program};
  app.require_subcommand(1);
  Options o;
  AddTime(&app, o);  // before the command too: vendrola-cli --time render ...

  CLI::App* exportCmd = app.add_subcommand(
      "export", "Export the view of a planet file: bmp or png (256..2048 pixels a side), "
                "ter, fla, png16, tif or r16 (257..2049 points a side)");
  exportCmd
      ->add_option("format", o.format,
                   "bmp (24-bit bitmap), ter (Terragen), fla (raw doubles), png16 (16-bit "
                   "heights), tif (float GeoTIFF heights), r16 (raw 16-bit heights and a .vrt "
                   "header beside), png (RGB with alpha)")
      ->required()
      ->check(CLI::IsMember({"bmp", "ter", "fla", "png16", "tif", "r16", "png"}));
  exportCmd->add_option("planet", o.planet, "Planet file (.pla)")->required();
  exportCmd->add_option("out", o.out, "File to write")->required();
  exportCmd->add_option("--size", o.size, "Points (pixels) a side: N + 1")
      ->required()
      ->type_name("N+1");
  AddView(exportCmd, o);
  AddTime(exportCmd, o);

  CLI::App* renderCmd = app.add_subcommand(
      "render", "Draw the planet view as the window does and write it as a bitmap");
  renderCmd->add_option("planet", o.planet, "Planet file (.pla)")->required();
  renderCmd->add_option("out", o.out, "Bitmap to write (.bmp)")->required();
  renderCmd->add_option("--size", o.size, "Pixels a side (default 400, the window's view)")
      ->type_name("PIXELS");
  AddView(renderCmd, o);
  AddTime(renderCmd, o);

  CLI::App* newCmd = app.add_subcommand("new", "Write the start planet as a planet file");
  newCmd->add_option("out", o.out, "Planet file to write (.pla)")->required();
  AddTime(newCmd, o);

  CLI::App* randomCmd = app.add_subcommand("random", "Write a random planet as a planet file");
  randomCmd->add_option("out", o.out, "Planet file to write (.pla)")->required();
  randomCmd->add_option("--seed", o.seed, "Seed of the generator (default: from the clock)")
      ->type_name("S");
  AddTime(randomCmd, o);

  // CLI11 reports a missing or misspelt command as "A subcommand is
  // required"; name the commands instead.
  const std::string first = argc < 2 ? "" : argv[1];
  if (argc < 2 || (first[0] != '-' && first != "export" && first != "render" && first != "new" &&
                   first != "random")) {
    ErrorLine((argc < 2 ? std::string("no command") : "unknown command '" + first + "'") +
              ": choose export, render, new or random (see " + Program + " --help)");
    return 1;
  }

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
  try {
    if (exportCmd->parsed()) status = RunExport(o, exec);
    else if (renderCmd->parsed()) status = RunRender(o, exec);
    else if (newCmd->parsed()) status = RunNew(o);
    else if (randomCmd->parsed()) status = RunRandom(o);
  } catch (const UsageError& e) {
    ErrorLine(e.what());
    return 1;
  } catch (const FileError& e) {
    ErrorLine(e.what());  // "NAME: reason"
    return 1;
  } catch (const std::bad_alloc&) {
    ErrorLine("out of memory");
    return 1;
  } catch (const std::exception& e) {
    ErrorLine(e.what());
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
