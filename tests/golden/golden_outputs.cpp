// Writes the pinned outputs: small exports and planet files of a few planets
// that together cover every landscape type, both combinations, reversed cuts,
// inversion, a turned view, the extents 24000, 1500 and 300 and the reader of
// comma decimals; and one small height map (raw 16-bit with its GDAL header)
// in each projection that GDAL's warper makes. Usage: golden-outputs FOLDER
//
// tests/golden/check.sh compares a fresh run with the files kept in
// tests/golden/files byte for byte; scripts/update-golden.sh rewrites them.
// Nothing else writes that folder.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestPlanets.h"
#include "exec/Execution.h"
#include "files/Export.h"
#include "files/PlanetFile.h"
#include "files/RasterWriter.h"
#include "maps/Maps.h"
#include "planet/Random.h"
#include "planet/UnitPlanet.h"
#include "shading/Shading.h"

using namespace UnitPlanet;

namespace {

using testplanets::Start;

PlanetRec Random7() {
  RandomGenerator rng(7);
  PlanetRec p = Start();
  RandomPlanet(p, rng);
  return p;
}

// Types 0..3 joined +, *, +, *, a reversed cut, an inverted layer, a turned view.
PlanetRec MixedA() {
  PlanetRec p = Start();
  p.Name = "Mixed A";
  p.Drehung = 0.6;
  p.Neigung = -0.4;
  p.Schwenkung = 0.25;
  p.Wasseranteil = 0.35;
  p.MittlereTemperatur = 20.0;
  const int types[4] = {0, 1, 2, 3};
  const int joins[4] = {1, 2, 1, 2};
  for (int k = 1; k <= 4; ++k) {
    NoiseRec& l = p.Layer(k);
    l.vorhanden = true;
    l.Typ = types[k - 1];
    l.Verknuepfung = joins[k - 1];
    l.Seed = 1000 * k + 7;
    l.Anstieg = 1.8 + 0.1 * k;
    l.Offset = 0.3 + 0.05 * k;
    l.FracDim = 0.8 + 0.1 * k;
    l.Gamma = 0.7 + 0.2 * k;
  }
  p.Layer(2).Invertieren = true;
  p.Layer(3).SchnittO = 0.2;  // reversed cuts: upper below lower
  p.Layer(3).SchnittU = 0.9;
  return p;
}

// Types 4 and 5 (with 0 and 2 beside them), an inverted multiplied layer,
// cold and wet.
PlanetRec MixedB() {
  PlanetRec p = Start();
  p.Name = "Mixed B";
  p.Neigung = 1.1;
  p.Drehung = -0.3;
  p.MittlereTemperatur = -30.0;
  p.TemperaturDifferenz = 140.0;
  p.Wasseranteil = 0.6;
  const int types[4] = {4, 5, 0, 2};
  const int joins[4] = {1, 1, 2, 1};
  for (int k = 1; k <= 4; ++k) {
    NoiseRec& l = p.Layer(k);
    l.vorhanden = true;
    l.Typ = types[k - 1];
    l.Verknuepfung = joins[k - 1];
    l.Seed = 4242 + 31 * k;
    l.Anstieg = 2.1;
    l.Offset = 0.45;
    l.FracDim = 0.9;
    l.Gamma = 1.3;
    l.SchnittO = 0.95;
    l.SchnittU = 0.05;
  }
  p.Layer(3).Invertieren = true;
  return p;
}

struct Output {
  std::string folder;
  Exec::Execution exec;
  std::vector<std::string> written;

  std::string Path(const std::string& name) {
    written.push_back(name);
    return (std::filesystem::path(folder) / name).string();
  }

  // Color BMP (its own generator, seed 11), gray BMP, .ter and .fla.
  void Exports(const std::string& stem, const PlanetRec& p, double extent) {
    RandomGenerator color(11);
    ExportBitmap(Path(stem + "-color.bmp"), 32, p, ShadeColor, extent, color, exec);
    RandomGenerator gray(11);
    ExportBitmap(Path(stem + "-gray.bmp"), 32, p, ShadeGray, extent, gray, exec);
    ExportTerragen(Path(stem + ".ter"), 16, p, extent, exec);
    ExportZentarik(Path(stem + ".fla"), 16, p, extent, exec);
  }

  // A height map 512 cells wide warped into `projection` (Maps), at 5
  // octaves: the raw cells and their header.
  void WarpedMap(const std::string& stem, const PlanetRec& p, const char* projection) {
    Maps::MapRequest r;
    r.width = 512;
    r.octaves = 5;
    r.format = Raster::Format::Raw16;
    r.warped = Maps::WarpedNamed(projection);
    if (!r.warped) throw std::invalid_argument(std::string("no projection ") + projection);
    const std::string file = Path(stem + ".r16");
    Path(stem + ".r16.vrt");
    Maps::WriteMap(file, r, p, exec);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: golden-outputs FOLDER\n");
    return 2;
  }
  try {
    Output out{argv[1], Exec::Execution::FromEnvironment(), {}};
    std::filesystem::create_directories(out.folder);

    const PlanetRec start = Start();
    SavePlanet(out.Path("start.pla"), start);
    out.Exports("start-24000", start, 24000.0);

    const PlanetRec random7 = Random7();
    SavePlanet(out.Path("random7.pla"), random7);
    out.Exports("random7-1500", random7, 1500.0);

    const PlanetRec a = MixedA();
    SavePlanet(out.Path("mixed-a.pla"), a);
    out.Exports("mixed-a-24000", a, 24000.0);
    out.Exports("mixed-a-300", a, 300.0);

    const PlanetRec b = MixedB();
    SavePlanet(out.Path("mixed-b.pla"), b);
    out.Exports("mixed-b-1500", b, 1500.0);
    out.Exports("mixed-b-300", b, 300.0);

    // The comma reader: a planet written with comma decimals, read back into
    // the start planet and drawn.
    const std::string commaFile = out.Path("mixed-b-comma.pla");
    SavePlanet(commaFile, b, ',');
    PlanetRec fromComma = Start();
    if (LoadPlanet(commaFile, fromComma) != LoadStatus::Accepted) {
      std::fprintf(stderr, "golden-outputs: %s not accepted\n", commaFile.c_str());
      return 1;
    }
    out.Exports("mixed-b-comma-1500", fromComma, 1500.0);

    for (const char* projection : {"mollweide", "equal-earth", "robinson"}) {
      out.WarpedMap(std::string("mixed-a-") + projection, a, projection);
    }
    out.WarpedMap("mixed-a-orthographic", a, "orthographic:40,-25.5");

    for (const std::string& name : out.written) std::printf("%s\n", name.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "golden-outputs: %s\n", e.what());
    return 1;
  }
  return 0;
}
