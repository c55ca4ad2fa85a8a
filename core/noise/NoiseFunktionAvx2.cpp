// The 4-lane path of the row functions, for processors with AVX2. Only this
// file's own functions are compiled for that target; the rest of the program
// keeps the baseline instruction set.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "noise/NoiseFunktion.h"
#include "noise/NoiseFunktionSimd.h"

#include "exec/TargetAvx2Begin.h"

#include "noise/NoiseFunktionBatch.h"

namespace NoiseFunktion::Simd {
namespace {

struct Avx2 {
  using D = __m256d;
  static constexpr int W = 4;

  static D Splat(double v) { return _mm256_set1_pd(v); }
  static D Load(const double* p) { return _mm256_loadu_pd(p); }
  static void Store(double* p, D v) { _mm256_storeu_pd(p, v); }
  static D Abs(D v) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v); }

  // SetupAxis of NoiseFunktion.cpp for 4 coordinates, giving b0 and r0, r1
  // (b1 is b0 + 1, see Batch::Noise3). AVX2 has no 64-bit truncation: the
  // integer part comes from rounding toward zero, and its low bits from adding
  // 1.5 * 2^52, which is exact while |t| < 2^51. Lanes beyond that (and NaN)
  // go to the scalar path.
  static unsigned SetupAxis(D c, std::int64_t* b0, D& r0, D& r1) {
    const D t = c + Splat(4096.0);
    const D inRange = _mm256_cmp_pd(Abs(t), Splat(0x1.0p51), _CMP_LT_OQ);
    const D whole = _mm256_round_pd(t, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256i bits = _mm256_castpd_si256(whole + Splat(0x1.8p52));
    _mm256_store_si256(reinterpret_cast<__m256i*>(b0),
                       _mm256_and_si256(bits, _mm256_set1_epi64x(255)));
    r0 = _mm256_and_pd(inRange, t - whole);
    r1 = r0 - Splat(1.0);
    return static_cast<unsigned>(_mm256_movemask_pd(inRange)) ^ 0xFu;
  }

  // Lanes whose lattice cell is that of lane l, one bit each
  static unsigned SameCellAs(const std::int64_t* bx, const std::int64_t* by,
                             const std::int64_t* bz, int l) {
    return SameAs(bx, l) & SameAs(by, l) & SameAs(bz, l);
  }
  static unsigned SameAs(const std::int64_t* b, int l) {
    const __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(b));
    const __m256i same = _mm256_cmpeq_epi64(v, _mm256_set1_epi64x(b[l]));
    return static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(same)));
  }

  // b in the lanes whose bit is set in mask, a in the others
  static D Select(unsigned mask, D a, D b) {
    const __m256i bit = _mm256_setr_epi64x(1, 2, 4, 8);
    const __m256i set = _mm256_cmpeq_epi64(
        _mm256_and_si256(_mm256_set1_epi64x(static_cast<long long>(mask)), bit), bit);
    return _mm256_blendv_pd(a, b, _mm256_castsi256_pd(set));
  }

  // Gradients of 4 lanes at the given byte offsets: four 256-bit loads of
  // (x, y, z, 0), transposed into one vector per component.
  static void LoadGradients(const char* base, const std::int64_t* offset, D& gx, D& gy, D& gz) {
    auto row = [&](int l) { return _mm256_load_pd(reinterpret_cast<const double*>(base + offset[l])); };
    const D g0 = row(0);
    const D g1 = row(1);
    const D g2 = row(2);
    const D g3 = row(3);
    const D t0 = _mm256_unpacklo_pd(g0, g1);  // x0 x1 z0 z1
    const D t1 = _mm256_unpackhi_pd(g0, g1);  // y0 y1 0 0
    const D t2 = _mm256_unpacklo_pd(g2, g3);  // x2 x3 z2 z3
    const D t3 = _mm256_unpackhi_pd(g2, g3);  // y2 y3 0 0
    gx = _mm256_permute2f128_pd(t0, t2, 0x20);
    gy = _mm256_permute2f128_pd(t1, t3, 0x20);
    gz = _mm256_permute2f128_pd(t0, t2, 0x31);
  }

  // The gradients of 4 lanes at the given byte offsets and of the entries
  // after them.
  static void LoadGradientPairs(const char* base, const std::int64_t* offset, D* g0, D* g1) {
    LoadGradients(base, offset, g0[0], g0[1], g0[2]);
    LoadGradients(base + 32, offset, g1[0], g1[1], g1[2]);
  }
};

}  // namespace

void Noise3Avx2(const NoiseTables& tables, const double* x, const double* y, const double* z,
                double* out, std::size_t count) {
  Batch<Avx2>::Noise3Row(tables, x, y, z, out, count);
}

void FractalNoiseAvx2(const NoiseTables& tables, const ExponentTables& exps,
                      const UnitPlanet::NoiseRec& layer, int octaves, const double* x,
                      const double* y, const double* z, double* out, std::size_t count) {
  Batch<Avx2>::FractalNoiseRow(tables, exps, layer, octaves, x, y, z, out, count);
}

}  // namespace NoiseFunktion::Simd

#include "exec/TargetEnd.h"
