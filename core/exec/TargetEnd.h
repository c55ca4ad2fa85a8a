// Ends the instruction set that exec/TargetAvx512Begin.h or
// exec/TargetAvx2Begin.h started. No include guard.

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
