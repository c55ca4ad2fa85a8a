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

namespace NoiseFunktion::Simd {
namespace {

struct Avx512 {
  using D = __m512d;
  static constexpr int W = 8;

  static D Splat(double v) { return _mm512_set1_pd(v); }
  static D Load(const double* p) { return _mm512_loadu_pd(p); }
  static void Store(double* p, D v) { _mm512_storeu_pd(p, v); }
  static D Abs(D v) { return _mm512_abs_pd(v); }

  // SetupAxis of NoiseFunktion.cpp for 8 coordinates, giving b0 and r0, r1
  // (b1 is b0 + 1, see Batch::Noise3). The 64-bit truncation is exact over
  // the whole range, so no lane needs the scalar path.
  static unsigned SetupAxis(D c, std::int64_t* b0, D& r0, D& r1) {
    const D t = c + Splat(4096.0);
    // In range: -2^63 <= t < 2^63, and not NaN
    const __mmask8 inRange = _mm512_cmp_pd_mask(t, Splat(Numerics::TwoTo63), _CMP_LT_OQ) &
                             _mm512_cmp_pd_mask(t, Splat(-Numerics::TwoTo63), _CMP_GE_OQ);
    // Out of range: low bits 0 and fraction 0
    const __m512i whole = _mm512_maskz_cvttpd_epi64(inRange, t);
    _mm512_store_si512(b0, _mm512_and_si512(whole, _mm512_set1_epi64(255)));
    r0 = _mm512_maskz_sub_pd(inRange, t, _mm512_cvtepi64_pd(whole));
    r1 = r0 - Splat(1.0);
    return 0;
  }

  // Lanes whose lattice cell is that of lane l, one bit each
  static unsigned SameCellAs(const std::int64_t* bx, const std::int64_t* by,
                             const std::int64_t* bz, int l) {
    return SameAs(bx, l) & SameAs(by, l) & SameAs(bz, l);
  }
  static unsigned SameAs(const std::int64_t* b, int l) {
    return _mm512_cmpeq_epi64_mask(_mm512_load_si512(b), _mm512_set1_epi64(b[l]));
  }

  // b in the lanes whose bit is set in mask, a in the others
  static D Select(unsigned mask, D a, D b) {
    return _mm512_mask_mov_pd(a, static_cast<__mmask8>(mask), b);
  }

  // Gradients of 8 lanes at the given byte offsets and of the entries after
  // them: eight 512-bit loads of (x, y, z, 0, x', y', z', 0), transposed into
  // one vector per component and entry.
  static void LoadGradientPairs(const char* base, const std::int64_t* offset, D* g0, D* g1) {
    auto pair = [&](int l) {
      return _mm512_loadu_pd(reinterpret_cast<const double*>(base + offset[l]));
    };
    // In 128-bit blocks: x x' | z z' | x1 x1' | z1 z1' for lanes l and l + 1,
    // and y y' | 0 0 | y1 y1' | 0 0
    D lo[4], hi[4];
    for (int p = 0; p < 4; ++p) {
      const D a = pair(2 * p);
      const D b = pair(2 * p + 1);
      lo[p] = _mm512_unpacklo_pd(a, b);
      hi[p] = _mm512_unpackhi_pd(a, b);
    }
    constexpr int Even = _MM_SHUFFLE(2, 0, 2, 0);
    constexpr int Odd = _MM_SHUFFLE(3, 1, 3, 1);
    // Blocks 0 and 2 of two vectors, then 1 and 3
    auto gather = [](D a, D b, D c, D d, int first, D& out0, D& out1) {
      const D ab = first == 0 ? _mm512_shuffle_f64x2(a, b, Even) : _mm512_shuffle_f64x2(a, b, Odd);
      const D cd = first == 0 ? _mm512_shuffle_f64x2(c, d, Even) : _mm512_shuffle_f64x2(c, d, Odd);
      out0 = _mm512_shuffle_f64x2(ab, cd, Even);
      out1 = _mm512_shuffle_f64x2(ab, cd, Odd);
    };
    gather(lo[0], lo[1], lo[2], lo[3], 0, g0[0], g1[0]);
    gather(hi[0], hi[1], hi[2], hi[3], 0, g0[1], g1[1]);
    gather(lo[0], lo[1], lo[2], lo[3], 1, g0[2], g1[2]);
  }
};

}  // namespace

void Noise3Avx512(const NoiseTables& tables, const double* x, const double* y, const double* z,
                  double* out, std::size_t count) {
  Batch<Avx512>::Noise3Row(tables, x, y, z, out, count);
}

void FractalNoiseAvx512(const NoiseTables& tables, const ExponentTables& exps,
                        const UnitPlanet::NoiseRec& layer, int octaves, const double* x,
                        const double* y, const double* z, double* out, std::size_t count) {
  Batch<Avx512>::FractalNoiseRow(tables, exps, layer, octaves, x, y, z, out, count);
}

}  // namespace NoiseFunktion::Simd

#include "exec/TargetEnd.h"
