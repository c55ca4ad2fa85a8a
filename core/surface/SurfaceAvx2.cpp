// The sphere projection and the shading's normals and light four cells at a
// time, for processors with AVX2 (the body is surface/SurfaceBatch.h).
// Compile with -ffp-contract=off.
#include <immintrin.h>

#include <cstddef>
#include <cmath>

#include "surface/Surface.h"
#include "surface/SurfaceSimd.h"

#include "exec/TargetAvx2Begin.h"

#include "surface/SurfaceBatch.h"

namespace UnitPlanet::Simd {
namespace {

struct Avx2 {
  using D = __m256d;
  // All ones in the lanes of the mask, zeros in the others
  using Mask = __m256d;
  static constexpr int W = 4;

  static D Splat(double v) { return _mm256_set1_pd(v); }
  static D Steps() { return _mm256_setr_pd(0, 1, 2, 3); }
  static D Sqrt(D v) { return _mm256_sqrt_pd(v); }
  static D Negate(D v) { return _mm256_xor_pd(v, _mm256_set1_pd(-0.0)); }
  static void Store(double* p, D v) { _mm256_store_pd(p, v); }

  static Mask Less(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
  static Mask Equal(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
  static Mask NotEqual(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_NEQ_OQ); }
  static Mask And(Mask a, Mask b) { return _mm256_and_pd(a, b); }
  static Mask Or(Mask a, Mask b) { return _mm256_or_pd(a, b); }
  static unsigned Bits(Mask m) { return static_cast<unsigned>(_mm256_movemask_pd(m)); }
  // b in the lanes of mask, a in the others
  static D Select(Mask mask, D a, D b) { return _mm256_blendv_pd(a, b, mask); }

  // Lanes 0..n-1, for 1 <= n <= W
  static Mask FirstLanes(int n) {
    return _mm256_cmp_pd(Steps(), _mm256_set1_pd(n), _CMP_LT_OQ);
  }
  // The lanes off the mask are neither read nor written
  static D LoadFirst(Mask lanes, const double* p) {
    return _mm256_maskload_pd(p, _mm256_castpd_si256(lanes));
  }
  static void StoreFirst(double* p, Mask lanes, D v) {
    _mm256_maskstore_pd(p, _mm256_castpd_si256(lanes), v);
  }
};

}  // namespace

void ProjectRowAvx2(SurfaceGrid& grid, const ViewRotation& rotation, double cx, double cy,
                    double r, int i) {
  SurfaceBatch<Avx2>::ProjectRow(grid, rotation, cx, cy, r, i);
}

void LightRowAvx2(const LightRowInput& in, std::size_t count, const LightParams& p,
                  double* normalZ, double* intensity) {
  SurfaceBatch<Avx2>::LightRow(in, count, p, normalZ, intensity);
}

}  // namespace UnitPlanet::Simd

#include "exec/TargetEnd.h"
