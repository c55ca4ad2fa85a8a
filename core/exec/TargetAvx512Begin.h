// Compiles the functions that follow, up to the include of
// exec/TargetEnd.h, for AVX-512F and AVX-512DQ; the rest of the program keeps
// the baseline instruction set. Include after every standard header and
// call those functions only where PathSupported(SimdPath::Avx512) holds.
// No include guard: each vector file includes it once, at its top.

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
