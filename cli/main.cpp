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
#include <memory>
#include <new>
#include <optional>
#include <span>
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
#include "terrain/Relief.h"
#include "maps/MapKinds.h"
#include "maps/MapOptions.h"
#include "maps/MapRequest.h"
#include "maps/MapWriting.h"
#include "maps/OptionText.h"
#include "maps/ViewOptions.h"
#include "Interrupts.h"
#include "WaterCommand.h"
#include "Outputs.h"
#include "mesh/Globe.h"
#include "mesh/GlobeOptions.h"
#include "water/WaterVectors.h"

namespace {

using namespace UnitPlanet;
using namespace Terrain;

constexpr const char* Program = "vendrola-cli";
// The most threads a command takes (as the Python module's calls).
constexpr int MaxThreads = 1024;

// A bad argument or an unaccepted input, reported as one line.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Puts a message on stderr as exactly one line. Messages quote paths and arguments that may
// themselves hold line breaks, so these become spaces; a script reading stderr line by line then
// gets one line per failure. The message is taken by value because it is changed in place.
void ErrorLine(std::string message) {
  for (char& c : message)
    if (c == '\n' || c == '\r') c = ' ';
  std::cerr << Program << ": " << message << '\n';
}

// The readers of option values that every front end shares
// (maps/OptionText.h), their refusals as this tool's one line.
long long ParseSize(const std::string& text) { return OptionText::Whole(text, "--size"); }

double ParseExtent(const std::string& text) { return Maps::ViewExtent(text, "--extent"); }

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
    case LoadStatus::BadValue:
      throw UsageError(path + ": " + reason);
  }
  throw UsageError(path + ": not accepted");
}

// The values of a table's options (maps/MapOptions.h) as the command line
// gives them: each option's text, or whether its flag is given.
struct TableValues {
  explicit TableValues(std::span<const Maps::MapOption> options)
      : table(options), text(options.size()), flags(new bool[options.size()]()) {}
  std::span<const Maps::MapOption> table;
  std::vector<std::string> text;
  std::unique_ptr<bool[]> flags;

  // The options given, for the request builder that every front end shares.
  Maps::NamedOptions Given() const {
    Maps::NamedOptions given;
    for (std::size_t k = 0; k < table.size(); ++k) {
      if (table[k].valueName ? !text[k].empty() : flags[k]) given.push_back({table[k].name, text[k]});
    }
    return given;
  }

  // One option of the command for each entry of the table.
  void AddTo(CLI::App* cmd) {
    for (std::size_t k = 0; k < table.size(); ++k) {
      const Maps::MapOption& m = table[k];
      const std::string name = std::string("--") + m.name;
      if (!m.valueName) {
        cmd->add_flag(name, flags[k], m.help);
        continue;
      }
      CLI::Option* option = cmd->add_option(name, text[k], m.help);
      if (m.choices.empty()) {
        option->type_name(m.valueName);
      } else {
        option->check(CLI::IsMember(std::vector<std::string>(m.choices.begin(), m.choices.end())));
      }
      if (m.required) option->required();
    }
  }
};

struct Options {
  std::string format, planet, out, size, extent = "24000", seed;
  bool gray = false;
  bool time = false;
  bool noWait = false;
  std::string threads;  // every command that computes
  // map: its kind, and the values of the table's options (maps/MapOptions.h)
  std::string kind;
  TableValues map{Maps::MapOptions()};
  // mesh: the values of the globe's options (mesh/GlobeOptions.h)
  TableValues mesh{Globe::GlobeOptions()};
  // export: the values of the view's options (maps/ViewOptions.h)
  TableValues view{Maps::ViewOptions()};
};

// The shading that --gray asks for.
ShadeMode ShadeModeOf(const Options& o) { return o.gray ? ShadeMode::Gray : ShadeMode::Color; }

// Called for the app itself and for each command. All of them set the same field, so the flag
// works on either side of the command's name.
void AddTime(CLI::App* cmd, Options& o) {
  cmd->add_flag("--time", o.time, "Print the elapsed time");
}

void AddThreads(CLI::App* cmd, Options& o) {
  cmd->add_option("--threads", o.threads,
                  "Threads to compute on, 1.." + std::to_string(MaxThreads) +
                      " (default: the cores this process may use)")
      ->type_name("N");
}

// The execution of a command: the environment's (VENDROLA_SCALAR=1 gives the
// reference computation), on --threads threads when given.
Exec::Execution ExecutionOf(const Options& o) {
  const Exec::Execution exec = Exec::Execution::FromEnvironment();
  if (o.threads.empty()) return exec;
  const int n = OptionText::WholeInt(o.threads, "--threads", 1, MaxThreads);
  if (n < 1 || n > MaxThreads) {
    throw UsageError("--threads: 1 to " + std::to_string(MaxThreads) + ", not " + o.threads);
  }
  return exec.WithThreads(n);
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

// Shared by export and render. The extent stays text here and is checked by ParseExtent when the
// command runs.
void AddView(CLI::App* cmd, Options& o) {
  cmd->add_option("--extent", o.extent,
                  "View extent in km: what the view's half-width stands for (default 24000)")
      ->type_name("KM");
  cmd->add_flag("--gray", o.gray, "Shade in gray instead of color");
}

using Maps::ExportNames;

// The export command's help: the formats of each kind and their sizes.
std::string ExportHelp() {
  std::string help = "Export the view of a planet file: ";
  for (const bool pictures : {true, false}) {
    // The sizes shown for a kind are those of its first format in the table, so the text holds as
    // long as the formats of one kind share their limits. RunExport checks against the chosen
    // format's own.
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
  const auto [format, view] = Maps::BuildViewRequest(o.format, o.view.Given());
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
    // Set whether or not a line is shown: commands must stop on a signal even when stderr goes to
    // a file.
    control_.cancel = Interrupts::CancelFlag();
    // Clears the callback that the member initializer below has set, so that no percentage is
    // written to scripts and logs.
    if (!shown_) control_.progress = nullptr;
  }
  // Also runs while an exception unwinds the stack, so the error line that main prints afterwards
  // starts on a line of its own and not behind the percentage.
  ~ProgressLine() { End(); }

  const Exec::RowControl* Control() { return &control_; }

  // Ends the line, before a message or the end of the program.
  void End() {
    // Below zero means that nothing has been written since the start or since the last End, so no
    // empty line appears; a second call, such as the destructor's after an explicit End, does
    // nothing.
    if (!shown_ || percent_ < 0) return;
    std::cerr << '\n' << std::flush;
    percent_ = -1;
  }

 private:
  bool shown_;
  const char* what_;
  // Starts at -1, which no percentage equals, so that 0% is printed too.
  int percent_ = -1;
  // The callback holds this object's address, so a ProgressLine must stay where it was made: a
  // copy's callback would still write through the original.
  Exec::RowControl control_{[this](long long done, long long total) {
    // Multiplied before dividing, since done / total alone would be 0 until the end: 3 of 8 rows
    // give 300 / 8 = 37. A total of 0 counts as finished and avoids a division by zero.
    const int percent = total > 0 ? static_cast<int>(100 * done / total) : 100;
    // Many rows share one percentage; writing on a change alone keeps the terminal output short.
    if (percent == percent_) return;
    percent_ = percent;
    std::cerr << "\rmaking " << what_ << ": " << percent << '%' << std::flush;
  }, nullptr};
};

// The map's request over the planet's own erosion.
Maps::MapRequest MapRequestOf(const Options& o, const UnitPlanet::ErosionRec& planetErosion) {
  return Maps::BuildMapRequest(o.kind, o.out, o.map.Given(), Maps::OptionSpelling::Tool,
                               planetErosion);
}

// The map command's summary, from the kinds' table: each kind's formats.
std::string MapHelp() {
  std::vector<std::string> kinds;
  for (const Maps::MapKind& k : Maps::MapKinds()) {
    kinds.push_back(std::string(k.plural) + " (" + Maps::KindFormatList(k, "or") + ")");
  }
  return "Make a map of the whole planet: " + Maps::ListText(kinds, "or") +
         ", equirectangular or as the six faces of a cube, whole or in tiles";
}

// The help of the map's kind: each kind's name and description.
std::string MapKindHelp() {
  std::vector<std::string> kinds;
  for (const Maps::MapKind& k : Maps::MapKinds()) {
    kinds.push_back(std::string(k.name) + " (" + k.description + ")");
  }
  return Maps::ListText(kinds, "or");
}

int RunMap(const Options& o, const Exec::Execution& exec) {
  RandomGenerator rng;
  const PlanetRec planet = ReadPlanet(o.planet, rng);
  const Maps::MapRequest request = MapRequestOf(o, planet.Erosion);
  const auto claim = CliOutputs::Claim(o.out, Maps::MapFiles(o.out, request), o.planet, o.noWait);
  ProgressLine progress("the map");
  Maps::WriteMap(o.out, request, planet, exec, progress.Control());
  return 0;
}

int RunMesh(const Options& o, const Exec::Execution& exec) {
  RandomGenerator rng;
  const PlanetRec planet = ReadPlanet(o.planet, rng);
  const Globe::GlobeRequest request =
      Globe::BuildGlobeRequest(o.mesh.Given(), Maps::OptionSpelling::Tool, planet.Erosion);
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
    seed = OptionText::Seed(o.seed, "--seed");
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
  o.view.AddTo(exportCmd);
  AddThreads(exportCmd, o);
  AddTime(exportCmd, o);
  AddNoWait(exportCmd, o);

  CLI::App* renderCmd = app.add_subcommand(
      "render", "Draw the planet view as the window does and write it as a bitmap");
  renderCmd->add_option("planet", o.planet, "Planet file (.pla)")->required();
  renderCmd->add_option("out", o.out, "Bitmap to write (.bmp)")->required();
  renderCmd->add_option("--size", o.size, "Pixels a side (default 400, the window's view)")
      ->type_name("PIXELS");
  AddView(renderCmd, o);
  AddThreads(renderCmd, o);
  AddTime(renderCmd, o);
  AddNoWait(renderCmd, o);

  CLI::App* mapCmd = app.add_subcommand("map", MapHelp());
  std::vector<std::string> kindNames;
  for (const Maps::MapKind& k : Maps::MapKinds()) kindNames.emplace_back(k.name);
  mapCmd->add_option("kind", o.kind, MapKindHelp())->required()->check(CLI::IsMember(kindNames));
  mapCmd->add_option("planet", o.planet, "Planet file (.pla)")->required();
  mapCmd->add_option("out", o.out,
                     "File to write; cube faces, tiles and mosaics are named after it")
      ->required();
  o.map.AddTo(mapCmd);
  AddThreads(mapCmd, o);
  AddTime(mapCmd, o);
  AddNoWait(mapCmd, o);

  CLI::App* meshCmd = app.add_subcommand(
      "mesh", "Make a textured globe for 3-D programs: a cube-sphere mesh displaced by the "
              "heights in metres, with the colour and normal maps' cube faces as textures, as "
              "binary glTF (.glb) or .gltf with a .bin beside it");
  meshCmd->add_option("planet", o.planet, "Planet file (.pla)")->required();
  meshCmd->add_option("out", o.out, "File to write: .glb, or .gltf (and .bin beside it)")
      ->required();
  o.mesh.AddTo(meshCmd);
  AddThreads(meshCmd, o);
  // What the globe's size bound accepts, the other field at its default
  meshCmd->get_option("--subdivisions")
      ->description(meshCmd->get_option("--subdivisions")->get_description() +
                    GlobeLimitHelp("texture width", &Globe::GlobeRequest::subdivisions,
                                   Globe::MinSubdivisions, Globe::MaxSubdivisions));
  meshCmd->get_option("--texture-width")
      ->description(meshCmd->get_option("--texture-width")->get_description() +
                    GlobeLimitHelp("subdivisions", &Globe::GlobeRequest::textureWidth,
                                   Globe::MinTextureWidth, Globe::MaxTextureWidth));
  AddTime(meshCmd, o);
  AddNoWait(meshCmd, o);

  WaterCommand::Options water;
  CLI::App* waterCmd = WaterCommand::Add(app, water);
  AddTime(waterCmd, o);
  AddNoWait(waterCmd, o);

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
                   first != "mesh" && first != "water" && first != "new" && first != "random")) {
    ErrorLine((argc < 2 ? std::string("no command") : "unknown command '" + first + "'") +
              ": choose export, render, map, mesh, water, new or random (see " + Program +
              " --help)");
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

  const auto start = std::chrono::steady_clock::now();
  int status = 1;
  std::string error;  // the line of a failure
  try {
    // Vector path and threads: VENDROLA_SCALAR=1 gives the reference computation
    const Exec::Execution exec = ExecutionOf(o);
    ProgressLine control;  // the cancel flag; maps and globes make their own, with the progress
    if (exportCmd->parsed()) status = RunExport(o, exec, control.Control());
    else if (renderCmd->parsed()) status = RunRender(o, exec, control.Control());
    else if (mapCmd->parsed()) status = RunMap(o, exec);
    else if (meshCmd->parsed()) status = RunMesh(o, exec);
    else if (waterCmd->parsed()) {
      ProgressLine progress("the water");  // shown on a terminal
      std::unique_ptr<Outputs::OutputLock> claim;  // held until the files are in place
      status = WaterCommand::Run(water, exec, progress.Control(), [&] {
        RandomGenerator rng;
        PlanetRec planet = ReadPlanet(water.planet, rng);
        claim = CliOutputs::Claim(water.out, Water::WaterVectorFiles(water.out), water.planet,
                                  o.noWait);
        return planet;
      });
    }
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
    const std::string what = (mapCmd->parsed()    ? "making the map " + o.out
                              : meshCmd->parsed() ? "making the globe " + o.out
                              : waterCmd->parsed() ? "making the water " + water.out
                                                   : "writing " + o.out);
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
