// Compiles the functions that follow, up to the include of
// exec/TargetEnd.h, for AVX2; the rest of the program keeps the baseline
// instruction set. Include after every standard header and call those
// functions only where PathSupported(SimdPath::Avx2) holds.
// No include guard: each vector file includes it once, at its top.

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
