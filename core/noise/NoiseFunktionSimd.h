// Entry points of the vector paths of the row functions (NoiseFunktion.h).
// Each is compiled for its own instruction set and may be called only when
// Exec::PathSupported says the processor runs it.
#pragma once

#include <cstddef>

#include "noise/NoiseFunktion.h"

namespace NoiseFunktion::Simd {

// `gathers`: fetch the gradients of points in cells of their own with the
// processor's gather instructions instead of loads and shuffles.
void Noise3Avx512(const NoiseTables& tables, bool gathers, const double* x, const double* y,
                  const double* z, double* out, std::size_t count);
void FractalNoiseAvx512(const NoiseTables& tables, bool gathers, const ExponentTables& exps,
                        const UnitPlanet::NoiseRec& layer, int octaves, const double* x,
                        const double* y, const double* z, double* out, std::size_t count);

// The same with gathers, the corners of eight points hashed at once by byte
// permutes; only where Exec::BytePermutesSupported().
void Noise3Avx512Vbmi(const NoiseTables& tables, const double* x, const double* y,
                      const double* z, double* out, std::size_t count);
void FractalNoiseAvx512Vbmi(const NoiseTables& tables, const ExponentTables& exps,
                            const UnitPlanet::NoiseRec& layer, int octaves, const double* x,
                            const double* y, const double* z, double* out, std::size_t count);

void Noise3Avx2(const NoiseTables& tables, const double* x, const double* y, const double* z,
                double* out, std::size_t count);
void FractalNoiseAvx2(const NoiseTables& tables, const ExponentTables& exps,
                      const UnitPlanet::NoiseRec& layer, int octaves, const double* x,
                      const double* y, const double* z, double* out, std::size_t count);

}  // namespace NoiseFunktion::Simd
