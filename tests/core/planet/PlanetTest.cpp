/*
 * Fills planet records with fixed defaults or random values and checks the result, along with the
 * ranges of the generator behind both. Each test seeds its own generator, so a failure repeats.
 * The draw count is compared as well as the fields, because an extra draw shifts what later users
 * of that generator get.
 */
#include <gtest/gtest.h>

#include "planet/Random.h"
#include "planet/UnitPlanet.h"

using namespace UnitPlanet;

TEST(Planet, DefaultPlanetValuesAndOneDraw) {
  RandomGenerator rng(7);
  PlanetRec p;
  p.Glanz = 0.7;
  p.x = 5.0;
  DefaultPlanet(p, rng);
  EXPECT_EQ(rng.Draws(), 1u);
  EXPECT_EQ(p.Name, "Erde");
  EXPECT_GE(p.Ambient, 0.15);
  EXPECT_LT(p.Ambient, 0.25);
  // Compared exactly: Diffus must be the double this subtraction gives, not a second draw.
  EXPECT_EQ(p.Diffus, 1.0 - p.Ambient);
  EXPECT_EQ(p.Radius, 12000.0);
  EXPECT_EQ(p.TemperaturDifferenz, 100.0);
  EXPECT_EQ(p.Wasseranteil, 0.5);
  EXPECT_EQ(p.LichtX, -1.0);
  EXPECT_EQ(p.LichtZ, 1.0);
  EXPECT_EQ(p.Glanz, 0.7);  // carried values are kept
  EXPECT_EQ(p.x, 5.0);
  const double anteil[] = {1.0, 0.5, 1.0 / 3.0, 0.25};
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(p.NumberedLayer(k).vorhanden, k == 1);
    EXPECT_EQ(p.NumberedLayer(k).Anteil, anteil[k - 1]);
    EXPECT_EQ(p.NumberedLayer(k).Seed, 13571);
    EXPECT_EQ(p.NumberedLayer(k).SchnittO, 1.0);
  }
}

TEST(Planet, RandomPlanetDrawsFortySevenValues) {
  for (std::uint64_t seed = 1; seed <= 50; ++seed) {
    RandomGenerator rng(seed);
    PlanetRec p;
    p.Glanz = 0.7;
    p.x = 5.0;
    p.LichtX = -1.0;
    RandomPlanet(p, rng);
    // A draw taken only under some condition would make the count differ between seeds, which is
    // why 50 of them are tried.
    ASSERT_EQ(rng.Draws(), 47u) << seed;
    EXPECT_EQ(p.Glanz, 0.7);
    EXPECT_EQ(p.x, 0.0);
    EXPECT_EQ(p.LichtX, -1.0);
    EXPECT_TRUE(p.NumberedLayer(1).vorhanden);
    EXPECT_GE(p.Radius, 2000.0);
    EXPECT_LT(p.Radius, 20000.0);
    // Whole multiples of 6000 only: 18000 leaves 0, 20000 would leave 2000.
    EXPECT_EQ(std::fmod(p.Einwohner, 6000.0), 0.0);
    for (int k = 1; k <= 4; ++k) {
      EXPECT_EQ(p.NumberedLayer(k).Verknuepfung, 1);
      EXPECT_FALSE(p.NumberedLayer(k).Invertieren);
      EXPECT_GE(p.NumberedLayer(k).Typ, 0);
      EXPECT_LE(p.NumberedLayer(k).Typ, 5);
      EXPECT_GT(p.NumberedLayer(k).SchnittO, 0.8);
      EXPECT_LT(p.NumberedLayer(k).Seed, 16000);
    }
  }
  // Same generator state, same planet.
  RandomGenerator a(99), b(99);
  PlanetRec pa, pb;
  RandomPlanet(pa, a);
  RandomPlanet(pb, b);
  EXPECT_EQ(pa, pb);
}

TEST(Planet, GeneratorRanges) {
  RandomGenerator rng(3);
  for (int i = 0; i < 10000; ++i) {
    const double r = rng.NextReal();
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
    const std::int32_t k = rng.NextInt(25);
    ASSERT_GE(k, 0);
    ASSERT_LT(k, 25);
  }
  // The bound is exclusive, so 1 leaves 0 as the single possible result.
  EXPECT_EQ(rng.NextInt(1), 0);
}
