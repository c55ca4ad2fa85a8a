/*
 * Computes seeded gradient noise on a lattice that repeats every 256 cells, and combines octaves
 * of it into the terrain value of a layer. InitNoise has to fill the tables from the layer's seed
 * and InitExponents the powers from the same layer before anything is evaluated; the evaluators
 * then only read them. FractalNoise chooses the way of combining by the layer's type, and each way
 * calls Noise3 once per octave. The row functions do the same for arrays of points, through a
 * vector kernel where the execution names one and point by point otherwise.
 */
#include "noise/NoiseFunktion.h"

#include <cmath>
#include <utility>

#include "noise/NoiseFunktionSimd.h"
#include "planet/LandscapeType.h"
#include "planet/Numerics.h"

namespace NoiseFunktion {

// A hash, not a generator with state: the same three numbers give the same result. The masked
// value m lies in 0..2^31 - 1, so the result lies above 0 and reaches 1 at m = 0. For a = b = 0
// the seed drops out: m = 1376312589 and the result is about 0.3591.
double LatticeRandom(std::int32_t a, std::int32_t b, std::int32_t seed) {
  // All integer steps wrap modulo 2^32.
  std::uint32_t n = static_cast<std::uint32_t>(a) + 57u * static_cast<std::uint32_t>(b);
  // Unsigned arithmetic is what makes the wrap-around defined; the same steps on signed integers
  // would be undefined on overflow.
  n = n ^ (n << 13);
  const std::uint32_t m =
      (n * (n * static_cast<std::uint32_t>(seed) + 789221u) + 1376312589u) & 0x7FFFFFFFu;
  return (2.0 - static_cast<double>(m) / 1073741824.0) * 0.5;
}

void InitNoise(NoiseTables& tables, const UnitPlanet::NoiseRec& layer) {
  InitNoise(tables, layer.Seed);
}

// Builds 257 entries, shuffles the permutation, then extends both tables. The order of the steps
// and of the swaps fixes the terrain of a seed, so changing either changes the planets.
void InitNoise(NoiseTables& tables, std::int32_t seed) {
  auto& perm = tables.PermTable;
  auto& grad = tables.GradTable;

  // Generation: identity permutation and one hashed gradient per index.
  for (std::int32_t i = 0; i <= 256; ++i) {
    perm[i] = i;
    double g[3];
    for (std::int32_t c = 0; c < 3; ++c) {
      const std::int32_t a = static_cast<std::int32_t>(37u * static_cast<std::uint32_t>(i));
      const std::int32_t b = static_cast<std::int32_t>(47u * static_cast<std::uint32_t>(i) *
                                                       static_cast<std::uint32_t>(c));
      // Maps the hash from 0..1 to -1..1. At i = 0 all three components hash the same pair (0, 0),
      // so each is about -0.2818 and the unit gradient is about -0.5774 on each axis, whatever the
      // seed.
      g[c] = (LatticeRandom(a, b, seed) * 512.0 - 256.0) / 256.0;
    }
    const double len = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
    if (len == 0.0) {
      // Three hash values of exactly one half give no direction: keep the zero
      // gradient, which adds nothing to the corner values.
      grad[i] = Gradient{0.0, 0.0, 0.0};
    } else {
      grad[i] = Gradient{g[0] / len, g[1] / len, g[2] / len};
    }
  }

  // Shuffle by hashed index, k = 256 down to 0; j lies in 0..256.
  for (std::int32_t k = 256; k >= 0; --k) {
    const double h = LatticeRandom(79 * k, 83 * k, seed);
    // h is above 0 and at most 1, so h * 256 rounds to 0..256, both ends included; that is why 257
    // entries take part.
    const auto j = static_cast<std::size_t>(Numerics::RoundHalfEven(h * 256.0));
    std::swap(perm[static_cast<std::size_t>(k)], perm[j]);
  }

  // Tail copy: entry 256 + i repeats entry i.
  for (std::size_t i = 0; i <= 258; ++i) {
    perm[256 + i] = perm[i];
    grad[256 + i] = grad[i];
  }

  // The vector paths' copies of the tables
  for (std::size_t i = 0; i < grad.size(); ++i) {
    tables.GradPadded[i] = {grad[i].x, grad[i].y, grad[i].z, 0.0};
  }
  for (std::size_t i = 0; i < tables.PermBytes.size(); ++i) {
    // A permutation value can be 256, which does not fit a byte. Masking makes it 0, and the
    // period of 256 makes both lead to the same entries.
    tables.PermBytes[i] = static_cast<std::uint8_t>(perm[i] & 255);
  }
}

namespace {

// One axis of the lattice cell around a point: b0 and b1 are the indices of its lower and upper
// corner, r0 and r1 the point's signed distances from them.
struct AxisSetup {
  std::int32_t b0, b1;
  double r0, r1;
};

inline AxisSetup SetupAxis(double c) {
  // The shift makes t non-negative for c >= -4096, where cutting off the fraction is the same as
  // rounding down; 4096 is a multiple of 256, so the indices do not move. For c = -0.25, t =
  // 4095.75 gives b0 = 255, r0 = 0.75, b1 = 0 and r1 = -0.25.
  const double t = c + 4096.0;
  AxisSetup s;
  // Converting a double outside the 64-bit range is undefined, so the range is tested first; NaN
  // fails both comparisons and takes the other branch.
  if (t < Numerics::TwoTo63 && t >= -Numerics::TwoTo63) {
    const std::int64_t whole = static_cast<std::int64_t>(t);
    s.b0 = static_cast<std::int32_t>(whole & 255);
    s.r0 = t - static_cast<double>(whole);
  } else {
    // No 64-bit integer part (|t| >= 2^63, infinite or NaN). A finite double
    // this large is a multiple of 2^11, so its low 8 bits are 0 and it has no
    // fraction: continue exactly that way, and treat infinity and NaN alike.
    s.b0 = 0;
    s.r0 = 0.0;
  }
  s.b1 = (s.b0 + 1) & 255;
  s.r1 = s.r0 - 1.0;
  return s;
}

inline double Corner(const Gradient& q, double rx, double ry, double rz) {
  return q.x * rx + q.y * ry + q.z * rz;
}

// The power convention of the exponent tables: any base to the exponent 0 is
// 1 and 0 to a positive exponent is 0 (std::pow does both).
//
// Anstieg <= 0 or non-finite values have no defined tables; here a negative
// base is raised by its magnitude, and any power that is not a finite number
// (0 to a negative exponent, an overflow, NaN) becomes 0, so that such an
// octave contributes nothing instead of an infinity.
inline double TablePower(double base, double exponent) {
  if (exponent == 0.0) return 1.0;
  const double v = std::pow(std::fabs(base), exponent);
  return std::isfinite(v) ? v : 0.0;
}

}  // namespace

// Each of the cell's eight corners contributes its gradient's dot product with the offset from
// that corner to the point, and seven interpolations blend the eight values into one.
double Noise3(const NoiseTables& tables, double x, double y, double z) {
  const auto& perm = tables.PermTable;
  const auto& grad = tables.GradTable;

  // Lattice set-up
  const AxisSetup ax = SetupAxis(x);
  const AxisSetup ay = SetupAxis(y);
  const AxisSetup az = SetupAxis(z);

  // Corner hashing
  const std::int32_t i = perm[ax.b0];
  const std::int32_t j = perm[ax.b1];
  // The digits name the corner: the first is lower or upper in x, the second in y. The z index is
  // added at the gradient lookup, so b10 + az.b1 is the corner upper in x, lower in y and upper in
  // z, and goes with r1, r0, r1.
  const std::int32_t b00 = perm[i + ay.b0];
  const std::int32_t b10 = perm[j + ay.b0];
  const std::int32_t b01 = perm[i + ay.b1];
  const std::int32_t b11 = perm[j + ay.b1];

  // Interpolation along x, then y, then z
  const double sx = SCurve(ax.r0);
  const double sy = SCurve(ay.r0);
  const double sz = SCurve(az.r0);

  // The four corners of the lower z side, reduced to c; the block after it does the same for the
  // upper side and gives d.
  double u = Corner(grad[b00 + az.b0], ax.r0, ay.r0, az.r0);
  double v = Corner(grad[b10 + az.b0], ax.r1, ay.r0, az.r0);
  const double a = Lerp(sx, u, v);
  u = Corner(grad[b01 + az.b0], ax.r0, ay.r1, az.r0);
  v = Corner(grad[b11 + az.b0], ax.r1, ay.r1, az.r0);
  const double b = Lerp(sx, u, v);
  const double c = Lerp(sy, a, b);

  u = Corner(grad[b00 + az.b1], ax.r0, ay.r0, az.r1);
  v = Corner(grad[b10 + az.b1], ax.r1, ay.r0, az.r1);
  const double a1 = Lerp(sx, u, v);
  u = Corner(grad[b01 + az.b1], ax.r0, ay.r1, az.r1);
  v = Corner(grad[b11 + az.b1], ax.r1, ay.r1, az.r1);
  const double b1 = Lerp(sx, u, v);
  const double d = Lerp(sy, a1, b1);

  return Lerp(sz, c, d);
}

// f runs through the powers of Anstieg, so entry i holds Anstieg^(i * FracDim) and its reciprocal.
// With Anstieg 2 and FracDim 0.5, entry 2 has f = 4, up 2 and down 0.5. Entry 0 is 1 in both
// tables. The evaluators index these 25 entries by octave, so OctaveLimit must not exceed 24.
void InitExponents(ExponentTables& exps, const UnitPlanet::NoiseRec& layer) {
  double f = 1.0;
  for (std::size_t i = 0; i <= 24; ++i) {
    exps.ExponentUp[i] = TablePower(f, layer.FracDim);
    exps.ExponentDown[i] = TablePower(f, -layer.FracDim);
    f = f * layer.Anstieg;
  }
}

// Octave k samples the point scaled by ExponentUp[k], so FracDim sets the frequency as well as the
// weight; with Anstieg 2 and FracDim 1 the first octave is Noise3 at twice the coordinates,
// halved. Entry 0 is not used, and no octaves give 0.
double FBm(const NoiseTables& tables, const ExponentTables& exps, int octaves, FBmMode mode,
           double x, double y, double z) {
  const int n = OctaveLimit(octaves);
  double sum = 0.0;
  for (int k = 1; k <= n; ++k) {
    const double up = exps.ExponentUp[k];
    const double term = Noise3(tables, x * up, y * up, z * up) * exps.ExponentDown[k];
    sum += (mode == FBmMode::SumOfMagnitudes) ? std::fabs(term) : term;
  }
  return sum;
}

// A product over the octaves, starting at 1, which is also the result for no octaves. With offset
// 1, noise 0.2 then -0.1 and down 0.5 then 0.25, it runs 1 * 1.2 * 0.5 = 0.6, then 0.6 * 0.9 *
// 0.25 = 0.135. The first octave samples the unscaled point.
double MultiFractal(const NoiseTables& tables, const ExponentTables& exps, int octaves,
                    double anstieg, double offset, double x, double y, double z) {
  const int n = OctaveLimit(octaves);
  double value = 1.0;
  for (int k = 1; k <= n; ++k) {
    const double v = Noise3(tables, x, y, z) + offset;
    x *= anstieg;
    y *= anstieg;
    z *= anstieg;
    value = (value * v) * exps.ExponentDown[k];
  }
  return value;
}

double HeteroTerrain(const NoiseTables& tables, const ExponentTables& exps, int octaves,
                     double anstieg, double offset, double x, double y, double z) {
  const int n = OctaveLimit(octaves);
  double value = Noise3(tables, x, y, z) + offset;
  x *= anstieg;
  y *= anstieg;
  z *= anstieg;
  for (int k = 1; k <= n; ++k) {
    const double v = (Noise3(tables, x, y, z) + offset) * exps.ExponentUp[k];
    x *= anstieg;
    y *= anstieg;
    z *= anstieg;
    value = ((value * v) * exps.ExponentDown[k]) + value;
  }
  return value;
}

double HybridMultiFractal(const NoiseTables& tables, const ExponentTables& exps, int octaves,
                          double anstieg, double offset, double x, double y, double z) {
  const int n = OctaveLimit(octaves);
  double result = (Noise3(tables, x, y, z) + offset) * exps.ExponentUp[0];
  double weight = result;
  x *= anstieg;
  y *= anstieg;
  z *= anstieg;
  for (int k = 1; k <= n; ++k) {
    const double s = (Noise3(tables, x, y, z) + offset) * exps.ExponentUp[k];
    x *= anstieg;
    y *= anstieg;
    z *= anstieg;
    if (weight > 1.0) weight = 1.0;  // no lower bound
    result = ((weight * s) * exps.ExponentDown[k]) + result;
    // Uses the already capped weight, and may exceed 1 again, hence the cap at the start of each
    // round.
    weight = weight * s;
  }
  return result;
}

double RidgedMultiFractal(const NoiseTables& tables, const ExponentTables& exps, int octaves,
                          double anstieg, double offset, double x, double y, double z) {
  constexpr double Gain = 2.0;
  const int n = OctaveLimit(octaves);
  double noise = Noise3(tables, x, y, z);
  if (noise < 0.0) noise = -noise;
  double signal = offset - noise;
  signal = signal * signal;
  double result = signal;
  for (int k = 1; k <= n; ++k) {
    x *= anstieg;
    y *= anstieg;
    z *= anstieg;
    double weight = signal * Gain;
    if (weight > 1.0) weight = 1.0;
    if (weight < 0.0) weight = 0.0;
    noise = Noise3(tables, x, y, z);
    if (noise < 0.0) noise = -noise;
    signal = offset - noise;
    signal = signal * signal;
    // The weighted signal is what sets the next octave's weight, so a weak octave also damps those
    // after it.
    signal = signal * weight;
    result = (signal * exps.ExponentUp[k]) + result;
  }
  return result;
}

// `tables` and `exps` must have been initialized from this same layer, since its Seed and FracDim
// are not read here. The two FBm types take Anstieg through `exps` alone and ignore Offset.
double FractalNoise(const NoiseTables& tables, const ExponentTables& exps,
                    const UnitPlanet::NoiseRec& layer, int octaves, double x, double y, double z) {
  using UnitPlanet::LandscapeType;
  const double anstieg = layer.Anstieg, offset = layer.Offset;
  switch (static_cast<LandscapeType>(layer.Typ)) {
    case LandscapeType::Standard: return FBm(tables, exps, octaves, FBmMode::Sum, x, y, z);
    case LandscapeType::StandardMagnitudes:
      return FBm(tables, exps, octaves, FBmMode::SumOfMagnitudes, x, y, z);
    case LandscapeType::MultiFractal:
      return MultiFractal(tables, exps, octaves, anstieg, offset, x, y, z);
    case LandscapeType::HeteroTerrain:
      return HeteroTerrain(tables, exps, octaves, anstieg, offset, x, y, z);
    case LandscapeType::HybridMultiFractal:
      return HybridMultiFractal(tables, exps, octaves, anstieg, offset, x, y, z);
    case LandscapeType::RidgedMultiFractal:
      return RidgedMultiFractal(tables, exps, octaves, anstieg, offset, x, y, z);
  }
  return 0.0;  // a number of no type
}

using Exec::Kernel;

// x, y, z and out each hold `count` values. The flag to the AVX-512 function tells its gathering
// variant from its loading one.
void Noise3Row(const Exec::Execution& exec, const NoiseTables& tables, const double* x,
               const double* y, const double* z, double* out, std::size_t count) {
  switch (exec.kernel()) {
    case Kernel::Avx512VbmiGathers: Simd::Noise3Avx512Vbmi(tables, x, y, z, out, count); return;
    case Kernel::Avx512Gathers: Simd::Noise3Avx512(tables, true, x, y, z, out, count); return;
    case Kernel::Avx512Loads: Simd::Noise3Avx512(tables, false, x, y, z, out, count); return;
    case Kernel::Avx2: Simd::Noise3Avx2(tables, x, y, z, out, count); return;
    case Kernel::Scalar: break;
  }
  for (std::size_t i = 0; i < count; ++i) out[i] = Noise3(tables, x[i], y[i], z[i]);
}

// Makes the kernel choice once for the whole row, so the vector functions receive the layer and
// handle its type and octaves themselves.
void FractalNoiseRow(const Exec::Execution& exec, const NoiseTables& tables,
                     const ExponentTables& exps, const UnitPlanet::NoiseRec& layer, int octaves,
                     const double* x, const double* y, const double* z, double* out,
                     std::size_t count) {
  const Kernel kernel = exec.kernel();
  switch (kernel) {
    case Kernel::Avx512VbmiGathers:
      Simd::FractalNoiseAvx512Vbmi(tables, exps, layer, octaves, x, y, z, out, count);
      return;
    case Kernel::Avx512Gathers:
    case Kernel::Avx512Loads:
      Simd::FractalNoiseAvx512(tables, kernel == Kernel::Avx512Gathers, exps, layer, octaves, x,
                               y, z, out, count);
      return;
    case Kernel::Avx2:
      Simd::FractalNoiseAvx2(tables, exps, layer, octaves, x, y, z, out, count);
      return;
    case Kernel::Scalar: break;
  }
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = FractalNoise(tables, exps, layer, octaves, x[i], y[i], z[i]);
  }
}

}  // namespace NoiseFunktion
