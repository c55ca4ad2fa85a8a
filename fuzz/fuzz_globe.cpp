// Fuzzes the globe at small sizes: any request (subdivisions, exaggeration,
// the sea, the texture width, the range of metres) of a planet whose radius
// and sea level take any value, written as .glb or as .gltf with its .bin.
// A request is refused with std::invalid_argument or written; a written
// .gltf declares the buffer its .bin holds, and no temporary is left.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "FuzzSupport.h"
#include "exec/Execution.h"
#include "formats/FileError.h"
#include "mesh/Globe.h"
#include "planet/Random.h"
#include "terrain/Relief.h"

using namespace UnitPlanet;
using Terrain::ReliefRange;
using FuzzSupport::Check;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const PlanetRec planet = FuzzSupport::AnyPlanet(in);
  Globe::GlobeRequest request;
  request.subdivisions = in.ConsumeIntegralInRange(-1, 12);
  request.exaggeration = in.ConsumeFloatingPointInRange(-1.0, 200.0);
  request.sea = in.ConsumeBool() ? Globe::Sea::Level : Globe::Sea::Floor;
  request.textureWidth = in.PickValueInArray({256, 255, 0, -256});
  if (in.ConsumeBool()) {
    request.relief = ReliefRange{in.ConsumeFloatingPointInRange(-1e30, 1e30),
                                 in.ConsumeFloatingPointInRange(-1e30, 1e30)};
  }
  const bool text = in.ConsumeBool();

  FuzzSupport::Clear();
  const std::string out = (FuzzSupport::Folder() / (text ? "g.gltf" : "g.glb")).string();
  try {
    Globe::CheckGlobeRequest(request);
    Globe::WriteGlobe(out, request, planet, Exec::Execution::FromEnvironment().WithThreads(2),
                      nullptr);
  } catch (const std::invalid_argument&) {
    Check(FuzzSupport::NoTemporaries());
    return 0;
  } catch (const FileError&) {
    Check(FuzzSupport::NoTemporaries());
    return 0;
  }
  Check(FuzzSupport::NoTemporaries());
  for (const std::string& name : Globe::GlobeFiles(out)) Check(fs::exists(name));
  if (text) {
    // The buffer's length that the JSON declares is the .bin's size
    std::ifstream json(out);
    std::stringstream all;
    all << json.rdbuf();
    const std::string s = all.str();
    const std::size_t at = s.rfind("\"byteLength\"");
    Check(at != std::string::npos);
    const std::uintmax_t declared = std::strtoull(s.c_str() + s.find(':', at) + 1, nullptr, 10);
    Check(declared == fs::file_size(FuzzSupport::Folder() / "g.bin"));
  }
  return 0;
}
