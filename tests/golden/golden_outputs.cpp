// Writes the pinned outputs: small exports and planet files of a few planets
// that together cover every landscape type, both combinations, reversed cuts,
// inversion, a turned view, the extents 24000, 1500 and 300 and the reader of
// comma decimals; the cells of the raster exports as GDAL reads them back; a
// picture redrawn through the view's cache after a change of shaping; and
// small maps: an equirectangular map of heights (r16), one cube face of lit
// relief colours, one tile of a tiled map, a tile of a masks map, a
// normal map and one height map (raw 16-bit with its GDAL header) in each
// projection that GDAL's warper makes. Usage: golden-outputs FOLDER
//
// tests/golden/check.sh compares a fresh run with the files kept in
// tests/golden/files byte for byte; scripts/update-golden.sh rewrites them.
// Nothing else writes that folder.
#include <gdal_priv.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "TestPlanets.h"
#include "exec/Execution.h"
#include "exports/Export.h"
#include "exports/RasterExport.h"
#include "formats/PlanetFile.h"
#include "formats/RasterWriter.h"
#include "maps/Maps.h"
#include "planet/Random.h"
#include "planet/UnitPlanet.h"
#include "shading/Shading.h"
#include "surface/ViewCache.h"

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
    NoiseRec& l = p.NumberedLayer(k);
    l.vorhanden = true;
    l.Typ = types[k - 1];
    l.Verknuepfung = joins[k - 1];
    l.Seed = 1000 * k + 7;
    l.Anstieg = 1.8 + 0.1 * k;
    l.Offset = 0.3 + 0.05 * k;
    l.FracDim = 0.8 + 0.1 * k;
    l.Gamma = 0.7 + 0.2 * k;
  }
  p.NumberedLayer(2).Invertieren = true;
  p.NumberedLayer(3).SchnittO = 0.2;  // reversed cuts: upper below lower
  p.NumberedLayer(3).SchnittU = 0.9;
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
    NoiseRec& l = p.NumberedLayer(k);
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
  p.NumberedLayer(3).Invertieren = true;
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
    ExportBitmap(Path(stem + "-color.bmp"), 32, p, ShadeMode::Color, extent, color, exec);
    RandomGenerator gray(11);
    ExportBitmap(Path(stem + "-gray.bmp"), 32, p, ShadeMode::Gray, extent, gray, exec);
    ExportTerragen(Path(stem + ".ter"), 16, p, extent, exec);
    ExportZentarik(Path(stem + ".fla"), 16, p, extent, exec);
  }

  // The cells of a raster file as GDAL reads them: every band in its cell
  // type, cell after cell (bands interleaved), rows top to bottom, in the
  // machine's (little-endian) order. Pinned instead of the file itself,
  // whose container (compression, XML) may change with GDAL while its cells
  // do not.
  static std::vector<char> Cells(const std::string& file) {
    GDALAllRegister();
    GDALDataset* ds = GDALDataset::Open(file.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
    if (!ds) throw std::runtime_error("GDAL cannot read " + file);
    const int w = ds->GetRasterXSize(), h = ds->GetRasterYSize(), bands = ds->GetRasterCount();
    const GDALDataType type = ds->GetRasterBand(1)->GetRasterDataType();
    const int size = GDALGetDataTypeSizeBytes(type);
    std::vector<char> cells(static_cast<std::size_t>(w) * h * bands * size);
    const CPLErr read = ds->RasterIO(GF_Read, 0, 0, w, h, cells.data(), w, h, type, bands,
                                     nullptr, static_cast<GSpacing>(bands) * size,
                                     static_cast<GSpacing>(w) * bands * size, size, nullptr);
    GDALClose(ds);
    if (read != CE_None) throw std::runtime_error("GDAL cannot read the cells of " + file);
    return cells;
  }

  // The cells of a view's raster export of heights (N = 32).
  void RasterCells(const std::string& name, const PlanetRec& p, double extent,
                   Raster::Format format) {
    const std::filesystem::path scratch = std::filesystem::path(folder) / ("scratch-" + name);
    std::filesystem::create_directories(scratch);
    const std::string file = (scratch / "export").string();
    ExportHeightRaster(file, 32, p, extent, format, exec);
    const std::vector<char> cells = Cells(file);
    std::filesystem::remove_all(scratch);
    WriteBytes(name, cells.data(), cells.size());
  }

  // A picture drawn through a cache, then again after a change of shaping
  // only (the layers' Gamma and cuts): the second picture's pixels, R G B
  // row by row.
  void CachedRedraw(const std::string& name, PlanetRec p, double extent) {
    ViewCache cache;
    RandomGenerator rng(11);
    ComputeView(p, 32, 32, ShadeMode::Color, extent, rng, exec, nullptr, &cache);
    p.NumberedLayer(1).Gamma *= 1.5;
    p.NumberedLayer(2).SchnittU = 0.1;
    p.NumberedLayer(2).SchnittO = 0.8;
    const PixelBuffer pixels = ComputeView(p, 32, 32, ShadeMode::Color, extent, rng, exec, nullptr, &cache);
    std::vector<char> rgb;
    for (int i = 0; i <= pixels.GridMaxY(); ++i) {
      for (int j = 0; j <= pixels.GridMaxX(); ++j) {
        rgb.push_back(static_cast<char>(pixels(i, j).R));
        rgb.push_back(static_cast<char>(pixels(i, j).G));
        rgb.push_back(static_cast<char>(pixels(i, j).B));
      }
    }
    WriteBytes(name, rgb.data(), rgb.size());
  }

  // One file of a map: the raw file of an r16 map as it is, the cells of
  // another (Cells); `kept` ends the name of the file pinned, as `name`.
  void Map(const std::string& name, const Maps::MapRequest& request, const PlanetRec& p,
           const std::string& kept) {
    const std::filesystem::path scratch = std::filesystem::path(folder) / ("scratch-" + name);
    std::filesystem::create_directories(scratch);
    Maps::WriteMap((scratch / "map").string() + (request.format == Raster::Format::Raw16 ? ".r16" : ".png"),
                   request, p, exec);
    std::vector<char> bytes;
    for (const auto& e : std::filesystem::directory_iterator(scratch)) {
      const std::string file = e.path().filename().string();
      if (file.size() < kept.size() || file.compare(file.size() - kept.size(), kept.size(), kept) != 0)
        continue;
      if (request.format == Raster::Format::Raw16) {
        std::ifstream in(e.path(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
      } else {
        bytes = Cells(e.path().string());
      }
    }
    std::filesystem::remove_all(scratch);
    if (bytes.empty()) throw std::runtime_error("no map file ending in " + kept);
    WriteBytes(name, bytes.data(), bytes.size());
  }

  void WriteBytes(const std::string& name, const char* bytes, std::size_t count) {
    std::ofstream file(Path(name), std::ios::binary);
    file.write(bytes, static_cast<std::streamsize>(count));
    if (!file) throw std::runtime_error("cannot write " + name);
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

    // The cells of the raster exports, read back through GDAL
    out.RasterCells("mixed-a-300-tif.f32", a, 300.0, Raster::Format::Float32Tiff);
    out.RasterCells("mixed-b-1500-png16.u16", b, 1500.0, Raster::Format::Png16);

    // A redraw through the view's cache after a change of shaping
    out.CachedRedraw("mixed-a-1500-cached-reshaped.rgb", a, 1500.0);

    // Maps: heights normalised over the sphere (the r16 file), the cube's
    // frame and lit relief (the cells of one face), a tile's place in its
    // grid (its cells)
    Maps::MapRequest heights;
    heights.kind = Maps::Kind::Height;
    heights.width = Maps::MinEquirectWidth;
    heights.format = Raster::Format::Raw16;
    out.Map("mixed-b-map-equirect.r16", heights, b, ".r16");
    Maps::MapRequest relief;
    relief.kind = Maps::Kind::Color;
    relief.projection = Maps::Projection::Cube;
    relief.width = Maps::MinCubeSide;
    relief.relief = true;
    relief.format = Raster::Format::RgbPng;
    out.Map("mixed-a-map-cube-py-relief.cells", relief, a, "_py.png");
    Maps::MapRequest tile = heights;
    tile.format = Raster::Format::Png16;
    tile.tilesX = 4;
    tile.tilesY = 4;
    tile.tile = std::pair{1, 2};
    out.Map("random7-map-tile-1-2.u16", tile, random7, "_1_2.png");
    // A masks map: tile 3,1 of 8 x 4 of the start planet's equirect map 512
    // wide (64 x 64 cells of sea, sea ice, rock and land; seven float bands)
    Maps::MapRequest masks;
    masks.kind = Maps::Kind::Masks;
    masks.projection = Maps::Projection::Equirect;
    masks.width = 512;
    masks.tilesX = 8;
    masks.tilesY = 4;
    masks.tile = std::pair(3, 1);
    masks.codec = Raster::Codec::Deflate;  // as pinned before tif maps took zstd
    const std::string masksName = out.Path("start-masks_3_1.tif");
    Maps::WriteMap((std::filesystem::path(out.folder) / "start-masks.tif").string(), masks, start,
                   out.exec);
    if (!std::filesystem::exists(masksName)) {
      std::fprintf(stderr, "golden-outputs: %s not written\n", masksName.c_str());
      return 1;
    }
    // A small normal map: tangent space, 8-bit, the relief exaggerated; the
    // georeferencing in the .aux.xml beside it
    Maps::MapRequest normals;
    normals.kind = Maps::Kind::Normal;
    normals.projection = Maps::Projection::Equirect;
    normals.width = 512;
    normals.exaggeration = 20.0;
    Maps::WriteMap(out.Path("random7-normal-512.png"), normals, random7, out.exec);
    out.Path("random7-normal-512.png.aux.xml");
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
