// The 8-lane path of the row functions with gathers and AVX-512 VBMI: the
// corners of eight points in cells of their own are hashed at once by byte
// permutes over PermBytes instead of one point after another, and their
// offsets go to the gathers without leaving the vector registers (offsets
// written by scalar stores and read back as a vector wait for the stores to
// finish). Only this file's own functions are compiled for that target; call
// them only where Exec::BytePermutesSupported() holds.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "noise/NoiseFunktion.h"
#include "noise/NoiseFunktionSimd.h"
#include "planet/Numerics.h"

#include "exec/TargetAvx512VbmiBegin.h"

#include "noise/NoiseFunktionBatch.h"
#include "noise/NoiseFunktionAvx512Ops.h"

namespace NoiseFunktion::Simd {
namespace {

struct Avx512Vbmi : Avx512Ops {
  // The scalar hashing reads PermTable[bx0], PermTable[bx0 + 1], then
  // PermTable[i + by0] and PermTable[i + by0 + 1] (likewise for j), then the
  // GradPadded entries b + bz0 and the ones after them. Every index lies in
  // 0..512 and the tables repeat entries 0..258 from 256 on, so each lookup
  // gives the same entry modulo 256: bytes that wrap, looked up in the 256
  // bytes of PermBytes. A permutation value b of 256 becomes 0, and gradient
  // entry bz0 (and bz0 + 1) is entry 256 + bz0 (and 257 + bz0).
  class Corners : public Avx512Fetch<true> {
   public:
    Corners(const NoiseTables& tables, const std::int64_t* bx, const std::int64_t* by,
            const std::int64_t* bz)
        : Avx512Fetch<true>(tables) {
      const auto* perm = reinterpret_cast<const __m512i*>(tables.PermBytes.data());
      const __m512i p0 = _mm512_load_si512(perm);
      const __m512i p1 = _mm512_load_si512(perm + 1);
      const __m512i p2 = _mm512_load_si512(perm + 2);
      const __m512i p3 = _mm512_load_si512(perm + 3);
      // PermBytes at up to 64 byte indices: bit 7 of an index picks the
      // table half, bits 0..6 the byte within it
      auto lookup = [&](__m512i index) {
        const __m512i low = _mm512_permutex2var_epi8(p0, index, p1);
        const __m512i high = _mm512_permutex2var_epi8(p2, index, p3);
        return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high);
      };
      const __m128i one = _mm_set1_epi8(1);
      const __m128i x = _mm512_cvtepi64_epi8(_mm512_load_si512(bx));
      const __m128i y = _mm512_cvtepi64_epi8(_mm512_load_si512(by));
      const __m512i z = _mm512_load_si512(bz);
      // i and j: bytes 0..7 and 8..15
      const __m128i ij = _mm512_castsi512_si128(
          lookup(_mm512_zextsi128_si512(_mm_unpacklo_epi64(x, _mm_add_epi8(x, one)))));
      // b00, b10 (bytes 0..15) and b01, b11 (bytes 16..31)
      const __m128i y0 = _mm_add_epi8(ij, _mm_unpacklo_epi64(y, y));
      const __m512i b = lookup(_mm512_zextsi256_si512(
          _mm256_inserti128_si256(_mm256_castsi128_si256(y0), _mm_add_epi8(y0, one), 1)));
      const __m128i b0 = _mm512_castsi512_si128(b);
      const __m128i b1 = _mm512_extracti32x4_epi32(b, 1);
      const __m128i corner[4] = {b0, _mm_unpackhi_epi64(b0, b0), b1, _mm_unpackhi_epi64(b1, b1)};
      for (int c = 0; c < 4; ++c) {
        this->Set(c, _mm512_slli_epi64(_mm512_add_epi64(_mm512_cvtepu8_epi64(corner[c]), z), 5));
      }
    }
  };
};

}  // namespace

void Noise3Avx512Vbmi(const NoiseTables& tables, const double* x, const double* y,
                      const double* z, double* out, std::size_t count) {
  Batch<Avx512Vbmi>::Noise3Row(tables, x, y, z, out, count);
}

void FractalNoiseAvx512Vbmi(const NoiseTables& tables, const ExponentTables& exps,
                            const UnitPlanet::NoiseRec& layer, int octaves, const double* x,
                            const double* y, const double* z, double* out, std::size_t count) {
  Batch<Avx512Vbmi>::FractalNoiseRow(tables, exps, layer, octaves, x, y, z, out, count);
}

}  // namespace NoiseFunktion::Simd

#include "exec/TargetEnd.h"
