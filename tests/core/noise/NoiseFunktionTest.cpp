/*
 * Pins the noise functions to known numbers and to the properties the layers build on. InitNoise
 * fills the permutation and gradient tables from a seed and InitExponents fills the octave factors
 * from a layer; Noise3 takes the former, FractalNoise both, so a test must fill its tables before
 * it samples. Expected fractal values are rebuilt here from Noise3 and compared exactly, while
 * rounded literals get a tolerance of half their last digit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "noise/NoiseFunktion.h"

using namespace NoiseFunktion;
using UnitPlanet::NoiseRec;

namespace {

NoiseTables TablesFor(std::int32_t seed) {
  NoiseTables t;
  InitNoise(t, seed);
  return t;
}

// The Seed set here does not choose the noise: the tests pass tables from TablesFor, whose seed is
// given separately.
NoiseRec Layer(int typ, double anstieg, double fracDim, double offset) {
  NoiseRec l;
  l.Typ = typ;
  l.Anstieg = anstieg;
  l.FracDim = fracDim;
  l.Offset = offset;
  l.Seed = 13571;
  return l;
}

}  // namespace

TEST(NoiseFunktion, LatticeRandomValues) {
  // With the first two arguments 0 the seed has no effect: all five seeds give about 0.3591.
  for (std::int32_t seed : {0, 1, 13571, -7, 2147483647}) {
    EXPECT_EQ(LatticeRandom(0, 0, seed), 771171059.0 / 2147483648.0) << seed;
  }
  EXPECT_NEAR(LatticeRandom(1, 0, 13571), 0.1508030, 5e-8);
  // Range [2^-31, 1] over many arguments, including wrapping ones.
  for (std::int32_t a = -2000; a < 2000; a += 7) {
    // The products must fit 32 bits here, since signed overflow is undefined: 2000 * 1000003 is
    // 2000006000, but from 2148 on the limit of 2147483647 is passed.
    const double v = LatticeRandom(a * 37, a * 1000003, a * 9973);
    EXPECT_GE(v, 0x1.0p-31);
    EXPECT_LE(v, 1.0);
  }
}

TEST(NoiseFunktion, PermutationForSeed13571) {
  const NoiseTables t = TablesFor(13571);
  const std::int32_t expected[10] = {27, 92, 158, 203, 143, 144, 107, 206, 215, 142};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(t.PermTable[i], expected[i]) << i;
  EXPECT_EQ(t.PermTable[256], 27);

  // The 256 entries are distinct but are not the numbers 0 to 255: 256 occurs and 146 does not.
  std::set<std::int32_t> values(t.PermTable.begin(), t.PermTable.begin() + 256);
  EXPECT_EQ(values.size(), 256u);
  EXPECT_EQ(values.count(146), 0u);
  EXPECT_EQ(values.count(256), 1u);
  // The repeat runs on past a second full copy, up to index 514: entry 514 equals entry 258, which
  // equals entry 2, here 158.
  for (int k = 0; k <= 258; ++k) {
    EXPECT_EQ(t.PermTable[256 + k], t.PermTable[k]) << k;
    EXPECT_EQ(t.GradTable[256 + k].x, t.GradTable[k].x) << k;
    EXPECT_EQ(t.GradTable[256 + k].z, t.GradTable[k].z) << k;
  }
}

TEST(NoiseFunktion, GradientsAreUnitAndEntryZeroIsFixed) {
  const double c = -1.0 / std::sqrt(3.0);
  for (std::int32_t seed : {13571, 1, 99999}) {
    const NoiseTables t = TablesFor(seed);
    EXPECT_NEAR(t.GradTable[0].x, c, 1e-15);
    EXPECT_NEAR(t.GradTable[0].y, c, 1e-15);
    EXPECT_NEAR(t.GradTable[0].z, c, 1e-15);
    // 515 covers the repeated tail as well, indices 0 to 514.
    for (int i = 0; i < 515; ++i) {
      const auto& g = t.GradTable[i];
      EXPECT_NEAR(g.x * g.x + g.y * g.y + g.z * g.z, 1.0, 1e-12) << i;
    }
  }
}

TEST(NoiseFunktion, Noise3Values) {
  const NoiseTables t = TablesFor(13571);
  EXPECT_NEAR(Noise3(t, 0.3, 0.7, 0.1), -0.189460, 5e-7);
  // Integer lattice points give 0.
  for (double x : {0.0, 1.0, -3.0, 255.0, -5000.0}) EXPECT_EQ(Noise3(t, x, 2.0, 7.0), 0.0);
  // Same seed, same values.
  const NoiseTables t2 = TablesFor(13571);
  EXPECT_EQ(Noise3(t, 0.3, 0.7, 0.1), Noise3(t2, 0.3, 0.7, 0.1));
  // Period 256 along each axis.
  EXPECT_NEAR(Noise3(t, 0.3 + 256.0, 0.7, 0.1), Noise3(t, 0.3, 0.7, 0.1), 1e-9);
  // Two periods down, to -511.3, so a negative coordinate must wrap too. The shift rounds the
  // fraction, hence a tolerance instead of equality.
  EXPECT_NEAR(Noise3(t, 0.3, 0.7 - 512.0, 0.1), Noise3(t, 0.3, 0.7, 0.1), 1e-9);
}

TEST(NoiseFunktion, Noise3ExtremeCoordinatesStayFinite) {
  const NoiseTables t = TablesFor(13571);
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 9.3e18 lies just past 2^63, about 9.22e18, where a plain conversion to a 64-bit integer is
  // undefined.
  for (double c : {9.3e18, -9.3e18, 1e300, -1e300, inf, -inf, nan, -4097.25, 0x1.0p62}) {
    SCOPED_TRACE(c);
    EXPECT_TRUE(std::isfinite(Noise3(t, c, 0.4, 0.6)));
    EXPECT_TRUE(std::isfinite(Noise3(t, 0.2, c, c)));
  }
  // Beyond 2^63 the coordinate behaves as an integer with low bits 0,
  // exactly like 2^62 (a multiple of 256 without fraction).
  EXPECT_EQ(Noise3(t, 1e19, 0.4, 0.6), Noise3(t, 0x1.0p62, 0.4, 0.6));
}

TEST(NoiseFunktion, ExponentTables) {
  ExponentTables e;
  InitExponents(e, Layer(0, 2.0, 1.0, 0.5));
  for (int k = 0; k <= 24; ++k) {
    EXPECT_EQ(e.ExponentUp[k], std::ldexp(1.0, k));
    EXPECT_EQ(e.ExponentDown[k], std::ldexp(1.0, -k));
  }
  // FracDim 0 makes both factors 1 whatever Anstieg is, hence the sum of 2.
  InitExponents(e, Layer(0, 3.7, 0.0, 0.5));
  for (int k = 0; k <= 24; ++k) EXPECT_EQ(e.ExponentUp[k] + e.ExponentDown[k], 2.0);
  // Undefined bases give finite tables; entry 0 is always 1.
  const double inf = std::numeric_limits<double>::infinity();
  // A plain std::pow would give NaN for -2 to the power 0.5 and infinity for 0 to the power -3.
  for (double anstieg : {0.0, -2.0, -0.5, inf, std::nan("")}) {
    for (double fd : {1.0, 0.5, -3.0, 1e308}) {
      InitExponents(e, Layer(0, anstieg, fd, 0.5));
      EXPECT_EQ(e.ExponentUp[0], 1.0);
      EXPECT_EQ(e.ExponentDown[0], 1.0);
      for (int k = 0; k <= 24; ++k) {
        EXPECT_TRUE(std::isfinite(e.ExponentUp[k])) << anstieg << " " << fd << " " << k;
        EXPECT_TRUE(std::isfinite(e.ExponentDown[k])) << anstieg << " " << fd << " " << k;
      }
    }
  }
}

TEST(NoiseFunktion, FractalTypesFollowTheirDefinitions) {
  const NoiseTables t = TablesFor(13571);
  const double x = 0.37, y = 0.81, z = -0.44;
  const double n0 = Noise3(t, x, y, z);
  struct Case {
    int typ;
    // The order is the reverse of Layer's, which takes anstieg first; the call below swaps them
    // back.
    double fracDim, anstieg;
    int octaves;
    double expected;
  };
  // Anstieg 3 with FracDim 0 still samples the point itself in types 0 and 1. Without octaves a
  // sum gives 0 and a product 1, while types 3 to 5 keep their first term.
  const Case cases[] = {
      {0, 0.0, 3.0, 5, 5.0 * n0},              // FracDim 0: n copies of N(p0)
      {1, 0.0, 3.0, 5, 5.0 * std::fabs(n0)},
      {0, 1.0, 2.0, 0, 0.0},                   // no octaves
      {1, 1.0, 2.0, 0, 0.0},
      {2, 1.0, 2.0, 0, 1.0},
      {3, 1.0, 2.0, 0, n0 + 0.5},
      {4, 1.0, 2.0, 0, n0 + 0.5},
      {5, 1.0, 2.0, 0, (0.5 - std::fabs(n0)) * (0.5 - std::fabs(n0))},
      {6, 1.0, 2.0, 7, 0.0},                   // unknown types
      {-1, 1.0, 2.0, 7, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typ);
    const NoiseRec layer = Layer(c.typ, c.anstieg, c.fracDim, 0.5);
    ExponentTables e;
    InitExponents(e, layer);
    EXPECT_EQ(FractalNoise(t, e, layer, c.octaves, x, y, z), c.expected);
  }

  // Default layer values: type 0 is the sum of N(2^k p0) / 2^k.
  const NoiseRec layer = Layer(0, 2.0, 1.0, 0.5);
  ExponentTables e;
  InitExponents(e, layer);
  double sum = 0.0;
  // Octaves count from 1, so N(p0) itself is not in the sum and the last term is N(128 p0) / 128.
  // Dividing by a power of two adds no rounding, which allows the exact comparison.
  for (int k = 1; k <= 7; ++k) {
    const double f = std::ldexp(1.0, k);
    sum += Noise3(t, x * f, y * f, z * f) / f;
  }
  EXPECT_EQ(FractalNoise(t, e, layer, 7, x, y, z), sum);

  // Anstieg 1 never moves the point: every octave samples p0.
  const NoiseRec still = Layer(2, 1.0, 1.0, 0.5);
  InitExponents(e, still);
  // Type 2 multiplies N + Offset over the octaves, so three equal samples give a cube.
  EXPECT_EQ(FractalNoise(t, e, still, 3, x, y, z), (n0 + 0.5) * (n0 + 0.5) * (n0 + 0.5));
}

TEST(NoiseFunktion, HybridKeepsNegativeWeights) {
  // With Offset -1 every N + Offset is negative: the weight turns negative and
  // stays in use, so the result differs from a version that clamps it at 0.
  const NoiseTables t = TablesFor(13571);
  const NoiseRec layer = Layer(4, 2.0, 1.0, -1.0);
  ExponentTables e;
  InitExponents(e, layer);
  const double x = 0.37, y = 0.81, z = -0.44;
  double result = (Noise3(t, x, y, z) - 1.0) * 1.0;
  double weight = result;
  double px = x * 2, py = y * 2, pz = z * 2;
  for (int k = 1; k <= 3; ++k) {
    // The weight takes in the signal before ExponentDown scales it. Were N 0 throughout, result
    // and weight would start at -1; octave 1 has s = -2, adds 2 * 0.5 = 1 and leaves the weight at
    // 2, which octave 2 cuts to 1.
    const double s = (Noise3(t, px, py, pz) - 1.0) * e.ExponentUp[k];
    px *= 2; py *= 2; pz *= 2;
    if (weight > 1.0) weight = 1.0;
    result = ((weight * s) * e.ExponentDown[k]) + result;
    weight = weight * s;
  }
  EXPECT_EQ(FractalNoise(t, e, layer, 3, x, y, z), result);
}

// Undefined lacunarities (0, negative) and the extremes of the window's
// ranges give numbers; records far outside them may overflow here and are
// caught by the layer normalization.
TEST(NoiseFunktion, UndefinedLacunaritiesGiveNumbers) {
  const NoiseTables t = TablesFor(42);
  for (int typ = 0; typ <= 5; ++typ) {
    for (double anstieg : {0.0, -3.0, 1.0, 8.0}) {
      for (double fd : {0.0, 2.0, -2.0}) {
        const NoiseRec layer = Layer(typ, anstieg, fd, 0.5);
        ExponentTables e;
        InitExponents(e, layer);
        // Counts below 0 and above 24, the last exponent index tested above, must also give a
        // number.
        for (int oct : {-5, 0, 7, 24, 1000}) {
          const double v = FractalNoise(t, e, layer, oct, 0.3, 1.2, -0.7);
          // Only NaN fails here; an infinite result would pass.
          EXPECT_FALSE(std::isnan(v)) << typ << " " << anstieg << " " << fd << " " << oct;
        }
      }
    }
  }
}
