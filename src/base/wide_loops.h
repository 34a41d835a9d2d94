#pragma once
// Channel loops compiled twice, for AVX2 and for the x86-64 baseline, the
// processor's choice taken once when the program loads. Both versions do the
// same IEEE operations on every element (no fused multiply-add: AVX2 does not
// bring it, and the build does not contract), so their results are the same
// bits; the wide one only takes four doubles at a time instead of two.

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define VOR_WIDE_LOOPS __attribute__((target_clones("avx2", "default")))
#else
#define VOR_WIDE_LOOPS
#endif

namespace vor {

// Four doubles side by side (GCC and Clang vector extension); in the baseline
// version each operation runs as two SSE2 halves, rounded as the scalar one.
typedef double Double4 __attribute__((vector_size(32)));

}  // namespace vor
