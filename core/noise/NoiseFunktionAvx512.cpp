// The 8-lane path of the row functions, for processors with AVX-512F and
// AVX-512DQ. Only this file's own functions are compiled for that target;
// the rest of the program keeps the baseline instruction set.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "noise/NoiseFunktion.h"
#include "noise/NoiseFunktionSimd.h"
#include "planet/Numerics.h"

#include "exec/TargetAvx512Begin.h"

#include "noise/NoiseFunktionBatch.h"
#include "noise/NoiseFunktionAvx512Ops.h"

namespace NoiseFunktion::Simd {
namespace {

// Points in cells of their own hashed lane by lane in scalar registers.
template <bool Gathers>
struct Avx512 : Avx512Ops {
  class Corners : public Avx512Fetch<Gathers> {
   public:
    Corners(const NoiseTables& tables, const std::int64_t* bx, const std::int64_t* by,
            const std::int64_t* bz)
        : Avx512Fetch<Gathers>(tables) {
      HashLaneByLane<W>(tables, bx, by, bz, this->Array());
      this->FromArray();
    }
  };
};

}  // namespace

void Noise3Avx512(const NoiseTables& tables, bool gathers, const double* x, const double* y,
                  const double* z, double* out, std::size_t count) {
  if (gathers) {
    Batch<Avx512<true>>::Noise3Row(tables, x, y, z, out, count);
  } else {
    Batch<Avx512<false>>::Noise3Row(tables, x, y, z, out, count);
  }
}

void FractalNoiseAvx512(const NoiseTables& tables, bool gathers, const ExponentTables& exps,
                        const UnitPlanet::NoiseRec& layer, int octaves, const double* x,
                        const double* y, const double* z, double* out, std::size_t count) {
  if (gathers) {
    Batch<Avx512<true>>::FractalNoiseRow(tables, exps, layer, octaves, x, y, z, out, count);
  } else {
    Batch<Avx512<false>>::FractalNoiseRow(tables, exps, layer, octaves, x, y, z, out, count);
  }
}

}  // namespace NoiseFunktion::Simd

#include "exec/TargetEnd.h"
