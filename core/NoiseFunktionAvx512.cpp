// The 8-lane path of the row functions, for processors with AVX-512F and
// AVX-512DQ. Only this file's own functions are compiled for that target;
// the rest of the program keeps the baseline instruction set.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "NoiseFunktion.h"
#include "NoiseFunktionSimd.h"
#include "Numerics.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512dq"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq")
#endif
// GCC 12 reports its own _mm512_undefined_* helpers (a deliberate
// self-initialization) as uninitialized wherever they are inlined.
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "NoiseFunktionBatch.h"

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

  // Lanes equal to lane 0
  static __mmask8 SameAsFirst(const std::int64_t* b) {
    return _mm512_cmpeq_epi64_mask(_mm512_load_si512(b), _mm512_set1_epi64(b[0]));
  }

  // True when all 8 lanes have the same lattice cell
  static bool SameCell(const std::int64_t* bx, const std::int64_t* by, const std::int64_t* bz) {
    return (SameAsFirst(bx) & SameAsFirst(by) & SameAsFirst(bz)) == 0xFF;
  }

  // offset = (entry + bz) * 32, the byte offset of a GradPadded entry
  static void GradientOffsets(const std::int64_t* entry, const std::int64_t* bz,
                              std::int64_t* offset) {
    const __m512i e = _mm512_add_epi64(_mm512_load_si512(entry), _mm512_load_si512(bz));
    _mm512_store_si512(offset, _mm512_slli_epi64(e, 5));
  }

  // Gradients of 8 lanes at the given byte offsets: eight 256-bit loads of
  // (x, y, z, 0), transposed into one vector per component.
  static void LoadGradients(const char* base, const std::int64_t* offset, D& gx, D& gy, D& gz) {
    auto row = [&](int l) { return _mm256_load_pd(reinterpret_cast<const double*>(base + offset[l])); };
    auto pair = [&](int l, int m) {
      return _mm512_insertf64x4(_mm512_castpd256_pd512(row(l)), row(m), 1);
    };
    const D a0 = pair(0, 4);  // x0 y0 z0 0 x4 y4 z4 0
    const D a1 = pair(1, 5);
    const D a2 = pair(2, 6);
    const D a3 = pair(3, 7);
    const D t0 = _mm512_unpacklo_pd(a0, a1);  // x0 x1 z0 z1 x4 x5 z4 z5
    const D t1 = _mm512_unpackhi_pd(a0, a1);  // y0 y1 0 0 y4 y5 0 0
    const D t2 = _mm512_unpacklo_pd(a2, a3);  // x2 x3 z2 z3 x6 x7 z6 z7
    const D t3 = _mm512_unpackhi_pd(a2, a3);  // y2 y3 0 0 y6 y7 0 0
    const __m512i even = _mm512_setr_epi64(0, 1, 8, 9, 4, 5, 12, 13);
    const __m512i odd = _mm512_setr_epi64(2, 3, 10, 11, 6, 7, 14, 15);
    gx = _mm512_permutex2var_pd(t0, even, t2);
    gy = _mm512_permutex2var_pd(t1, even, t3);
    gz = _mm512_permutex2var_pd(t0, odd, t2);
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

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
