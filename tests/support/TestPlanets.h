// Planets shared by the core tests.
#pragma once

#include <cstdint>

#include "planet/Random.h"
#include "planet/UnitPlanet.h"

namespace testplanets {

// The start planet, its one random value drawn from a generator seeded with 1.
inline UnitPlanet::PlanetRec Start() {
  RandomGenerator rng(1);
  UnitPlanet::PlanetRec p;
  UnitPlanet::DefaultPlanet(p, rng);
  return p;
}

// The start planet with its light fixed: ambient 0.15, direct 0.85.
inline UnitPlanet::PlanetRec StartFixedLight() {
  UnitPlanet::PlanetRec p = Start();
  p.Ambient = 0.15;
  p.Diffus = 0.85;
  return p;
}

// The start planet turned, with a second layer of another type: no symmetry
// that would hide a flipped or transposed file.
inline UnitPlanet::PlanetRec Turned() {
  UnitPlanet::PlanetRec p = Start();
  p.Drehung = 0.6;
  p.Neigung = 0.4;
  p.NumberedLayer(2).vorhanden = true;
  p.NumberedLayer(2).Typ = 3;
  return p;
}

// A random planet: the start planet made random by a generator seeded with
// `seed` (several layers, sea and land, snow and bands for most seeds).
inline UnitPlanet::PlanetRec Random(std::uint64_t seed) {
  RandomGenerator rng(seed);
  UnitPlanet::PlanetRec p;
  UnitPlanet::DefaultPlanet(p, rng);
  rng.Seed(seed);
  UnitPlanet::RandomPlanet(p, rng);
  return p;
}

}  // namespace testplanets
