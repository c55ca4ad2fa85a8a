// Fuzzes the planet file reader with arbitrary bytes: loading must end with a
// status, never fault, and whatever planet it gives must save and load again.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "formats/PlanetFile.h"
#include "planet/Random.h"
#include "shading/Shading.h"

using namespace UnitPlanet;

namespace {

std::string ScratchPath(const char* what) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir ? dir : "/tmp") + "/vendrola-fuzz-" + std::to_string(::getpid()) + what;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string input = ScratchPath(".in.pla");
  static const std::string output = ScratchPath(".out.pla");

  // Line by line, as the reader applies them.
  RandomGenerator rng(1);
  PlanetRec byLine;
  DefaultPlanet(byLine, rng);
  std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ReadPlanetLine(text.substr(start, end - start), byLine);
    start = end + 1;
  }

  // The whole file.
  if (FILE* f = std::fopen(input.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  PlanetRec loaded;
  DefaultPlanet(loaded, rng);
  const PlanetRec before = loaded;
  const LoadStatus status = LoadPlanet(input, loaded);
  if (status != LoadStatus::Accepted) Check(loaded == before);

  // Whatever was loaded saves as a file that is accepted again.
  SavePlanet(output, loaded, '.');
  PlanetRec again;
  Check(LoadPlanet(output, again) == LoadStatus::Accepted);
  return 0;
}
