// Seeded 3-D gradient noise on a lattice of period 256, and the six fractal
// landscape types built from it.
//
// The tables are plain values owned by the caller: one NoiseTables and one
// ExponentTables per layer being evaluated. Building them is cheap (a few
// microseconds); reading them from several threads at once is safe.
//
// Besides the point-by-point functions there are row functions that evaluate
// many points at once on the processor's vector units (AVX-512: 8 points,
// AVX2: 4). Every point's result is bit-identical to the point-by-point
// function: each point goes through the same double operations in the same
// order, only several points at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "exec/Execution.h"
#include "planet/UnitPlanet.h"

namespace NoiseFunktion {

struct Gradient {
  double x = 0.0, y = 0.0, z = 0.0;
};

// PermTable and GradTable, indices 0..514. After InitNoise entry 256 + k
// equals entry k for k = 0..258; Noise3 reads indices 0..511 only.
// GradPadded holds GradTable again as (x, y, z, 0), 32 bytes an entry, so
// that the vector paths load a gradient with one aligned 256-bit load.
// PermBytes holds entries 0..255 of PermTable modulo 256, for byte permutes:
// a permutation value of 256 reads the same entries as 0 wherever Noise3
// uses it (entry 256 + k of both tables equals entry k).
struct NoiseTables {
  std::array<std::int32_t, 515> PermTable{};
  std::array<Gradient, 515> GradTable{};
  alignas(64) std::array<std::array<double, 4>, 515> GradPadded{};
  alignas(64) std::array<std::uint8_t, 256> PermBytes{};
};

// ExponentUp[i] = f_i^FracDim and ExponentDown[i] = f_i^-FracDim for the
// octave frequencies f_0 = 1, f_(i+1) = f_i * Anstieg, i = 0..24.
struct ExponentTables {
  std::array<double, 25> ExponentUp{};
  std::array<double, 25> ExponentDown{};
};

// The largest octave count the exponent tables support.
inline constexpr int MaxOctaves = 24;

// The octaves a landscape type runs for `octaves`: at most MaxOctaves; 0 or
// less runs none.
inline int OctaveLimit(int octaves) { return octaves > MaxOctaves ? MaxOctaves : octaves; }

// Integer lattice hash: a double in [2^-31, 1], never 0.
double LatticeRandom(std::int32_t a, std::int32_t b, std::int32_t seed);

void InitNoise(NoiseTables& tables, const UnitPlanet::NoiseRec& layer);
void InitNoise(NoiseTables& tables, std::int32_t seed);

inline double SCurve(double t) { return t * t * (3.0 - 2.0 * t); }
inline double Lerp(double t, double a, double b) { return (b - a) * t + a; }

double Noise3(const NoiseTables& tables, double x, double y, double z);

void InitExponents(ExponentTables& exps, const UnitPlanet::NoiseRec& layer);

// What FBm adds up: the octaves' terms (mode 1, landscape type 0) or their
// magnitudes (mode 2, type 1).
enum class FBmMode { Sum = 1, SumOfMagnitudes = 2 };

// The landscape types. `octaves` above 24 is treated as 24; 0 or less runs
// no octave loop.
double FBm(const NoiseTables& tables, const ExponentTables& exps, int octaves, FBmMode mode,
           double x, double y, double z);
double MultiFractal(const NoiseTables& tables, const ExponentTables& exps, int octaves,
                    double anstieg, double offset, double x, double y, double z);
double HeteroTerrain(const NoiseTables& tables, const ExponentTables& exps, int octaves,
                     double anstieg, double offset, double x, double y, double z);
double HybridMultiFractal(const NoiseTables& tables, const ExponentTables& exps, int octaves,
                          double anstieg, double offset, double x, double y, double z);
double RidgedMultiFractal(const NoiseTables& tables, const ExponentTables& exps, int octaves,
                          double anstieg, double offset, double x, double y, double z);

// Dispatch by layer.Typ (LandscapeType, 0..5); any other number gives 0.0
// without noise.
double FractalNoise(const NoiseTables& tables, const ExponentTables& exps,
                    const UnitPlanet::NoiseRec& layer, int octaves, double x, double y, double z);

// Row functions --------------------------------------------------------------

// out[i] = Noise3(tables, x[i], y[i], z[i]) for i < count, on the path of
// `exec` (or the next narrower one when this processor lacks it) with its
// gradient fetch and corner hashing: the kernel the value chose when it was
// made. Its threads are not used.
void Noise3Row(const Exec::Execution& exec, const NoiseTables& tables, const double* x,
               const double* y, const double* z, double* out, std::size_t count);

// out[i] = FractalNoise(tables, exps, layer, octaves, x[i], y[i], z[i]) for
// i < count, on `exec` as for Noise3Row.
void FractalNoiseRow(const Exec::Execution& exec, const NoiseTables& tables,
                     const ExponentTables& exps, const UnitPlanet::NoiseRec& layer, int octaves,
                     const double* x, const double* y, const double* z, double* out,
                     std::size_t count);

}  // namespace NoiseFunktion
