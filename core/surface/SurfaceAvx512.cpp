// The sphere projection and the shading's normals and light eight cells at a
// time, for processors with AVX-512F and AVX-512DQ (the body is
// surface/SurfaceBatch.h). Compile with -ffp-contract=off.
#include <immintrin.h>

#include <cstddef>
#include <cmath>

#include "surface/Surface.h"
#include "surface/SurfaceSimd.h"

#include "exec/TargetAvx512Begin.h"

#include "surface/SurfaceBatch.h"

namespace UnitPlanet::Simd {
namespace {

struct Avx512 {
  using D = __m512d;
  using Mask = __mmask8;
  static constexpr int W = 8;

  static D Splat(double v) { return _mm512_set1_pd(v); }
  static D Steps() { return _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7); }
  static D Sqrt(D v) { return _mm512_sqrt_pd(v); }
  static D Negate(D v) { return _mm512_xor_pd(v, _mm512_set1_pd(-0.0)); }
  static void Store(double* p, D v) { _mm512_store_pd(p, v); }

  static Mask Less(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
  static Mask Equal(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ); }
  static Mask NotEqual(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_NEQ_OQ); }
  static Mask And(Mask a, Mask b) { return static_cast<Mask>(a & b); }
  static Mask Or(Mask a, Mask b) { return static_cast<Mask>(a | b); }
  static unsigned Bits(Mask m) { return m; }
  // b in the lanes of mask, a in the others
  static D Select(Mask mask, D a, D b) { return _mm512_mask_mov_pd(a, mask, b); }

  // Lanes 0..n-1, for 1 <= n <= W
  static Mask FirstLanes(int n) { return static_cast<Mask>((1u << n) - 1u); }
  static D LoadFirst(Mask lanes, const double* p) { return _mm512_maskz_loadu_pd(lanes, p); }
  static void StoreFirst(double* p, Mask lanes, D v) { _mm512_mask_storeu_pd(p, lanes, v); }
};

}  // namespace

void ProjectRowAvx512(SurfaceGrid& grid, const ViewRotation& rotation, double cx, double cy,
                      double r, int i) {
  SurfaceBatch<Avx512>::ProjectRow(grid, rotation, cx, cy, r, i);
}

void LightRowAvx512(const LightRowInput& in, std::size_t count, const LightParams& p,
                    double* normalZ, double* intensity) {
  SurfaceBatch<Avx512>::LightRow(in, count, p, normalZ, intensity);
}

}  // namespace UnitPlanet::Simd

#include "exec/TargetEnd.h"
