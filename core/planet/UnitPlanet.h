// The planet record and its start and random values.
//
// A planet is a plain value: general numbers plus four landscape layers.
// Every computation takes a copy and never changes the caller's record. The
// field names are also the keys of the planet file, hence the German words.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class RandomGenerator;

namespace UnitPlanet {

// One landscape layer: a fractal of seeded gradient noise, shaped and then
// added to (Verknuepfung 1) or multiplied into (2) the layers before it.
struct NoiseRec {
  bool vorhanden = false;       // the layer takes part
  double Anteil = 0.0;          // weight when joining the others
  std::int32_t Verknuepfung = 0;  // 1 "+", 2 "*"; other values leave the heights alone
  std::int32_t Typ = 0;         // landscape type 0..5 (LandscapeType.h); others give 0
  std::int32_t Seed = 0;        // seed of the noise tables
  double Anstieg = 0.0;         // lacunarity: frequency factor per octave
  double Offset = 0.0;          // offset of types 2..4, ridge level of type 5
  double FracDim = 0.0;         // spectral exponent of the octave series
  double Gamma = 0.0;           // gamma of the normalized heights
  bool Invertieren = false;     // turn the layer's heights upside down
  double SchnittO = 0.0;        // upper cut: maps to 1
  double SchnittU = 0.0;        // lower cut: maps to 0

  bool operator==(const NoiseRec&) const = default;
};

inline constexpr int LayerCount = 4;

// The erosion the planet's outputs carve into it: steps (0, the start, is
// off) and the parameters, in metres and years, with the erosion's defaults
// (erosion/Erosion.h says what each one is and allows). Not part of the
// classic record: the planet file keeps it in keys of its own after the
// classic lines, written only when steps is above 0.
struct ErosionRec {
  std::int32_t steps = 0;
  double years = 10000.0;  // years a step
  double k = 1.0e-6;       // erodibility of the stream-power law
  double m = 0.5;          // exponent of the upstream area
  double n = 1.0;          // exponent of the slope
  double diffusion = 300.0;  // hillslope diffusivity, m^2 a year
  double uplift = 0.0;     // metres a year

  bool operator==(const ErosionRec&) const = default;
};

struct PlanetRec {
  std::string Name;
  double Radius = 0.0;               // km
  double MittlereTemperatur = 0.0;   // mean temperature, degrees C
  double TemperaturDifferenz = 0.0;  // span between highest and lowest, degrees C
  double Wasseranteil = 0.0;         // heights below it are sea
  double Einwohner = 0.0;            // carried value
  std::int32_t Stadium = 0;          // carried value
  std::int32_t System = 0;           // carried value
  double Ambient = 0.0;              // ambient share of the light
  double Diffus = 0.0;               // directional share of the light
  double Glanz = 0.0;                // carried value
  double Blur = 0.0;                 // carried value
  std::array<NoiseRec, LayerCount> Layers{};  // layers 1..4 at indices 0..3
  double x = 0.0;                    // carried value
  double y = 0.0;                    // carried value
  double Drehung = 0.0;              // radians, turn within the view plane
  double Neigung = 0.0;              // radians, tilt
  double Schwenkung = 0.0;           // radians, swing
  double LichtX = 0.0;               // direction toward the light
  double LichtY = 0.0;
  double LichtZ = 0.0;
  ErosionRec Erosion;                // off unless a file or the user turns it on

  // Layer number n = 1..4, as the user sees it ("Layer 1".."Layer 4") and the
  // planet file counts it: Layers[n - 1]. Throws std::out_of_range otherwise.
  NoiseRec& NumberedLayer(int n) { return Layers.at(static_cast<std::size_t>(n - 1)); }
  const NoiseRec& NumberedLayer(int n) const {
    return Layers.at(static_cast<std::size_t>(n - 1));
  }

  bool operator==(const PlanetRec&) const = default;
};

// The start planet: takes exactly one value from the generator (the ambient
// light). Glanz, Blur, x and y keep what the record held; the erosion is off.
void DefaultPlanet(PlanetRec& p, RandomGenerator& rng);

// A random planet: takes exactly 47 values from the generator. Glanz, Blur,
// the light vector and the erosion keep what the record held.
void RandomPlanet(PlanetRec& p, RandomGenerator& rng);

}  // namespace UnitPlanet
