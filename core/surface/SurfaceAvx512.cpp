// The sphere projection and the shading's normals and light eight cells at a
// time, for processors with AVX-512F and AVX-512DQ. Each lane repeats the
// double operations of the cell-by-cell code (ProjectSphere and
// ViewRotation::Apply; CellNormal, NormalizeVector and Intensity in
// shading/CellShading.cpp) in the same order; square root and division are exact in
// both, so every result is bit-identical. Compile with -ffp-contract=off.
#include <immintrin.h>

#include <cstddef>
#include <cmath>
#include <cstdint>

#include "surface/Surface.h"
#include "surface/SurfaceSimd.h"

#include "exec/TargetAvx512Begin.h"

namespace UnitPlanet::Simd {

void ProjectRowAvx512(SurfaceGrid& grid, const ViewRotation& rotation, double cx, double cy,
                      double r, int i) {
  using D = __m512d;
  const D vr = _mm512_set1_pd(r);
  const D r2 = vr * vr;
  const D dy = _mm512_set1_pd(i - cy);
  const D dy2 = dy * dy;
  const D cosA = _mm512_set1_pd(rotation.cosA), sinA = _mm512_set1_pd(rotation.sinA);
  const D cosB = _mm512_set1_pd(rotation.cosB), sinB = _mm512_set1_pd(rotation.sinB);
  const D cosC = _mm512_set1_pd(rotation.cosC), sinC = _mm512_set1_pd(rotation.sinC);
  const D steps = _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7);
  const int last = grid.GridMaxX();
  for (int j0 = 0; j0 <= last; j0 += 8) {
    // Column numbers are exact in doubles, so j - cx is the scalar value
    const D dx = (_mm512_set1_pd(j0) + steps) - _mm512_set1_pd(cx);
    const D d = _mm512_sqrt_pd(dx * dx + dy2);
    const __mmask8 inside = _mm512_cmp_pd_mask(d, vr, _CMP_LT_OQ);
    const int n = last - j0 + 1 < 8 ? last - j0 + 1 : 8;
    if (inside == 0) {
      // Off the disc: no direction to compute
      for (int l = 0; l < n; ++l) grid(i, j0 + l).Height = OutsideHeight;
      continue;
    }

    // DiscDirection
    const D z = ((_mm512_set1_pd(2.0) * _mm512_sqrt_pd(r2 - d * d)) / vr) - _mm512_set1_pd(1.0);
    const D x = dx / vr;
    const D y = dy / vr;
    // ViewRotation::Apply: Neigung, Schwenkung, Drehung
    const D z1 = cosA * z + sinA * x;
    const D x1 = cosA * x - sinA * z;
    const D y1 = cosB * y + sinB * z1;
    const D z2 = cosB * z1 - sinB * y;
    const D x2 = cosC * x1 + sinC * y1;
    const D y2 = cosC * y1 - sinC * x1;

    alignas(64) double xs[8], ys[8], zs[8];
    _mm512_store_pd(xs, x2);
    _mm512_store_pd(ys, y2);
    _mm512_store_pd(zs, z2);
    for (int l = 0; l < n; ++l) {
      SurfaceCell& cell = grid(i, j0 + l);
      if ((inside >> l) & 1u) {
        cell.Direction = Vector3D{xs[l], ys[l], zs[l]};
        cell.Height = 0.0;
      } else {
        cell.Height = OutsideHeight;
      }
    }
  }
}

namespace {

using D = __m512d;

D Splat(double v) { return _mm512_set1_pd(v); }

// NormalizeVector: a length of 0, infinite or NaN gives (0, 0, -1)
void Normalize(D& x, D& y, D& z) {
  const D len = _mm512_sqrt_pd((x * x + y * y) + z * z);
  const __mmask8 usable = _mm512_cmp_pd_mask(len, Splat(0.0), _CMP_NEQ_OQ) &
                          _mm512_cmp_pd_mask(len, Splat(HUGE_VAL), _CMP_LT_OQ);
  const D f = Splat(1.0) / len;
  x = _mm512_maskz_mov_pd(usable, x * f);
  y = _mm512_maskz_mov_pd(usable, y * f);
  z = _mm512_mask_mov_pd(Splat(-1.0), usable, z * f);
}

}  // namespace

void LightRowAvx512(const LightRowInput& in, std::size_t count, const LightParams& p,
                    double* normalZ, double* intensity) {
  const D s = Splat(p.s);
  const D w = Splat(p.w);
  const D outside = Splat(OutsideHeight);
  const D signBit = Splat(-0.0);
  for (std::size_t k = 0; k < count; k += 8) {
    // The last group: only the lanes below count are read and written
    const __mmask8 lanes =
        count - k >= 8 ? __mmask8(0xFF) : static_cast<__mmask8>((1u << (count - k)) - 1u);
    auto load = [&](const double* array) { return _mm512_maskz_loadu_pd(lanes, array + k); };
    const D h = load(in.height);
    const D right = load(in.right);
    const D below = load(in.below);

    // SlopeNormal, normalized; flat on the rim
    const D dx = (right - h) / Splat(10.0);
    const D dy = (below - h) / Splat(10.0);
    D nx = _mm512_xor_pd(dx, signBit) * s;
    D ny = _mm512_xor_pd(dy, signBit) * s;
    D nz = s * s;
    Normalize(nx, ny, nz);
    const __mmask8 rim = _mm512_cmp_pd_mask(right, outside, _CMP_EQ_OQ) |
                         _mm512_cmp_pd_mask(below, outside, _CMP_EQ_OQ);
    nx = _mm512_mask_mov_pd(nx, rim, Splat(0.0));
    ny = _mm512_mask_mov_pd(ny, rim, Splat(0.0));
    nz = _mm512_mask_mov_pd(nz, rim, Splat(1.0));
    _mm512_mask_storeu_pd(normalZ + k, lanes, nz);

    // The light: the normal bent toward the direction by w
    D vx = w * load(in.dirX) + nx;
    D vy = w * load(in.dirY) + ny;
    D vz = w * load(in.dirZ) + nz;
    Normalize(vx, vy, vz);
    D d = (vx * Splat(p.lightX) + vy * Splat(p.lightY)) + vz * Splat(p.lightZ);
    d = _mm512_mask_mov_pd(d, _mm512_cmp_pd_mask(d, Splat(0.0), _CMP_LT_OQ), Splat(0.0));
    _mm512_mask_storeu_pd(intensity + k, lanes, d * Splat(p.diffus) + Splat(p.ambient));
  }
}

}  // namespace UnitPlanet::Simd

#include "exec/TargetEnd.h"
