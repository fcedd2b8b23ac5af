// Compiler hints that the hot paths of the program rely on.
#pragma once

// For the few small functions on a path taken once per byte run or token
// of a large text, where the compiler's own judgement leaves a call.
#if defined(__GNUC__) || defined(__clang__)
#define MORVA_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define MORVA_ALWAYS_INLINE inline
#endif
