// Compiles the functions that follow, up to the include of
// exec/TargetEnd.h, for AVX-512F, DQ, BW, VL and VBMI; the rest of the
// program keeps the baseline instruction set. Include after every standard
// header and call those functions only where Exec::BytePermutesSupported()
// holds. No include guard: each vector file includes it once, at its top.

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512dq,avx512bw,avx512vl,avx512vbmi"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq,avx512bw,avx512vl,avx512vbmi")
#endif
// GCC 12 reports its own _mm512_undefined_* helpers (a deliberate
// self-initialization) as uninitialized wherever they are inlined.
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
