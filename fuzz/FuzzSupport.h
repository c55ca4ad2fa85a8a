// What the fuzz targets that write files share: a planet of the input, a
// folder of their own for the run, and the check that a write, whatever
// became of it, left none of its temporaries.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "planet/Random.h"
#include "planet/UnitPlanet.h"

namespace FuzzSupport {

// A finding: the run stops here.
inline void Check(bool ok) {
  if (!ok) std::abort();
}

// The start planet of a seed of the input, its radius (tiny, huge, none)
// and its sea level as the input says.
inline UnitPlanet::PlanetRec AnyPlanet(FuzzedDataProvider& in) {
  RandomGenerator rng(in.ConsumeIntegral<std::uint32_t>());
  UnitPlanet::PlanetRec planet;
  UnitPlanet::DefaultPlanet(planet, rng);
  if (in.ConsumeBool()) {
    planet.Radius = in.PickValueInArray({1e-9, 1e-6, 1.0, 6371.0, 1e27, 1e35, 1e308, 0.0, -5.0});
  }
  if (in.ConsumeBool()) planet.Wasseranteil = in.ConsumeFloatingPointInRange(-1.0, 2.0);
  return planet;
}

// A fresh folder below the system's temporary folder (TMPDIR), removed at
// a normal exit; scripts/fuzz.sh gives TMPDIR a scratch folder of its own,
// which goes however a target ends.
inline const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    const std::filesystem::path f = std::filesystem::temp_directory_path() /
                                    ("vendrola-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(f);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(Folder(), ec);
    });
    return f;
  }();
  return folder;
}

// Empties the folder.
inline void Clear() {
  for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
    std::filesystem::remove_all(entry.path());
  }
}

// True when the folder holds no temporary, lock or staging folder.
inline bool NoTemporaries() {
  for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
    if (entry.path().filename().string().find(".vendrola-") != std::string::npos) return false;
  }
  return true;
}

}  // namespace FuzzSupport
