// Entry points of the vector paths of the row functions (NoiseFunktion.h).
// Each is compiled for its own instruction set and may be called only when
// Exec::PathSupported says the processor runs it.
#pragma once

#include <cstddef>

#include "noise/NoiseFunktion.h"

namespace NoiseFunktion::Simd {

void Noise3Avx512(const NoiseTables& tables, const double* x, const double* y, const double* z,
                  double* out, std::size_t count);
void FractalNoiseAvx512(const NoiseTables& tables, const ExponentTables& exps,
                        const UnitPlanet::NoiseRec& layer, int octaves, const double* x,
                        const double* y, const double* z, double* out, std::size_t count);

void Noise3Avx2(const NoiseTables& tables, const double* x, const double* y, const double* z,
                double* out, std::size_t count);
void FractalNoiseAvx2(const NoiseTables& tables, const ExponentTables& exps,
                      const UnitPlanet::NoiseRec& layer, int octaves, const double* x,
                      const double* y, const double* z, double* out, std::size_t count);

}  // namespace NoiseFunktion::Simd
