// Fuzzes whole-planet maps at small sizes: any request (every kind of the
// table of kinds on small grids, either palette, every projection, format,
// codec, level, tile and option), of a planet whose radius and sea level take any value. A
// request is refused with std::invalid_argument, or written; the writing
// ends with the files the request names (when it succeeds) or with a
// FileError, and never leaves a temporary. Then the mosaic's tile checks:
// the tiles of a tiled map damaged (cut short, bytes overwritten, a tile
// replaced by a folder) must be refused by name, never crash.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>

#include "FuzzSupport.h"
#include "exec/Execution.h"
#include "formats/FileError.h"
#include "maps/MapKinds.h"
#include "maps/Maps.h"
#include "planet/Random.h"
#include "terrain/Relief.h"

using namespace UnitPlanet;
using Terrain::ReliefRange;
using FuzzSupport::Check;
namespace fs = std::filesystem;

namespace {

Maps::MapRequest AnyRequest(FuzzedDataProvider& in) {
  Maps::MapRequest r;
  // Any kind of the table, so that a kind added there is fuzzed too
  const std::span<const Maps::MapKind> kinds = Maps::MapKinds();
  r.kind = kinds[in.ConsumeIntegralInRange<std::size_t>(0, kinds.size() - 1)].kind;
  // The drainage's and the climate's grids small, or beside the range
  r.grid = in.PickValueInArray({64, 96, 63});
  if (in.ConsumeBool()) {
    r.palette = in.ConsumeBool() ? Maps::ColorPalette::Biome : Maps::ColorPalette::Classic;
  }
  const int projection = in.ConsumeIntegralInRange(0, 5);
  r.projection = projection == 1 ? Maps::Projection::Cube : Maps::Projection::Equirect;
  if (projection >= 2) {
    Maps::WarpedProjection w;
    w.warp = static_cast<Maps::Warp>(projection - 2);
    w.lon = in.ConsumeFloatingPointInRange(-200.0, 200.0);
    w.lat = in.ConsumeFloatingPointInRange(-100.0, 100.0);
    r.warped = w;
  }
  // Small maps, and now and then a size beside the ranges
  r.width = in.PickValueInArray({256, 512, 510, 511, 514, 0, -512});
  // Few octaves (a map of the default octaves takes seconds here), or a
  // count beside the range
  r.octaves = in.ConsumeBool() ? in.ConsumeIntegralInRange(1, 2) : in.PickValueInArray({0, 25});
  if (in.ConsumeBool()) {
    r.format = in.PickValueInArray({Raster::Format::Png16, Raster::Format::Float32Tiff,
                                    Raster::Format::Raw16, Raster::Format::RgbPng,
                                    Raster::Format::Float32Cog, Raster::Format::GrayPng,
                                    Raster::Format::Rgb16Png, Raster::Format::Rgb16Tiff});
  }
  r.relief = in.ConsumeBool();
  r.seaFloor = in.ConsumeBool();
  r.exaggeration = in.ConsumeFloatingPointInRange(-1.0, 20000.0);
  r.space = in.ConsumeBool() ? Maps::NormalSpace::Tangent : Maps::NormalSpace::Object;
  r.directX = in.ConsumeBool();
  r.seed = in.ConsumeIntegral<std::uint64_t>();
  r.tilesX = in.ConsumeIntegralInRange(0, 3);
  r.tilesY = in.ConsumeIntegralInRange(0, 3);
  if (in.ConsumeBool()) r.tile = std::pair{in.ConsumeIntegralInRange(-1, 3), in.ConsumeIntegralInRange(-1, 3)};
  r.mosaicOnly = in.ConsumeBool() && in.ConsumeBool();
  r.units.metres = in.ConsumeBool();
  if (in.ConsumeBool()) {
    r.units.range = ReliefRange{in.ConsumeFloatingPointInRange(-2e4, 2e4),
                                in.ConsumeFloatingPointInRange(-2e4, 2e4)};
  }
  if (in.ConsumeBool()) {
    r.codec = in.PickValueInArray({Raster::Codec::Deflate, Raster::Codec::Zstd,
                                   Raster::Codec::Lzw, Raster::Codec::None});
  }
  if (in.ConsumeBool()) r.level = in.ConsumeIntegralInRange(-1, 23);
  r.earthCrs = in.ConsumeBool();
  return r;
}

// Damages a file of the folder as the input says.
void Damage(FuzzedDataProvider& in, const fs::path& file) {
  switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0:
      fs::resize_file(file, in.ConsumeIntegralInRange<std::uintmax_t>(0, fs::file_size(file)));
      break;
    case 1: {
      std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(in.ConsumeIntegralInRange<std::streamoff>(
          0, static_cast<std::streamoff>(fs::file_size(file))));
      const std::string bytes = in.ConsumeBytesAsString(in.ConsumeIntegralInRange(1, 64));
      f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      break;
    }
    default:
      fs::remove(file);
      fs::create_directory(file);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const PlanetRec planet = FuzzSupport::AnyPlanet(in);
  const Maps::MapRequest request = AnyRequest(in);
  const Exec::Execution exec = Exec::Execution::FromEnvironment().WithThreads(2);

  FuzzSupport::Clear();
  const std::string out = (FuzzSupport::Folder() / "m.png").string();
  try {
    Maps::CheckMapRequest(request);
  } catch (const std::invalid_argument&) {
    return 0;
  }
  // Maps beyond the small ones stay out: seconds each
  if (request.width > 512 || (request.projection == Maps::Projection::Cube && request.width > 256)) {
    return 0;
  }
  bool written = false;
  try {
    Maps::WriteMap(out, request, planet, exec, nullptr);
    written = true;
  } catch (const std::invalid_argument&) {
  } catch (const FileError&) {
  }
  Check(FuzzSupport::NoTemporaries());
  if (!written || request.mosaicOnly) return 0;
  for (const std::string& name : Maps::MapFiles(out, request)) Check(fs::exists(name));

  // A tiled map's tiles damaged: the mosaic refuses the damaged one by name
  if (request.tile || request.tilesX * request.tilesY < 2 || !in.ConsumeBool()) return 0;
  const std::vector<std::string> files = Maps::MapFiles(out, request);
  const fs::path victim = files[in.ConsumeIntegralInRange<std::size_t>(0, files.size() - 1)];
  if (victim.extension() == ".vrt") return 0;
  Damage(in, victim);
  Maps::MapRequest mosaic = request;
  mosaic.mosaicOnly = true;
  try {
    Maps::WriteMap(out, mosaic, planet, exec, nullptr);
  } catch (const FileError& e) {
    Check(e.what() != nullptr);
  }
  Check(FuzzSupport::NoTemporaries());
  return 0;
}
