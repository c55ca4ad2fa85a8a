/*
 * Fills a planet record in place, with fixed start values or random ones from bounded ranges.
 * Fields left unassigned keep the caller's values. Statement order is draw order, so moving or
 * adding a draw shifts the values that follow from the same seed, including those the shading
 * takes.
 */
#include "planet/LandscapeType.h"
#include "planet/Random.h"
#include "planet/UnitPlanet.h"

namespace UnitPlanet {

void DefaultPlanet(PlanetRec& p, RandomGenerator& rng) {
  p.Name = "Erde";
  p.Ambient = rng.NextReal() * 0.1 + 0.15;
  // The two light shares sum to 1, so a fully lit cell keeps its colour unclamped.
  p.Diffus = 1.0 - p.Ambient;
  p.Erosion = {};
  p.MittlereTemperatur = 0.0;
  p.TemperaturDifferenz = 100.0;
  p.Wasseranteil = 0.5;
  p.Radius = 12000.0;
  p.LichtX = -1.0;
  p.LichtY = -1.0;
  p.LichtZ = 1.0;
  p.Einwohner = 6000.0;
  p.Stadium = 2;
  p.System = 2;
  p.Drehung = 0.0;
  p.Neigung = 0.0;
  p.Schwenkung = 0.0;
  for (int k = 1; k <= LayerCount; ++k) {
    NoiseRec& l = p.NumberedLayer(k);
    l.vorhanden = (k == 1);
    l.Anteil = 1.0 / k;
    l.Verknuepfung = 1;
    l.Typ = 0;
    l.Seed = 13571;
    l.Anstieg = 2.0;
    l.Offset = 0.5;
    l.FracDim = 1.0;
    l.Gamma = 1.0;
    l.Invertieren = false;
    l.SchnittO = 1.0;
    l.SchnittU = 0.0;
  }
}

void RandomPlanet(PlanetRec& p, RandomGenerator& rng) {
  // General values: 8 draws.
  p.Ambient = rng.NextReal() * 0.1 + 0.15;
  p.Diffus = 1.0 - p.Ambient;
  p.MittlereTemperatur = rng.NextReal() * 250.0 - 100.0;
  p.TemperaturDifferenz = rng.NextReal() * 100.0;
  p.Wasseranteil = rng.NextReal();
  p.Radius = rng.NextReal() * 18000.0 + 2000.0;
  p.Name = "Erde";
  // At most 999 * 6000 = 5994000, which fits the 32-bit product.
  p.Einwohner = static_cast<double>(rng.NextInt(1000) * 6000);
  p.Stadium = rng.NextInt(10);
  p.System = rng.NextInt(10);
  p.Drehung = 0.0;
  p.Neigung = 0.0;
  p.Schwenkung = 0.0;
  p.x = 0.0;
  p.y = 0.0;

  // Layers: 9 draws for layer 1, 10 for each of the others.
  for (int k = 1; k <= LayerCount; ++k) {
    NoiseRec& l = p.NumberedLayer(k);
    // Layer 1 skips this draw; layers 2, 3 and 4 take part with chance 1/2, 1/3 and 1/4.
    l.vorhanden = (k == 1) ? true : (rng.NextReal() > 1.0 - 1.0 / k);
    l.Anteil = 1.0 / k;
    l.Verknuepfung = rng.NextInt(1) + 1;  // always 1, but the draw is taken
    l.Typ = rng.NextInt(LandscapeTypeCount);
    l.Anstieg = rng.NextReal() + 1.5;
    l.Offset = rng.NextReal() * 0.25 + 0.25;
    l.FracDim = rng.NextReal() * 0.5 + 0.75;
    l.Seed = rng.NextInt(16000);
    l.Gamma = rng.NextReal() + 0.5;
    l.Invertieren = false;
    // At least 0.8, while the lower cut is at most 0.2, so the cuts cannot cross.
    l.SchnittO = 1.0 - rng.NextReal() * 0.2;
    l.SchnittU = rng.NextReal() * 0.2;
  }
}

}  // namespace UnitPlanet
