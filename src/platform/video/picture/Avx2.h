#pragma once
// Whether AVX2 kernels are built here (TESSARINE_AVX2: x86-64 with GCC or Clang, whose target
// attribute compiles them into a build for generic x86-64) and whether this processor runs them.

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TESSARINE_AVX2 1

inline bool hasAvx2()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}
#endif
